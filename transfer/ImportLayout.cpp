/*
 * Builds the import layout and checks each line of an import file against it, producing either the
 * values to store or one rejection message. buildFieldLayout pairs fields and position rows by
 * their index. LineChecker::check cuts each imported field with cutField and runs ValidarDatos on
 * it, stopping at the first failure. ImportScanner reads lines from a device, counts them and
 * hands each to the checker, and ErrorLog writes rejection messages to a file and counts them.
 */
#include "transfer/ImportLayout.h"

#include "platform/Decimal.h"
#include "transfer/ImportChecks.h"

#include <algorithm>

namespace qvrs {

namespace {

QString linePrefix(qint64 n)
{
    return QStringLiteral("Línea ") + numberWithLeadingBlank(n) + QStringLiteral(": ");
}

}  // namespace

std::vector<FieldLayout> buildFieldLayout(const std::vector<FieldRow> &fields,
                                          const std::vector<PositionRow> &positions)
{
    std::vector<FieldLayout> layout;
    layout.reserve(fields.size());
    // Fields and position rows pair by index, not by idcampo, and a field past the last position
    // row keeps the FieldLayout defaults.
    for (size_t k = 0; k < fields.size(); ++k) {
        FieldLayout f;
        f.name = fields[k].name;
        f.maxLength = fields[k].maxLength;
        f.type = fields[k].type;
        if (k < positions.size()) {
            f.start = positions[k].desde;
            f.width = positions[k].hasta - positions[k].desde + 1;
            f.imported = positions[k].importa;
        }
        layout.push_back(std::move(f));
    }
    return layout;
}

int recordLength(const std::vector<PositionRow> &positions)
{
    int l = 0;
    // The record length is the largest hasta, not a sum of widths, so any gaps between fields
    // count toward it.
    for (const PositionRow &p : positions)
        l = std::max(l, p.hasta);
    return l;
}

QStringView cutField(QStringView line, const FieldLayout &field)
{
    qint64 from = qint64(field.start) - 1;
    qint64 to = from + field.width;  // exclusive
    // Both ends are clamped to the line. Start 9 with width 5 on a 10-character line gives from 8
    // and to 10, so 2 characters. A start past the end gives an empty view.
    from = std::clamp<qint64>(from, 0, line.size());
    to = std::clamp<qint64>(to, from, line.size());
    return line.sliced(from, to - from);
}

QString numberWithLeadingBlank(qint64 value)
{
    // 5 gives " 5" and -5 gives "-5".
    return value < 0 ? QString::number(value) : u' ' + QString::number(value);
}

QString blankLineLine(qint64 n)
{
    return linePrefix(n) + QStringLiteral("Línea en Blanco ");
}

QString lengthLine(qint64 n)
{
    return linePrefix(n) + QStringLiteral("El largo del registro es menor o sobrepasa el definido en el formato.");
}

QString tooLongLine(qint64 n, int width, const QString &name, int maxLength, QStringView value)
{
    return linePrefix(n) + QStringLiteral("Se esperaba una longitud de cadena de ") + numberWithLeadingBlank(width)
           + QStringLiteral(" para el campo ") + name + QStringLiteral(" y se establecio una longitud de ")
           + numberWithLeadingBlank(maxLength) + QStringLiteral(" .Se obtuvo: ") + value.toString();
}

QString typeLine(qint64 n, int type, const QString &name, QStringView value)
{
    QString kind;
    switch (type) {
    case FieldType::DateTime:
        kind = QStringLiteral("fecha/hora");
        break;
    case FieldType::Numeric:
        kind = QStringLiteral("numerico");
        break;
    case FieldType::Boolean:
        kind = QStringLiteral("booleano (1,0)");
        break;
    default:
        kind = QStringLiteral("caracter");
        break;
    }
    // A blank value is shown as "cadena vacía" instead of its spaces.
    const bool empty = trimBlanks(value).isEmpty();
    return linePrefix(n) + QStringLiteral("Se esperaba un tipo de dato ") + kind + QStringLiteral(" para el campo ")
           + name + QStringLiteral(" .Se obtuvo: ") + (empty ? QStringLiteral("cadena vacía") : value.toString());
}

QString amountLine(qint64 n, QChar separator, const QString &name, QStringView value)
{
    return linePrefix(n) + QStringLiteral("Se esperaba importe númerico positivo con signo decimal ")
           + (separator == u',' ? QStringLiteral("coma") : QStringLiteral("punto")) + QStringLiteral(" para el campo ")
           + name + QStringLiteral(" .Se obtuvo: ") + value.toString();
}

QString duplicateLine(qint64 n)
{
    return linePrefix(n) + QStringLiteral("Datos duplicados. No se guardo el registro.");
}

QString subjectRejectionLine(SubjectRejection cause, qint64 n)
{
    switch (cause) {
    case SubjectRejection::EmptyIdentification:
        return linePrefix(n) + QStringLiteral("La Identificación Tributaria no puede ser una cadena vacía!.");
    case SubjectRejection::EmptyName:
        return linePrefix(n) + QStringLiteral("La Denominación del Sujeto no puede ser una cadena vacía!.");
    case SubjectRejection::EmptyAddress:
        return linePrefix(n) + QStringLiteral("El Domicilio no puede ser una cadena vacía!.");
    case SubjectRejection::AlreadyLoaded:
        return linePrefix(n) + QStringLiteral("El Sujeto del Exterior ya se encuentra cargado!.");
    }
    return QString();
}

QString invalidSubjectLine(qint64 n, QStringView cuit, int caracter, int paraiso)
{
    const QString kind = caracter == 0   ? QStringLiteral("Persona Jurídica")
                         : caracter == 1 ? QStringLiteral("Persona Físicas")
                                         : QStringLiteral("Otras Entidades");
    const QString haven = paraiso == 1 ? QStringLiteral("Es Paraíso Fiscal") : QStringLiteral("No es Paraíso Fiscal");
    // This message prints the line number without the leading blank.
    return QStringLiteral("Línea ") + QString::number(n)
           + QStringLiteral(": El Sujeto del Exterior es inválido!. Se obtuvo: ") + cuit.toString()
           + QStringLiteral(" - ") + kind + QStringLiteral(" - ") + haven;
}

// ---------------------------------------------------------------- LineChecker

LineChecker::LineChecker(std::vector<FieldLayout> layout, int recordLength, QChar separator)
    : m_layout(std::move(layout)), m_recordLength(recordLength), m_separator(separator)
{
}

void LineChecker::check(QStringView line, qint64 n, CheckedLine *out, bool tooLong) const
{
    // Every output field is reset, so a reused CheckedLine carries no values or message from the
    // previous line.
    out->accepted = false;
    out->rejection.clear();
    // values is indexed like the layout, and a field that is not imported stays empty.
    out->values.resize(qsizetype(m_layout.size()));
    for (QString &v : out->values)
        v.truncate(0);  // keeps the text's storage for the next line
    // An empty layout skips the blank and length tests and accepts any line.
    if (!m_layout.empty()) {
        // An empty line is reported as blank only when the reader did not flag it too long;
        // otherwise the length message wins.
        if (line.isEmpty() && !tooLong) {
            out->rejection = blankLineLine(n);
            return;
        }
        // The line must be exactly the record length; a shorter or longer line is rejected as a
        // whole.
        if (tooLong || line.size() != m_recordLength) {
            out->rejection = lengthLine(n);
            return;
        }
    }
    for (size_t k = 0; k < m_layout.size(); ++k) {
        const FieldLayout &f = m_layout[k];
        if (!f.imported)
            continue;
        const QStringView value = cutField(line, f);
        switch (ValidarDatos(value, f.maxLength, f.type, m_separator)) {
        case Validacion::Aceptado:
            // A numeric value is handed on in the program's form; other types are copied raw,
            // blanks included.
            if (f.type == FieldType::Numeric)
                out->values[qsizetype(k)] = normalizedNumber(value, m_separator);
            else
                out->values[qsizetype(k)].append(value);
            break;
        case Validacion::Largo:
            out->rejection = tooLongLine(n, f.width, f.name, f.maxLength, value);
            return;
        case Validacion::Tipo:
            out->rejection = typeLine(n, f.type, f.name, value);
            return;
        // Only Importe is left here.
        default:
            out->rejection = amountLine(n, m_separator, f.name, value);
            return;
        }
    }
    out->accepted = true;
}

// ---------------------------------------------------------------- ErrorLog

bool ErrorLog::open(const QString &path)
{
    // The previous file is closed and the line count restarts at 0.
    close();
    m_lines = 0;
    m_file.setFileName(path);
    // A file that cannot be deleted (read-only folder) is still emptied by the truncating open.
    QFile::remove(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ErrorLog::writeLine(QStringView line)
{
    if (!m_file.isOpen())
        return false;
    // A failed write is not counted.
    if (!m_writer.writeLine(line))
        return false;
    ++m_lines;
    return true;
}

bool ErrorLog::close()
{
    // Closing a log that is not open reports success.
    if (!m_file.isOpen())
        return true;
    const bool flushed = m_file.flush();
    m_file.close();
    // The result is false when the flush failed or the file reports any error.
    return flushed && m_file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------- ImportScanner

ImportScanner::ImportScanner(QIODevice *device, LineChecker checker) : m_reader(device), m_checker(std::move(checker))
{
}

bool ImportScanner::next(CheckedLine *out)
{
    // The end of input or a failed read ends the scan, and the counter moves only for lines
    // actually read.
    if (!m_reader.readLine(&m_line))
        return false;
    ++m_n;
    // The reader's too-long flag is passed on, so an over-long line is reported with the length
    // message.
    m_checker.check(m_line, m_n, out, m_reader.lineTooLong());
    return true;
}

}  // namespace qvrs
