/*
 * Writes the limits from content/FieldRules.h into the entry controls. Each function sets one kind
 * of field's maximum length, data type, decimals, mask or numeric bound on the box it is given,
 * and the sum boxes are also made read-only.
 */
#include "content/ui/FieldLimits.h"

#include "platform/ui/EntryControls.h"

#include <QPalette>

namespace qvrs {

namespace limites {

void AplicarFechaOperacion(DateBox &box)
{
    box.setSeparador(kSeparadorFecha);
    box.setFechamin(kFechaMin);
    box.setFechamax(kFechaMax);
}

void AplicarImporte(ValidatedTextBox &box)
{
    box.setMaxlength(kLargoImporte);
    box.setTipodatos(ValidatedTextBox::Decimal);
    box.setDecimales(2);
    box.setMascara(kMascaraImporte);
}

void AplicarSumaImporte(ValidatedTextBox &box, const QString &mascara)
{
    box.setMaxlength(kLargoImporte);
    box.setTipodatos(ValidatedTextBox::Decimal);
    box.setDecimales(2);
    box.setMascara(mascara);
    box.setReadOnly(true);
    // The background is taken from the box's own palette, its window colour, so a read-only sum
    // takes the grey of the surrounding window.
    box.setBackcolor(box.palette().color(QPalette::Window));
}

void AplicarPrecioUnitario(ValidatedTextBox &box)
{
    box.setMaxlength(kLargoImporte);
    box.setTipodatos(ValidatedTextBox::Decimal);
    box.setDecimales(6);
    box.setMascara(kMascaraPrecioUnitario);
}

// No maximum length is set here; the percentage is bounded by its value through setNromax, with
// the given messages.
void AplicarPorcentaje(ValidatedTextBox &box, const QString &mensajeMax, const QString &mensajeMin)
{
    box.setTipodatos(ValidatedTextBox::Decimal);
    box.setDecimales(2);
    box.setNromax(kPorcentajeMaximo);
    box.setMensajeerrmax(mensajeMax);
    box.setMensajeerrmin(mensajeMin);
    box.setMascara(kMascaraPorcentaje);
}

void AplicarDocumentoAduanero(ValidatedTextBox &box)
{
    box.setMaxlength(kLargoDocumentoAduanero);
    box.setTipodatos(ValidatedTextBox::Texto);
}

}  // namespace limites

}  // namespace qvrs
