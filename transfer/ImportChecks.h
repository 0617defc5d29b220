// Value checks of the text import, and the conversions that store the values
// they accept.
//
// Accepted forms (the checks and the storing read values the same way):
//
// - Blanks are space characters. "Around" means before and after the value;
//   after a sign, blanks may also stand before the digits ("- 5").
// - A number "under the program's conventions" (the type check of numeric
//   fields, the Boolean check, and every stored number): optional blanks
//   around, an optional sign, digits, "." as a digit-group separator anywhere
//   between two digits, and at most one "," as decimal separator followed by
//   digits only. "1.234,56", "12.34" (read 1234), "-5,00", " 7 " are numbers;
//   "", "1,", ",5", "1,2,3", "1,234.5", "1..2" and "1e3" are not.
// - A numeric field that is not an amount (maximum length other than 15)
//   takes a number only when it is also written in the file's own form:
//   `EsNumericoConF` holds for the file's separator, and the value reads with
//   that separator as the decimal one and the other character as digit groups.
//   An amount field (maximum length 15) takes the same, and no negative
//   value. So with separator "," the value "12.34" is refused in an amount
//   field with the amount message (a number, but not in the file's form), and
//   with separator "." the value "1.234,56" is refused although EsNumericoConF
//   holds for it: no reading makes "234,56" a fraction.
// - An accepted numeric value is handed on rewritten in the program's form
//   (`NormalizarDecimal` for the decimal point, and the file's digit-group
//   commas of a point-separator file become points): "1234.56" -> "1234,56",
//   "1,234" (separator ".") -> "1.234". Its stored value is then read with the
//   program's form, and is exactly the value the file meant.
// - Dates: d/m/yyyy or dd/mm/yyyy (day and month of one or two digits, four
//   year digits), optionally followed by one or more blanks and hh:mm:ss (two
//   digits each, 24-hour clock), blanks around allowed; the date must exist.
// - Storing: currency columns get exact Money (four decimals; a fifth and
//   further decimals are rounded halves away from zero, as every amount the
//   program reads), double columns the double nearest to the decimal text,
//   16- and 32-bit integer columns the value rounded half to even (2,5 -> 2,
//   3,5 -> 4, -2,5 -> -2), as the engine converts a text with decimals to an
//   integer. A value outside the column's range does not convert. Booleans
//   come from a number: 0 is false, any other number true.
#pragma once

#include "platform/Database.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace qvrs {

// Field types of the import formats (column tipo_campo).
namespace FieldType {
constexpr int Amount = 1;  // written with two decimals on export; not checked on import
constexpr int Character = 2;
constexpr int DateTime = 3;
constexpr int Numeric = 4;
constexpr int Boolean = 5;
}  // namespace FieldType

// Maximum length that makes a numeric field an amount: positive, in the file's form.
constexpr int kAmountLength = 15;

// Results of ValidarDatos.
namespace Validacion {
constexpr int Aceptado = 0;
constexpr int Largo = 1;    // more characters than the maximum length
constexpr int Tipo = 2;     // not of the field's type
constexpr int Importe = 3;  // not a positive amount in the file's form
}  // namespace Validacion

// Decimal separator of a format's Separador_Decimal column: the import reads
// "," for 1 and "." for anything else; the export writes "." for 0 and ","
// for anything else.
QChar importSeparator(int separadorDecimal);
QChar exportSeparator(int separadorDecimal);

// True when the text is a number written with the given decimal separator and,
// optionally, groups of three digits separated by the other character.
bool EsNumericoConF(QChar separator, QStringView text);
// EsNumericoConF, and the number is not below zero (no "-", or only zeros).
bool EsNumericoConFPositivo(QChar separator, QStringView text);
// When the separator is not the comma and occurs in the value, its first
// occurrence becomes a comma.
QString NormalizarDecimal(QStringView value, QChar separator);
// True when no character has a code below 32.
bool EsTextoImprimible(QStringView text);
// 0 accepted, 1 too long, 2 wrong type, 3 not a positive amount in the file's form.
int ValidarDatos(QStringView value, int maxLength, int type, QChar separator);

// The value handed on for an accepted numeric field: the number in the
// program's form (see above). Equal to NormalizarDecimal for every accepted
// value that has no digit-group comma.
QString normalizedNumber(QStringView value, QChar separator);

// Readings of the program's number form (decimal comma, point groups).
bool isProgramNumber(QStringView text);
// Type-5 check: a number equal to 0 or 1 ("1", "01", "0,0", " 1 ").
bool isBooleanNumber(QStringView text);

// Conversions used when storing an accepted, handed-on value. Empty when the
// value does not convert to the column's type (the engine's conversion error).
std::optional<Money> toMoneyValue(QStringView text);
std::optional<double> toDoubleValue(QStringView text);
std::optional<qint16> toInt16Value(QStringView text);
std::optional<qint32> toInt32Value(QStringView text);
std::optional<bool> toBoolValue(QStringView text);
// A date alone gives the time 00:00:00. The type-3 check is the same reading.
// The result carries the fields as written, in Qt::UTC, so that a wall time that
// a daylight-saving change skips in the local zone is not moved.
std::optional<QDateTime> toDateTimeValue(QStringView text);

}  // namespace qvrs
