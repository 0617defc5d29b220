// Value checks of the text import and the conversions that store what they accept.
#include "platform/Decimal.h"
#include "transfer/ImportChecks.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qvrs;

namespace {

// Decodes the literal as UTF-8, so cases such as "Ñandú" become the intended letters.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

// ---------------------------------------------------------------------------
// EsNumericoConF: each row gives the answer for separator "," and for ".".

struct NumericFormCase {
    // comma and point hold the expected answer under separator ',' and under '.'. why names the
    // case in failure messages.
    const char *text;
    bool comma;
    bool point;
    const char *why;
};

// Googletest finds this overload by argument-dependent lookup. It prints the text and reason in
// place of raw bytes when a case fails.
void PrintTo(const NumericFormCase &c, std::ostream *os)
{
    *os << '[' << c.text << "] " << c.why;
}

class EsNumericoConFTable : public ::testing::TestWithParam<NumericFormCase> {};

TEST_P(EsNumericoConFTable, Decides)
{
    const NumericFormCase &c = GetParam();
    // Every case is checked under both separators, so one row covers both file forms.
    EXPECT_EQ(EsNumericoConF(u',', q(c.text)), c.comma) << c.why << " [" << c.text << "] with comma";
    EXPECT_EQ(EsNumericoConF(u'.', q(c.text)), c.point) << c.why << " [" << c.text << "] with point";
}

// With ',' a point only groups thousands, and with '.' a point is the decimal mark. So "12.34"
// passes only with '.', while "1.234" passes with both, as a group or as a decimal. "1234.567"
// fails with ',' because a leading group has four digits. When each character appears once they
// must be four apart: "1.234,56" passes, "12,34.56" fails.
INSTANTIATE_TEST_SUITE_P(
    Steps, EsNumericoConFTable,
    ::testing::Values(
        // 1-2: blanks and sign
        NumericFormCase{"", false, false, "empty"}, NumericFormCase{"   ", false, false, "blanks only"},
        NumericFormCase{"  42  ", true, true, "blanks around"}, NumericFormCase{"-", false, false, "sign alone"},
        NumericFormCase{"+  ", false, false, "sign and blanks"}, NumericFormCase{"- 5", true, true, "blank after sign"},
        NumericFormCase{"+7", true, true, "plus sign"}, NumericFormCase{"--5", false, false, "two signs"},
        NumericFormCase{"5-", false, false, "sign after"},
        // 3: characters and positions
        NumericFormCase{".5", false, false, "point first"}, NumericFormCase{"5.", false, false, "point last"},
        NumericFormCase{",5", false, false, "comma first"}, NumericFormCase{"5,", false, false, "comma last"},
        NumericFormCase{"12a", false, false, "a letter"}, NumericFormCase{"1 2", false, false, "blank inside"},
        NumericFormCase{"1e3", false, false, "exponent"}, NumericFormCase{"\t1", false, false, "tab is no blank"},
        NumericFormCase{"1.2345.678", false, false, "second point not 4 after the first"},
        NumericFormCase{"1,23,456", false, false, "second comma not 4 after the first"},
        // 4: both repeated
        NumericFormCase{"1,234,567.890.123", false, false, "both characters repeated"},
        // 5: digits only
        NumericFormCase{"1234", true, true, "digits"}, NumericFormCase{"0", true, true, "zero"},
        // 6: one point
        NumericFormCase{"12.34", false, true, "point as decimal"},
        NumericFormCase{"1.234", true, true, "point before three digits"},
        NumericFormCase{"123.456", true, true, "six digits"}, NumericFormCase{"1234.567", false, true, "seven digits"},
        // 7: one comma
        NumericFormCase{"12,34", true, false, "comma as decimal"},
        NumericFormCase{"1,234", true, true, "comma before three digits"},
        NumericFormCase{"123,456", true, true, "six digits"}, NumericFormCase{"1234,567", true, false, "seven digits"},
        // 8: points repeated
        NumericFormCase{"1.234.567", true, false, "point groups"},
        NumericFormCase{"1234.567.890", false, false, "first group too long"},
        NumericFormCase{"1.234.5678", false, false, "last group of four"},
        // 9: commas repeated
        NumericFormCase{"1,234,567", false, true, "comma groups"},
        NumericFormCase{"1234,567,890", false, false, "first group too long"},
        NumericFormCase{"1,234,5678", false, false, "last group of four"},
        // 10: both characters
        NumericFormCase{"1.234.567,89", true, false, "point groups, decimal comma"},
        NumericFormCase{"1,234,567.89", false, true, "comma groups, decimal point"},
        NumericFormCase{"1.234,56", true, true, "one of each, point first"},
        NumericFormCase{"1,234.56", true, true, "one of each, comma first"},
        NumericFormCase{"12,34.56", false, false, "not four apart"},
        NumericFormCase{"1234.567,89", false, false, "first group too long"},
        NumericFormCase{"-1.234,56", true, true, "negative"}));

TEST(EsNumericoConFPositivo, RefusesNegativesOnly)
{
    EXPECT_TRUE(EsNumericoConFPositivo(u',', u"1.234,56"));
    EXPECT_TRUE(EsNumericoConFPositivo(u',', u"+5"));
    // Minus zero is in form and not below zero, so it passes. " - 0,01" is refused even with
    // blanks around the sign.
    EXPECT_TRUE(EsNumericoConFPositivo(u',', u"-0,00"));  // minus zero is not below zero
    EXPECT_FALSE(EsNumericoConFPositivo(u',', u"-5,00"));
    EXPECT_FALSE(EsNumericoConFPositivo(u',', u" - 0,01"));
    // A text not in form is refused before its sign is looked at.
    EXPECT_FALSE(EsNumericoConFPositivo(u',', u"12.34"));  // not in form
}

TEST(NormalizarDecimal, FirstSeparatorBecomesComma)
{
    EXPECT_EQ(NormalizarDecimal(u"1234.56", u'.'), u"1234,56");
    // Only the first point becomes a comma, which gives "1,234.5".
    EXPECT_EQ(NormalizarDecimal(u"1.234.5", u'.'), u"1,234.5");  // the first one only
    EXPECT_EQ(NormalizarDecimal(u"1234,56", u','), u"1234,56");
    EXPECT_EQ(NormalizarDecimal(u"1.234,56", u','), u"1.234,56");
    // A text without the separator comes back unchanged, blanks included.
    EXPECT_EQ(NormalizarDecimal(u" 12 ", u'.'), u" 12 ");
}

TEST(NormalizedNumber, GivesTheProgramForm)
{
    EXPECT_EQ(normalizedNumber(u"  1234.56", u'.'), u"  1234,56");
    // In a point file a group comma becomes a point, just as the decimal point becomes a comma
    // above, which gives the form with decimal comma.
    EXPECT_EQ(normalizedNumber(u"1,234", u'.'), u"1.234");  // a group comma of a point file
    EXPECT_EQ(normalizedNumber(u"1.234,56", u','), u"1.234,56");
}

TEST(EsTextoImprimible, ControlCharactersOnly)
{
    EXPECT_TRUE(EsTextoImprimible(u""));
    // DEL, the euro sign and accented letters are accepted. Only the controls below are refused.
    EXPECT_TRUE(EsTextoImprimible(q("Ñandú S.A. ~ \x7f €")));
    EXPECT_FALSE(EsTextoImprimible(u"a\tb"));
    EXPECT_FALSE(EsTextoImprimible(u"a\nb"));
    // The explicit length of 3 keeps the NUL inside the text instead of ending it.
    EXPECT_FALSE(EsTextoImprimible(QStringView(u"a\0b", 3)));
    EXPECT_FALSE(EsTextoImprimible(u"\x1f"));
}

// ---------------------------------------------------------------------------
// ValidarDatos

struct ValidateCase {
    // type picks the check and result is the code expected back. The cases show 0 for accepted, 1
    // for too long, 2 for not valid, and 3 for amounts that are in the wrong form or negative.
    const char *value;
    int maxLength;
    int type;
    char separator;
    int result;
    const char *why;
};

void PrintTo(const ValidateCase &c, std::ostream *os)
{
    *os << '[' << c.value << "] " << c.why;
}

class ValidarDatosTable : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidarDatosTable, Decides)
{
    const ValidateCase &c = GetParam();
    // The separator is kept as a char in the table and widened with fromLatin1.
    EXPECT_EQ(ValidarDatos(q(c.value), c.maxLength, c.type, QChar::fromLatin1(c.separator)), c.result)
        << c.why << " [" << c.value << "]";
}

// Length is checked before type: six blanks against a maximum of 5 give 1 even for a numeric. Type
// 4 with maximum length 15 follows the amount rules: "-5,00" gives 3. The same type with length 16
// accepts "-12,5". In a Boolean, "1,0" is one, but "1.000" reads as a thousand and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidarDatosTable,
    ::testing::Values(
        // length first, for every type
        ValidateCase{"123456", 5, 2, ',', 1, "one character too many"},
        ValidateCase{"12345", 5, 2, ',', 0, "exactly the maximum"},
        ValidateCase{"      ", 5, 4, ',', 1, "blanks count"}, ValidateCase{"abcdef", 5, 1, ',', 1, "type 1 too long"},
        // character
        ValidateCase{"", 5, 2, ',', 0, "empty text"}, ValidateCase{"Ñandú", 5, 2, ',', 0, "accents"},
        ValidateCase{"a\tb", 5, 2, ',', 2, "tab"}, ValidateCase{"a\nb", 5, 2, ',', 2, "line feed inside a line"},
        // date/time
        ValidateCase{"01/02/2024", 10, 3, ',', 0, "dd/mm/yyyy"}, ValidateCase{"1/2/2024", 10, 3, ',', 0, "d/m/yyyy"},
        ValidateCase{" 1/2/2024 ", 10, 3, ',', 0, "blanks around"},
        ValidateCase{"01/02/2024 13:45:09", 19, 3, ',', 0, "with time"},
        ValidateCase{"29/02/2024", 10, 3, ',', 0, "leap day"}, ValidateCase{"29/02/2023", 10, 3, ',', 2, "no leap day"},
        ValidateCase{"31/04/2024", 10, 3, ',', 2, "no such day"}, ValidateCase{"01/13/2024", 10, 3, ',', 2, "month 13"},
        ValidateCase{"2024-02-01", 10, 3, ',', 2, "ISO form"},
        ValidateCase{"01/02/24", 10, 3, ',', 2, "two-digit year"}, ValidateCase{"", 10, 3, ',', 2, "empty"},
        ValidateCase{"01/02/2024 24:00:00", 19, 3, ',', 2, "hour 24"},
        ValidateCase{"01/02/2024 1:00:00", 19, 3, ',', 2, "one-digit hour"},
        ValidateCase{"01/02/2024T10:00:00", 19, 3, ',', 2, "no blank before the time"},
        // amount (numeric of maximum length 15), separator comma
        ValidateCase{"1.234,56", 15, 4, ',', 0, "grouped"}, ValidateCase{"1234,56", 15, 4, ',', 0, "plain"},
        ValidateCase{"1.234.567,89", 15, 4, ',', 0, "two groups"},
        ValidateCase{"       1234,56", 15, 4, ',', 0, "padded"},
        ValidateCase{"12.34", 15, 4, ',', 3, "single point not before three digits"},
        ValidateCase{"-5,00", 15, 4, ',', 3, "negative"}, ValidateCase{"-0,00", 15, 4, ',', 0, "minus zero"},
        ValidateCase{"", 15, 4, ',', 2, "empty"}, ValidateCase{"   ", 15, 4, ',', 2, "blanks"},
        ValidateCase{"abc", 15, 4, ',', 2, "letters"}, ValidateCase{"1,234.56", 15, 4, ',', 2, "not a number here"},
        // amount, separator point
        ValidateCase{"1234.56", 15, 4, '.', 0, "decimal point"}, ValidateCase{"1,234", 15, 4, '.', 0, "group comma"},
        ValidateCase{"1.234,56", 15, 4, '.', 3, "decimal comma in a point file"},
        ValidateCase{"-1234.56", 15, 4, '.', 3, "negative"},
        ValidateCase{"1,234.56", 15, 4, '.', 2, "not a number under the program's form"},
        // numeric, not an amount
        ValidateCase{"12,5", 16, 4, ',', 0, "decimal comma"}, ValidateCase{"-12,5", 16, 4, ',', 0, "negative allowed"},
        ValidateCase{"1.234", 16, 4, ',', 0, "group point"},
        ValidateCase{"12.34", 16, 4, ',', 2, "point not before three digits"}, ValidateCase{"", 16, 4, ',', 2, "empty"},
        ValidateCase{"x", 16, 4, ',', 2, "letter"}, ValidateCase{"12.5", 16, 4, '.', 0, "decimal point"},
        ValidateCase{"123,456", 16, 4, '.', 0, "group comma"},
        ValidateCase{"1.234,56", 16, 4, '.', 2, "decimal comma in a point file"},
        ValidateCase{"1,2", 16, 4, '.', 2, "comma not before three digits"},
        // Boolean
        ValidateCase{"1", 1, 5, ',', 0, "one"}, ValidateCase{"0", 1, 5, ',', 0, "zero"},
        ValidateCase{"01", 2, 5, ',', 0, "leading zero"}, ValidateCase{"1,0", 3, 5, ',', 0, "one with decimals"},
        ValidateCase{" 1", 2, 5, ',', 0, "blank before"}, ValidateCase{"2", 1, 5, ',', 2, "two"},
        ValidateCase{"a", 1, 5, ',', 2, "letter"}, ValidateCase{"", 1, 5, ',', 2, "empty"},
        ValidateCase{"-1", 2, 5, ',', 2, "minus one"}, ValidateCase{"1.000", 5, 5, ',', 2, "a thousand"},
        // amount written type 1 and unknown types: no check
        ValidateCase{"abc", 5, 1, ',', 0, "type 1"}, ValidateCase{"\t", 5, 9, ',', 0, "unknown type"}));

// ---------------------------------------------------------------------------
// Conversions used for storing

TEST(StoreConversions, MoneyIsExact)
{
    // A Money holds ten-thousandths, so 1234,56 is 12345600 scaled units.
    EXPECT_EQ(toMoneyValue(u"1.234,56"), Money::fromScaled(12345600));
    EXPECT_EQ(toMoneyValue(u"  -0,0001 "), Money::fromScaled(-1));
    EXPECT_EQ(toMoneyValue(u"0,1"), Money::fromScaled(1000));
    // a fifth decimal rounds halves away from zero, as every amount does
    EXPECT_EQ(toMoneyValue(u"0,00005"), Money::fromScaled(1));
    EXPECT_EQ(toMoneyValue(u"0,00015"), Money::fromScaled(2));
    // 2.5 ten-thousandths round up to 3, where half-to-even would give 2.
    EXPECT_EQ(toMoneyValue(u"0,00025"), Money::fromScaled(3));
    EXPECT_EQ(toMoneyValue(u"0,000249"), Money::fromScaled(2));
    EXPECT_EQ(toMoneyValue(u"-0,00015"), Money::fromScaled(-2));
    // the range of the currency type
    EXPECT_EQ(toMoneyValue(u"922.337.203.685.477,5807"), Money::fromScaled(std::numeric_limits<qint64>::max()));
    // One scaled unit beyond the qint64 maximum gives nullopt.
    EXPECT_EQ(toMoneyValue(u"922337203685477,5808"), std::nullopt);
    EXPECT_EQ(toMoneyValue(u"99999999999999999999999"), std::nullopt);
    EXPECT_EQ(toMoneyValue(u"1234.56"), Money::fromScaled(123456 * 10000));  // points group digits
    // Letters or an empty text give nullopt rather than zero.
    EXPECT_EQ(toMoneyValue(u"abc"), std::nullopt);
    EXPECT_EQ(toMoneyValue(u""), std::nullopt);
}

TEST(StoreConversions, DoubleIsTheNearestToTheText)
{
    EXPECT_EQ(toDoubleValue(u"0,1"), 0.1);
    EXPECT_EQ(toDoubleValue(u"1.234,5"), 1234.5);
    EXPECT_EQ(toDoubleValue(u"-12,5"), -12.5);
    EXPECT_EQ(toDoubleValue(u"30500010912"), 30500010912.0);
    // The result is the double nearest to "2,675", the same one the literal 2.675 gives.
    EXPECT_EQ(toDoubleValue(u"2,675"), 2.675);
    // A trailing comma is not a number in program form.
    EXPECT_EQ(toDoubleValue(u"12,"), std::nullopt);
}

TEST(StoreConversions, IntegersRoundHalfToEven)
{
    // 2.5 rounds to 2 and 3.5 to 4, each to the even neighbour. 2.51 is above half and rounds to
    // 3.
    EXPECT_EQ(toInt16Value(u"2,5"), 2);
    EXPECT_EQ(toInt16Value(u"3,5"), 4);
    EXPECT_EQ(toInt16Value(u"-2,5"), -2);
    EXPECT_EQ(toInt16Value(u"2,51"), 3);
    EXPECT_EQ(toInt16Value(u"2,4999"), 2);
    // Blanks and leading zeros are read as an ordinary number.
    EXPECT_EQ(toInt16Value(u" 080"), 80);
    EXPECT_EQ(toInt16Value(u"32767"), 32767);
    EXPECT_EQ(toInt16Value(u"32767,5"), std::nullopt);  // rounds to 32768
    // The qint16 range is checked after rounding, so 32767 passes but 32768 does not.
    EXPECT_EQ(toInt16Value(u"32768"), std::nullopt);
    EXPECT_EQ(toInt16Value(u"-32768"), -32768);
    EXPECT_EQ(toInt16Value(u"-32769"), std::nullopt);
    // Groups of points are read in 32-bit values too.
    EXPECT_EQ(toInt32Value(u"2.147.483.647"), 2147483647);
    EXPECT_EQ(toInt32Value(u"2147483648"), std::nullopt);
    EXPECT_EQ(toInt32Value(u"-2147483648"), std::numeric_limits<qint32>::min());
    EXPECT_EQ(toInt32Value(u"x"), std::nullopt);
}

TEST(StoreConversions, BooleansFromNumbers)
{
    // Zero in any written form is false, and every other number is true.
    EXPECT_EQ(toBoolValue(u"0"), false);
    EXPECT_EQ(toBoolValue(u"0,00"), false);
    EXPECT_EQ(toBoolValue(u"-0"), false);
    EXPECT_EQ(toBoolValue(u"1"), true);
    EXPECT_EQ(toBoolValue(u"2"), true);
    EXPECT_EQ(toBoolValue(u"-1"), true);
    // A text that is not a number gives nullopt instead of false.
    EXPECT_EQ(toBoolValue(u"a"), std::nullopt);
    EXPECT_EQ(toBoolValue(u""), std::nullopt);
}

TEST(StoreConversions, DatesDayBeforeMonth)
{
    // The day comes first, so "3/1/2024" is 3 January. Without a time the result is midnight.
    const auto d = toDateTimeValue(u" 3/1/2024 ");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->date(), QDate(2024, 1, 3));
    EXPECT_EQ(d->time(), QTime(0, 0));
    // Several blanks between date and time are accepted.
    const auto t = toDateTimeValue(u"28/02/2023   23:59:58");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->date(), QDate(2023, 2, 28));
    EXPECT_EQ(t->time(), QTime(23, 59, 58));
    EXPECT_EQ(t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), u"2023-02-28 23:59:58");
    // The seconds are required, and minute 60, a three-digit day and day zero are refused.
    EXPECT_FALSE(toDateTimeValue(u"28/02/2023 23:59"));
    EXPECT_FALSE(toDateTimeValue(u"28/02/2023 23:60:00"));
    EXPECT_FALSE(toDateTimeValue(u"123/02/2023"));
    EXPECT_FALSE(toDateTimeValue(u"00/01/2023"));
}

// ---------------------------------------------------------------------------
// Exact decimals

TEST(Decimal, ReadsOnlyTheGivenForm)
{
    EXPECT_TRUE(Decimal::parseProgram(u"1.2.3,45"));  // groups of any size between digits
    EXPECT_FALSE(Decimal::parseProgram(u"1..2"));
    EXPECT_FALSE(Decimal::parseProgram(u".12"));
    EXPECT_FALSE(Decimal::parseProgram(u"12.,5"));
    EXPECT_FALSE(Decimal::parseProgram(u"1,2,3"));
    EXPECT_FALSE(Decimal::parseProgram(u"1,2.3"));
    EXPECT_FALSE(Decimal::parseProgram(u"١٢"));  // other scripts' digits are not digits here
    // Parses with decimal ',' and group '.'. It accepts blanks around the text and after the sign,
    // and drops the leading zeros of the whole part and the trailing zeros of the fraction.
    const auto n = Decimal::parse(u" - 001.200,500 ", u',', u'.');
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->isNegative());
    EXPECT_EQ(n->wholeDigits(), "1200");
    EXPECT_EQ(n->fractionDigits(), "5");
}

TEST(Decimal, RoundsOnTheDigits)
{
    auto text = [](const char *number, int decimals) {
        return Decimal::parseProgram(QString::fromLatin1(number))->toFixed(decimals, u',');
    };
    // toFixed rounds halves away from zero on the decimal digits, so 2,675 gives 2,68 in either
    // sign and 0,5 gives 1.
    EXPECT_EQ(text("2,675", 2), u"2,68");  // a double would give 2,67
    EXPECT_EQ(text("-2,675", 2), u"-2,68");
    // Rounding 9,995 carries into the whole part, which gives 10,00.
    EXPECT_EQ(text("9,995", 2), u"10,00");
    EXPECT_EQ(text("-0,004", 2), u"0,00");  // no minus zero
    EXPECT_EQ(text("0,5", 0), u"1");
    EXPECT_EQ(text("12", 3), u"12,000");
    // Half-to-even keeps 0,125 at 0,12 because 2 is even, but lifts 0,135 to 0,14 and 99,5 to 100.
    const auto half = Decimal::parseProgram(u"0,125")->rounded(2, Rounding::HalfEven);
    EXPECT_EQ(half.toFixed(2, u','), u"0,12");
    EXPECT_EQ(Decimal::parseProgram(u"0,135")->rounded(2, Rounding::HalfEven).toFixed(2, u','), u"0,14");
    EXPECT_EQ(Decimal::parseProgram(u"99,5")->rounded(0, Rounding::HalfEven).toFixed(0, u','), u"100");
}

TEST(Decimal, FromStoredValues)
{
    // The decimal made from a double is its short form: 0.1 gives the single fraction digit 1, and
    // 2.675 rounds up to 2,68.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toFixed(1, u','), u"0,1");
    EXPECT_EQ(Decimal::fromDouble(0.1)->fractionDigits(), "1");
    EXPECT_EQ(Decimal::fromDouble(2.675)->toFixed(2, u','), u"2,68");
    EXPECT_EQ(Decimal::fromDouble(1e21)->wholeDigits(), "1000000000000000000000");
    // NaN and infinity have no decimal, so nullopt is returned.
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(Decimal::fromMoney(Money::fromScaled(-1)).toFixed(4, u','), u"-0,0001");
    // The qint64 minimum converts without overflow, both as Money with four decimals and as a
    // whole integer, and it converts back unchanged.
    EXPECT_EQ(Decimal::fromMoney(Money::fromScaled(std::numeric_limits<qint64>::min())).toFixed(4, u','),
              u"-922337203685477,5808");
    EXPECT_EQ(Decimal::fromInteger(std::numeric_limits<qint64>::min()).toFixed(0, u','), u"-9223372036854775808");
    EXPECT_EQ(
        Decimal::fromInteger(std::numeric_limits<qint64>::min()).toInteger(std::numeric_limits<qint64>::min(), 0),
        std::numeric_limits<qint64>::min());
}

TEST(Separators, FromTheFormatColumn)
{
    // Of the values tried, the import uses a comma only for 1, and the export uses a point only
    // for 0.
    EXPECT_EQ(importSeparator(1), u',');
    EXPECT_EQ(importSeparator(0), u'.');
    EXPECT_EQ(importSeparator(2), u'.');
    EXPECT_EQ(exportSeparator(0), u'.');
    EXPECT_EQ(exportSeparator(1), u',');
    EXPECT_EQ(exportSeparator(2), u',');
}
