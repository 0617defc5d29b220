/*
 * Holds numbers as two ASCII digit strings plus a sign, so that import and export never pass
 * through binary floating point. parse, fromInteger, fromMoney and fromDouble all end in
 * normalize. That leaves the whole part without leading zeros, the fraction without trailing
 * zeros, and zero with no sign; rounded, toMoney and toFixedPadded rely on this form. rounded does
 * all rounding on the digit strings. toMoney and toInteger then rebuild a binary integer from the
 * rounded digits and check its range. toFixedPadded pads the rounded digits back out to a fixed
 * width.
 */
#include "transfer/Decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qvrs {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Adds one unit in the last place of a digit string; true when it carried out of
// the first digit ("999" becomes "000" and the caller puts a "1" in front).
bool incrementDigits(std::string &digits)
{
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace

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

void DecimalNumber::normalize()
{
    const auto firstNonZero = m_whole.find_first_not_of('0');
    // An all-zero whole part becomes empty, so zero and numbers below one have m_whole == "".
    m_whole.erase(0, firstNonZero == std::string::npos ? m_whole.size() : firstNonZero);
    const auto lastNonZero = m_fraction.find_last_not_of('0');
    m_fraction.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);
    // Clearing the sign here means "-0", "-0,000" and a negative value that rounds to nothing all
    // compare and print as plain zero.
    if (isZero())
        m_negative = false;
}

std::optional<DecimalNumber> DecimalNumber::parse(QStringView text, QChar decimal, QChar group)
{
    QStringView t = trimBlanks(text);
    DecimalNumber n;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        n.m_negative = t.front() == u'-';
        // Blanks may also stand between the sign and the first digit: "- 12" reads as -12.
        t = trimBlanks(t.sliced(1));
    }
    qsizetype i = 0;
    const qsizetype size = t.size();
    // Whole part: digits, with group characters only between two digits.
    while (i < size) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            n.m_whole.push_back(char(c.unicode()));
        } else if (!group.isNull() && c == group && group != decimal && i > 0 && isAsciiDigit(t[i - 1]) && i + 1 < size
                   && isAsciiDigit(t[i + 1])) {
            // between two digits: skipped
        } else {
            break;
        }
        ++i;
    }
    // At least one whole digit is required, so ",5", "-" and an empty text are rejected.
    if (n.m_whole.empty())
        return std::nullopt;
    if (i < size) {
        if (t[i] != decimal)
            return std::nullopt;
        ++i;
        // A trailing decimal character with no digits after it, as in "12,", is rejected.
        if (i == size)
            return std::nullopt;
        for (; i < size; ++i) {
            if (!isAsciiDigit(t[i]))
                return std::nullopt;
            n.m_fraction.push_back(char(t[i].unicode()));
        }
    }
    n.normalize();
    return n;
}

DecimalNumber DecimalNumber::fromMoney(const Money &value)
{
    DecimalNumber n = fromInteger(value.scaled());
    // Ten-thousandths: move the last four digits into the fraction.
    std::string digits = n.m_whole;
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    n.m_whole = digits.substr(0, digits.size() - 4);
    n.m_fraction = digits.substr(digits.size() - 4);
    n.normalize();
    return n;
}

DecimalNumber DecimalNumber::fromInteger(qint64 value)
{
    DecimalNumber n;
    n.m_negative = value < 0;
    // Negating in unsigned arithmetic gives the magnitude of the qint64 minimum too, which cannot
    // be negated as a signed value.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    n.m_whole = std::to_string(magnitude);
    n.normalize();
    return n;
}

std::optional<DecimalNumber> DecimalNumber::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Shortest round-trip text in fixed notation: at most 309 whole digits or
    // 324 decimals, plus sign and point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::nullopt;
    // to_chars writes a point and no digit groups, hence the null group character.
    return parse(QString::fromLatin1(buffer, result.ptr - buffer), u'.', QChar());
}

DecimalNumber DecimalNumber::rounded(int decimals, Rounding mode) const
{
    if (decimals < 0)
        decimals = 0;
    // The value is already exact at this precision, so it is returned unchanged.
    if (m_fraction.size() <= size_t(decimals))
        return *this;
    const char next = m_fraction[size_t(decimals)];
    // The fraction has no trailing zero, so digits after `next` mean "more than".
    const bool moreAfterNext = m_fraction.size() > size_t(decimals) + 1;
    DecimalNumber r = *this;
    std::string kept = m_whole + m_fraction.substr(0, size_t(decimals));
    bool up = false;
    if (next > '5' || (next == '5' && moreAfterNext)) {
        up = true;
    } else if (next == '5') {
        if (mode == Rounding::HalfAwayFromZero) {
            up = true;
        } else {
            // An empty kept string means a whole part of zero and no kept decimals, as when 0,5 is
            // rounded to 0 decimals. Its last digit counts as 0, which is even, so half-even
            // rounds it down.
            const char last = kept.empty() ? '0' : kept.back();
            up = (last - '0') % 2 == 1;
        }
    }
    if (up && incrementDigits(kept))
        kept.insert(kept.begin(), '1');
    r.m_whole = kept.substr(0, kept.size() - size_t(decimals));
    r.m_fraction = kept.substr(kept.size() - size_t(decimals));
    r.normalize();
    return r;
}

bool DecimalNumber::equalsInteger(unsigned value) const
{
    return m_fraction.empty() && !isNegative() && m_whole == (value == 0 ? std::string() : std::to_string(value));
}

std::optional<Money> DecimalNumber::toMoney() const
{
    const DecimalNumber r = rounded(4, Rounding::HalfEven);
    std::string digits = r.m_whole + r.m_fraction;
    // After this step digits is the value in ten-thousandths. For example, 12,34567 rounds to
    // 12,3457 and gives "123457".
    digits.append(4 - r.m_fraction.size(), '0');
    // Up to 18 digits always fit; 19 digits only below the limit.
    const std::string limit = std::to_string(std::numeric_limits<qint64>::max());
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return Money();
    digits.erase(0, firstNonZero);
    // With leading zeros stripped, strings of equal length compare in numeric order. So the
    // magnitude may be at most the qint64 maximum, for either sign.
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return std::nullopt;
    const qint64 scaled = std::stoll(digits);
    return Money::fromScaled(r.isNegative() ? -scaled : scaled);
}

std::optional<double> DecimalNumber::toDouble() const
{
    std::string text;
    if (isNegative())
        text.push_back('-');
    // A zero whole part is written as "0" so that from_chars is given a complete number such as
    // "-0.5".
    text += m_whole.empty() ? std::string("0") : m_whole;
    if (!m_fraction.empty())
        text += '.' + m_fraction;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond the double range fails here and yields nothing, instead of an infinity.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> DecimalNumber::toInteger(qint64 min, qint64 max) const
{
    const DecimalNumber r = rounded(0, Rounding::HalfEven);
    if (r.m_whole.size() > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (char d : r.m_whole) {
        if (magnitude > (std::numeric_limits<quint64>::max() - quint64(d - '0')) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + quint64(d - '0');
    }
    constexpr quint64 kMinMagnitude = quint64(std::numeric_limits<qint64>::max()) + 1;
    qint64 value = 0;
    if (r.isNegative()) {
        // The negative side allows one more unit than the positive side: a magnitude of 2^63 maps
        // to the qint64 minimum.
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

QString DecimalNumber::toFixed(int decimals, QChar decimal) const
{
    return toFixedPadded(decimals, 1, decimal);
}

QString DecimalNumber::toFixedPadded(int decimals, int wholeDigits, QChar decimal) const
{
    if (decimals < 0)
        decimals = 0;
    const DecimalNumber r = rounded(decimals, Rounding::HalfAwayFromZero);
    QString out;
    if (r.isNegative())
        out += u'-';
    // The whole part is padded to at least one digit, so zero prints as "0". For example, 3,5 with
    // two decimals and three whole digits gives "003,50".
    const int pad = std::max(wholeDigits, 1) - int(r.m_whole.size());
    if (pad > 0)
        out += QString(pad, u'0');
    out += QLatin1StringView(r.m_whole.data(), qsizetype(r.m_whole.size()));
    if (decimals > 0) {
        out += decimal;
        out += QLatin1StringView(r.m_fraction.data(), qsizetype(r.m_fraction.size()));
        // The rounded fraction lost its trailing zeros, so they are restored here to reach exactly
        // `decimals` digits.
        out += QString(decimals - int(r.m_fraction.size()), u'0');
    }
    return out;
}

}  // namespace qvrs
