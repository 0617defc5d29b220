// The limits the editors give their entry controls, applied to the controls.
#pragma once

#include "content/FieldRules.h"

namespace qvrs {

class ValidatedTextBox;
class DateBox;

namespace limites {

// Settings of a date of an operation or of a contribution.
void AplicarFechaOperacion(DateBox &box);
// Quantity of units, FOB total, amount of a general operation, value of a contribution.
void AplicarImporte(ValidatedTextBox &box);
// The read-only sums under the amounts (grey). Only the import frame's sum has
// the wider mask; the export and general frames pass kMascaraImporte.
void AplicarSumaImporte(ValidatedTextBox &box, const QString &mascara = kMascaraSumaImporte);
// FOB unit price: 6 decimals.
void AplicarPrecioUnitario(ValidatedTextBox &box);
// Percentage of participation: at most 100.
void AplicarPorcentaje(ValidatedTextBox &box, const QString &mensajeMax, const QString &mensajeMin);
// Customs document number: text, at most 16 characters.
void AplicarDocumentoAduanero(ValidatedTextBox &box);

}  // namespace limites

}  // namespace qvrs
