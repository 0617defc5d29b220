// The program's own number format: "," as decimal separator and "." for
// thousands, whatever the user's settings are. Every number the program shows
// or reads from an entry goes through here.
#pragma once

#include <QString>

namespace qvrs::numfmt {

constexpr QChar kDecimal = u',';
constexpr QChar kThousands = u'.';

// 1234567.5 with 2 decimals -> "1.234.567,50" (grouping) or "1234567,50".
// Amounts are written by Money::toUserText.
QString formatNumber(double value, int decimals, bool grouping = true);
// Accepts "1.234,56", "1234,56", "-12", " 7 " (thousands dots are optional but
// must stand in groups of three). False on anything else. Amounts are read by
// Money::parse.
bool parseNumber(const QString &text, double *out);

}  // namespace qvrs::numfmt
