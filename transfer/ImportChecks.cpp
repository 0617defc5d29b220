/*
 * Checks one text field of an import line against its field type and converts accepted text into
 * stored values. ValidarDatos tests the length first and then the type. A numeric value must read
 * both in the program's form (Decimal::parseProgram) and in the file's form (EsNumericoConF plus a
 * parse with the file's separators), and an amount must also not be negative. The to...Value
 * conversions all parse the program's form, so they expect text already rewritten by
 * normalizedNumber. toDateTimeValue serves as both the date check and the date conversion.
 */
#include "transfer/ImportChecks.h"

#include "platform/Decimal.h"

#include <limits>

namespace qvrs {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

QChar otherSeparator(QChar separator)
{
    // '.' maps to ',' and every other separator maps to '.'.
    return separator == u',' ? u'.' : u',';
}

// The value as the file writes it: the file's separator is the decimal one and
// the other character groups digits.
std::optional<Decimal> readFileNumber(QStringView value, QChar separator)
{
    // With separator '.', "1,234.5" reads as 1234.5.
    return Decimal::parse(value, separator, otherSeparator(separator));
}

// Reads up to `maxDigits` (at least `minDigits`) ASCII digits at `pos`.
bool readDigits(QStringView t, qsizetype &pos, int minDigits, int maxDigits, int *out)
{
    int value = 0;
    int count = 0;
    // Reading stops at maxDigits even when more digits follow, so "123/" gives 12 and then fails
    // the '/' test on "3". On failure pos has still moved past the digits read, and *out is
    // untouched.
    while (pos < t.size() && count < maxDigits && isAsciiDigit(t[pos])) {
        value = value * 10 + (t[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    if (count < minDigits)
        return false;
    *out = value;
    return true;
}

}  // namespace

QChar importSeparator(int separadorDecimal)
{
    // The two readings differ for values other than 0 and 1: a value of 2 imports with '.' but
    // exports with ','.
    return separadorDecimal == 1 ? u',' : u'.';
}

QChar exportSeparator(int separadorDecimal)
{
    return separadorDecimal == 0 ? u'.' : u',';
}

bool EsNumericoConF(QChar separator, QStringView text)
{
    QStringView t = trimBlanks(text);
    if (t.isEmpty())
        return false;
    // One sign is allowed, and blanks between the sign and the digits are dropped. Positions below
    // count within the text after the sign.
    if (t.front() == u'-' || t.front() == u'+') {
        t = trimBlanks(t.sliced(1));
        if (t.isEmpty())
            return false;
    }
    const qsizetype n = t.size();
    qsizetype digits = 0;
    qsizetype firstPoint = 0, lastPoint = 0, points = 0;
    qsizetype firstComma = 0, lastComma = 0, commas = 0;
    // Positions count from 1.
    for (qsizetype pos = 1; pos <= n; ++pos) {
        const QChar c = t[pos - 1];
        if (isAsciiDigit(c)) {
            ++digits;
        } else if (c == u'.' || c == u',') {
            // A separator in the first or last position rejects both "5," and ",5".
            if (pos == 1 || pos == n)
                return false;
            qsizetype &first = c == u'.' ? firstPoint : firstComma;
            qsizetype &last = c == u'.' ? lastPoint : lastComma;
            qsizetype &count = c == u'.' ? points : commas;
            if (count == 0)
                first = pos;
            else if (pos != last + 4)
                return false;
            last = pos;
            ++count;
        } else {
            return false;
        }
    }
    if ((commas > 1 && points > 1) || digits == 0)
        return false;
    if (commas == 0 && points == 0)
        return true;
    // A single point is accepted with separator '.'. Otherwise it passes only as a thousands
    // group, with three digits after it and fewer than 7 digits in all: with ',', "1.234" passes
    // (5 - 2 = 3) and "1.23" fails.
    if (commas == 0 && points == 1)
        return separator == u'.' || (n - lastPoint == 3 && digits < 7);
    if (points == 0 && commas == 1)
        return separator == u',' || (n - lastComma == 3 && digits < 7);
    // Several points form groups. A firstPoint below 5 allows at most three leading digits, as in
    // "1.234.567".
    if (points > 1 && commas == 0)
        return separator != u'.' && n - lastPoint == 3 && firstPoint < 5;
    if (commas > 1 && points == 0)
        return separator == u'.' && n - lastComma == 3 && firstComma < 5;
    // Both characters, at most one of them repeated.
    if ((commas > 1 && separator == u',') || (points > 1 && separator == u'.'))
        return false;
    // The last point and the last comma must be 4 apart, and one kind must come wholly before the
    // other. For "1.234,56" with ',', the point is at 2 and the comma at 6, so 6 = 2 + 4, 2 < 6
    // and 2 < 5, and the text passes.
    return (lastPoint == lastComma + 4 || lastComma == lastPoint + 4)
           && (lastComma < firstPoint || lastPoint < firstComma) && (firstComma < 5 || firstPoint < 5);
}

bool EsNumericoConFPositivo(QChar separator, QStringView text)
{
    if (!EsNumericoConF(separator, text))
        return false;
    const QStringView t = trimBlanks(text);
    // "-0,00" counts as not below zero, since only zeros follow the minus.
    if (t.front() != u'-')
        return true;
    for (QChar c : t)
        if (isAsciiDigit(c) && c != u'0')
            return false;
    return true;
}

QString NormalizarDecimal(QStringView value, QChar separator)
{
    QString out = value.toString();
    // Only the first occurrence changes, so any further separators stay in the text.
    if (separator != u',') {
        const qsizetype i = out.indexOf(separator);
        if (i >= 0)
            out[i] = u',';
    }
    return out;
}

bool EsTextoImprimible(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < 32)
            return false;
    return true;
}

bool isProgramNumber(QStringView text)
{
    return Decimal::parseProgram(text).has_value();
}

bool isBooleanNumber(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    // "1,0" reads as 1 and passes.
    return n && (n->equalsInteger(0) || n->equalsInteger(1));
}

int ValidarDatos(QStringView value, int maxLength, int type, QChar separator)
{
    // The length is tested on the raw text before any trimming, so blanks count toward it.
    if (value.size() > maxLength)
        return Validacion::Largo;
    switch (type) {
    case FieldType::Character:
        return EsTextoImprimible(value) ? Validacion::Aceptado : Validacion::Tipo;
    case FieldType::DateTime:
        return toDateTimeValue(value) ? Validacion::Aceptado : Validacion::Tipo;
    case FieldType::Numeric: {
        if (!isProgramNumber(value))
            return Validacion::Tipo;
        const bool fileForm = EsNumericoConF(separator, value) && readFileNumber(value, separator).has_value();
        if (maxLength == kAmountLength)
            return fileForm && EsNumericoConFPositivo(separator, value) ? Validacion::Aceptado : Validacion::Importe;
        return fileForm ? Validacion::Aceptado : Validacion::Tipo;
    }
    case FieldType::Boolean:
        return isBooleanNumber(value) ? Validacion::Aceptado : Validacion::Tipo;
    default:
        // Type 1 and unknown types are accepted without a check.
        return Validacion::Aceptado;
    }
}

QString normalizedNumber(QStringView value, QChar separator)
{
    if (separator == u',')
        return value.toString();
    // The file's decimal point and its digit-group commas trade places.
    QString out = value.toString();
    // The characters trade places: with '.', "1,234.56" becomes "1.234,56". With ',', the text is
    // returned unchanged.
    for (QChar &c : out) {
        if (c == separator)
            c = u',';
        else if (c == u',')
            c = separator;
    }
    return out;
}

std::optional<Money> toMoneyValue(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    return n ? n->toMoney() : std::nullopt;
}

std::optional<double> toDoubleValue(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    return n ? n->toDouble() : std::nullopt;
}

std::optional<qint16> toInt16Value(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    if (!n)
        return std::nullopt;
    // toInteger is bounded by the column's range, and a value outside that range gives no result.
    const auto v = n->toInteger(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    return v ? std::optional<qint16>(qint16(*v)) : std::nullopt;
}

std::optional<qint32> toInt32Value(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    if (!n)
        return std::nullopt;
    const auto v = n->toInteger(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    return v ? std::optional<qint32>(qint32(*v)) : std::nullopt;
}

std::optional<bool> toBoolValue(QStringView text)
{
    const auto n = Decimal::parseProgram(text);
    // Any nonzero number is true.
    return n ? std::optional<bool>(!n->isZero()) : std::nullopt;
}

std::optional<QDateTime> toDateTimeValue(QStringView text)
{
    const QStringView t = trimBlanks(text);
    qsizetype pos = 0;
    int day = 0, month = 0, year = 0;
    // The text is trimmed first. A full example is "1/3/2024 08:05:00".
    if (!readDigits(t, pos, 1, 2, &day) || pos >= t.size() || t[pos++] != u'/')
        return std::nullopt;
    if (!readDigits(t, pos, 1, 2, &month) || pos >= t.size() || t[pos++] != u'/')
        return std::nullopt;
    if (!readDigits(t, pos, 4, 4, &year))
        return std::nullopt;
    const QDate date(year, month, day);
    // QDate refuses a day that does not exist, such as 31/02/2024.
    if (!date.isValid())
        return std::nullopt;
    if (pos == t.size())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // A time after one or more blanks.
    if (t[pos] != u' ')
        return std::nullopt;
    while (pos < t.size() && t[pos] == u' ')
        ++pos;
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(t, pos, 2, 2, &hour) || pos >= t.size() || t[pos++] != u':')
        return std::nullopt;
    if (!readDigits(t, pos, 2, 2, &minute) || pos >= t.size() || t[pos++] != u':')
        return std::nullopt;
    // The seconds must end the text; anything after them fails.
    if (!readDigits(t, pos, 2, 2, &second) || pos != t.size())
        return std::nullopt;
    const QTime time(hour, minute, second);
    // QTime refuses values out of range, such as 24:00:00.
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace qvrs
