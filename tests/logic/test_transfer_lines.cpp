// Reading import files line by line, cutting and checking each line, and errores.log.
#include "transfer/ImportChecks.h"
#include "transfer/ImportLayout.h"
#include "transfer/LineReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace qvrs;

namespace {

// Turns a UTF-8 literal into a QString, so that expected texts with accented letters compare equal
// to what the code under test produces.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Puts the bytes in an in-memory QBuffer and reads them with LineReader until readLine returns
// false. Each test that uses it also checks that there was no read error and that every input byte
// was consumed. When given, tooLong gets one lineTooLong() flag per returned line, in the same
// order as the lines.
QStringList readAll(const QByteArray &bytes, qsizetype cap = LineReader::kMaxLineLength,
                    std::vector<bool> *tooLong = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    LineReader reader(&buffer, cap);
    QStringList lines;
    QString line;
    // readLine returns false both at the end of the data and after an error, so hasError is
    // checked once the loop ends.
    while (reader.readLine(&line)) {
        lines << line;
        if (tooLong)
            tooLong->push_back(reader.lineTooLong());
    }
    EXPECT_FALSE(reader.hasError());
    // This must hold even when lines are capped: in CapsALineWithoutEnding all 700000 LF-only
    // bytes are counted, though only 1000 characters come back.
    EXPECT_EQ(reader.bytesRead(), bytes.size()) << "every byte is taken";
    return lines;
}

// A device that gives its data and then fails to read.
class FailingDevice : public QIODevice {
public:
    // Bytes before offset failAt are delivered normally, and every read at or past it fails.
    FailingDevice(QByteArray data, qint64 failAt) : m_data(std::move(data)), m_failAt(failAt) {}

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // Once the position reaches m_failAt, each call returns -1 and sets the error text that
        // LineReader is expected to pass on through errorString.
        if (m_pos >= m_failAt) {
            setErrorString(QStringLiteral("device gone"));
            return -1;
        }
        // n is the smallest of the room in out, the bytes left before failAt and the bytes left in
        // the data, so a read never crosses failAt. With 10 bytes and failAt 7, the first read
        // gives up to 7 bytes and the next one fails.
        const qint64 n = std::min({max, m_failAt - m_pos, qint64(m_data.size()) - m_pos});
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // The device is only read from, so every write is refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_failAt;
    // Counts the bytes handed out so far.
    qint64 m_pos = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// LineReader

struct EndingCase {
    // Raw input given to the reader.
    QByteArray bytes;
    // Lines the reader should return, in order.
    QStringList lines;
    // Label that PrintTo shows for the case in test output.
    const char *why;
};

// gtest calls this to describe a parameter, so a failure shows the label rather than a dump of the
// struct.
void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.why;
}

class LineEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(LineEndings, SplitLines)
{
    EXPECT_EQ(readAll(GetParam().bytes), GetParam().lines) << GetParam().why;
}

// Taken together, these cases show that CR LF and a lone CR each end a line, while an LF alone is
// kept as an ordinary character. An ending after the last line adds no empty line, but an empty
// line followed by an ending does count. In "A\r\n\n" the trailing LF becomes a second line with
// no ending.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEndings,
    ::testing::Values(
        EndingCase{"AB\r\nCD\r\n", {"AB", "CD"}, "CR LF after the last line: no extra line"},
        EndingCase{"AB\r\nCD\r\n\r\n", {"AB", "CD", ""}, "an extra empty line at the end"},
        EndingCase{"AB\r\nCD", {"AB", "CD"}, "no ending on the last line"},
        EndingCase{"AB\rCD\r", {"AB", "CD"}, "CR only"}, EndingCase{"AB\nCD\n", {"AB\nCD\n"}, "LF only: one long line"},
        EndingCase{"", {}, "empty file"}, EndingCase{"\r\n", {""}, "one empty line"},
        EndingCase{"\r\r\n", {"", ""}, "CR then CR LF"}, EndingCase{"\n", {"\n"}, "a lone LF"},
        EndingCase{"A\r\n\n", {"A", "\n"}, "an LF after CR LF starts a line"},
        EndingCase{"A\n\r\nB", {"A\n", "B"}, "LF then CR LF"},
        EndingCase{QByteArray("A\0B\r\n", 5), {QStringView(u"A\0B", 3).toString()}, "a NUL byte is a character"}));

TEST(LineReader, DecodesWindows1252)
{
    // Each input byte decodes to one character. The expected text is written in UTF-8 through q().
    EXPECT_EQ(readAll("\xd1"
                      "and\xfa \x80\r\n"),
              QStringList{q("Ñandú €")});
    // every byte is one character
    QByteArray all(256, '\0');
    // Builds one byte of each value from 0 to 255.
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // CR is the only byte replaced, so no line break remains. The 256 characters that come back
    // show that NUL, LF and every other byte decode to exactly one character each.
    all.replace('\r', 'x');
    const QStringList lines = readAll(all);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 256);
}

TEST(LineReader, CrLfAcrossTheReadChunk)
{
    // The reader takes 64 KiB at a time: the CR ends one chunk, the LF begins the next.
    for (qsizetype len : {65535, 65534, 65536}) {
        // With 65535 x's the CR is the last byte of the first chunk and the LF is the first byte
        // of the next. With 65534 both bytes fall in the first chunk, and with 65536 both fall in
        // the second.
        const QByteArray bytes = QByteArray(len, 'x') + "\r\nB";
        const QStringList lines = readAll(bytes);
        ASSERT_EQ(lines.size(), 2) << len;
        EXPECT_EQ(lines[0].size(), len);
        EXPECT_EQ(lines[1], u"B");
    }
}

TEST(LineReader, CapsALineWithoutEnding)
{
    std::vector<bool> tooLong;
    // With a cap of 10, the 13-character first line is cut to 10 and flagged. Its extra "ABC" is
    // dropped rather than returned as a line of its own, and the lines after it are unaffected.
    EXPECT_EQ(readAll("0123456789ABC\r\nX\r\n0123456789\r\n", 10, &tooLong),
              (QStringList{"0123456789", "X", "0123456789"}));
    EXPECT_EQ(tooLong, (std::vector<bool>{true, false, false}));
    // a file of LF endings only, far longer than the cap, costs one capped line
    const QByteArray lfOnly = QByteArray("record\n").repeated(100000);
    tooLong.clear();
    const QStringList lines = readAll(lfOnly, 1000, &tooLong);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 1000);
    EXPECT_TRUE(tooLong[0]);
}

TEST(LineReader, ReportsProgressAndSize)
{
    QBuffer buffer;
    buffer.setData("ABC\r\nDE\rF");
    buffer.open(QIODevice::ReadOnly);
    LineReader reader(&buffer);
    // size() gives the device length of 9 before anything is read.
    EXPECT_EQ(reader.size(), 9);
    QString line;
    ASSERT_TRUE(reader.readLine(&line));
    // Progress counts the line ending too: "ABC\r\n" is 5 bytes, then "DE\r" brings it to 8 and
    // "F" to 9.
    EXPECT_EQ(reader.bytesRead(), 5);
    ASSERT_TRUE(reader.readLine(&line));
    EXPECT_EQ(reader.bytesRead(), 8);
    ASSERT_TRUE(reader.readLine(&line));
    EXPECT_EQ(reader.bytesRead(), 9);
    EXPECT_FALSE(reader.readLine(&line));
}

TEST(LineReader, AReadErrorEndsTheFileWithoutAHalfLine)
{
    // The first 7 bytes to arrive are "ABC\r\nDE". The partial "DE" is dropped rather than
    // returned as a line, and the read error ends the file.
    FailingDevice device("ABC\r\nDEF\r\n", 7);
    device.open(QIODevice::ReadOnly);
    LineReader reader(&device);
    QString line;
    ASSERT_TRUE(reader.readLine(&line));
    EXPECT_EQ(line, u"ABC");
    EXPECT_FALSE(reader.readLine(&line));
    EXPECT_TRUE(reader.hasError());
    EXPECT_EQ(reader.errorString(), u"device gone");
}

TEST(LineReader, EstimatedLineCount)
{
    // Each record is counted as 482 bytes plus the two bytes of CR LF, so 1452 bytes give 3 lines.
    // 1693 bytes come to about 3.498, which rounds to 3, while 1694 bytes come to exactly 3.5,
    // which rounds to 4.
    EXPECT_EQ(estimatedLineCount(3 * 484, 482), 3);
    EXPECT_EQ(estimatedLineCount(3 * 484 + 241, 482), 3);
    EXPECT_EQ(estimatedLineCount(3 * 484 + 242, 482), 4);  // a half rounds up
    EXPECT_EQ(estimatedLineCount(0, 482), 0);
}

// ---------------------------------------------------------------------------
// LineWriter

TEST(LineWriter, OneBytePerCharacterAndCrLf)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    LineWriter writer(&buffer);
    // Each character is written as one Windows-1252 byte and each line ends with CR LF.
    ASSERT_TRUE(writer.writeLine(q("Ñandú €")));
    // ā is not in the code page; an emoji is two UTF-16 units
    ASSERT_TRUE(writer.writeLine(q("a\u0101b\U0001F600c")));
    // An empty line still writes its CR LF.
    ASSERT_TRUE(writer.writeLine(u""));
    // Each character outside the code page becomes one '?'. The emoji takes two, one for each
    // UTF-16 unit.
    EXPECT_EQ(buffer.data(), QByteArray("\xd1"
                                        "and\xfa \x80\r\n"
                                        "a?b??c\r\n"
                                        "\r\n"));
}

// ---------------------------------------------------------------------------
// Layout

TEST(FieldLayout, PairsFieldsAndPositionsByOrder)
{
    // The third value of a FieldRow becomes maxLength, as the check on layout[2] shows.
    const std::vector<FieldRow> fields = {{21, "A", 6, 4}, {22, "B", 2, 4}, {23, "C", 80, 2}};
    // idcampo of the positions does not match the fields': order decides
    const std::vector<PositionRow> positions = {{41, 1, 6, true}, {42, 7, 8, false}, {43, 9, 88, true}};
    const auto layout = buildFieldLayout(fields, positions);
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[1].name, u"B");
    EXPECT_EQ(layout[1].start, 7);
    EXPECT_EQ(layout[1].width, 2);
    EXPECT_FALSE(layout[1].imported);
    // Field C has a maxLength of 80, and its position 9 to 88 also gives a width of 80.
    EXPECT_EQ(layout[2].maxLength, 80);
    EXPECT_EQ(layout[2].width, 80);
    // The record length is the largest end among the positions, here 88.
    EXPECT_EQ(recordLength(positions), 88);

    // more fields than positions: the rest take nothing
    const auto shorter = buildFieldLayout(fields, {positions[0]});
    EXPECT_TRUE(shorter[0].imported);
    EXPECT_FALSE(shorter[2].imported);
    EXPECT_EQ(shorter[2].width, 0);
}

TEST(FieldLayout, RecordLengthCountsFieldsNotImported)
{
    // Not-imported positions count too, and the order does not matter: the second row's end of 120
    // wins over the rows listed around it.
    EXPECT_EQ(recordLength({{1, 1, 10, true}, {2, 50, 120, false}, {3, 11, 20, true}}), 120);
    EXPECT_EQ(recordLength({}), 0);
}

// ---------------------------------------------------------------------------
// Line check

namespace {

// Amount 1-15, name 16-20 (maximum 5), flag 21, date 22-31, a numeric field
// of 4 not imported 32-35, a numeric field 36-41 of maximum length 6.
LineChecker testChecker(QChar separator)
{
    // Field types follow the layout comment above. The six widths, 15, 5, 1, 10, 4 and 6, add up
    // to a record of 41 characters.
    const std::vector<FieldRow> fields = {
        {1, "Monto_FOB_Total", 15, 4}, {2, "Nombre", 5, 2},   {3, "Marca", 1, 5},
        {4, "Fecha", 10, 3},           {5, "Ignorado", 4, 4}, {6, "Cant_Unidades", 6, 4}};
    const std::vector<PositionRow> positions = {{1, 1, 15, true},  {2, 16, 20, true},  {3, 21, 21, true},
                                                {4, 22, 31, true}, {5, 32, 35, false}, {6, 36, 41, true}};
    // The separator is the decimal sign expected in amounts, which the rejection messages call
    // "coma" or "punto".
    return LineChecker(buildFieldLayout(fields, positions), recordLength(positions), separator);
}

QString line(const char *amount, const char *name, const char *flag, const char *date, const char *ignored,
             const char *quantity)
{
    // Callers must give each piece at its exact width, since the checker cuts the line by
    // position.
    return q(amount) + q(name) + q(flag) + q(date) + q(ignored) + q(quantity);
}

}  // namespace

TEST(LineCheck, AcceptedValues)
{
    const LineChecker checker = testChecker(u'.');
    CheckedLine out;
    // 4 is the line number, which is used only in a rejection message.
    checker.check(line("        1234.56", "Ana  ", "1", "01/02/2024", "junk", " 1,234"), 4, &out);
    ASSERT_TRUE(out.accepted) << out.rejection.toStdString();
    // With '.' as the separator, dots and commas are swapped in the amount and in the numeric
    // quantity. Padding is kept, and the field that is not imported yields an empty string.
    EXPECT_EQ(out.values, (QStringList{"        1234,56", "Ana  ", "1", "01/02/2024", "", " 1.234"}));
    EXPECT_TRUE(out.rejection.isEmpty());

    // values of the previous line do not stay behind
    const LineChecker comma = testChecker(u',');
    // The same out is reused here, so check must replace values completely. With ',' as the
    // separator the amount and the quantity pass through unchanged, and a date padded with spaces
    // is accepted.
    comma.check(line("   1.234.567,89", "Bea  ", "0", " 1/2/2024 ", "    ", "  12,5"), 5, &out);
    ASSERT_TRUE(out.accepted) << out.rejection.toStdString();
    EXPECT_EQ(out.values, (QStringList{"   1.234.567,89", "Bea  ", "0", " 1/2/2024 ", "", "  12,5"}));
}

struct RejectCase {
    char separator;
    QString text;
    // Line number put into the message.
    qint64 n;
    QString expected;
};

void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.expected.toStdString();
}

class LineRejections : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LineRejections, WriteTheErrorLineByteForByte)
{
    const RejectCase &c = GetParam();
    CheckedLine out;
    testChecker(QChar::fromLatin1(c.separator)).check(c.text, c.n, &out);
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.rejection, c.expected);
}

// Only an empty line counts as blank. A line of 40 spaces is one short of 41 and a line of 42 is
// one long, so both get the length message. A field that is all blanks is reported as "cadena
// vacía". Under ',' a dot is rejected in both the amount and the quantity, a negative amount is
// rejected under '.', the flag accepts only 1 or 0, and 31/02 is not a valid date.
INSTANTIATE_TEST_SUITE_P(
    Messages, LineRejections,
    ::testing::Values(
        RejectCase{',', "", 7, q("Línea  7: Línea en Blanco ")},
        RejectCase{',', QString(40, u' '), 12,
                   q("Línea  12: El largo del registro es menor o sobrepasa el definido en el formato.")},
        RejectCase{',', QString(42, u' '), 1,
                   q("Línea  1: El largo del registro es menor o sobrepasa el definido en el formato.")},
        // the first failing field only: the bad date after the bad amount is not reported
        RejectCase{',', line("          12.34", "Ana  ", "1", "99/99/9999", "    ", "     1"), 3,
                   q("Línea  3: Se esperaba importe númerico positivo con signo decimal coma para el campo "
                     "Monto_FOB_Total .Se obtuvo:           12.34")},
        RejectCase{'.', line("          -5.00", "Ana  ", "1", "01/02/2024", "    ", "     1"), 3,
                   q("Línea  3: Se esperaba importe númerico positivo con signo decimal punto para el campo "
                     "Monto_FOB_Total .Se obtuvo:           -5.00")},
        RejectCase{',', line("               ", "Ana  ", "1", "01/02/2024", "    ", "     1"), 100,
                   q("Línea  100: Se esperaba un tipo de dato numerico para el campo Monto_FOB_Total .Se obtuvo: "
                     "cadena vacía")},
        RejectCase{',', line("            1,5", "An\tb ", "1", "01/02/2024", "    ", "     1"), 2,
                   q("Línea  2: Se esperaba un tipo de dato caracter para el campo Nombre .Se obtuvo: An\tb ")},
        RejectCase{',', line("            1,5", "Ana  ", "2", "01/02/2024", "    ", "     1"), 8,
                   q("Línea  8: Se esperaba un tipo de dato booleano (1,0) para el campo Marca .Se obtuvo: 2")},
        RejectCase{',', line("            1,5", "Ana  ", " ", "01/02/2024", "    ", "     1"), 8,
                   q("Línea  8: Se esperaba un tipo de dato booleano (1,0) para el campo Marca .Se obtuvo: "
                     "cadena vacía")},
        RejectCase{',', line("            1,5", "Ana  ", "1", "31/02/2024", "    ", "     1"), 9,
                   q("Línea  9: Se esperaba un tipo de dato fecha/hora para el campo Fecha .Se obtuvo: 31/02/2024")},
        RejectCase{',', line("            1,5", "Ana  ", "1", "01/02/2024", "    ", "  1.23"), 10,
                   q("Línea  10: Se esperaba un tipo de dato numerico para el campo Cant_Unidades .Se obtuvo:   "
                     "1.23")}));

TEST(LineCheck, FieldWiderThanItsMaximum)
{
    // a name field of 6 characters for a maximum of 5 rejects every line
    const std::vector<FieldRow> fields = {{1, "Nombre", 5, 2}, {2, "Marca", 1, 5}};
    const std::vector<PositionRow> positions = {{1, 1, 6, true}, {2, 7, 7, true}};
    // The field spans positions 1 to 6 but allows at most 5 characters. This is found while each
    // line is checked, so even a valid "Ana   " is rejected, and the message gives both numbers.
    const LineChecker checker(buildFieldLayout(fields, positions), 7, u',');
    CheckedLine out;
    checker.check(u"Ana   1", 3, &out);
    EXPECT_EQ(out.rejection, q("Línea  3: Se esperaba una longitud de cadena de  6 para el campo Nombre y se "
                               "establecio una longitud de  5 .Se obtuvo: Ana   "));
}

TEST(LineCheck, FieldNotImportedIsNeverTested)
{
    const std::vector<FieldRow> fields = {{1, "Nombre", 5, 2}, {2, "Marca", 1, 5}};
    const std::vector<PositionRow> positions = {{1, 1, 6, false}, {2, 7, 7, true}};
    const LineChecker checker(buildFieldLayout(fields, positions), 7, u',');
    CheckedLine out;
    // The tabs sit in the field that is not imported, so they are never validated and come out as
    // an empty string.
    checker.check(u"\t\t\t\t\t\t1", 3, &out);
    ASSERT_TRUE(out.accepted);
    EXPECT_EQ(out.values, (QStringList{"", "1"}));
}

TEST(LineCheck, ACappedLineIsRejectedForItsLength)
{
    const LineChecker checker = testChecker(u',');
    CheckedLine out;
    const QString exact = line("            1,5", "Ana  ", "1", "01/02/2024", "    ", "     1");
    // The last argument marks the text as a capped line. Although it is exactly 41 characters and
    // would pass otherwise, it gets the length message, because text after the cap has been lost.
    checker.check(exact, 1, &out, true);
    EXPECT_EQ(out.rejection, q("Línea  1: El largo del registro es menor o sobrepasa el definido en el formato."));
}

// ---------------------------------------------------------------------------
// Record stage texts

TEST(RecordStageTexts, ForeignSubjects)
{
    // Each SubjectRejection kind maps to fixed text after the usual "Línea  n:" prefix.
    EXPECT_EQ(subjectRejectionLine(SubjectRejection::EmptyIdentification, 7),
              q("Línea  7: La Identificación Tributaria no puede ser una cadena vacía!."));
    EXPECT_EQ(subjectRejectionLine(SubjectRejection::EmptyName, 7),
              q("Línea  7: La Denominación del Sujeto no puede ser una cadena vacía!."));
    EXPECT_EQ(subjectRejectionLine(SubjectRejection::EmptyAddress, 7),
              q("Línea  7: El Domicilio no puede ser una cadena vacía!."));
    EXPECT_EQ(subjectRejectionLine(SubjectRejection::AlreadyLoaded, 7),
              q("Línea  7: El Sujeto del Exterior ya se encuentra cargado!."));
    EXPECT_EQ(duplicateLine(15), q("Línea  15: Datos duplicados. No se guardo el registro."));
    // n without its leading blank here
    EXPECT_EQ(invalidSubjectLine(7, u"30500010912", 0, 1),
              q("Línea 7: El Sujeto del Exterior es inválido!. Se obtuvo: 30500010912 - Persona Jurídica - Es "
                "Paraíso Fiscal"));
    EXPECT_EQ(invalidSubjectLine(8, u"30500010912", 1, 0),
              q("Línea 8: El Sujeto del Exterior es inválido!. Se obtuvo: 30500010912 - Persona Físicas - No es "
                "Paraíso Fiscal"));
    EXPECT_EQ(invalidSubjectLine(9, u"1", 2, 2),
              q("Línea 9: El Sujeto del Exterior es inválido!. Se obtuvo: 1 - Otras Entidades - No es Paraíso "
                "Fiscal"));
    // The blank stands where a minus sign would go, so "  7" elsewhere is "Línea " followed by "
    // 7", and -3 gets no extra blank.
    EXPECT_EQ(numberWithLeadingBlank(-3), u"-3");
}

// ---------------------------------------------------------------------------
// errores.log

TEST(ErrorLog, StartsEmptyAndWritesWindows1252WithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/errores.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("lines of an earlier run that is much longer than the new one\r\n");
    }
    ErrorLog log;
    ASSERT_TRUE(log.open(path));
    // Opening the log cuts away the earlier, longer contents at once, before any line is written.
    EXPECT_EQ(QFile(path).size(), 0) << "created empty before the first line";
    ASSERT_TRUE(log.writeLine(blankLineLine(1)));
    ASSERT_TRUE(log.writeLine(typeLine(2, 4, QStringLiteral("Valor_Aporte"), u"")));
    ASSERT_TRUE(log.close());
    // Counts the lines written, not the bytes.
    EXPECT_EQ(log.lineCount(), 2);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Accented letters are single Windows-1252 bytes, and each message ends with CR LF.
    EXPECT_EQ(written.readAll(), QByteArray("L\xednea  1: L\xednea en Blanco \r\n"
                                            "L\xednea  2: Se esperaba un tipo de dato numerico para el campo "
                                            "Valor_Aporte .Se obtuvo: cadena vac\xed"
                                            "a\r\n"));
}

TEST(ErrorLog, ReportsAFolderThatDoesNotExist)
{
    QTemporaryDir dir;
    ErrorLog log;
    EXPECT_FALSE(log.open(dir.path() + QStringLiteral("/missing/errores.log")));
    EXPECT_FALSE(log.errorString().isEmpty());
    // After a failed open, writeLine returns false instead of writing anywhere.
    EXPECT_FALSE(log.writeLine(u"x"));
}

// ---------------------------------------------------------------------------
// A whole file

TEST(ImportScanner, NumbersEveryLineAndChecksIt)
{
    const QString good = line("            1,5", "Ana  ", "1", "01/02/2024", "    ", "     1");
    // The input has 43 + 2 + 42 + 43 = 130 bytes: a good record, an empty line, a 40-character
    // record and another good record, each followed by CR LF.
    const QByteArray bytes = encodeWindows1252(good) + "\r\n\r\n" + encodeWindows1252(good.left(40)) + "\r\n"
                             + encodeWindows1252(good) + "\r\n";
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ImportScanner scan(&buffer, testChecker(u','));
    // 130 / 43 is about 3.02, which rounds to 3.
    EXPECT_EQ(scan.estimatedLines(), 3);  // 130 bytes / (41 + 2)
    CheckedLine out;
    QStringList outcome;
    while (scan.next(&out))
        outcome << (out.accepted ? QStringLiteral("ok %1").arg(scan.lineNumber()) : out.rejection);
    EXPECT_FALSE(scan.hasError());
    EXPECT_EQ(outcome, (QStringList{"ok 1", q("Línea  2: Línea en Blanco "),
                                    q("Línea  3: El largo del registro es menor o sobrepasa el definido en el "
                                      "formato."),
                                    "ok 4"}));
    // All bytes are consumed even though two of the lines were rejected.
    EXPECT_EQ(scan.bytesRead(), bytes.size());
}
