/*
 * Exact decimal numbers held as a sign, a string of ASCII digits without leading zeros and a scale
 * (the count of digits after the point), so 12.34 is "1234" at scale 2. Every constructor ends in
 * make, which drops leading zeros and trailing fractional zeros and returns a default Decimal for
 * an all-zero value. Values come from Money, integers, text, doubles or a QVariant; rounded and
 * shifted produce new values, and the text forms print them plainly or with numfmt's separators.
 */
#include "presentation/Decimal.h"

#include "platform/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace qvrs {

// Trims both ends: "00120" at scale 2 becomes "12" at scale 1 (1.2). Only fractional zeros go, so
// 100 at scale 0 keeps its zeros.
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
    // All digits were zeros: the default value comes back and the requested sign is not applied.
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
    // Scale 4 reads Money's scaled integer as four decimals: 123456 becomes 12.3456.
    return make(s < 0, std::to_string(magnitude), 4);
}

Decimal Decimal::fromInteger(qint64 value)
{
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    return make(value < 0, std::to_string(magnitude), 0);
}

std::optional<Decimal> Decimal::fromText(QStringView text)
{
    // Accepts an optional sign, digits and at most one point, '.' or ','; group separators,
    // exponents and inner spaces fail. "-1,50" gives -1.5, ".5" and "5." are accepted, and "" or
    // "." fail for want of digits.
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    int scale = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            // Only ASCII digits pass the range test, so narrowing to char is exact.
            digits.push_back(char(c.unicode()));
            if (point)
                ++scale;
        } else if ((c == u'.' || c == u',') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty())
        return std::nullopt;
    return make(negative, std::move(digits), scale);
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    // NaN and infinities have no decimal form.
    if (!std::isfinite(value))
        return std::nullopt;
    // Scientific notation always gives the shortest digits; the fixed notation
    // of libstdc++ writes large values exactly (1e23 as 99999999999999991611392).
    char buf[64];
    // 64 bytes hold any double in scientific form: sign, up to 17 digits, point and exponent.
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
        // from_chars takes a leading '-' but not '+', hence the skip before it.
        std::from_chars(p, end, exponent);
    }
    // Digits after the point minus the exponent give the scale: 1.25e+02 has "125", fraction 2,
    // exponent 2, so scale 0 (125); 1.5e-03 gives scale 4 (0.0015). A negative scale becomes
    // trailing zeros: 1e+23 gives "1" followed by 23 zeros.
    int scale = fraction - exponent;
    if (scale < 0) {
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    return make(negative, std::move(digits), scale);
}

Decimal::Conversion Decimal::fromVariant(const QVariant &value, Decimal *out)
{
    // Invalid and null variants come back as Null, apart from values that are not numbers.
    if (!value.isValid() || value.isNull())
        return Conversion::Null;
    const QMetaType type = value.metaType();
    // Money is a user type, so it is matched before the switch on built-in type ids.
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
    case QMetaType::UInt:
    case QMetaType::UShort:
    // Unsigned types narrower than 64 bits fit in a signed 64-bit value, so fromInteger serves.
    case QMetaType::UChar:
        *out = fromInteger(value.toLongLong());
        return Conversion::Ok;
    case QMetaType::ULong:
    // These may exceed the signed 64-bit range, so they are converted from their unsigned text.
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
    // Byte arrays are read as text under fromText's rules.
    case QMetaType::QByteArray: {
        const auto d = fromText(value.toString());
        if (!d)
            return Conversion::NotANumber;
        *out = *d;
        return Conversion::Ok;
    }
    default:
        // Booleans, dates and every other type count as not a number.
        return Conversion::NotANumber;
    }
}

// Rounds half away from zero on the magnitude, keeping the sign: 2.345 to 2 decimals gives 2.35,
// -2.345 gives -2.35. Negative decimals count as zero.
Decimal Decimal::rounded(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    // Already within the requested decimals; no padding is needed.
    if (m_scale <= decimals)
        return *this;
    const size_t drop = size_t(m_scale - decimals);
    const size_t len = m_digits.size();
    std::string kept = len > drop ? m_digits.substr(0, len - drop) : std::string();
    // The first digit dropped decides; beyond the stored digits it is a zero.
    const char first = len >= drop ? m_digits[len - drop] : '0';
    if (first >= '5') {
        int i = int(kept.size()) - 1;
        // Carries through trailing 9s: 9.96 to 1 decimal keeps "99", the dropped 6 rounds up to
        // "100" at scale 1, which make turns into 10.
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i)] = '0';
            --i;
        }
        // Every kept digit was a 9, or nothing was kept: 0.5 to 0 decimals keeps an empty string,
        // and the carry inserts "1", giving 1.
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    // make removes the zeros left by rounding and gives zero when nothing remains, as for 0.004 to
    // 2 decimals.
    return make(m_negative, std::move(kept), decimals);
}

// Multiplies by 10^places, or divides when places is negative, by moving the point: 1.5 shifted by
// 2 gives 150, by -2 gives 0.015.
Decimal Decimal::shifted(int places) const
{
    // Zero stays zero whatever the shift.
    if (isZero())
        return *this;
    std::string digits = m_digits;
    int scale = m_scale - places;
    if (scale < 0) {
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    return make(m_negative, std::move(digits), scale);
}

// The rounded magnitude as a whole count of 10^-decimals units, without sign or point: 12.3 with 2
// decimals gives "1230".
QString Decimal::scaledDigits(int decimals) const
{
    const Decimal r = rounded(decimals);
    if (r.isZero())
        return QStringLiteral("0");
    std::string s = r.m_digits;
    s.append(size_t(std::max(decimals, 0) - r.m_scale), '0');
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

namespace {
// Integer and decimal parts of a magnitude: "1234", "5" for 1234.5.
void splitParts(const std::string &digits, int scale, std::string *whole, std::string *fraction)
{
    // Pads with leading zeros so at least one integer digit remains: "5" at scale 2 becomes "005",
    // split into "0" and "05".
    std::string padded = digits;
    if (int(padded.size()) <= scale)
        padded.insert(0, size_t(scale + 1) - padded.size(), '0');
    *whole = padded.substr(0, padded.size() - size_t(scale));
    *fraction = padded.substr(padded.size() - size_t(scale));
}
}  // namespace

QString Decimal::toString() const
{
    std::string whole, fraction;
    splitParts(m_digits, m_scale, &whole, &fraction);
    QString s = QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    // The point appears only with a fraction, and always as '.'.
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
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit whose position from the right is a multiple of three:
        // 1234567 gets one before the 2 and one before the 5.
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
