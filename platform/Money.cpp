/*
 * Turns written numbers into exact amounts in two stages. readNumber checks the text against a
 * NumberSyntax and gives the sign, whole digits and fraction digits. Money::fromText then rounds
 * the fraction to four decimals and checks the range. parse chains the two and reports which stage
 * refused, and fromDouble goes through the shortest fixed-point text so it takes the same path.
 * format works the other way, rounding the unsigned magnitude to the requested decimals and
 * inserting group characters.
 */
#include "platform/Money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qvrs {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The magnitude of the least amount, one more than that of the greatest.
constexpr quint64 kLeastMagnitude = quint64(std::numeric_limits<qint64>::max()) + 1;

}  // namespace

std::optional<NumberText> readNumber(QStringView text, const NumberSyntax &syntax)
{
    const auto skipBlanks = [&](qsizetype i) {
        while (syntax.blanks && i < text.size() && text[i] == u' ')
            ++i;
        return i;
    };
    qsizetype end = text.size();
    // Trailing spaces are cut first, so they never reach the check on the decimal character.
    while (syntax.blanks && end > 0 && text[end - 1] == u' ')
        --end;
    text = text.first(end);

    NumberText n;
    qsizetype i = skipBlanks(0);
    if (i < text.size() && (text[i] == u'-' || (syntax.plusSign && text[i] == u'+'))) {
        n.negative = text[i] == u'-';
        i = skipBlanks(i + 1);
    }
    // A group character equal to the decimal character is switched off, so that character is read
    // as the decimal.
    const bool grouped = !syntax.group.isNull() && syntax.group != syntax.decimal;
    qsizetype sinceGroup = -1;  // digits since the last group character; -1 before the first
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            n.whole.push_back(char(c.unicode()));
            if (sinceGroup >= 0)
                ++sinceGroup;
        } else if (grouped && c == syntax.group
                   && (syntax.groupAnywhere
                       || (i > 0 && isAsciiDigit(text[i - 1]) && i + 1 < text.size() && isAsciiDigit(text[i + 1])))) {
            // With groupsOfThree the first group may hold at most three digits and each later
            // group exactly three: "1.234.567" passes, "1234.567" fails here, and "12.34" fails at
            // the check after the loop.
            if (syntax.groupsOfThree && (sinceGroup < 0 ? n.whole.size() > 3 : sinceGroup != 3))
                return std::nullopt;
            sinceGroup = 0;
        } else {
            // Any other character ends the whole part; it must then be the decimal character, or
            // the text is refused.
            break;
        }
    }
    if (syntax.groupsOfThree && sinceGroup >= 0 && sinceGroup != 3)
        return std::nullopt;
    if (i < text.size()) {
        const QChar c = text[i];
        if (c != syntax.decimal && (syntax.otherDecimal.isNull() || c != syntax.otherDecimal))
            return std::nullopt;
        for (++i; i < text.size(); ++i) {
            if (!isAsciiDigit(text[i]))
                return std::nullopt;
            n.fraction.push_back(char(text[i].unicode()));
        }
        // Without digitsBothSides, both ",5" and "5," are accepted.
        if (syntax.digitsBothSides && (n.whole.empty() || n.fraction.empty()))
            return std::nullopt;
    }
    // A lone sign or a lone decimal character has no digits and is refused.
    if (n.whole.empty() && n.fraction.empty())
        return std::nullopt;
    return n;
}

std::optional<Money> Money::fromUnits(qint64 units)
{
    // This bound keeps units * 10000 from overflowing.
    constexpr qint64 kMaxUnits = std::numeric_limits<qint64>::max() / 10000;
    if (units > kMaxUnits || units < -kMaxUnits)
        return std::nullopt;
    return fromScaled(units * 10000);
}

std::optional<Money> Money::fromText(const NumberText &number, Excess excess, Problem *problem)
{
    const auto refuse = [&](Problem why) -> std::optional<Money> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (problem)
        *problem = Problem::None;
    const std::string &fraction = number.fraction;
    // With Refuse, even a zero fifth decimal is refused: "1.00000" fails.
    if (int(fraction.size()) > kDecimals && excess == Excess::Refuse)
        return refuse(Problem::Decimals);
    // Ten-thousandths of the magnitude; the fifth decimal decides the rounding.
    size_t lead = 0;
    while (lead < number.whole.size() && number.whole[lead] == '0')
        ++lead;
    // Leading zeros are skipped, so "000012" counts two digits. Fifteen significant digits plus
    // four decimals and the rounding step still fit in quint64 before the exact check below.
    if (number.whole.size() - lead > 15)
        return refuse(Problem::Range);
    quint64 magnitude = 0;
    for (size_t i = lead; i < number.whole.size(); ++i)
        magnitude = magnitude * 10 + quint64(number.whole[i] - '0');
    for (int i = 0; i < kDecimals; ++i)
        magnitude = magnitude * 10 + quint64(size_t(i) < fraction.size() ? fraction[size_t(i)] - '0' : 0);
    // Only the fifth decimal decides: 2.00005 becomes 20001 and 2.000049 stays 20000. The sign is
    // applied afterwards, so halves round away from zero.
    if (int(fraction.size()) > kDecimals && fraction[kDecimals] >= '5')
        ++magnitude;
    // A negative amount may go one higher than the positive limit, up to the magnitude of the
    // qint64 minimum.
    if (magnitude > (number.negative ? kLeastMagnitude : kLeastMagnitude - 1))
        return refuse(Problem::Range);
    if (!number.negative)
        return fromScaled(qint64(magnitude));
    // The least amount is set directly, because its magnitude has no positive qint64 to negate.
    return fromScaled(magnitude == kLeastMagnitude ? std::numeric_limits<qint64>::min() : -qint64(magnitude));
}

std::optional<Money> Money::parse(QStringView text, const NumberSyntax &syntax, Excess excess, Problem *problem)
{
    const std::optional<NumberText> n = readNumber(text, syntax);
    if (!n) {
        // Syntax is set here and fromText sets problem itself, so every path leaves it filled in.
        if (problem)
            *problem = Problem::Syntax;
        return std::nullopt;
    }
    return fromText(*n, excess, problem);
}

bool Money::parse(const QString &text, Money *out)
{
    const std::optional<Money> m = parse(QStringView(text));
    if (m && out)
        *out = *m;
    return m.has_value();
}

std::optional<Money> Money::fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // The shortest fixed-point text that reads back as v: the digits the value was written with.
    char buf[400];
    // Without a precision, to_chars writes the shortest text that reads back as v, so 0.1 becomes
    // "0.1". 400 characters hold any finite double in fixed form.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc())
        return std::nullopt;
    // Rounds rather than refuses: decimals beyond the fourth are rounded, and only a value out of
    // range gives nothing.
    return parse(QString::fromLatin1(buf, res.ptr - buf), NumberSyntax::plain(), Excess::Round);
}

QString Money::format(int decimals, QChar decimal, QChar group) const
{
    decimals = std::clamp(decimals, 0, kDecimals);
    // Example: 2.675 is kept as 26750, and with two decimals the divisor is 100. That gives 267
    // with remainder 50, which rounds up to 268.
    quint64 divisor = 1;
    for (int i = decimals; i < kDecimals; ++i)
        divisor *= 10;
    // Unsigned: the magnitude of the least amount does not fit a qint64, and
    // rounding the greatest one up must not overflow either.
    quint64 a = m_v < 0 ? quint64(0) - quint64(m_v) : quint64(m_v);
    // With a divisor of 1, the remainder 0 would pass the test against divisor / 2 == 0, so the
    // divisor > 1 guard keeps four decimals unchanged.
    a = a / divisor + (a % divisor >= divisor / 2 && divisor > 1 ? 1 : 0);  // halves away from zero
    quint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    const QString digits = QString::number(a / unit);
    QString s;
    s.reserve(digits.size() * 4 / 3 + decimals + 2);
    // The test uses the rounded magnitude, so -0.004 with two decimals prints "0.00" with no sign.
    if (m_v < 0 && a != 0)
        s += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A group character goes before each digit whose remaining count is a multiple of three:
        // "1234567" gives "1.234.567".
        if (!group.isNull() && i > 0 && (digits.size() - i) % 3 == 0)
            s += group;
        s += digits[i];
    }
    // rightJustified restores the leading zeros of the fraction: a remainder of 5 with two
    // decimals prints "05".
    if (decimals > 0)
        s += decimal + QString::number(a % unit).rightJustified(decimals, u'0');
    return s;
}

}  // namespace qvrs
