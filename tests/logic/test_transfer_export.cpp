// Export to text: values written by field type, lines built from position rows.
#include "transfer/ExportFormat.h"
#include "transfer/ExportRecord.h"
#include "transfer/ImportChecks.h"
#include "transfer/LineReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <limits>
#include <memory>

using namespace qvrs;

namespace {

// Wraps an integer count of ten-thousandths in a Money value, so money(12345000) is 1234.5 and
// money(-40) is -0.004.
QVariant money(qint64 tenThousandths)
{
    return QVariant::fromValue(Money::fromScaled(tenThousandths));
}

}  // namespace

// ---------------------------------------------------------------------------
// Values by type

struct FormatCase {
    // Input given to formatExportValue. The cases use null, Money, double, integer, text, date and
    // bool values.
    QVariant value;
    // Field type code. The cases cover codes 1 to 5, and code 7 gives blanks.
    int type;
    // Exact length the result must have, checked for every case including overflow and
    // non-numbers.
    int width;
    // Field name. In these cases it changes the result only for type 4 at width 16, where an exact
    // match on FOB_Unitario gives six decimals.
    const char *field;
    // Decimal separator for types 1 and 4. Type 2 writes 12.5 as "12,5" even when '.' is given.
    char separator;
    const char *expected;
    // Outcome the call must report through its out parameter.
    ExportFit fit;
    const char *why;
};

// Makes gtest print only the case label on failure instead of the raw bytes of the struct.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.why;
}

// Type 1 right-aligns a number and keeps its rightmost characters, so 123456.78 in 6 gives
// "456.78". Type 2 left-aligns text and cuts it on the right. Type 3 writes yyyyMMdd in 8
// characters and dd/MM/yyyy in 10. Wider fields right-align the date and narrower ones keep its
// rightmost characters. Type 5 writes a left-aligned 1 or 0, and null counts as 0.
class ExportValues : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportValues, WrittenExactly)
{
    const FormatCase &c = GetParam();
    // Preset to Fitted, so the TooWide and NotANumber cases show that the call overwrites it.
    ExportFit fit = ExportFit::Fitted;
    const QString out =
        formatExportValue(c.value, c.type, c.width, QString::fromLatin1(c.field), QChar::fromLatin1(c.separator), &fit);
    EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.why;
    // Every result fills its width exactly: an overflow becomes '*' repeated, and a non-number
    // becomes blanks.
    EXPECT_EQ(out.size(), c.width) << c.why;
    EXPECT_EQ(fit, c.fit) << c.why;
}

// Type 4 in 15 characters gives 12 whole digits and 2 decimals, so 1e12 (13 whole digits)
// overflows. A minus sign takes the first padding zero, leaving 11 whole digits for negatives.
// -0.004 rounds to 0,00 and gets no sign. In 16 characters FOB_Unitario gets six decimals and
// other names get two. Any other width rounds to a whole number half away from zero: 2.5 gives
// "003" and -2.5 gives "-03".
INSTANTIATE_TEST_SUITE_P(
    Types, ExportValues,
    ::testing::Values(
        // type 4, 15 characters: 12 whole digits, 2 decimals
        FormatCase{money(12345000), 4, 15, "Monto_FOB_Total", '.', "000000001234.50", ExportFit::Fitted,
                   "amount point"},
        FormatCase{money(12345000), 4, 15, "Monto_FOB_Total", ',', "000000001234,50", ExportFit::Fitted,
                   "amount comma"},
        FormatCase{QVariant(1234.5), 4, 15, "Valor_Aporte", '.', "000000001234.50", ExportFit::Fitted, "double"},
        FormatCase{QVariant(), 4, 15, "Monto_FOB_Total", ',', "000000000000,00", ExportFit::Fitted, "null is 0"},
        FormatCase{money(9999999999999900), 4, 15, "Monto_FOB_Total", ',', "999999999999,99", ExportFit::Fitted,
                   "the widest that fits"},
        FormatCase{money(10000000000000000), 4, 15, "Monto_FOB_Total", ',', "***************", ExportFit::TooWide,
                   "13 whole digits"},
        FormatCase{money(-12345000), 4, 15, "Monto_FOB_Total", ',', "-00000001234,50", ExportFit::Fitted,
                   "negative: the sign takes a padding zero"},
        FormatCase{money(-999999999999900), 4, 15, "Monto_FOB_Total", ',', "-99999999999,99", ExportFit::Fitted,
                   "negative with 11 whole digits"},
        FormatCase{money(-9999999999999900), 4, 15, "Monto_FOB_Total", ',', "***************", ExportFit::TooWide,
                   "negative with 12 whole digits"},
        FormatCase{money(-40), 4, 15, "Monto_FOB_Total", ',', "000000000000,00", ExportFit::Fitted,
                   "rounds to zero: no sign"},
        // type 4, 16 characters
        FormatCase{QVariant(12.5), 4, 16, "FOB_Unitario", '.', "000000012.500000", ExportFit::Fitted,
                   "unit price: six decimals"},
        FormatCase{QVariant(0.1234565), 4, 16, "FOB_Unitario", ',', "000000000,123457", ExportFit::Fitted,
                   "unit price rounded half away from zero on the decimal text"},
        FormatCase{money(125000), 4, 16, "Cant_Unidades", '.', "0000000000012.50", ExportFit::Fitted,
                   "other field: two decimals"},
        FormatCase{money(125000), 4, 16, "fob_unitario", '.', "0000000000012.50", ExportFit::Fitted,
                   "the name is compared with its letter case"},
        // type 4, other widths: whole numbers
        FormatCase{QVariant(80), 4, 3, "nacionalidad", ',', "080", ExportFit::Fitted, "zero-padded"},
        FormatCase{QVariant(30500010912.0), 4, 11, "cuitext", ',', "30500010912", ExportFit::Fitted, "CUIT"},
        FormatCase{QVariant(2.5), 4, 3, "x", ',', "003", ExportFit::Fitted, "half away from zero"},
        FormatCase{QVariant(-2.5), 4, 3, "x", ',', "-03", ExportFit::Fitted, "negative half"},
        FormatCase{QVariant(12), 4, 1, "x", ',', "*", ExportFit::TooWide, "too wide"},
        FormatCase{QVariant(-1), 4, 1, "x", ',', "*", ExportFit::TooWide, "no room for the sign"},
        FormatCase{QVariant(std::numeric_limits<double>::quiet_NaN()), 4, 3, "x", ',', "***", ExportFit::TooWide,
                   "NaN"},
        FormatCase{QVariant(QStringLiteral("1.234,5")), 4, 6, "x", ',', "001235", ExportFit::Fitted,
                   "text in the program's number form"},
        FormatCase{QVariant(QStringLiteral("abc")), 4, 3, "x", ',', "   ", ExportFit::NotANumber, "not a number"},
        // type 1
        FormatCase{money(12345000), 1, 10, "x", '.', "   1234.50", ExportFit::Fitted, "right-aligned"},
        FormatCase{QVariant(2.675), 1, 6, "x", ',', "  2,68", ExportFit::Fitted, "exact decimal rounding"},
        FormatCase{money(-50), 1, 6, "x", ',', " -0,01", ExportFit::Fitted, "negative"},
        FormatCase{money(1234567800), 1, 6, "x", '.', "456.78", ExportFit::Fitted, "rightmost characters"},
        FormatCase{QVariant(0.004), 1, 5, "x", ',', " 0,00", ExportFit::Fitted, "at least one whole digit"},
        // type 2
        FormatCase{QVariant(QStringLiteral("Ana")), 2, 6, "x", ',', "Ana   ", ExportFit::Fitted, "padded"},
        FormatCase{QVariant(QStringLiteral("Proveedor del exterior")), 2, 9, "x", ',', "Proveedor", ExportFit::Fitted,
                   "cut"},
        FormatCase{QVariant(QStringLiteral("")), 2, 4, "x", ',', "    ", ExportFit::Fitted, "empty"},
        FormatCase{QVariant(), 2, 4, "x", ',', "    ", ExportFit::Fitted, "null"},
        FormatCase{QVariant(12.5), 2, 6, "x", '.', "12,5  ", ExportFit::Fitted, "a number as text"},
        // type 3
        FormatCase{QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0))), 3, 8, "Fecha", ',', "20240301",
                   ExportFit::Fitted, "eight"},
        FormatCase{QVariant(QDate(2024, 3, 1)), 3, 10, "Fecha", ',', "01/03/2024", ExportFit::Fitted, "ten"},
        FormatCase{QVariant(QDate(2024, 3, 1)), 3, 12, "Fecha", ',', "  01/03/2024", ExportFit::Fitted,
                   "wider: right-aligned"},
        FormatCase{QVariant(QDate(2024, 3, 1)), 3, 9, "Fecha", ',', "1/03/2024", ExportFit::Fitted, "rightmost 9"},
        FormatCase{QVariant(QDate(2024, 3, 1)), 3, 4, "Fecha", ',', "2024", ExportFit::Fitted, "rightmost 4"},
        FormatCase{QVariant(QStringLiteral("1/3/2024")), 3, 10, "Fecha", ',', "01/03/2024", ExportFit::Fitted,
                   "a date as text"},
        FormatCase{QVariant(QStringLiteral("")), 3, 10, "Fecha", ',', "          ", ExportFit::Fitted, "not a date"},
        FormatCase{QVariant(), 3, 8, "Fecha", ',', "        ", ExportFit::Fitted, "null"},
        // type 5
        FormatCase{QVariant(true), 5, 3, "x", ',', "1  ", ExportFit::Fitted, "true"},
        FormatCase{QVariant(false), 5, 1, "x", ',', "0", ExportFit::Fitted, "false"},
        FormatCase{QVariant(qlonglong(1)), 5, 2, "x", ',', "1 ", ExportFit::Fitted, "a number"},
        FormatCase{QVariant(), 5, 2, "x", ',', "0 ", ExportFit::Fitted, "null"},
        // other types
        FormatCase{QVariant(QStringLiteral("x")), 7, 3, "x", ',', "   ", ExportFit::Fitted, "unknown type"}));

// Only the first comma is replaced: "1,5,6" becomes "1.5,6", and text without a comma is returned
// unchanged.
TEST(CambiaSignoDecimal, FirstCommaOnly)
{
    EXPECT_EQ(CambiaSignoDecimal(u"1,5", u'.'), u"1.5");
    EXPECT_EQ(CambiaSignoDecimal(u"1,5,6", u'.'), u"1.5,6");
    EXPECT_EQ(CambiaSignoDecimal(u"1,5", u','), u"1,5");
    EXPECT_EQ(CambiaSignoDecimal(u"15", u'.'), u"15");
}

// ---------------------------------------------------------------------------
// Lines

TEST(ExportLine, ATextCutDoesNotTouchTheNextField)
{
    // Each FieldRow gives an id, a name, a width and a type; both fields here are text (type 2).
    const std::vector<FieldRow> fields = {{1, "Denominacion", 20, 2}, {2, "Pais", 11, 2}};
    // Each PositionRow gives an idcampo, Desde, Hasta and an import flag. The two ranges adjoin:
    // 1-20, then 21-31.
    const std::vector<PositionRow> positions = {{1, 1, 20, true}, {2, 21, 31, true}};
    std::vector<ExportField> layout;
    // Pairs each position row with the field row of the same id.
    ASSERT_TRUE(buildExportLayout(fields, positions, &layout));
    // The line length comes from the positions; the next test shows it reaches the highest Hasta.
    ExportLineBuilder builder(recordLength(positions), u'.');
    builder.start();
    // The 30-character text is cut to 20, so column 21 still begins with the second field.
    builder.put(layout[0], QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
    builder.put(layout[1], QStringLiteral("55000000000"));
    EXPECT_EQ(builder.line(), u"ABCDEFGHIJKLMNOPQRST55000000000");
}

TEST(ExportLine, GapsStayBlankAndTheLineHasLength120)
{
    // fields at 1-49 and 60-120; nothing covers 50-59
    const std::vector<FieldRow> fields = {{1, "a", 49, 2}, {2, "b", 61, 2}};
    // Nothing covers 50-59, and the second row has its import flag off.
    const std::vector<PositionRow> positions = {{1, 1, 49, true}, {2, 60, 120, false}};
    std::vector<ExportField> layout;
    ASSERT_TRUE(buildExportLayout(fields, positions, &layout));
    ExportLineBuilder builder(recordLength(positions), u',');
    builder.start();
    builder.put(layout[0], QString(49, u'x'));
    // 80 characters into a 61-character slot are cut to 61, and the row is written even though it
    // is not imported.
    builder.put(layout[1], QString(80, u'y'));  // written though not imported
    const QString line = builder.line();
    ASSERT_EQ(line.size(), 120);
    EXPECT_EQ(line.left(49), QString(49, u'x'));
    // The uncovered columns 50-59 stay spaces.
    EXPECT_EQ(line.mid(49, 10), QString(10, u' '));
    EXPECT_EQ(line.mid(59), QString(61, u'y'));

    // The in-memory buffer lets the test check the exact bytes LineWriter produces.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    LineWriter writer(&file);
    for (int record = 0; record < 3; ++record) {
        // Each record starts a new line, and only the first field is put here.
        builder.start();
        builder.put(layout[0], QStringLiteral("Ñandú"));
        ASSERT_TRUE(writer.writeLine(builder.line()));
    }
    // Each of the 3 lines is 120 characters plus CR LF, 122 bytes.
    EXPECT_EQ(file.data().size(), 3 * (120 + 2));
    // "Ñandú" is written one byte per character, followed by the field's padding spaces.
    EXPECT_EQ(file.data().left(7), QByteArray("\xd1"
                                              "and\xfa  "));
    // The first line's CR LF sits at bytes 120-121, right after the 120 characters.
    EXPECT_EQ(file.data().mid(120, 2), QByteArray("\r\n"));
}

TEST(ExportLine, EveryTypeKeepsItsWidthInAFullLine)
{
    // an operations-like layout; every value must stay inside its Desde-Hasta
    const std::vector<FieldRow> fields = {
        {34, "Cant_Unidades", 16, 4}, {35, "FOB_Unitario", 16, 4}, {36, "Monto_FOB_Total", 15, 4},
        {28, "Fecha", 10, 3},         {40, "Flag", 1, 5},          {41, "Importe", 9, 1}};
    // The positions list idcampo 28 first, so the layout follows position order rather than field
    // order.
    const std::vector<PositionRow> positions = {{28, 1, 10, true},  {34, 11, 26, true}, {35, 27, 42, true},
                                                {36, 43, 57, true}, {40, 58, 58, true}, {41, 59, 67, true}};
    std::vector<ExportField> layout;
    ASSERT_TRUE(buildExportLayout(fields, positions, &layout));
    // layout[1] is position idcampo 34, which must resolve to the field with id 34.
    EXPECT_EQ(layout[1].name, u"Cant_Unidades") << "found by idcampo";
    ExportLineBuilder builder(recordLength(positions), u'.');
    builder.start();
    const QVariant values[] = {QVariant(QDate(2024, 12, 31)),
                               money(125000),
                               QVariant(12.5),
                               money(12345000),
                               QVariant(true),
                               money(-12345000)};
    // put reports the same fit outcome that formatExportValue gives for the value.
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(builder.put(layout[i], values[i]), ExportFit::Fitted);
    // 10-character date + 0000000000012.50 (16) + 000000012.500000 (16) + 000000001234.50 (15) +
    // flag "1" + " -1234.50" right-aligned in 9 gives 67, the highest Hasta.
    EXPECT_EQ(builder.line(), u"31/12/20240000000000012.50000000012.500000000000001234.501 -1234.50");
}

TEST(ExportLayout, MissingFieldIsReported)
{
    std::vector<ExportField> layout;
    int missing = 0;
    // Position idcampo 9 has no field row, so the build fails and reports 9 through the optional
    // out parameter.
    EXPECT_FALSE(buildExportLayout({{1, "a", 2, 5}}, {{1, 1, 5, true}, {9, 6, 8, true}}, &layout, &missing));
    EXPECT_EQ(missing, 9);
}

// ---------------------------------------------------------------------------
// Operation values by field name

namespace {

// Builds a Row whose numeric values Cant_Unidades and FOB_Unitario are null, with sociedad 3, the
// given COD_OPERACION and a date that can be replaced.
Row operationRow(int code, const QVariant &fecha = QVariant(QDate(2024, 1, 2)))
{
    auto names =
        std::make_shared<QStringList>(QStringList{"COD_sociedad", "COD_OPERACION", "Denominacion", "Fecha",
                                                  "Cant_Unidades", "FOB_Unitario", "Cuit_ACE", "Valor_Aporte"});
    return Row(names, {QVariant(qlonglong(3)), QVariant(qlonglong(code)), QVariant(QStringLiteral("Prov")), fecha,
                       QVariant(), QVariant(), QVariant(QStringLiteral("30500010912")), money(10000)});
}

}  // namespace

TEST(OperationValues, ChosenByExactName)
{
    const Row row = operationRow(1);
    // The name Codigo_Sociedad reads the COD_sociedad column. The trailing 3 is the declaration
    // kind used by the contribution rules below.
    EXPECT_EQ(operationExportValue(row, QStringLiteral("Codigo_Sociedad"), 4, 3).toLongLong(), 3);
    EXPECT_EQ(operationExportValue(row, QStringLiteral("COD_OPERACION"), 4, 3).toLongLong(), 1);
    EXPECT_EQ(operationExportValue(row, QStringLiteral("Denominacion"), 2, 3).toString(), u"Prov");
    EXPECT_EQ(operationExportValue(row, QStringLiteral("Fecha"), 3, 3).toDate(), QDate(2024, 1, 2));
    // no value: 0
    EXPECT_EQ(operationExportValue(row, QStringLiteral("Cant_Unidades"), 4, 3).toLongLong(), 0);
    EXPECT_EQ(operationExportValue(row, QStringLiteral("FOB_Unitario"), 4, 3).toLongLong(), 0);
    // another letter case or an unknown name: the type's empty value
    EXPECT_EQ(operationExportValue(row, QStringLiteral("denominacion"), 2, 3), QVariant(QStringLiteral("")));
    EXPECT_EQ(operationExportValue(row, QStringLiteral("Otro"), 5, 3), QVariant(false));
    // A null date for a type 3 field throws DbError instead of returning an empty value.
    EXPECT_THROW(operationExportValue(operationRow(1, QVariant()), QStringLiteral("Fecha"), 3, 3), DbError);
}

TEST(OperationValues, ContributionColumnsOnlyForKind3AndCodes1And2)
{
    // Codes 1 and 2 under kind 3 return the stored Cuit_ACE and Valor_Aporte.
    for (int code : {1, 2}) {
        EXPECT_EQ(operationExportValue(operationRow(code), QStringLiteral("Cuit_ACE"), 2, 3).toString(),
                  u"30500010912");
        EXPECT_EQ(operationExportValue(operationRow(code), QStringLiteral("Valor_Aporte"), 4, 3).value<Money>(),
                  Money::fromScaled(10000));
    }
    // Code 3 gives the empty values: "" for text and 0 for the amount.
    EXPECT_EQ(operationExportValue(operationRow(3), QStringLiteral("Cuit_ACE"), 2, 3), QVariant(QStringLiteral("")));
    EXPECT_EQ(operationExportValue(operationRow(3), QStringLiteral("Valor_Aporte"), 4, 3).toLongLong(), 0);
    // Kind 1 blanks Cuit_ACE even for code 1.
    EXPECT_EQ(operationExportValue(operationRow(1), QStringLiteral("Cuit_ACE"), 2, 1), QVariant(QStringLiteral("")));
    // Null and empty text count as missing, but a stored zero does not.
    EXPECT_TRUE(isMissingExportValue(QVariant()));
    EXPECT_TRUE(isMissingExportValue(QVariant(QStringLiteral(""))));
    EXPECT_FALSE(isMissingExportValue(QVariant(qlonglong(0))));
}
