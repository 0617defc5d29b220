// Exact decimals and the field rules of the presentation file: rounding,
// widths, refusals, Windows-1252 bytes, the generator's messages.
#include "platform/Decimal.h"
#include "platform/FileIo.h"
#include "presentation/RecordFields.h"
#include "presentation/TextFileWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace qvrs;

namespace {

// Parses the text as Money and wraps it in a QVariant, so the tables below can give CampoNumerico
// a Money value alongside doubles, integers and strings. The check is non-fatal: a refused text
// marks the test failed and names the text, but a value is still returned.
QVariant money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return QVariant::fromValue(m);
}

// Gives each FieldProblem the same name the tables use in their expected column, so one string can
// hold either the written field or the refusal. "?" covers any value not listed in the switch.
const char *problemName(FieldProblem p)
{
    switch (p) {
    case FieldProblem::None:
        return "None";
    case FieldProblem::DoesNotFit:
        return "DoesNotFit";
    case FieldProblem::Negative:
        return "Negative";
    case FieldProblem::NotRepresentable:
        return "NotRepresentable";
    case FieldProblem::Null:
        return "Null";
    case FieldProblem::NotANumber:
        return "NotANumber";
    }
    return "?";
}

}  // namespace

// ---------------------------------------------------------------------------
// Decimal

TEST(Decimal, DoublesRoundThroughTheirShortestText)
{
    // One row: a double, how many decimals to round it to, and the text expected after rounding.
    struct Case {
        double value;
        int decimals;
        const char *expected;
    };
    // Each double is read through its shortest text before rounding. That is why 2.675 gives 2.68
    // although its binary value lies below the half. Halves round away from zero, so -2.5 gives
    // -3. Trailing zeros are dropped: 9.995 gives "10", and 1234.5 stays "1234.5" without padding.
    // Negative zero and subnormals come out as "0".
    const Case cases[] = {
        {2.675, 2, "2.68"},  // 2.67499999999999982236431605997495353221893310546875 as a binary double
        {1.005, 2, "1.01"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0.49999999999999994, 0, "0"},
        {33.333, 2, "33.33"},
        {0.1 + 0.2, 2, "0.3"},
        {9.995, 2, "10"},
        {99.995, 2, "100"},
        {1234.5, 2, "1234.5"},
        {0.123456, 6, "0.123456"},
        {0.0000005, 6, "0.000001"},
        {0.0000004, 6, "0"},
        {1e23, 0, "100000000000000000000000"},
        {5e-324, 2, "0"},
        {-0.0, 2, "0"},
        {1234567890123.455, 2, "1234567890123.46"},  // thirteen integer digits
    };
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // on a refusal.
    for (const Case &c : cases) {
        const auto d = Decimal::fromDouble(c.value);
        ASSERT_TRUE(d.has_value()) << c.value;
        EXPECT_EQ(d->rounded(c.decimals).toString(), QString::fromLatin1(c.expected))
            << c.value << " to " << c.decimals;
    }
    // NaN and infinity have no decimal form, so fromDouble returns an empty optional for them.
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()));
}

TEST(Decimal, TextMoneyAndIntegersAreExact)
{
    // One row: the input text and its plain decimal form, or nullptr when the text must be
    // refused.
    struct Case {
        const char *text;
        const char *plain;  // nullptr: refused
    };
    // Surrounding spaces are trimmed and a comma counts as the decimal point. Leading and trailing
    // zeros go, a bare sign or point is completed ("+3." gives 3), and "-0" becomes "0". Group
    // separators, exponents, letters, a second point, empty text and a lone sign are refused. The
    // 25-digit value is kept exactly, beyond what a 64-bit integer holds.
    const Case cases[] = {
        {"12", "12"},         {"-0.125", "-0.125"},
        {" 7,5 ", "7.5"},     {".5", "0.5"},
        {"+3.", "3"},         {"000100.2500", "100.25"},
        {"-0", "0"},          {"", nullptr},
        {"-", nullptr},       {"1.2.3", nullptr},
        {"1,234.5", nullptr}, {"1e5", nullptr},
        {"12a", nullptr},     {"99999999999999999999999.99", "99999999999999999999999.99"},
    };
    for (const Case &c : cases) {
        const auto d = Decimal::fromText(QString::fromLatin1(c.text));
        if (!c.plain) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.plain)) << c.text;
    }
    // Money is a scaled integer with four decimals: scaled -1 reads -0.0001. The qint64 minimum
    // checks that the sign is taken without overflowing the magnitude.
    EXPECT_EQ(Decimal::fromMoney(Money::fromScaled(-1)).toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(Decimal::fromMoney(Money::fromScaled(std::numeric_limits<qint64>::min())).toString(),
              QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(Decimal::fromInteger(std::numeric_limits<qint64>::min()).toString(),
              QStringLiteral("-9223372036854775808"));
    // Rounding carries through every digit.
    EXPECT_EQ(Decimal::fromText(u"999999.995")->rounded(2).toString(), QStringLiteral("1000000"));
    // shifted(n) moves the point n places right: -12.5 becomes -1250. toUserText writes dots
    // between thousands and a comma before the decimals.
    EXPECT_EQ(Decimal::fromText(u"-12.5")->shifted(2).toString(), QStringLiteral("-1250"));
    EXPECT_EQ(Decimal::fromText(u"1234567.5")->toUserText(), QStringLiteral("1.234.567,5"));
    EXPECT_EQ(Decimal::fromText(u"-0.07")->toUserText(), QStringLiteral("-0,07"));
}

// ---------------------------------------------------------------------------
// CampoNumerico

struct NumericCase {
    // A QVariant, so one table can carry doubles, Money, strings, integers, bools, dates and null.
    QVariant value;
    int width;
    int decimals;
    const char *expected;  // the field, or the problem's name
};

class CampoNumericoTable : public ::testing::TestWithParam<NumericCase> {};

TEST_P(CampoNumericoTable, Writes)
{
    const NumericCase &c = GetParam();
    // CampoNumerico returns either the field text or a FieldProblem. The test turns both into one
    // string to compare.
    const FieldText f = CampoNumerico(c.value, c.width, c.decimals);
    const QString got = f.ok() ? f.text : QString::fromLatin1(problemName(f.problem));
    EXPECT_EQ(got, QString::fromLatin1(c.expected))
        << c.value.toString().toStdString() << " in N(" << c.width << "," << c.decimals << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CampoNumericoTable,
    ::testing::Values(NumericCase{1234.5, 15, 2, "000000000123450"}, NumericCase{7, 6, 0, "000007"},
                      NumericCase{12.5, 6, 2, "001250"}, NumericCase{0.123456, 15, 6, "000000000123456"},
                      NumericCase{1.5, 15, 6, "000000001500000"}, NumericCase{100, 6, 2, "010000"},
                      NumericCase{33.333, 6, 2, "003333"}, NumericCase{0.125, 6, 2, "000013"},
                      NumericCase{2.675, 6, 2, "000268"}, NumericCase{money("2.675"), 6, 2, "000268"},
                      NumericCase{money("0.125"), 6, 2, "000013"}, NumericCase{QStringLiteral("12.5"), 6, 2, "001250"},
                      NumericCase{QVariant(qlonglong(2008)), 4, 0, "2008"}, NumericCase{0, 15, 2, "000000000000000"},
                      // thirteen integer digits fill N(15,2) exactly; one more does not fit
                      NumericCase{money("9999999999999.99"), 15, 2, "999999999999999"},
                      NumericCase{money("9999999999999.995"), 15, 2, "DoesNotFit"},  // rounds up to fourteen digits
                      NumericCase{1234567890123.45, 15, 2, "123456789012345"},
                      NumericCase{12345678901234.0, 15, 2, "DoesNotFit"}, NumericCase{1000000, 6, 0, "DoesNotFit"},
                      NumericCase{100.01, 6, 2, "010001"}, NumericCase{10000, 6, 2, "DoesNotFit"},
                      // negatives are refused; one that rounds to zero is zero
                      NumericCase{-1, 6, 0, "Negative"}, NumericCase{money("-0.01"), 15, 2, "Negative"},
                      NumericCase{-0.004, 15, 2, "000000000000000"},
                      // empty and unreadable values
                      NumericCase{QVariant(), 6, 0, "Null"}, NumericCase{QStringLiteral(""), 6, 0, "NotANumber"},
                      NumericCase{QStringLiteral("abc"), 6, 0, "NotANumber"},
                      NumericCase{QVariant(true), 1, 0, "NotANumber"},
                      NumericCase{QVariant(QDate(2008, 5, 1)), 8, 0, "NotANumber"}));

// With WhenNull::Zero, a null or a blank string writes zeros across the whole width. Text that is
// present but unreadable is still refused.
TEST(CampoNumerico, AmountsWithADefaultWriteZeroForEmpty)
{
    EXPECT_EQ(CampoNumerico(QVariant(), 15, 2, WhenNull::Zero).text, QStringLiteral("000000000000000"));
    EXPECT_EQ(CampoNumerico(QStringLiteral("  "), 15, 6, WhenNull::Zero).text, QStringLiteral("000000000000000"));
    EXPECT_EQ(CampoNumerico(QStringLiteral("x"), 15, 2, WhenNull::Zero).problem, FieldProblem::NotANumber);
}

// ---------------------------------------------------------------------------
// CampoTexto

struct TextCase {
    QVariant value;
    int width;
    const char *expectedUtf8;  // the field, or the problem's name
};

class CampoTextoTable : public ::testing::TestWithParam<TextCase> {};

// CampoTexto pads with spaces on the right to the width and cuts longer text. A successful field
// must therefore always be exactly width characters long.
TEST_P(CampoTextoTable, Writes)
{
    const TextCase &c = GetParam();
    const FieldText f = CampoTexto(c.value, c.width);
    const QString got = f.ok() ? f.text : QString::fromLatin1(problemName(f.problem));
    EXPECT_EQ(got, QString::fromUtf8(c.expectedUtf8)) << c.value.toString().toStdString();
    if (f.ok()) {
        EXPECT_EQ(f.text.size(), c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CampoTextoTable,
    ::testing::Values(TextCase{QStringLiteral("abc"), 5, "abc  "}, TextCase{QStringLiteral("abcdef"), 3, "abc"},
                      TextCase{QStringLiteral("  Mixto Case "), 15, "  Mixto Case   "},  // neither trimmed nor folded
                      TextCase{QStringLiteral(""), 3, "   "},
                      TextCase{QString::fromUtf8("Peñaloza Ávila"), 16, "Peñaloza Ávila  "},
                      TextCase{QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"), 27, "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"},
                      // a character that cannot be written is refused only where it is written
                      TextCase{QString::fromUtf8("Łódź"), 10, "NotRepresentable"},
                      TextCase{QString::fromUtf8("ab\u0151"), 2, "ab"},
                      TextCase{QStringLiteral("a\tb"), 5, "NotRepresentable"},
                      TextCase{QStringLiteral("a\nb"), 5, "NotRepresentable"},
                      TextCase{QString::fromUtf8("a\u0085b"), 5, "NotRepresentable"},  // a C1 control, not "…"
                      TextCase{QString::fromUtf8("😀"), 5, "NotRepresentable"},
                      // country codes: digits, left-aligned; never cut
                      TextCase{QVariant(short(212)), 11, "212        "}, TextCase{QVariant(qlonglong(0)), 3, "0  "},
                      TextCase{QVariant(int(12345)), 4, "DoesNotFit"}, TextCase{QVariant(int(-5)), 11, "Negative"},
                      TextCase{QVariant(), 11, "Null"}, TextCase{QVariant(QDate(2008, 1, 1)), 11, "NotANumber"}));

TEST(CampoTexto, AccentsAndEnyeAreOneByteEach)
{
    QByteArray bytes;
    // EncodeLinea writes one byte per character in Windows-1252 and appends a newline. Eight
    // characters plus '\n' make 9 bytes, with ñ as 0xF1, Í as 0xCD and € as 0x80.
    const FieldText f = CampoTexto(QString::fromUtf8("Año Í€"), 8);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(EncodeLinea(f.text, &bytes));
    EXPECT_EQ(bytes, QByteArray("A\xf1o \xcd\x80  \n", 9));
}

// ---------------------------------------------------------------------------
// Flags, dates, CUIT, volume line, CadTxt

TEST(FieldRules, Flags)
{
    // Flags are "1" for true, for any nonzero number (including -1) and for the text "True". They
    // are "0" for false, zero, null, empty text and "0". Any other text is refused.
    const std::pair<QVariant, const char *> cases[] = {
        {QVariant(true), "1"},
        {QVariant(false), "0"},
        {QVariant(), "0"},
        {QVariant(1), "1"},
        {QVariant(-1), "1"},
        {QVariant(0), "0"},
        {QVariant(0.0), "0"},
        {QStringLiteral("True"), "1"},
        {QStringLiteral(""), "0"},
        {QStringLiteral("0"), "0"},
        {QStringLiteral("sí?"), "NotANumber"},
    };
    for (const auto &[value, expected] : cases) {
        const FieldText f = CampoFlag(value);
        EXPECT_EQ(f.ok() ? f.text : QString::fromLatin1(problemName(f.problem)), QString::fromUtf8(expected))
            << value.toString().toStdString();
    }
}

// Dates are written as YYYYMMDD with the time dropped. Both ISO text and dd/MM/yyyy text are read.
// Year 812 is zero-padded to four digits.
TEST(FieldRules, Dates)
{
    EXPECT_EQ(CampoFecha(QDate(2008, 5, 3)).text, QStringLiteral("20080503"));
    EXPECT_EQ(CampoFecha(QDateTime(QDate(2008, 12, 31), QTime(23, 59))).text, QStringLiteral("20081231"));
    EXPECT_EQ(CampoFecha(QStringLiteral("2008-05-03 00:00:00")).text, QStringLiteral("20080503"));
    EXPECT_EQ(CampoFecha(QStringLiteral("03/05/2008")).text, QStringLiteral("20080503"));
    EXPECT_EQ(CampoFecha(QDate(812, 1, 2)).text, QStringLiteral("08120102"));
    // Fecha_aporte: no valid date gives zeros
    for (const QVariant &v : {QVariant(), QVariant(QStringLiteral("")), QVariant(QStringLiteral("31/02/2008")),
                              QVariant(QDate()), QVariant(QStringLiteral("mañana"))})
        EXPECT_EQ(CampoFecha(v, WhenNoDate::Zeros).text, QStringLiteral("00000000")) << v.toString().toStdString();
    // Fecha: required
    EXPECT_EQ(CampoFecha(QVariant()).problem, FieldProblem::Null);
    // An impossible day such as 31/02 is NotANumber. Year 10000 needs five digits and is
    // NotRepresentable.
    EXPECT_EQ(CampoFecha(QStringLiteral("31/02/2008")).problem, FieldProblem::NotANumber);
    EXPECT_EQ(CampoFecha(QDate(10000, 1, 1)).problem, FieldProblem::NotRepresentable);
}

// Only the length and the characters are checked, not the separators. From a 13-character text the
// characters at index 2 and 11 are dropped, whatever they are: "20-1234567-86" gives
// "201234567-6". Eleven characters or empty text is NotRepresentable, fourteen is DoesNotFit, and
// a tab is refused.
TEST(FieldRules, CuitSinGuiones)
{
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20-12345678-6")).text, QStringLiteral("20123456786"));
    // taken literally, without checking the form
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20x12345678y6")).text, QStringLiteral("20123456786"));
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20-1234567-86")).text, QStringLiteral("201234567-6"));
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20123456786")).problem, FieldProblem::NotRepresentable);
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20-12345678-66")).problem, FieldProblem::DoesNotFit);
    EXPECT_EQ(CuitSinGuiones(QString()).problem, FieldProblem::NotRepresentable);
    EXPECT_EQ(CuitSinGuiones(QStringLiteral("20-1234\t678-6")).problem, FieldProblem::NotRepresentable);
}

TEST(FieldRules, VolumeLine)
{
    // The count is zero-padded to six digits, so 999999 is the largest that fits. 1000000 does not
    // fit and a negative count is refused.
    EXPECT_EQ(ArmarLineaVolumen(1, 1, 12).text, QStringLiteral("HEAD10 01 01 000012"));
    EXPECT_EQ(ArmarLineaVolumen(1, 1, 999999).text, QStringLiteral("HEAD10 01 01 999999"));
    EXPECT_EQ(ArmarLineaVolumen(1, 1, 1000000).problem, FieldProblem::DoesNotFit);
    EXPECT_EQ(ArmarLineaVolumen(1, 1, -1).problem, FieldProblem::Negative);
}

TEST(FieldRules, CadTxtBlanksControlCharacters)
{
    // Five control characters, from C0 and C1, follow the path.
    const QString in = QStringLiteral("/tmp/a.zip") + QChar(0) + QChar(0) + QChar(0x1F) + QChar(0x85) + QChar(0x9F)
                       + QChar(0xA0) + QStringLiteral("ñ\r\n");
    // Each control character, including CR and LF, is replaced by one space, so the length is
    // kept. U+00A0 and ñ are not controls and stay as they are.
    EXPECT_EQ(CadTxt(in), QStringLiteral("/tmp/a.zip     ") + QChar(0xA0) + QStringLiteral("ñ  "));
}

// ---------------------------------------------------------------------------
// Lines and messages

TEST(FieldRules, EncodeLineaRefusesWithoutWriting)
{
    // EncodeLinea appends to the output. On a refusal it leaves the output untouched: "x" stays
    // "x" after ő and after CR. An empty line appends only the newline.
    QByteArray out("x");
    EXPECT_FALSE(EncodeLinea(QString::fromUtf8("ok ő"), &out));
    EXPECT_FALSE(EncodeLinea(QStringLiteral("a\rb"), &out));
    EXPECT_EQ(out, QByteArray("x"));
    EXPECT_TRUE(EncodeLinea(QString(), &out));
    EXPECT_EQ(out, QByteArray("x\n"));
}

TEST(FieldRules, GeneratorMessages)
{
    EXPECT_EQ(generationErrorMessage(94, QStringLiteral("Uso no válido de Null"), 960),
              QStringLiteral("Se produjo el Error: 94 - Uso no válido de Null - Linea 960"));

    // add() chains. Once a field has failed, the record keeps that first failure, so the later
    // null CUIT_ACE does not replace it. failedColumn and errorMessage name the failed field and
    // show its value in user form with dots and comma.
    RecordLine r(QStringLiteral("06"));
    r.add(QStringLiteral("cod_sociedad"), CampoNumerico(QVariant(12), 6, 0))
        .add(QStringLiteral("Monto_FOB_Total"), CampoNumerico(money("12345678901234.5"), 15, 2))
        .add(QStringLiteral("CUIT_ACE"), CampoTexto(QVariant(), 11));  // not reached
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failedColumn(), QStringLiteral("Monto_FOB_Total"));
    EXPECT_EQ(r.errorMessage(975), QStringLiteral("Se produjo el Error: 3349 - Registro 06, campo Monto_FOB_Total, "
                                                  "valor 12.345.678.901.234,5: no cabe en el campo - Linea 975"));

    // The problem picks the wording: Negative gives "es negativo" and NotRepresentable gives "no
    // es representable". A "%1" inside the value stays literal. Null gives the error-94 message
    // and NotANumber the error-13 message, both without the record or field.
    FieldText negative = CampoNumerico(QVariant(-7), 6, 0);
    EXPECT_EQ(
        fieldErrorMessage(QStringLiteral("03"), QStringLiteral("forma"), negative, 320),
        QStringLiteral("Se produjo el Error: 3349 - Registro 03, campo forma, valor -7: es negativo - Linea 320"));
    FieldText text = CampoTexto(QString::fromUtf8("Ōsaka %1"), 80);
    EXPECT_EQ(fieldErrorMessage(QStringLiteral("06"), QStringLiteral("domicilio"), text, 960),
              QString::fromUtf8("Se produjo el Error: 3349 - Registro 06, campo domicilio, valor Ōsaka %1: no es "
                                "representable - Linea 960"));
    EXPECT_EQ(fieldErrorMessage(QStringLiteral("02"), QStringLiteral("x"), CampoTexto(QVariant(), 3), 170),
              QStringLiteral("Se produjo el Error: 94 - Uso no válido de Null - Linea 170"));
    EXPECT_EQ(
        fieldErrorMessage(QStringLiteral("02"), QStringLiteral("x"), CampoNumerico(QStringLiteral("z"), 3, 0), 170),
        QStringLiteral("Se produjo el Error: 13 - No coinciden los tipos - Linea 170"));

    // A record whose fields all succeed is its type code followed by each field's text: "03" plus
    // 010000. It has no error message.
    RecordLine whole(QStringLiteral("03"));
    whole.add(QStringLiteral("participacion"), CampoNumerico(QVariant(100), 6, 2));
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(whole.text(), QStringLiteral("03010000"));
    EXPECT_TRUE(whole.errorMessage(280).isEmpty());
}

// ---------------------------------------------------------------------------
// The text file

TEST(TextFileWriter, WritesLinesAndLeavesNothingOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texto.tmp"));
    {
        // The text reaches the path only through commit(). lines() counts the lines written, and
        // each line is encoded as in EncodeLinea.
        TextFileWriter w;
        ASSERT_TRUE(w.open(path));
        ASSERT_TRUE(w.writeLine(QString::fromUtf8("01Señor")));
        ASSERT_TRUE(w.writeLine(QStringLiteral("04")));
        ASSERT_TRUE(w.commit());
        EXPECT_EQ(w.lines(), 2);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("01Se\xf1or\n04\n"));
    f.close();

    // A new content that fails half-way leaves the old text and no other file.
    {
        TextFileWriter w;
        ASSERT_TRUE(w.open(path));
        // Writes now fail with ENOSPC. The loop writes up to 1000 lines of 400 characters so that
        // the data goes past any buffering and reaches the failing write. The writer is then
        // destroyed without commit().
        fileio::injectFailure(fileio::Op::Write, 2, ENOSPC);
        const QString line(400, u'x');
        bool ok = true;
        for (int i = 0; i < 1000 && ok; ++i)
            ok = w.writeLine(line);
        EXPECT_FALSE(ok);
        EXPECT_EQ(w.error(), ENOSPC);
        fileio::clearInjectedFailures();
    }
    // QDir::Hidden is included so that a leftover temporary file with a hidden name would also
    // show up. Only the committed file may remain, with its first content unchanged.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("texto.tmp")});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("01Se\xf1or\n04\n"));
}
