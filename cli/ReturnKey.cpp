/*
 * Turns the options that name one return into a DeclarationKey, and checks each number against its
 * range. It also describes a key for messages and selects the named return in the session.
 * returnKeyOptions and returnKeySynopsis feed a command's options and synopsis. returnKeyOf reads
 * those options back out of the parsed arguments. selectReturn then looks the key up in the own
 * database before a command works on that return.
 */
#include "cli/ReturnKey.h"

#include "store/Session.h"
#include "store/Tables.h"

namespace qvrs::cli {

const std::vector<CommandOption> &returnKeyOptions()
{
    static const std::vector<CommandOption> options = {
        {QStringLiteral("--dj"), QStringLiteral("N"), QStringLiteral("tipo de declaración jurada (1, 2 o 3)")},
        {QStringLiteral("--year"), QStringLiteral("AAAA"), QStringLiteral("año del período")},
        {QStringLiteral("--month"), QStringLiteral("MM"), QStringLiteral("mes del período (1 a 12)")},
        {QStringLiteral("--sequence"), QStringLiteral("S"), QStringLiteral("secuencia (0 a 9)")},
        {QStringLiteral("--irregular"), QString(), QStringLiteral("la declaración del período irregular")},
    };
    return options;
}

QString returnKeySynopsis()
{
    return QStringLiteral("--dj N --year AAAA --month MM --sequence S [--irregular]");
}

namespace {

// Both bounds are inclusive, and the text is trimmed before toInt. A missing option or a value
// that is not a number throws UsageError. Example: "--month 13" throws "--month debe ser un número
// de 1 a 12: 13".
int numberOption(const Invocation &call, const QString &name, int low, int high)
{
    if (!call.args.has(name))
        throw UsageError{QStringLiteral("falta %1").arg(name)};
    const QString text = call.args.value(name).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw UsageError{QStringLiteral("%1 debe ser un número de %2 a %3: %4").arg(name).arg(low).arg(high).arg(text)};
    return value;
}

}  // namespace

DeclarationKey returnKeyOf(const Invocation &call)
{
    DeclarationKey key;
    // Checked in order: CUIT, then --dj, --year, --month, --sequence. The first failure throws, so
    // only one problem is reported.
    key.cuit = call.requireCuit();
    key.dj = qint16(numberOption(call, QStringLiteral("--dj"), 1, 3));
    key.periodo = numberOption(call, QStringLiteral("--year"), 1000, 9999);
    key.mes = numberOption(call, QStringLiteral("--month"), 1, 12);
    key.secuencia = qint16(numberOption(call, QStringLiteral("--sequence"), 0, 9));
    // The kind of period is always monthly. Only --irregular is taken from the command line, as 1
    // or 0.
    key.tipoDj = kTipoDjMensual;
    key.irregular = call.args.has(QStringLiteral("--irregular")) ? 1 : 0;
    return key;
}

QString describeReturn(const DeclarationKey &key)
{
    // The month is zero-padded to two digits. For example, DJ 2, year 2025, month 11, sequence 1,
    // irregular gives "DJ 2 2025/11 secuencia 1 irregular".
    QString text = QStringLiteral("DJ %1 %2/%3 secuencia %4")
                       .arg(key.dj)
                       .arg(key.periodo)
                       .arg(key.mes, 2, 10, QLatin1Char('0'))
                       .arg(key.secuencia);
    if (key.irregular)
        text += QStringLiteral(" irregular");
    return text;
}

std::optional<DeclarationKey> selectReturn(Invocation &call, const DeclarationKey &key)
{
    // The register row is looked up in the own database by the full key, including the irregular
    // mark.
    Session &s = session();
    const std::optional<DeclarationRecord> row = DeclarationsTable(*s.ownDb).find(key);
    if (!row) {
        call.console.error(
            QStringLiteral("no existe la declaración %1 del CUIT %2").arg(describeReturn(key), key.cuit));
        return std::nullopt;
    }
    key.selectInSession();
    // The closing month is set only when the row has one, so a row without it leaves the session's
    // previous value. A missing "Sin Movimientos" mark counts as false.
    if (row->mesCierre)
        s.closingMonth = *row->mesCierre;
    s.sinMovimientos = row->sinMovim.value_or(false);
    return key;
}

}  // namespace qvrs::cli
