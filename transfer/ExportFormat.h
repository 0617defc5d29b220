// Writing records as fixed-width lines of an import format.
//
// Every line starts as L blanks; each position row of the format writes its
// field's value, formatted by the field's type for its width w, into exactly
// the characters Desde to Hasta; characters no row covers stay blank. Lines
// are written in Windows-1252 with CR LF (LineWriter).
//
// Numbers are exact: Money as it is stored, a double through its shortest
// round-trip decimal text (0.1 is 0,1), never through double arithmetic; they
// are rounded half away from zero (2,675 -> 2,68; -0,005 -> -0,01; a value
// that rounds to zero has no sign). They are first written with the decimal
// comma and `CambiaSignoDecimal` gives them the export's separator.
//
// Type 4 (zero-padded) fields: a negative number puts its "-" in the first
// character and has one digit less of zero padding: -1234,5 in a field of 15
// is "-00000001234,50". A number too wide for its field (more whole digits
// than the field holds, or a NaN or infinite double) is written as w "*", never
// as a cut number that would read as another value, and the formatter reports
// ExportFit::TooWide so that the run can stop. A type-1 amount too wide keeps
// its rightmost w characters, as the format of type 1 has always done.
#pragma once

#include "platform/Database.h"
#include "transfer/ImportLayout.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace qvrs {

// When the separator is ".", the first comma of the text becomes a point.
QString CambiaSignoDecimal(QStringView text, QChar separator);
// Type 1: two decimals, no grouping, right-aligned in w with blanks, its
// rightmost w characters when longer.
QString FormatoImporte(const QVariant &value, int width, QChar separator);
// Type 2: left-aligned and padded with blanks, cut to w; an empty value is w blanks.
QString FormatoTexto(const QVariant &value, int width);

enum class ExportFit {
    Fitted,
    TooWide,     // a number that the field cannot hold: written as "*"
    NotANumber,  // a text that is no number in a numeric field: written as blanks
};

// The value of a field of the given type written in exactly `width` characters.
// `fieldName` matters for the 16-character type-4 field "FOB_Unitario".
// Values: Null, QString, Money, double, integers, bool, QDate, QDateTime.
// Null is the type's empty value (0 for numbers, false, no date); a text in a
// numeric field is read in the program's number form (an empty or blank text
// is 0); a number or date in a character field is written in the program's
// form ("12,5", "01/03/2024"); other field types than 1 to 5 are written as
// blanks.
QString formatExportValue(const QVariant &value, int type, int width, QStringView fieldName, QChar separator,
                          ExportFit *fit = nullptr);

// The empty value of a field type: "" for 2 and 3, 0 for 1 and 4, false for 5.
QVariant emptyExportValue(int type);
// Null or an empty text: an operation line whose last position row takes such
// a value is not written.
bool isMissingExportValue(const QVariant &value);

// One position row of the format with its field, found by idcampo.
struct ExportField {
    int idcampo = 0;
    QString name;
    int type = 0;
    int desde = 0;
    int hasta = 0;
    int width() const { return hasta - desde + 1; }
};

// The position rows in their order, each with its field. False when a
// position row names an idcampo that no field has (*missingIdcampo tells which).
bool buildExportLayout(const std::vector<FieldRow> &fields, const std::vector<PositionRow> &positions,
                       std::vector<ExportField> *out, int *missingIdcampo = nullptr);

class ExportLineBuilder {
public:
    ExportLineBuilder(int recordLength, QChar separator);

    // A new line of L blanks.
    void start();
    // Writes `text` into characters desde..hasta (counted from 1), cut or padded
    // with blanks to that width; the part of the range outside the line is left out.
    void put(int desde, int hasta, QStringView text);
    // Formats the value for the field and writes it.
    ExportFit put(const ExportField &field, const QVariant &value);

    const QString &line() const { return m_line; }
    int recordLength() const { return m_recordLength; }

private:
    int m_recordLength;
    QChar m_separator;
    QString m_line;
};

}  // namespace qvrs
