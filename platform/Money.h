// Exact money, and the one reader of written numbers.
//
// An amount is a whole number of ten-thousandths in 64 bits, as the currency
// columns keep it: from -922337203685477.5808 to 922337203685477.5807. Every
// amount the program reads from text (an entry box, an import line, a return
// document, a stored text, a reference table) is read by Money::parse, and
// every amount it writes as text is written by Money::format, so the range and
// the rounding below are the same everywhere.
//
// Rounding: halves away from zero (0.00005 -> 0.0001, -0.00005 -> -0.0001,
// 2.675 -> 2.68 with two decimals), on the decimal digits themselves: an
// amount never passes through binary floating point on its way in or out.
// A value outside the range is refused, never wrapped.
#pragma once

#include <QChar>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>
#include <string>

namespace qvrs {

// A written number taken apart: its sign and the digits on each side of its
// decimal character, group characters left out.
struct NumberText {
    bool negative = false;
    std::string whole;     // ASCII digits, possibly empty (",5")
    std::string fraction;  // ASCII digits, possibly empty ("5,")
};

// How numbers are written where they are read.
struct NumberSyntax {
    QChar decimal = u'.';
    QChar otherDecimal;  // also read as the decimal character (null: none)
    QChar group;         // digit groups of the whole part (null: none)
    // Where the group character may stand: between two digits ("1.2.34"),
    // only between groups of three digits ("1.234.567", the program's own
    // form), or anywhere in the whole part, where it is simply left out (an
    // entry box whose dots the user moved about).
    bool groupsOfThree = false;
    bool groupAnywhere = false;
    bool blanks = true;             // spaces around the number and after its sign
    bool plusSign = true;           // "+5" reads as 5
    bool digitsBothSides = false;   // a decimal character needs a digit on each side

    // "1234.56": what the program writes for itself (databases, documents).
    static NumberSyntax plain() { return {}; }
    // "1.234,56" or "1234,56": the program's number format on screen.
    static NumberSyntax program()
    {
        NumberSyntax s;
        s.decimal = u',';
        s.group = u'.';
        s.groupsOfThree = true;
        return s;
    }
};

// Reads [blanks][sign][blanks]digits[decimal digits][blanks] as the syntax
// says. Nothing when there is no digit or any other character.
std::optional<NumberText> readNumber(QStringView text, const NumberSyntax &syntax);

class Money {
public:
    static constexpr int kDecimals = 4;

    // Why a text is not an amount.
    enum class Problem {
        None,
        Syntax,    // not a number in the syntax asked for
        Decimals,  // more than four decimals, where they are refused
        Range,     // outside -922337203685477.5808 .. 922337203685477.5807
    };
    // Decimals beyond the fourth: refused, or rounded (halves away from zero).
    enum class Excess { Refuse, Round };

    constexpr Money() = default;
    static constexpr Money fromScaled(qint64 tenThousandths)
    {
        Money m;
        m.m_v = tenThousandths;
        return m;
    }
    // Whole units; nothing outside the range.
    static std::optional<Money> fromUnits(qint64 units);
    // The amount a taken-apart number stands for: the range and the rounding of
    // every amount read.
    static std::optional<Money> fromText(const NumberText &number, Excess excess, Problem *problem = nullptr);
    // The one parser of amounts written as text.
    static std::optional<Money> parse(QStringView text, const NumberSyntax &syntax = NumberSyntax::plain(),
                                      Excess excess = Excess::Refuse, Problem *problem = nullptr);
    // parse() in the plain syntax: "1234.5", "-0.0001", at most four decimals.
    static bool parse(const QString &text, Money *out);
    // Through the shortest decimal text that reads back as the same double
    // (0.1 is 0.1000, 2.00005 is 2.0001); nothing for a value out of range,
    // not a number or infinite.
    static std::optional<Money> fromDouble(double v);

    qint64 scaled() const { return m_v; }
    double toDouble() const { return double(m_v) / 10000.0; }

    // The one formatter: an optional "-", the whole part (grouped by threes
    // with `group` unless it is null), then `decimal` and exactly `decimals`
    // digits (0..4, rounded). A value that rounds to zero has no sign.
    QString format(int decimals, QChar decimal, QChar group) const;
    // Plain: "-1234.5000".
    QString toString(int decimals = kDecimals) const { return format(decimals, u'.', QChar()); }
    // The program's form: "-1.234,50" (grouping) or "-1234,50".
    QString toUserText(int decimals, bool grouping = true) const
    {
        return format(decimals, u',', grouping ? QChar(u'.') : QChar());
    }

    Money operator+(Money o) const { return fromScaled(m_v + o.m_v); }
    Money operator-(Money o) const { return fromScaled(m_v - o.m_v); }
    Money &operator+=(Money o)
    {
        m_v += o.m_v;
        return *this;
    }
    bool operator==(const Money &o) const = default;
    auto operator<=>(const Money &o) const = default;

private:
    qint64 m_v = 0;
};

}  // namespace qvrs

Q_DECLARE_METATYPE(qvrs::Money)
