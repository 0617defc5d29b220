// The layout of an import file and the check of each of its lines.
//
// A format's fields (Importacion_Campos of its table type, in idcampo order)
// are paired with its position rows (Importacion_DesdeHasta of the format and
// table type, in idcampo order) by their place in the two lists, not by
// matching idcampo. Each line must be exactly L characters, L being the
// greatest Hasta of the position rows; field k is the `width` characters from
// `start`. The first field that fails its check rejects the line with one line
// of errores.log; an accepted line gives one text per field, empty for the
// fields that are not imported.
//
// Numbers in the messages are written as the program always wrote them, with
// one leading blank for a number that is not negative: line 7 is " 7", so the
// line starts "Línea  7: ".
#pragma once

#include "transfer/LineReader.h"

#include <QChar>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace qvrs {

// One Importacion_Campos row, as the layout uses it.
struct FieldRow {
    int idcampo = 0;
    QString name;       // Nombre_Campo
    int maxLength = 0;  // LongitudP
    int type = 0;       // tipo_campo
};

// One Importacion_DesdeHasta row.
struct PositionRow {
    int idcampo = 0;
    int desde = 0;
    int hasta = 0;
    bool importa = true;
};

struct FieldLayout {
    QString name;
    int maxLength = 0;
    int type = 0;
    int start = 0;  // first character, counted from 1
    int width = 0;  // Hasta - Desde + 1
    bool imported = false;
};

// One entry per field, in order. A field left without a position row (more
// fields than positions, which the format windows never save) is not imported
// and takes nothing from the line.
std::vector<FieldLayout> buildFieldLayout(const std::vector<FieldRow> &fields,
                                          const std::vector<PositionRow> &positions);
// L: the greatest Hasta, imported or not; 0 without rows.
int recordLength(const std::vector<PositionRow> &positions);
// The characters of a field in a line; the part of the range outside the line is
// left out (never happens to a line of length L).
QStringView cutField(QStringView line, const FieldLayout &field);

// ---------------------------------------------------------------- messages

// " 7" for 7, "-7" for -7: a number as the messages write it.
QString numberWithLeadingBlank(qint64 value);

QString blankLineLine(qint64 n);
QString lengthLine(qint64 n);
// ValidarDatos gave 1.
QString tooLongLine(qint64 n, int width, const QString &name, int maxLength, QStringView value);
// ValidarDatos gave 2: the message of the field's type. A value that is empty
// or made only of blanks (an empty field of a fixed-width line) reads
// "cadena vacía".
QString typeLine(qint64 n, int type, const QString &name, QStringView value);
// ValidarDatos gave 3.
QString amountLine(qint64 n, QChar separator, const QString &name, QStringView value);
// The engine refused a duplicate key while storing the line's record.
QString duplicateLine(qint64 n);

// The foreign subject record stage's own rejections, in the order it tests them.
enum class SubjectRejection { EmptyIdentification, EmptyName, EmptyAddress, AlreadyLoaded };
QString subjectRejectionLine(SubjectRejection cause, qint64 n);
// Not a valid subject of CUITEXTR. `cuit` is position 0 as cut; `caracter` and
// `paraiso` are positions 5 and 7 as 16-bit integers. This line writes n
// without the leading blank.
QString invalidSubjectLine(qint64 n, QStringView cuit, int caracter, int paraiso);

// ---------------------------------------------------------------- line check

// The outcome of one line.
struct CheckedLine {
    bool accepted = false;
    QStringList values;  // accepted: one text per field of the layout
    QString rejection;   // rejected: the line for errores.log
};

class LineChecker {
public:
    LineChecker(std::vector<FieldLayout> layout, int recordLength, QChar separator);

    // Checks line number n. `tooLong` says that the reader cut the line (it is
    // then rejected for its length whatever its cut length). `out->values` is
    // reused from line to line.
    void check(QStringView line, qint64 n, CheckedLine *out, bool tooLong = false) const;

    const std::vector<FieldLayout> &layout() const { return m_layout; }
    int recordLength() const { return m_recordLength; }
    QChar separator() const { return m_separator; }

private:
    std::vector<FieldLayout> m_layout;
    int m_recordLength;
    QChar m_separator;
};

// ---------------------------------------------------------------- errores.log

// The error file of a run: deleted and created again, empty, when the run
// starts; one line per rejected record, in Windows-1252, each ending CR LF,
// written as the run goes.
class ErrorLog {
public:
    ErrorLog() = default;
    ~ErrorLog() { close(); }
    ErrorLog(const ErrorLog &) = delete;
    ErrorLog &operator=(const ErrorLog &) = delete;

    // Deletes the file when it exists and creates it empty. False when it
    // cannot be (errorString says why).
    bool open(const QString &path);
    bool writeLine(QStringView line);
    // Flushes and closes; false when the last bytes could not be written.
    bool close();
    bool isOpen() const { return m_file.isOpen(); }
    qint64 lineCount() const { return m_lines; }
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
    LineWriter m_writer{&m_file};
    qint64 m_lines = 0;
};

// ---------------------------------------------------------------- whole file

// Reads an import file line by line and checks each line: what the run loop
// does between its event pauses, its cancel test and its record stage.
//
//     ImportScanner scan(&file, LineChecker(layout, L, separator));
//     CheckedLine line;
//     while (scan.next(&line))
//         line.accepted ? store(line.values, scan.lineNumber()) : log.writeLine(line.rejection);
//     if (scan.hasError()) ...
class ImportScanner {
public:
    ImportScanner(QIODevice *device, LineChecker checker);
    // False at the end of the file or on a read error.
    bool next(CheckedLine *out);
    qint64 lineNumber() const { return m_n; }
    qint64 bytesRead() const { return m_reader.bytesRead(); }
    qint64 estimatedLines() const { return estimatedLineCount(m_reader.size(), m_checker.recordLength()); }
    bool hasError() const { return m_reader.hasError(); }
    QString errorString() const { return m_reader.errorString(); }
    // Goes on reading after a read error (LineReader::clearError).
    void clearError() { m_reader.clearError(); }
    const LineChecker &checker() const { return m_checker; }

private:
    LineReader m_reader;
    LineChecker m_checker;
    QString m_line;
    qint64 m_n = 0;
};

}  // namespace qvrs
