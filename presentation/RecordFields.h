// The field rules of the presentation file's fixed-width records, the volume
// line, and the bytes of a finished line.
//
// A value the tax authority's reader would misread is never written: a number
// wider than its field, a negative amount, a character the file's code page
// (Windows-1252, one byte per character) cannot carry, or a control character
// that would break the record. Each rule answers the field text or the reason
// it cannot be written; the generator turns the reason into its message.
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace qvrs {

// Why a value cannot be written into its field.
enum class FieldProblem {
    None,
    DoesNotFit,        // more digits or characters than the field has
    Negative,          // an amount, count or code below zero
    NotRepresentable,  // a character the file cannot carry; a CUIT of the wrong length
    Null,              // an empty column whose rule has no default
    NotANumber,        // a value that does not convert to what the rule needs
};

// The result of a field rule.
struct FieldText {
    QString text;  // exactly the field's width when ok()
    FieldProblem problem = FieldProblem::None;
    QString value;  // the offending value as the user reads it, for the message
    bool ok() const { return problem == FieldProblem::None; }
};

// N(w,d): the value rounded to d decimals (halves away from zero), written with
// exactly d decimal digits and leading zeros to w digits, without a decimal
// point: 1234.5 in N(15,2) is "000000000123450", 100 in N(6,2) is "010000".
// A value that rounds to a negative number is refused, as is one that needs
// more than w digits.
FieldText CampoNumerico(const Decimal &value, int width, int decimals);
// What an empty column gives: an error (most columns) or zero (the amounts
// that have a default).
enum class WhenNull { Error, Zero };
// The same for a column value (Money, integer, double, text; see
// Decimal::fromVariant). With WhenNull::Zero, Null and blank text give zero.
FieldText CampoNumerico(const QVariant &value, int width, int decimals, WhenNull whenNull = WhenNull::Error);

// T(w): the text cut to its first w characters, or followed by blanks up to w;
// neither trimmed nor changed in case. A number (a country code) is written as
// its decimal digits, left-aligned; a number longer than the field is refused,
// not cut. Null is refused.
FieldText CampoTexto(const QVariant &value, int width);

// F: "1" for true (or a non-zero number), "0" for false, zero, Null or blank text.
FieldText CampoFlag(const QVariant &value);

// D: "YYYYMMDD". Takes a QDate, a QDateTime or text in the forms the store
// writes ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", ISO) or "dd/MM/yyyy".
// With WhenNoDate::Zeros a missing or invalid date gives "00000000".
enum class WhenNoDate { Error, Zeros };
FieldText CampoFecha(const QVariant &value, WhenNoDate whenNoDate = WhenNoDate::Error);

// The 11 characters of the dashed CUIT NN-NNNNNNNN-N that the file carries:
// characters 1-2, 4-11 and 13 onwards, taken as they are. A result that is not
// 11 characters long is refused (longer: DoesNotFit, shorter: NotRepresentable).
FieldText CuitSinGuiones(const QString &dashedCuit);

// The first line of the finished file: "HEAD10 " + volume (2 digits) + " " +
// number of volumes (2 digits) + " " + line count (6 digits):
// (1, 1, 12) gives "HEAD10 01 01 000012".
FieldText ArmarLineaVolumen(qint64 volume, qint64 volumes, qint64 lines);

// The text with every character below 32 or from 128 to 159 replaced by a blank.
QString CadTxt(const QString &text);

// True for a character a field may carry: Windows-1252 can hold it and it is
// not a control character (below 32, DEL, or the C1 controls 128-159).
bool isFileCharacter(QChar c);

// Appends the line in Windows-1252, one byte per character, and a line feed
// to *out. False, leaving *out as it was, when a character is not a file
// character.
bool EncodeLinea(const QString &line, QByteArray *out);

// "Se produjo el Error: <number> - <description> - Linea <step>".
QString generationErrorMessage(int number, const QString &description, int step);
// The generator's message for a field that cannot be written:
//   DoesNotFit, Negative, NotRepresentable: "Se produjo el Error: 3349 - Registro <type>, campo <column>,
//     valor <value>: no cabe en el campo | es negativo | no es representable - Linea <step>";
//   Null: error 94 "Uso no válido de Null"; NotANumber: error 13 "No coinciden los tipos".
QString fieldErrorMessage(const QString &recordType, const QString &column, const FieldText &field, int step);

// Assembles one record field by field, starting with its two-character type.
// The first field that cannot be written stops the record and is kept for the
// message; later fields are ignored.
//
//     RecordLine r(QStringLiteral("03"));
//     r.add(QStringLiteral("cod_sociedad"), CampoNumerico(row["cod_sociedad"], 6, 0));
//     if (!r.ok()) ShowMessage(r.errorMessage(280), MessageKind::Error);
class RecordLine {
public:
    explicit RecordLine(const QString &type);
    RecordLine &add(const QString &column, const FieldText &field);
    // Appends text a caller has already checked against its field's rule (the
    // fast paths of the generator); ignored after a failure.
    RecordLine &addChecked(QStringView text);
    void reserve(qsizetype size) { m_text.reserve(size); }
    bool ok() const { return m_failure.ok(); }
    const QString &text() const { return m_text; }
    const QString &failedColumn() const { return m_failedColumn; }
    const FieldText &failure() const { return m_failure; }
    // fieldErrorMessage() of the failed field; empty when the record is whole.
    QString errorMessage(int step) const;

private:
    QString m_type;
    QString m_text;
    QString m_failedColumn;
    FieldText m_failure;
};

}  // namespace qvrs
