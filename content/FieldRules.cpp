/*
 * Holds the field checks the editors share. The CUIT check turns the value into the text a user
 * would have typed. It accepts that text when it is on the admitted list or when its weighted
 * digit sum is a multiple of 11. The admitted list lives in a function-local optional that stays
 * empty until CuitsAdmitidos first reads the compiled resource. SetCuitsAdmitidos and
 * LoadCuitsAdmitidos replace the list, and ResetCuitsAdmitidos empties the optional so the next
 * read loads the resource again. The customs document check runs its steps in a fixed order and
 * answers the message of the first one that fails.
 */
#include "content/FieldRules.h"

#include "platform/Database.h"
#include "platform/NumberFormat.h"

#include <QFile>
#include <QPalette>
#include <QSet>

#include <cmath>
#include <optional>

// The resource lives in this static library: its registration must be pulled in
// explicitly, from the global namespace.
static void initFieldRulesResource()
{
    Q_INIT_RESOURCE(fieldrules);
}

namespace qvrs {

namespace {

const QString kShippedList = QStringLiteral(":/fieldrules/cuits_admitidos.txt");

QStringList loadShipped()
{
    // The resource has to be registered before the QFile below can open its path.
    initFieldRulesResource();
    QFile f(kShippedList);
    QStringList list;
    // A missing resource and a malformed list both end in an empty list, so every CUIT then rests
    // on its check digit alone.
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("CuitsAdmitidos: %s is missing from the program", qPrintable(kShippedList));
        return list;
    }
    QString error;
    if (!ParseCuitsAdmitidos(f.readAll(), &list, &error)) {
        qWarning("CuitsAdmitidos: the shipped list is ignored: %s", qPrintable(error));
        list.clear();
    }
    return list;
}

// The list in use; read from the program the first time it is asked for.
std::optional<QStringList> &current()
{
    // An empty optional means the list has not been read yet. An engaged but empty list, such as
    // one left by a failed shipped list, is never read again.
    static std::optional<QStringList> list;
    return list;
}

bool isDigits(const QString &s)
{
    // An empty text passes here; callers check the length first.
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// The text a value stands for, as the user would see it written.
std::optional<QString> textOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    // Integer types keep their digits. A value of any type not listed below, such as a bool or a
    // date, gives nothing and so fails the CUIT check.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Fifteen significant digits keep all 11 digits of a CUIT held as a double. The decimal
        // point becomes the program's decimal sign so numfmt::parseNumber reads the text back.
        // Example: 20000000001.0 gives "20000000001".
        return QString::number(d, 'g', 15).replace(u'.', numfmt::kDecimal);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    default:
        if (value.typeId() == qMetaTypeId<Money>())
            return value.value<Money>().toUserText(Money::kDecimals, false);
        return std::nullopt;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

bool ParseCuitsAdmitidos(const QByteArray &text, QStringList *out, QString *error)
{
    QStringList list;
    QSet<QString> seen;
    // Line numbers in the error count every line from 1, blank and comment lines included.
    // trimmed() also drops the '\r' of a line that ends in CR LF.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        };
        if (line.size() != 11 || !isDigits(line))
            return fail(QStringLiteral("\"%1\" is not 11 decimal digits").arg(line));
        if (seen.contains(line))
            return fail(QStringLiteral("%1 is repeated").arg(line));
        seen.insert(line);
        list << line;
    }
    // *out is written only when the whole text is accepted, so a failure leaves the caller's list
    // untouched.
    if (out)
        *out = list;
    return true;
}

const QStringList &CuitsAdmitidos()
{
    auto &list = current();
    // Only a disengaged optional triggers a load. After a failed shipped list, the stored empty
    // list is answered from then on.
    if (!list)
        list = loadShipped();
    return *list;
}

void SetCuitsAdmitidos(const QStringList &list)
{
    current() = list;
}

bool LoadCuitsAdmitidos(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QStringList list;
    if (!ParseCuitsAdmitidos(f.readAll(), &list, error))
        return false;
    current() = list;
    return true;
}

void ResetCuitsAdmitidos()
{
    current().reset();
}

// ---------------------------------------------------------------------------

bool ValidarCUIT(const QVariant &value)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return false;
    double number = 0;
    if (!numfmt::parseNumber(*text, &number))
        return false;
    // A CUIT is written with at most 11 digits; a negative number cannot be.
    const double rounded = std::round(number);  // half away from zero
    // This rejects zero, negatives and any number over 11 digits. The length test below then
    // rejects a text such as "2000000001" (10 characters) even though its number fits.
    if (rounded <= 0 || rounded > 99999999999.0)
        return false;
    if (text->trimmed().size() != 11)
        return false;

    // The list is searched with the text exactly as given, without trimming.
    if (CuitsAdmitidos().contains(*text))
        return true;

    static constexpr int kWeights[11] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 1};
    // The rounded number is padded to 11 digits with leading zeros before weighting. Example:
    // 20000000001 gives 2·5 + 1·1 = 11, a multiple of 11, so it passes.
    const QString digits = QStringLiteral("%1").arg(qint64(rounded), 11, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 11; ++i)
        sum += (digits[i].unicode() - '0') * kWeights[i];
    return sum % 11 == 0;
}

QString LetraVerificadora(const QString &text)
{
    if (text.size() != 15)
        return QString();
    // The letter comes from the sum of the character codes modulo 23. Example: fifteen '0'
    // characters sum to 15·48 = 720, and 720 % 23 = 7, which gives 'H'.
    int sum = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')))
            return QString();
        sum += u;
    }
    const int r = sum % 23;
    // Remainders 8, 14 and 16, which A+r would turn into I, O and Q, give X, Y and Z instead. Any
    // other remainder from 0 to 22 gives A+r.
    switch (r) {
    case 8:
        return QStringLiteral("X");
    case 14:
        return QStringLiteral("Y");
    case 16:
        return QStringLiteral("Z");
    default:
        return QString(QChar(u'A' + r));
    }
}

QString NombreDocumentoAduanero(int codOperacion)
{
    // Every operation code other than 2 names the import document.
    return codOperacion == 2 ? QStringLiteral("Permiso de Embarque") : QStringLiteral("Número de Despacho");
}

FieldVerdict ValidarDocumentoAduanero(Database &db, const QString &numero, int codOperacion,
                                      const QDate &fechaOperacion)
{
    const bool exportacion = codOperacion == 2;
    const QString nombre = NombreDocumentoAduanero(codOperacion);
    auto refuse = [](const QString &message) { return FieldVerdict{message}; };

    if (numero.isEmpty())
        return refuse(QStringLiteral("Debe ingresar el ") + nombre + QStringLiteral("."));
    if (numero.size() != 16)
        return refuse(QStringLiteral("El ") + nombre + QStringLiteral(" debe tener 16 caracteres."));

    // The first two characters must not be greater, as text, than the last two digits of the
    // operation's year. Example: for 2024 the year text is "24", so a number starting "25" is
    // refused while "23" or "24" passes.
    if (fechaOperacion.isValid()) {
        const QString anio = QString::number(fechaOperacion.year()).right(2);
        if (QString::compare(numero.left(2), anio, Qt::CaseSensitive) > 0) {
            const QStringList lines = {
                QStringLiteral("           El ") + nombre + QStringLiteral(" es inválido."),
                exportacion ? QStringLiteral(" No corresponde el Año con la fecha de Cumplido.")
                            : QStringLiteral(" No corresponde el Año con la fecha de Oficialización."),
                exportacion ? QStringLiteral("                Debe ser menor o igual.")
                            : QStringLiteral("                   Debe ser menor o igual."),
                exportacion ? QStringLiteral("                     (Posiciones 1 y 2)")
                            : QStringLiteral("                        (Posiciones 1 y 2)"),
            };
            // The message lines are joined with CR LF and keep their leading blanks.
            return refuse(lines.join(QStringLiteral("\r\n")));
        }
    }

    // The tables are looked up without regard to letter case, as the program's
    // database compares texts: a code typed in lower case is found, and the
    // number is then refused by its check letter, which admits capitals only.
    const QVariant aduana =
        db.scalar(QStringLiteral("select codigo from aduana1 where codigo = ? collate nocase"), {numero.mid(2, 3)});
    // Characters 3 to 5 of the number are the customs office code; a code missing from aduana1 is
    // refused here.
    if (aduana.isNull())
        return refuse(QStringLiteral("El ") + nombre
                      + QStringLiteral(" es inválido. No corresponde el Código de Aduana. (Posiciones 3,4 y 5)"));

    // Characters 6 to 9 hold the document type. PART is admitted only with operation code 1 and
    // DSCE only with code 2, even though aduana2 holds both.
    const QString tipo = numero.mid(5, 4);
    const QVariant tipoHallado =
        db.scalar(QStringLiteral("select codigo from aduana2 where codigo = ? collate nocase"), {tipo});
    if (tipoHallado.isNull() || (tipo == kTipoDocumentoPart && codOperacion != 1)
        || (tipo == kTipoDocumentoDsce && codOperacion != 2))
        return refuse(QStringLiteral("El ") + nombre
                      + QStringLiteral(" es inválido. No corresponde el Tipo de Aduana. (Posiciones 6,7,8 y 9)"));

    // The check letter covers the first 15 characters and must equal the 16th. A lower-case
    // character among the first 15 makes LetraVerificadora answer empty, which refuses the number.
    const QString letra = LetraVerificadora(numero.left(15));
    if (letra.isEmpty() || numero.mid(15, 1) != letra)
        return refuse(QStringLiteral("El ") + nombre + QStringLiteral(" es inválido."));
    return {};
}

}  // namespace qvrs
