/*
 * Turns stored values into fixed-width export text and assembles that text into lines.
 * formatExportValue picks a formatter by field type. Each formatter first reduces the QVariant to
 * a number, date, text or truth through numberOf, dateOf, textOf or truthOf, then fits the result
 * to the width with fitLeft or fitRight. buildExportLayout pairs each position row with its field.
 * ExportLineBuilder keeps one line buffer, and start must run before the put calls of each line,
 * because put only overwrites characters the buffer already has. A numeric value that cannot be
 * written is reported through ExportFit rather than raised.
 */
#include "transfer/ExportFormat.h"

#include "platform/Decimal.h"
#include "transfer/ImportChecks.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <limits>

namespace qvrs {

namespace {

// The number a value stands for; Null and an empty text are 0.
std::optional<Decimal> numberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return Decimal();
    // Money is a user type, not one of the built-in ids, so it is tested before the switch;
    // otherwise it would fall to the default and count as no number.
    if (value.metaType() == QMetaType::fromType<Money>())
        return Decimal::fromMoney(value.value<Money>());
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    case QMetaType::Bool:
        return Decimal::fromInteger(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return Decimal::fromInteger(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    // A value above the qint64 maximum cannot go through fromInteger, so it goes through its
    // decimal text, parsed with ',' as the decimal character and a null QChar as the group
    // character.
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return Decimal::parse(QString::number(u), u',', QChar());
        return Decimal::fromInteger(qint64(u));
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        // A blank text is 0. Other text must read in the program's form, or the result is no
        // number, which the numeric formatters treat as NotANumber or blanks.
        if (trimBlanks(text).isEmpty())
            return Decimal();
        return Decimal::parseProgram(text);
    }
    default:
        // Other types, such as QDate, give no number.
        return std::nullopt;
    }
}

// Only a valid QDate, a valid QDateTime or text in the d/m/yyyy form gives a date, and a QDateTime
// keeps only its date part.
std::optional<QDate> dateOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? std::optional<QDate>(value.toDate()) : std::nullopt;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional<QDate>(value.toDateTime().date()) : std::nullopt;
    case QMetaType::QString: {
        const auto dt = toDateTimeValue(value.toString());
        return dt ? std::optional<QDate>(dt->date()) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A bool is used as it is. Any other value is true only when it reads as a nonzero number, so a
// non-numeric text or a date is false.
bool truthOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    const auto n = numberOf(value);
    return n && !n->isZero();
}

// The text a value shows in a character field.
QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Written as "1" or "0", the same digits a type-5 field gets.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A QDateTime at exactly midnight is written as the date alone, "01/03/2024"; any other
        // time adds " HH:mm:ss".
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        break;
    }
    if (const auto n = numberOf(value))
        return n->toFixed(int(n->fractionDigits().size()), u',');
    return value.toString();
}

// Exactly `width` characters: cut on the right or padded with blanks.
QString fitLeft(QStringView text, int width)
{
    // A longer text keeps its first width characters: "ABCDEF" in 4 is "ABCD", and "AB" in 4 is
    // "AB  ".
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.first(width).toString();
    QString out = text.toString();
    out.append(QString(width - text.size(), u' '));
    return out;
}

// A longer text keeps its last width characters: "1234,56" in 5 is "34,56".
QString fitRight(QStringView text, int width)
{
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.last(width).toString();
    QString out(width - text.size(), u' ');
    out.append(text);
    return out;
}

// No date gives width blanks. Width 8 gives yyyyMMdd, and width 10 gives dd/MM/yyyy exactly. Other
// widths are right-aligned, so width 12 gets two leading blanks and width 6 keeps "3/2024".
QString formatDate(const QVariant &value, int width)
{
    const auto date = dateOf(value);
    if (!date)
        return QString(std::max(width, 0), u' ');
    if (width == 8)
        return fitLeft(date->toString(QStringLiteral("yyyyMMdd")), width);
    const QString text = date->toString(QStringLiteral("dd/MM/yyyy"));
    if (width == 10)
        return fitLeft(text, width);
    return fitRight(text, width);
}

QString formatZeroPadded(const QVariant &value, int width, QStringView fieldName, QChar separator, ExportFit *fit)
{
    const auto n = numberOf(value);
    // numberOf turns every double through Decimal::fromDouble, so a Double or Float reaches this
    // branch only when fromDouble gave no number. That case is written as stars with TooWide; any
    // other type is written as blanks with NotANumber.
    if (!n) {
        *fit = value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float
                   ? ExportFit::TooWide
                   : ExportFit::NotANumber;
        return *fit == ExportFit::TooWide ? QString(std::max(width, 0), u'*') : QString(std::max(width, 0), u' ');
    }
    int decimals = 0;
    int wholeDigits = width;
    // The width chooses the layout. 15 is 12 whole digits, a comma and 2 decimals. 16 for
    // FOB_Unitario is 9 + 1 + 6. Any other 16 is 13 + 1 + 2. Any other width is an integer of
    // width digits.
    if (width == 15) {
        decimals = 2;
        wholeDigits = 12;
    } else if (width == 16 && fieldName == u"FOB_Unitario") {
        decimals = 6;
        wholeDigits = 9;
    } else if (width == 16) {
        decimals = 2;
        wholeDigits = 13;
    }
    // The sign takes the place of one padding zero.
    const bool negative = n->rounded(decimals, Rounding::HalfAwayFromZero).isNegative();
    const QString text = n->toFixedPadded(decimals, negative ? wholeDigits - 1 : wholeDigits, u',');
    // Too many whole digits make the text longer than width. 1234567890123 (13 digits) at width 15
    // gives 16 characters, so it is written as 15 stars and reported TooWide.
    if (text.size() != width) {
        *fit = ExportFit::TooWide;
        return QString(std::max(width, 0), u'*');
    }
    // The separator is swapped only after the length test. A comma and a point are each one
    // character, so the width stays the same.
    return CambiaSignoDecimal(text, separator);
}

}  // namespace

// Only the first comma changes, and any separator other than '.' leaves the text as it is.
QString CambiaSignoDecimal(QStringView text, QChar separator)
{
    QString out = text.toString();
    if (separator == u'.') {
        const qsizetype i = out.indexOf(u',');
        if (i >= 0)
            out[i] = u'.';
    }
    return out;
}

// A value that is no number gives width blanks. Otherwise the number gets two decimals and is
// right-aligned: 1234.5 at width 10 with separator '.' is "   1234.50".
QString FormatoImporte(const QVariant &value, int width, QChar separator)
{
    const auto n = numberOf(value);
    if (!n)
        return QString(std::max(width, 0), u' ');
    return fitRight(CambiaSignoDecimal(n->toFixed(2, u','), separator), width);
}

QString FormatoTexto(const QVariant &value, int width)
{
    return fitLeft(textOf(value), width);
}

QString formatExportValue(const QVariant &value, int type, int width, QStringView fieldName, QChar separator,
                          ExportFit *fit)
{
    ExportFit localFit = ExportFit::Fitted;
    // A local result lets callers pass a null fit, and each call starts as Fitted.
    ExportFit *f = fit ? fit : &localFit;
    *f = ExportFit::Fitted;
    switch (type) {
    case FieldType::Amount:
        // An amount reports only NotANumber, never TooWide, because FormatoImporte cuts an
        // over-wide number to its rightmost characters.
        if (!numberOf(value))
            *f = ExportFit::NotANumber;
        return FormatoImporte(value, width, separator);
    case FieldType::Character:
        return FormatoTexto(value, width);
    case FieldType::DateTime:
        return formatDate(value, width);
    case FieldType::Numeric:
        return formatZeroPadded(value, width, fieldName, separator, f);
    case FieldType::Boolean:
        // The digit is left-aligned, so width 3 gives "1  ".
        return fitLeft(truthOf(value) ? u"1" : u"0", width);
    default:
        return QString(std::max(width, 0), u' ');
    }
}

QVariant emptyExportValue(int type)
{
    switch (type) {
    case FieldType::Character:
    case FieldType::DateTime:
        // A date field's empty value is "", which dateOf reads as no date, so it exports as
        // blanks.
        return QVariant(QStringLiteral(""));
    case FieldType::Amount:
    case FieldType::Numeric:
        return QVariant(qlonglong(0));
    case FieldType::Boolean:
        return QVariant(false);
    default:
        return QVariant();
    }
}

bool isMissingExportValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // A text of blanks is not missing; only Null, an invalid value or exactly "" is.
    return value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
}

bool buildExportLayout(const std::vector<FieldRow> &fields, const std::vector<PositionRow> &positions,
                       std::vector<ExportField> *out, int *missingIdcampo)
{
    out->clear();
    out->reserve(positions.size());
    // The output follows the order of the position rows. Each row searches the fields linearly,
    // and the first field with a matching idcampo wins when idcampo repeats.
    for (const PositionRow &p : positions) {
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const FieldRow &f) { return f.idcampo == p.idcampo; });
        if (field == fields.end()) {
            if (missingIdcampo)
                *missingIdcampo = p.idcampo;
            // The output is cleared on failure, so a caller never sees a partial layout.
            out->clear();
            return false;
        }
        out->push_back(ExportField{p.idcampo, field->name, field->type, p.desde, p.hasta});
    }
    return true;
}

// A negative length becomes 0, which keeps the fill in start valid.
ExportLineBuilder::ExportLineBuilder(int recordLength, QChar separator)
    : m_recordLength(std::max(recordLength, 0)), m_separator(separator)
{
}

void ExportLineBuilder::start()
{
    // fill with a size also resizes, so each line is exactly m_recordLength blanks.
    m_line.fill(u' ', m_recordLength);
}

void ExportLineBuilder::put(int desde, int hasta, QStringView text)
{
    const int width = hasta - desde + 1;
    // A range whose hasta lies before its desde writes nothing.
    if (width <= 0)
        return;
    const QString fitted = fitLeft(text, width);
    for (int i = 0; i < width; ++i) {
        // desde counts from 1. With desde 0 and hasta 2, the first fitted character would land at
        // index -1 and is skipped, so only fitted[1] and fitted[2] land, at indexes 0 and 1.
        const qint64 at = qint64(desde) - 1 + i;
        if (at >= 0 && at < m_line.size())
            m_line[at] = fitted[i];
    }
}

ExportFit ExportLineBuilder::put(const ExportField &field, const QVariant &value)
{
    ExportFit fit = ExportFit::Fitted;
    // field.width() equals the range width, so the inner fitLeft does not cut the formatted text
    // again.
    put(field.desde, field.hasta, formatExportValue(value, field.type, field.width(), field.name, m_separator, &fit));
    return fit;
}

}  // namespace qvrs
