// Exact decimal numbers for the text import and export.
//
// A number read from a file, or written to one, is held as its decimal digits,
// so that reading, rounding and writing never pass through binary floating
// point: "0,285" rounded to two decimals is 0,29 here, whatever a double would
// make of it.
#pragma once

#include "platform/Database.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace qvrs {

// Blanks, for every trimming done by the import: the space character only.
// Tabs, line feeds and other control characters are data, not padding.
QStringView trimBlanks(QStringView text);

enum class Rounding {
    HalfAwayFromZero,  // the export: 0,125 -> 0,13 and -0,125 -> -0,13
    HalfEven,          // the engine's conversions on import: 0,125 -> 0,12, 0,135 -> 0,14
};

class DecimalNumber {
public:
    DecimalNumber() = default;  // zero

    // Reads [blanks][sign][blanks]digits[decimal digits][blanks], where `group`
    // (unless null) may stand anywhere between two digits of the whole part (no group size is
    // imposed) and the decimal part is made of digits only. At least one digit
    // before the decimal character and one after it. Nothing else is accepted.
    static std::optional<DecimalNumber> parse(QStringView text, QChar decimal, QChar group);
    // The program's own number form: decimal comma, point for digit groups.
    static std::optional<DecimalNumber> parseProgram(QStringView text) { return parse(text, u',', u'.'); }

    static DecimalNumber fromMoney(const Money &value);
    static DecimalNumber fromInteger(qint64 value);
    // The shortest decimal text that reads back as the same double (std::to_chars):
    // 0.1 is 0,1 and not 0,1000000000000000055511151231257827. Empty for NaN and
    // infinities.
    static std::optional<DecimalNumber> fromDouble(double value);

    bool isZero() const { return m_whole.empty() && m_fraction.empty(); }
    bool isNegative() const { return m_negative && !isZero(); }
    // Digits of the whole part without leading zeros ("" for a zero whole part)
    // and of the fraction without trailing zeros.
    const std::string &wholeDigits() const { return m_whole; }
    const std::string &fractionDigits() const { return m_fraction; }

    DecimalNumber rounded(int decimals, Rounding mode) const;
    bool equalsInteger(unsigned value) const;

    // Conversions for storing. Money keeps four decimals (further ones rounded
    // half to even); integers round half to even; each fails when the value is
    // outside the type's range. The double is the one nearest to the exact value.
    std::optional<Money> toMoney() const;
    std::optional<double> toDouble() const;
    std::optional<qint64> toInteger(qint64 min, qint64 max) const;

    // Plain text: an optional "-", at least one whole digit, then `decimal` and
    // exactly `decimals` digits when decimals > 0, after rounding half away from
    // zero. No digit grouping. A value that rounds to zero has no sign.
    QString toFixed(int decimals, QChar decimal) const;
    // Like toFixed, with the whole part padded with zeros to at least `wholeDigits`.
    QString toFixedPadded(int decimals, int wholeDigits, QChar decimal) const;

private:
    bool m_negative = false;
    std::string m_whole;     // ASCII digits, no leading zero
    std::string m_fraction;  // ASCII digits, no trailing zero

    void normalize();
};

}  // namespace qvrs
