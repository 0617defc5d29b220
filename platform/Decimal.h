// An exact decimal number: amounts read from files or the database, and written
// to the presentation file, the text exports and the screen, never pass through
// binary floating point.
//
// Amounts come from Money columns, from integers, from text and from
// floating-point columns. Rounding a double directly (2.675 * 100 is
// 267.49999...) loses the half that the user typed, so a double is first turned
// into its shortest round-trip decimal text (the digits the user sees) and only
// that text is rounded. The digits are kept as a string: there is no mantissa
// to overflow, so a value that is too large to be written is only ever detected
// by the field it does not fit.
#pragma once

#include "platform/Money.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <string>

namespace qvrs {

// Blanks, for every trimming done by the import: the space character only.
// Tabs, line feeds and other control characters are data, not padding.
QStringView trimBlanks(QStringView text);

enum class Rounding {
    HalfAwayFromZero,  // the files and the screen: 0.125 -> 0.13 and -0.125 -> -0.13
    HalfEven,          // whole-number columns when storing: 0.125 -> 0.12, 0.135 -> 0.14
};

class Decimal {
public:
    Decimal() = default;  // zero

    static Decimal fromMoney(Money value);
    static Decimal fromInteger(qint64 value);
    // "[+-]digits[.digits]", a single "." or "," as the decimal point, blanks
    // around allowed ("12", "-0.125", " 7,5 ", ".5"). No grouping, no exponent.
    static std::optional<Decimal> fromText(QStringView text);
    static Decimal fromNumberText(const NumberText &n);
    // Reads [blanks][sign][blanks]digits[decimal digits][blanks], where `group`
    // (unless null) may stand anywhere between two digits of the whole part (no
    // group size is imposed) and the decimal part is made of digits only. At
    // least one digit before the decimal character and one after it.
    static std::optional<Decimal> parse(QStringView text, QChar decimal, QChar group);
    // The program's own number form: decimal comma, point for digit groups.
    static std::optional<Decimal> parseProgram(QStringView text) { return parse(text, u',', u'.'); }
    // Through the shortest decimal text that reads back as the same double:
    // 2.675 gives 2.675, 0.1 + 0.2 gives 0.30000000000000004. Not a number and
    // the infinities give nothing.
    static std::optional<Decimal> fromDouble(double value);

    // How a column value converts to a number.
    enum class Conversion { Ok, Null, NotANumber };
    // Money, integers, doubles and text (as fromText). Null is Null; a
    // Boolean, a date or unreadable text is NotANumber.
    static Conversion fromVariant(const QVariant &value, Decimal *out);

    bool isZero() const { return m_digits.empty(); }
    bool isNegative() const { return m_negative; }
    // Digits after the decimal point (trailing zeros are never kept).
    int scale() const { return m_scale; }

    // Digits of the whole part without leading zeros ("" for a zero whole
    // part) and of the fraction without trailing zeros.
    std::string wholeDigits() const;
    std::string fractionDigits() const;
    bool equalsInteger(unsigned value) const;

    // Rounded to `decimals` places; halves away from zero by default: 0.125 -> 0.13,
    // -0.125 -> -0.13, 2.675 -> 2.68.
    Decimal rounded(int decimals, Rounding mode = Rounding::HalfAwayFromZero) const;
    // The value times 10^places (places may be negative).
    Decimal shifted(int places) const;
    // The absolute value rounded to `decimals` places and written without
    // the decimal point: 12.5 with 2 decimals is "1250", 0 is "0".
    QString scaledDigits(int decimals) const;

    // Conversions for storing. Money keeps four decimals (Money::fromText: further
    // ones rounded half away from zero); integers round half to even; each fails
    // when the value is outside the type's range. The double is the one nearest
    // to the exact value.
    std::optional<Money> toMoney() const;
    std::optional<double> toDouble() const;
    std::optional<qint64> toInteger(qint64 min, qint64 max) const;

    // Plain text with "." as decimal point: "-1234.5", "0.07", "12".
    QString toString() const;
    // An optional "-", at least one whole digit, then `decimal` and exactly
    // `decimals` digits when decimals > 0, after rounding half away from zero.
    // No digit grouping. A value that rounds to zero has no sign.
    QString toFixed(int decimals, QChar decimal) const;
    // Like toFixed, with the whole part padded with zeros to at least `wholeDigits`.
    QString toFixedPadded(int decimals, int wholeDigits, QChar decimal) const;
    // The program's number format: "," decimal, "." thousands: "-1.234,5".
    QString toUserText() const;

    bool operator==(const Decimal &o) const = default;

private:
    static Decimal make(bool negative, std::string digits, int scale);

    bool m_negative = false;
    std::string m_digits;  // magnitude: no leading zeros, empty for zero
    int m_scale = 0;       // how many of the last digits are decimals
};

}  // namespace qvrs
