/*
 * Prepares the report engine to print the declaration's return form. CargarFormulasFormulario
 * turns the declaration key, the taxpayer's data from the host register and the verification
 * number into numbered formula assignments. CargarTotalesPorOperacion writes each operation's
 * summed FOB total into OPERACIONES_ANUAL_DESCRIPCION for the report to read. PrepararFormulario
 * sets the formulas first, then runs the completeness check, then adds the totals and the
 * template. It reports every failure itself and returns Ready, Incomplete or Failed. The session
 * overload reads its input from the session and stores there whether the declaration had no
 * movements.
 */
#include "printing/ReturnForm.h"

#include "platform/Decimal.h"
#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "platform/NumberFormat.h"
#include "platform/Program.h"
#include "platform/Report.h"
#include "presentation/Generation.h"
#include "presentation/RecordFields.h"
#include "store/HostRegister.h"
#include "store/Session.h"

namespace qvrs {

namespace {

bool blank(const QString &text)
{
    // Text made only of whitespace counts as blank.
    return text.trimmed().isEmpty();
}

QString twoDigits(int n)
{
    // Pads to two digits: 3 gives 03, and 12 stays 12.
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// A number of the host register as the form shows it: 511100, 4.5.
QString plainNumber(double value)
{
    const std::optional<Decimal> d = Decimal::fromDouble(value);
    // Falls back to QString::number when the value cannot be made a Decimal.
    return d ? d->toString() : QString::number(value);
}

QString secuenciaTexto(int secuencia)
{
    // 0 gives the original and 1 to 9 a rectification, such as Rectificativa 2; any other number
    // gives empty text and no formula 5.
    if (secuencia == 0)
        return QStringLiteral("Original");
    if (secuencia >= 1 && secuencia <= 9)
        return QStringLiteral("Rectificativa %1").arg(secuencia);
    return QString();
}

}  // namespace

QString DomicilioFiscalTexto(Database *host, Database &own, qint32 taxpayerNumber)
{
    QString text = QStringLiteral("Domicilio Fiscal: ");
    // With no host register or no address, only the heading is returned.
    if (!host)
        return text;
    const std::optional<AddressRecord> a = HostRegister(*host).fiscalAddress(taxpayerNumber);
    if (!a)
        return text;
    // Street and number are tested for null, so an empty but non-null value still adds its
    // heading; the parts below are skipped when blank.
    if (!a->calle.isNull())
        text += QStringLiteral("Calle: ") + a->calle;
    if (!a->nro.isNull())
        text += QStringLiteral(" Nº: ") + a->nro;
    const struct {
        const char16_t *label;
        const QString &value;
    } parts[] = {
        {u" Sector: ", a->sector},       {u" Torre: ", a->torre},     {u" Piso: ", a->piso},
        {u" Dto/of/loc: ", a->dtoofloc}, {u" Manzana: ", a->manzana}, {u" Localidad: ", a->localidad},
    };
    for (const auto &p : parts)
        if (!blank(p.value))
            text += QString::fromUtf16(p.label) + p.value;
    if (a->codProv) {
        // The province name is looked up by code in the own database; an unknown code adds the
        // heading with an empty name.
        Cursor c = own.cursor(QStringLiteral("select DESCRIP from PROVINCI where CODIGO = ?"), {int(*a->codProv)});
        text += QStringLiteral(" Provincia: ") + (c.next() ? c.text(0) : QString());
    }
    if (!blank(a->codPostal))
        text += QStringLiteral(" C.postal: ") + a->codPostal;
    return text;
}

QString DomicilioFiscalTexto()
{
    Session &s = session();
    // Throws rather than reporting, leaving the report to the caller.
    if (!s.ownDb)
        throw DbError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"));
    return DomicilioFiscalTexto(s.hostDb.get(), *s.ownDb, s.taxpayerNumber);
}

QString formatoTotalFormulario(Money total)
{
    return total.toUserText(2);
}

ReturnFormInput ReturnFormInput::fromSession()
{
    const Session &s = session();
    ReturnFormInput in;
    in.key = DeclarationKey::fromSession();
    in.taxpayerNumber = s.taxpayerNumber;
    in.closingMonth = s.closingMonth;
    in.barcodeText = s.barcodeText;
    return in;
}

std::vector<ReportFormula> CargarFormulasFormulario(Database &own, Database *host, const ReturnFormInput &in)
{
    std::vector<ReportFormula> f;
    const DeclarationKey &k = in.key;
    if (host) {
        // Formula 0 is left out when the host register is absent or has no taxpayer for the CUIT.
        if (const std::optional<TaxpayerRecord> t = HostRegister(*host).taxpayer(k.cuit))
            f.push_back({0, QStringLiteral("apeynom ='") + t->descrip + u'\''});
    }
    f.push_back({1, QStringLiteral("domfisc = '") + DomicilioFiscalTexto(host, own, in.taxpayerNumber) + u'\''});
    f.push_back({2, QStringLiteral("mescierre = '") + twoDigits(in.closingMonth) + u'\''});
    // The month follows the period after a hyphen, padded to two digits.
    f.push_back({3, QStringLiteral("periodo = '") + QString::number(k.periodo) + u'-' + twoDigits(k.mes) + u'\''});
    f.push_back({4, QStringLiteral("CUIT/L= '") + k.cuit + u'\''});
    const QString secuencia = secuenciaTexto(k.secuencia);
    if (!secuencia.isEmpty())
        f.push_back({5, QStringLiteral("Orig1-3Rect = '") + secuencia + u'\''});
    if (host) {
        const std::vector<ActivityRecord> activities = HostRegister(*host).activities(in.taxpayerNumber);
        if (!activities.empty())
            f.push_back({6, QStringLiteral("CodAct = '") + plainNumber(activities.front().codAct) + u'\''});
    }
    f.push_back(
        {200,
         QStringLiteral("AppVersion = 'v%1.%2 r%3'").arg(versionMajor()).arg(versionMinor()).arg(versionRevision())});

    // An overflowing verification number stops the whole form with a DbError that carries the
    // total.
    const FieldText number = CalcularNroVerificador(own, k);
    if (!number.ok())
        throw DbError(DbErr::NumericOverflow,
                      QStringLiteral("Desbordamiento: el total de las operaciones (%1) no cabe en el número "
                                     "verificador")
                          .arg(number.value));
    const FieldText six = CampoNumerico(QVariant(number.text), 6, 0);
    // If CampoNumerico fails, the unformatted number is used.
    const QString verificador = six.ok() ? six.text : number.text;
    f.push_back({7, QStringLiteral("NroVerificador = '") + verificador + u'\''});
    f.push_back({10, QStringLiteral("Form = 'F.") + numeroFormulario(k.dj) + u'\''});
    const FieldText cuit = CuitSinGuiones(k.cuit);
    // The fallback drops the separators by position, keeping characters 0 to 1, 3 to 10 and 12
    // onward: AA-BBBBBBBB-C gives AABBBBBBBBC.
    const QString cuitDigits = cuit.ok() ? cuit.text : k.cuit.mid(0, 2) + k.cuit.mid(3, 8) + k.cuit.mid(12);
    // The barcode is the form number, the CUIT digits, 00, the period padded to four digits and
    // the verification number, between asterisks.
    f.push_back({8, QStringLiteral("Codigobarra = '*") + numeroFormulario(k.dj) + cuitDigits + QStringLiteral("00")
                        + QStringLiteral("%1").arg(k.periodo, 4, 10, QChar(u'0')) + verificador
                        + QStringLiteral("*'")});
    f.push_back({9, QStringLiteral("barra = '") + in.barcodeText + u'\''});
    return f;
}

std::vector<ReportFormula> CargarTotalesPorOperacion(Database &own, const DeclarationKey &key, bool sinMovimientos)
{
    std::vector<ReportFormula> formulas;
    // The blanking and every update are committed together, only after the last code is written.
    Transaction tx(own);
    // Every row first gets a single space, so a code with no operations prints blank.
    own.execute(QStringLiteral("update OPERACIONES_ANUAL_DESCRIPCION set importe_d = ?, importe_p = ?"),
                {QStringLiteral(" "), QStringLiteral(" ")});
    if (sinMovimientos)
        formulas.push_back({11, QStringLiteral("sinmovim = '*** SIN MOVIMIENTOS ***'")});

    std::vector<qint64> codes;
    {
        // The codes are read into memory and the cursor closed before the same table is updated.
        Cursor c = own.cursor(QStringLiteral("select codigo_operacion from OPERACIONES_ANUAL_DESCRIPCION"));
        while (c.next())
            codes.push_back(c.int64(0));
    }
    const Criteria criteria = DeclarationCriteria(key);
    // The criteria select the declaration; their values come before the operation code in the
    // parameters.
    Statement sum = own.prepare(QStringLiteral("select sum(\"Monto_FOB_Total\") from \"Operaciones\" where ")
                                + criteria.text + QStringLiteral(" and \"COD_OPERACION\" = ?"));
    Statement importeD = own.prepare(
        QStringLiteral("update OPERACIONES_ANUAL_DESCRIPCION set importe_d = ? where codigo_operacion = ?"));
    Statement importeP = own.prepare(
        QStringLiteral("update OPERACIONES_ANUAL_DESCRIPCION set importe_p = ? where codigo_operacion = ?"));
    for (const qint64 code : codes) {
        std::optional<Money> total;
        {
            Cursor c = sum.cursor(criteria.values + Params{qlonglong(code)});
            if (c.next())
                total = c.money(0);
        }
        // A missing row writes a space. Codes 1 and 2 go to importe_d, and every other code goes
        // to importe_p.
        const QString text = total ? formatoTotalFormulario(*total) : QStringLiteral(" ");
        (code == 1 || code == 2 ? importeD : importeP).execute({text, qlonglong(code)});
    }
    tx.commit();
    return formulas;
}

FormPreparation PrepararFormulario(ReportEngine &report, Database &own, Database *host, const ReturnFormInput &input,
                                   const QString &templatePath, bool *sinMovimientos)
{
    // Cleared first, so a failed or incomplete preparation never reports that there were no
    // movements.
    if (sinMovimientos)
        *sinMovimientos = false;
    try {
        // Formulas from a previous form are dropped before the new ones are set.
        report.clearFormulas();
        // The password and connect text the database was opened with; the
        // engine reads the table through the open connection itself.
        report.setPassword(own.password());
        report.setConnect(QStringLiteral(";PWD=") + own.password());
        report.setDataSource(&own);
        for (const ReportFormula &f : CargarFormulasFormulario(own, host, input))
            report.setFormula(f.number, f.text);

        // The check runs after the header formulas are set, so an incomplete declaration returns
        // with those already on the engine.
        const CompletenessCheck check = verificarDeclaracion(own, input.key);
        switch (check.result) {
        case Completeness::Incomplete:
            ShowMessage(kMensajeIncompletoImprimir, MessageKind::Informacion);
            return FormPreparation::Incomplete;
        case Completeness::CheckFailed:
            // Reported, then taken as complete: the form shows what there is.
            ReportError(check.errorNumber, check.errorDescription);
            break;
        case Completeness::Complete:
            break;
        }
        // A failed check counts as complete for printing, but never as having no movements.
        const bool sinMov = check.result == Completeness::Complete && check.sinMovimientos;
        if (sinMovimientos)
            *sinMovimientos = sinMov;
        for (const ReportFormula &f : CargarTotalesPorOperacion(own, input.key, sinMov))
            report.setFormula(f.number, f.text);
        report.setReportFileName(templatePath);
        return FormPreparation::Ready;
    } catch (const DbError &e) {
        // Errors are reported here in the colon style, and the result is Failed.
        ReportError(e.number(), e.description(), ErrorStyle::Colon, MessageKind::Error);
    } catch (const std::exception &e) {
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()), ErrorStyle::Colon, MessageKind::Error);
    }
    return FormPreparation::Failed;
}

FormPreparation PrepararFormulario(ReportEngine &report)
{
    Session &s = session();
    // Reset first, so an early failure leaves false in the session.
    s.sinMovimientos = false;
    if (!s.ownDb) {
        ReportError(DbErr::Generic, QStringLiteral("La base de datos no está abierta"), ErrorStyle::Colon,
                    MessageKind::Error);
        return FormPreparation::Failed;
    }
    bool sinMov = false;
    const FormPreparation result = PrepararFormulario(report, *s.ownDb, s.hostDb.get(), ReturnFormInput::fromSession(),
                                                      programFile(QStringLiteral("djanu969.rpt")), &sinMov);
    // Written back whatever the result.
    s.sinMovimientos = sinMov;
    return result;
}

}  // namespace qvrs
