// An exact decimal number for the fixed-width fields of the presentation file
// and the verification number.
//
// Amounts reach the file from Money columns, from integers, from text and from
// floating-point columns. Rounding a double directly (2.675 * 100 is
// 267.49999...) loses the half that the user typed, so a double is first turned
// into its shortest round-trip decimal text (the digits the user sees) and only
// that text is rounded, half away from zero. The digits are kept as a string:
// there is no mantissa to overflow, so a value that is too large to be written
// is only ever detected by the field it does not fit.
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <string>

namespace qvrs {

class Decimal {
public:
    Decimal() = default;  // zero

    static Decimal fromMoney(Money value);
    static Decimal fromInteger(qint64 value);
    // "[+-]digits[.digits]", a single "." or "," as the decimal point, blanks
    // around allowed ("12", "-0.125", " 7,5 ", ".5"). No grouping, no exponent.
    static std::optional<Decimal> fromText(QStringView text);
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

    // Rounded to `decimals` places, halves away from zero: 0.125 -> 0.13,
    // -0.125 -> -0.13, 2.675 -> 2.68.
    Decimal rounded(int decimals) const;
    // The value times 10^places (places may be negative).
    Decimal shifted(int places) const;
    // The absolute value rounded to `decimals` places and written without
    // the decimal point: 12.5 with 2 decimals is "1250", 0 is "0".
    QString scaledDigits(int decimals) const;

    // Plain text with "." as decimal point: "-1234.5", "0.07", "12".
    QString toString() const;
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
