// libFuzzer target: an import file read line by line, each line cut and checked
// with a layout taken from the input's first bytes, and the accepted values
// converted and written back by the export.
//
// Input: byte 0: bits 0-2 field count - 1, bit 3 the separator (0 comma, 1
// point), bits 4-7 the reader's line cap (15: the real cap, else 4 + 8 * n).
// Then 4 bytes per field: type (% 7), maximum length (% 24), width - 1 (% 20),
// flags (bit 0 imported, bits 1-3 gap before the field, bit 4 named
// "FOB_Unitario"). The rest is the file.
//
// Besides the sanitizers' findings, the target aborts when a property fails:
// the reader splits the bytes exactly as a plain reference splitter does; every
// accepted value converts for storing and means the same number in the file's
// form and in the form handed on; a formatted export value has its field's
// width; and an amount the export writes is accepted by the import again.
#include "platform/Decimal.h"
#include "transfer/ExportFormat.h"
#include "transfer/ImportChecks.h"
#include "transfer/ImportLayout.h"
#include "transfer/LineReader.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qvrs;

namespace {

void require(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        fprintf(stderr, "property failed: %s [%s]\n", what, detail.toUtf8().constData());
        abort();
    }
}

// The lines as the file format defines them: end at CR or CR LF; a last line
// without an ending counts when it has characters.
std::vector<std::string> referenceLines(const char *data, size_t size)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            lines.push_back(current);
            current.clear();
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            current.push_back(data[i]);
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

bool sameNumber(const Decimal &a, const Decimal &b)
{
    return a.isNegative() == b.isNegative() && a.wholeDigits() == b.wholeDigits()
           && a.fractionDigits() == b.fractionDigits();
}

void checkAccepted(const FieldLayout &f, QStringView cut, const QString &value, QChar separator)
{
    switch (f.type) {
    case FieldType::Numeric: {
        require(value == normalizedNumber(cut, separator), "numeric value handed on", value);
        const auto inFile = Decimal::parse(cut, separator, separator == u',' ? u'.' : u',');
        const auto handedOn = Decimal::parseProgram(value);
        require(inFile && handedOn, "accepted number reads in both forms", value);
        require(sameNumber(*inFile, *handedOn), "same number in both forms", value);
        require(EsNumericoConF(separator, cut), "accepted number is in the file's form", value);
        require(toDoubleValue(value).has_value(), "accepted number converts to double", value);
        if (f.maxLength == kAmountLength)
            require(!handedOn->isNegative(), "amount not negative", value);
        // The export writes the amount and the import takes it back.
        ExportFit fit = ExportFit::Fitted;
        const QString written =
            formatExportValue(QVariant(value), FieldType::Numeric, 15, u"Monto_FOB_Total", separator, &fit);
        require(written.size() == 15, "export width", written);
        if (fit == ExportFit::Fitted && !handedOn->isNegative()) {
            require(ValidarDatos(written, 15, FieldType::Numeric, separator) == Validacion::Aceptado,
                    "exported amount imports again", written);
            const auto back = Decimal::parseProgram(normalizedNumber(written, separator));
            require(back && sameNumber(*back, handedOn->rounded(2, Rounding::HalfAwayFromZero)),
                    "exported amount keeps its value", written);
        }
        break;
    }
    case FieldType::Boolean:
        require(toBoolValue(value).has_value(), "Boolean converts", value);
        require(value == cut, "Boolean handed on as cut", value);
        break;
    case FieldType::DateTime:
        require(toDateTimeValue(value).has_value(), "date converts", value);
        break;
    case FieldType::Character:
        require(EsTextoImprimible(value), "text printable", value);
        break;
    default:
        require(value == cut, "value handed on as cut", value);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int fieldCount = 1 + (data[0] & 7);
    const QChar separator = (data[0] & 8) ? u'.' : u',';
    const int capSelector = data[0] >> 4;
    const qsizetype cap = capSelector == 15 ? LineReader::kMaxLineLength : 4 + 8 * capSelector;
    size_t pos = 1;
    if (size < pos + size_t(fieldCount) * 4)
        return 0;

    std::vector<FieldRow> fields;
    std::vector<PositionRow> positions;
    int next = 1;
    for (int k = 0; k < fieldCount; ++k, pos += 4) {
        const int type = data[pos] % 7;
        const int maxLength = data[pos + 1] % 24;
        const int width = 1 + data[pos + 2] % 20;
        const uint8_t flags = data[pos + 3];
        const QString name = (flags & 16) ? QStringLiteral("FOB_Unitario") : QStringLiteral("F%1").arg(k);
        next += (flags >> 1) & 7;
        fields.push_back(FieldRow{k + 1, name, maxLength, type});
        positions.push_back(PositionRow{k + 1, next, next + width - 1, bool(flags & 1)});
        next += width;
    }
    const auto layout = buildFieldLayout(fields, positions);
    const int length = recordLength(positions);
    const LineChecker checker(layout, length, separator);

    const char *file = reinterpret_cast<const char *>(data + pos);
    const size_t fileSize = size - pos;
    const std::vector<std::string> expected = referenceLines(file, fileSize);

    QByteArray bytes(file, qsizetype(fileSize));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineReader reader(&buffer, cap);
    QString line;
    CheckedLine out;
    size_t n = 0;
    while (reader.readLine(&line)) {
        require(n < expected.size(), "no more lines than the reference");
        const std::string &ref = expected[n];
        const bool longer = qsizetype(ref.size()) > cap;
        require(reader.lineTooLong() == longer, "too-long flag", line);
        const QByteArray encoded = encodeWindows1252(line);
        require(encoded == QByteArray(ref.data(), qsizetype(longer ? size_t(cap) : ref.size())), "line bytes", line);
        ++n;

        checker.check(line, qint64(n), &out, reader.lineTooLong());
        require(out.values.size() == qsizetype(layout.size()), "one value per field");
        if (!out.accepted) {
            require(out.rejection.startsWith(QStringLiteral("Línea  ")), "rejection line", out.rejection);
            require(encodeWindows1252(out.rejection).size() == out.rejection.size(), "rejection encodes");
            continue;
        }
        require(out.rejection.isEmpty(), "accepted without rejection");
        require(layout.empty() || line.size() == length, "accepted line has length L", line);
        for (size_t k = 0; k < layout.size(); ++k) {
            const FieldLayout &f = layout[k];
            const QString &value = out.values[qsizetype(k)];
            if (!f.imported) {
                require(value.isEmpty(), "field not imported stays empty", value);
                continue;
            }
            const QStringView cut = cutField(line, f);
            require(cut.size() == f.width, "cut width");
            require(ValidarDatos(cut, f.maxLength, f.type, separator) == Validacion::Aceptado, "accepted value");
            checkAccepted(f, cut, value, separator);
        }
        // Every value of the line, written back by each type, keeps its width.
        for (const FieldLayout &f : layout) {
            const QStringView cut = cutField(line, f);
            for (int type = 0; type <= 6; ++type) {
                const QString written = formatExportValue(QVariant(cut.toString()), type, f.width, f.name, separator);
                require(written.size() == f.width, "export width by type", written);
            }
        }
    }
    require(!reader.hasError(), "no read error");
    require(n == expected.size(), "as many lines as the reference");
    require(reader.bytesRead() == qint64(fileSize), "every byte taken");
    return 0;
}
