/*
 * Holds exact decimal numbers as a sign, a string of magnitude digits and a scale that counts how
 * many of the last digits are decimals. Every constructor (text, Money, integers, doubles,
 * variants) builds the digits and passes them to make(), which gives the one canonical form.
 * Because the form is canonical, the defaulted equality and isZero() can compare fields directly.
 * rounded() is the single rounding step, and the output and storage conversions all go through it.
 * wholeDigits(), fractionDigits() and splitParts() cut the digit string at the scale for text
 * output.
 */
#include "platform/Decimal.h"

#include "platform/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qvrs {

// Only the space character is removed from both ends. A text made only of spaces gives an empty
// view.
QStringView trimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.sliced(b, e - b);
}

// Fills a syntax with the caller's decimal and group characters and hands it to readNumber. A text
// that readNumber rejects gives nullopt.
std::optional<Decimal> Decimal::parse(QStringView text, QChar decimal, QChar group)
{
    NumberSyntax syntax;
    syntax.decimal = decimal;
    syntax.group = group;
    syntax.digitsBothSides = true;
    const std::optional<NumberText> n = readNumber(text, syntax);
    return n ? std::optional<Decimal>(fromNumberText(*n)) : std::nullopt;
}

Decimal Decimal::fromNumberText(const NumberText &n)
{
    // The whole and fraction digits are joined into one string, and the scale is the fraction's
    // length. For example, whole "012" and fraction "50" give "01250" with scale 2, which make()
    // reduces to "125" with scale 1.
    return make(n.negative, n.whole + n.fraction, int(n.fraction.size()));
}

// Leading zeros are always removed, but trailing zeros only while they are decimals. So "1200"
// with scale 0 keeps its zeros, while "12.500" ("12500", scale 3) becomes "125" with scale 1. When
// no digits remain, the default zero is returned, so a negative zero or a zero with a scale never
// exists.
Decimal Decimal::make(bool negative, std::string digits, int scale)
{
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    while (scale > 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    Decimal d;
    if (digits.empty())
        return d;
    d.m_negative = negative;
    d.m_digits = std::move(digits);
    d.m_scale = scale;
    return d;
}

Decimal Decimal::fromMoney(Money value)
{
    const qint64 s = value.scaled();
    // The magnitude of the most negative int64 does not fit an int64.
    const quint64 magnitude = s < 0 ? quint64(0) - quint64(s) : quint64(s);
    // The scaled integer is read as having four decimals. For example, 12345 becomes 1.2345, and
    // -50000 becomes "5" with scale 0 and a minus sign.
    return make(s < 0, std::to_string(magnitude), 4);
}

Decimal Decimal::fromInteger(qint64 value)
{
    // The magnitude is taken in unsigned arithmetic for the same reason as in fromMoney, so the
    // lowest qint64 converts correctly.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    return make(value < 0, std::to_string(magnitude), 0);
}

std::optional<Decimal> Decimal::fromText(QStringView text)
{
    NumberSyntax syntax;
    // Apart from the default syntax, only a comma is given as otherDecimal.
    syntax.otherDecimal = u',';
    const std::optional<NumberText> n = readNumber(text, syntax);
    return n ? std::optional<Decimal>(fromNumberText(*n)) : std::nullopt;
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Scientific notation always gives the shortest digits; the fixed notation
    // of libstdc++ writes large values exactly (1e23 as 99999999999999991611392).
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc())
        return std::nullopt;
    // d[.ddd]e[+-]xx
    const char *p = buf;
    const char *end = res.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::string digits;
    int fraction = 0;
    bool point = false;
    // Collects the mantissa digits and counts those after the point. For example, "2.675e+00"
    // gives "2675" with 3 fraction digits.
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        digits.push_back(*p);
        if (point)
            ++fraction;
    }
    int exponent = 0;
    if (p < end) {
        ++p;
        if (*p == '+')
            ++p;
        // from_chars accepts the exponent's "-" and leading zeros, so "e-03" reads as -3.
        std::from_chars(p, end, exponent);
    }
    // The scale is the fraction digits minus the exponent. "1e-03" gives "1" with scale 3, which
    // is 0.001. "1e+23" gives a scale of -23, so 23 zeros are appended and the scale becomes 0.
    int scale = fraction - exponent;
    if (scale < 0) {
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    return make(negative, std::move(digits), scale);
}

Decimal::Conversion Decimal::fromVariant(const QVariant &value, Decimal *out)
{
    if (!value.isValid() || value.isNull())
        return Conversion::Null;
    const QMetaType type = value.metaType();
    // Money is a registered user type, so it is matched by its meta type before the switch on
    // built-in ids.
    if (type == QMetaType::fromType<Money>()) {
        *out = fromMoney(value.value<Money>());
        return Conversion::Ok;
    }
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        *out = fromInteger(value.toLongLong());
        return Conversion::Ok;
    // Smaller unsigned types always fit a qint64, so they go through toLongLong.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        *out = fromInteger(value.toLongLong());
        return Conversion::Ok;
    // These unsigned types may exceed qint64, so their digits are written straight from
    // toULongLong.
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        *out = make(false, std::to_string(u), 0);
        return Conversion::Ok;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const auto d = fromDouble(value.toDouble());
        if (!d)
            return Conversion::NotANumber;
        *out = *d;
        return Conversion::Ok;
    }
    case QMetaType::QString:
    // A byte array is read through toString and then parsed like any other text.
    case QMetaType::QByteArray: {
        const auto d = fromText(value.toString());
        if (!d)
            return Conversion::NotANumber;
        *out = *d;
        return Conversion::Ok;
    }
    default:
        return Conversion::NotANumber;
    }
}

Decimal Decimal::rounded(int decimals, Rounding mode) const
{
    if (decimals < 0)
        decimals = 0;
    // A value that already has no more decimals than asked is returned unchanged.
    if (m_scale <= decimals)
        return *this;
    const size_t drop = size_t(m_scale - decimals);
    const size_t len = m_digits.size();
    // kept holds the digits that stay. It is empty when every digit is dropped: 0.5 to 0 places
    // keeps "" and drops "5".
    std::string kept = len > drop ? m_digits.substr(0, len - drop) : std::string();
    // The first digit dropped decides; beyond the stored digits it is a zero.
    const char first = len >= drop ? m_digits[len - drop] : '0';
    bool up = first > '5';
    if (first == '5') {
        // Digits are kept without trailing zeros: anything after the five makes it more than a half.
        const bool moreAfter = len >= drop && drop > 1;
        if (mode == Rounding::HalfAwayFromZero || moreAfter) {
            up = true;
        } else {
            // On an exact half with half-to-even, the last kept digit decides, and an empty kept
            // counts as 0. So 0.5 goes to 0 and 1.5 goes to 2.
            const char last = kept.empty() ? '0' : kept.back();
            up = (last - '0') % 2 == 1;
        }
    }
    if (up) {
        // The carry turns trailing nines into zeros and prefixes a 1 when every kept digit was a
        // nine. For example, "999" becomes "1000", and make() then removes the zeros that are
        // decimals.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i)] = '0';
            --i;
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    return make(m_negative, std::move(kept), decimals);
}

Decimal Decimal::shifted(int places) const
{
    if (isZero())
        return *this;
    std::string digits = m_digits;
    // Multiplying by 10^places lowers the scale. For 1.25 ("125", scale 2), shifting by 3 gives a
    // scale of -1, so one zero is appended: "1250". Shifting by -2 gives scale 4, which is 0.0125.
    int scale = m_scale - places;
    if (scale < 0) {
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    return make(m_negative, std::move(digits), scale);
}

QString Decimal::scaledDigits(int decimals) const
{
    const Decimal r = rounded(decimals);
    if (r.isZero())
        return QStringLiteral("0");
    std::string s = r.m_digits;
    // After rounding, the scale is never above the decimals, so padding to that many decimals is
    // never negative. The sign is not written.
    s.append(size_t(std::max(decimals, 0) - r.m_scale), '0');
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

namespace {
// Integer and decimal parts of a magnitude: "1234", "5" for 1234.5.
void splitParts(const std::string &digits, int scale, std::string *whole, std::string *fraction)
{
    // The padding gives the whole part at least one digit. "7" with scale 2 becomes "007", which
    // splits into "0" and "07". Zero ("" with scale 0) becomes "0" and "".
    std::string padded = digits;
    if (int(padded.size()) <= scale)
        padded.insert(0, size_t(scale + 1) - padded.size(), '0');
    *whole = padded.substr(0, padded.size() - size_t(scale));
    *fraction = padded.substr(padded.size() - size_t(scale));
}
}  // namespace

std::string Decimal::wholeDigits() const
{
    // Returns "" when every stored digit is a decimal, for example 0.07.
    if (int(m_digits.size()) <= m_scale)
        return std::string();
    return m_digits.substr(0, m_digits.size() - size_t(m_scale));
}

std::string Decimal::fractionDigits() const
{
    if (m_scale == 0)
        return std::string();
    std::string padded = m_digits;
    // Leading zeros of the fraction are restored. "7" with scale 2 gives "07".
    if (int(padded.size()) < m_scale)
        padded.insert(0, size_t(m_scale) - padded.size(), '0');
    return padded.substr(padded.size() - size_t(m_scale));
}

bool Decimal::equalsInteger(unsigned value) const
{
    // Zero is stored with empty digits, so 0 is compared against the empty string rather than "0".
    return m_scale == 0 && !m_negative && m_digits == (value == 0 ? std::string() : std::to_string(value));
}

std::optional<Money> Decimal::toMoney() const
{
    NumberText n;
    n.negative = m_negative;
    n.whole = wholeDigits();
    n.fraction = fractionDigits();
    // Both parts are handed to Money::fromText, which rounds decimals beyond its own.
    return Money::fromText(n, Money::Excess::Round);
}

std::optional<double> Decimal::toDouble() const
{
    std::string text;
    if (isNegative())
        text.push_back('-');
    const std::string whole = wholeDigits();
    // Writes plain decimal text, never an exponent, and lets from_chars pick the nearest double. A
    // result out of range fails through ec or the isfinite check.
    text += whole.empty() ? std::string("0") : whole;
    const std::string fraction = fractionDigits();
    if (!fraction.empty())
        text += '.' + fraction;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> Decimal::toInteger(qint64 min, qint64 max) const
{
    const Decimal r = rounded(0, Rounding::HalfEven);
    // Once rounded, more than 19 digits can never fit a qint64, so such values fail before the
    // loop.
    if (r.m_digits.size() > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (char d : r.m_digits) {
        if (magnitude > (std::numeric_limits<quint64>::max() - quint64(d - '0')) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + quint64(d - '0');
    }
    // The magnitude of the lowest qint64 is 2^63. It is allowed only with a minus sign and is
    // mapped straight to min(), because negating 2^63 as a qint64 would overflow.
    constexpr quint64 kMinMagnitude = quint64(std::numeric_limits<qint64>::max()) + 1;
    qint64 value = 0;
    if (r.isNegative()) {
        if (magnitude > kMinMagnitude)
            return std::nullopt;
        value = magnitude == kMinMagnitude ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    } else {
        if (magnitude >= kMinMagnitude)
            return std::nullopt;
        value = qint64(magnitude);
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

QString Decimal::toFixed(int decimals, QChar decimal) const
{
    return toFixedPadded(decimals, 1, decimal);
}

QString Decimal::toFixedPadded(int decimals, int wholeDigits, QChar decimal) const
{
    if (decimals < 0)
        decimals = 0;
    // Rounding happens before the sign is read, so -0.004 at 2 places becomes zero and is written
    // without a minus sign.
    const Decimal r = rounded(decimals, Rounding::HalfAwayFromZero);
    const std::string whole = r.wholeDigits();
    const std::string fraction = r.fractionDigits();
    QString out;
    if (r.isNegative())
        out += u'-';
    const int pad = std::max(wholeDigits, 1) - int(whole.size());
    if (pad > 0)
        out += QString(pad, u'0');
    out += QLatin1StringView(whole.data(), qsizetype(whole.size()));
    if (decimals > 0) {
        out += decimal;
        out += QLatin1StringView(fraction.data(), qsizetype(fraction.size()));
        // Pads the fraction back to exactly `decimals` digits, since trailing zeros are not
        // stored. 1.5 with 3 places becomes "1.500".
        out += QString(decimals - int(fraction.size()), u'0');
    }
    return out;
}

QString Decimal::toString() const
{
    std::string whole, fraction;
    splitParts(m_digits, m_scale, &whole, &fraction);
    QString s = QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    if (!fraction.empty())
        s += u'.' + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    if (m_negative)
        s.prepend(u'-');
    return s;
}

QString Decimal::toUserText() const
{
    std::string whole, fraction;
    splitParts(m_digits, m_scale, &whole, &fraction);
    QString s;
    const int n = int(whole.size());
    // Puts a separator before each digit that leaves a multiple of three digits to its right.
    // "1234567" gets one before the 2 and one before the 5.
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            s += numfmt::kThousands;
        s += QChar(whole[size_t(i)]);
    }
    if (!fraction.empty())
        s += numfmt::kDecimal + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    if (m_negative)
        s.prepend(u'-');
    return s;
}

}  // namespace qvrs
