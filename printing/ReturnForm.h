// The data of the printed return form: the report formulas of djanu969.rpt,
// the taxpayer's fiscal address and the totals per operation code written into
// OPERACIONES_ANUAL_DESCRIPCION. The wait window of the form and the
// command-line front prepare the report engine through here.
//
//     ReportEngine &r = viewer.report();
//     if (PrepararFormulario(r) == FormPreparation::Ready)
//         viewer.exec();                       // or: r.setDestination(File); r.run();
//
// Formula values are data: "apeynom ='O'Brien'" prints O'Brien (the engine
// takes everything between the first and the last apostrophe), so values are
// handed over as they are.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"

#include <QString>

#include <vector>

namespace qvrs {

class ReportEngine;

// "Domicilio Fiscal: " followed by the parts of the taxpayer's fiscal address
// in the host register (calle, nro, then sector, torre, piso, Dto/of/loc,
// manzana, localidad, the province's name from PROVINCI and the postal code,
// each when it holds more than blanks). Without a fiscal address, the label
// alone. Throws DbError.
QString DomicilioFiscalTexto(Database *host, Database &own, qint32 taxpayerNumber);
// The same for the session's taxpayer.
QString DomicilioFiscalTexto();

// A total of the form, "##,###,###0.00" in the program's number format:
// 1234567.891 gives "1.234.567,89", zero "0,00".
QString formatoTotalFormulario(Money total);

// What the form is printed for.
struct ReturnFormInput {
    DeclarationKey key;  // the declaration; key.cuit is the taxpayer's dashed CUIT
    qint32 taxpayerNumber = 0;
    qint16 closingMonth = 0;
    QString barcodeText;  // characters 13 to 44 of the packed file's name; empty after a failed packing
    // The session's taxpayer, selected declaration and barcode text.
    static ReturnFormInput fromSession();
};

struct ReportFormula {
    int number = 0;
    QString text;  // "name = 'value'"
    bool operator==(const ReportFormula &) const = default;
};

// Formulas 0 to 10 and 200 in the order they are set: 0, 1, 2, 3, 4, 5, 6,
// 200, 7, 10, 8, 9. Formula 0 is left out when the host has no row of the
// CUIT, 6 when the taxpayer has no activity, 5 for a sequence outside 0 to 9.
// `host` may be null (no host register: 0 and 6 are left out, the address is
// the label alone). Throws DbError.
std::vector<ReportFormula> CargarFormulasFormulario(Database &own, Database *host, const ReturnFormInput &input);

// Writes the declaration's total FOB per operation code into
// OPERACIONES_ANUAL_DESCRIPCION (codes 1 and 2 in importe_d, the others in
// importe_p; the other column and a code without operations hold a single
// blank), in one transaction. Answers formula 11 when the declaration is
// marked "Sin Movimientos". Throws DbError.
std::vector<ReportFormula> CargarTotalesPorOperacion(Database &own, const DeclarationKey &key, bool sinMovimientos);

enum class FormPreparation {
    Ready,       // the engine holds the form: run it
    Incomplete,  // the declaration is not complete: the message was shown
    Failed,      // an error: "Se ha producido el Error N°: ..." was shown (kind Error)
};

// Prepares the engine for the form: formulas 0 to 300 cleared, the password
// and connect text, formulas 0 to 10 and 200, the completeness check (which
// sets `sinMovimientos`), the totals and formula 11, and the template
// `templatePath`. The engine reads the table through `own`.
FormPreparation PrepararFormulario(ReportEngine &report, Database &own, Database *host, const ReturnFormInput &input,
                                   const QString &templatePath, bool *sinMovimientos = nullptr);
// The same for the session: its databases, connect text and selected
// declaration, djanu969.rpt of the program folder; Session.sinMovimientos is set.
FormPreparation PrepararFormulario(ReportEngine &report);

}  // namespace qvrs
