// Field rules: CUIT check and its admitted list, customs document numbers and
// their check letter, SiNulo.
#include "content/FieldRules.h"
#include "platform/Database.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

using namespace qvrs;

namespace {

// Restores the list compiled into the program after each test that changes it.
class CuitListTest : public ::testing::Test {
protected:
    // ResetCuitsAdmitidos brings back the built-in list, and TearDown runs even after a failed
    // assertion, so a list set by one test cannot carry over into the next.
    void TearDown() override { ResetCuitsAdmitidos(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// ValidarCUIT

struct CuitCase {
    // The input to ValidarCUIT: text, a 64-bit integer, a double, a Boolean or Null.
    QVariant value;
    // The result ValidarCUIT must give for this input.
    bool valid;
    // Printed with the value when the case fails.
    const char *why;
};

// Deriving from CuitListTest gives every parameterised case the same TearDown reset.
class ValidarCuitTable : public CuitListTest, public ::testing::WithParamInterface<CuitCase> {};

TEST_P(ValidarCuitTable, Decides)
{
    // An empty admitted list leaves the length, digit and check-digit tests to decide alone, so no
    // entry of the built-in list can make a case valid.
    SetCuitsAdmitidos({});
    const CuitCase &c = GetParam();
    // toString() prints the input, numbers included, beside the reason of the case.
    EXPECT_EQ(ValidarCUIT(c.value), c.valid) << c.why << ": " << c.value.toString().toStdString();
}

// Cases by rule: length counted after trimming blanks, digits only, the weighted check, and
// numbers read as their digits; 00000000000 passes length and digits yet is refused, and a
// ten-digit number is too short just like ten characters.
INSTANTIATE_TEST_SUITE_P(Cases, ValidarCuitTable,
                         ::testing::Values(
                             // weighted sum a multiple of 11
                             CuitCase{QStringLiteral("20123456786"), true, "valid person"},
                             CuitCase{QStringLiteral("30500010912"), true, "valid company"},
                             CuitCase{QStringLiteral("27000000006"), true, "valid, many zeros"},
                             CuitCase{QStringLiteral("33693450239"), true, "valid, prefix 33"},
                             CuitCase{QStringLiteral("23000000019"), true, "valid, prefix 23"},
                             CuitCase{QStringLiteral("20000000001"), true, "check digit 1"},
                             // the same numbers with the last digit changed
                             CuitCase{QStringLiteral("20123456787"), false, "last digit changed"},
                             CuitCase{QStringLiteral("30500010913"), false, "last digit changed"},
                             CuitCase{QStringLiteral("20123456780"), false, "last digit zeroed"},
                             // a check digit of 10 can never be written: every ending fails
                             CuitCase{QStringLiteral("20000000010"), false, "would need check digit 10"},
                             CuitCase{QStringLiteral("20000000015"), false, "would need check digit 10"},
                             CuitCase{QStringLiteral("20000000019"), false, "would need check digit 10"},
                             // length after trimming
                             CuitCase{QStringLiteral("  20123456786 "), true, "blanks around do not count"},
                             CuitCase{QStringLiteral("\t30500010912"), true, "tab before"},
                             CuitCase{QStringLiteral("2012345678"), false, "10 characters"},
                             CuitCase{QStringLiteral("201234567860"), false, "12 characters"},
                             CuitCase{QStringLiteral("020123456786"), false, "12 characters with a leading zero"},
                             CuitCase{QStringLiteral(""), false, "empty"},
                             CuitCase{QStringLiteral("           "), false, "blanks only"},
                             // not a number
                             CuitCase{QStringLiteral("2012345678A"), false, "a letter"},
                             CuitCase{QStringLiteral("20-12345678"), false, "a hyphen"},
                             CuitCase{QStringLiteral("20-12345678-6"), false, "hyphenated form"},
                             CuitCase{QStringLiteral("2012345 786"), false, "a blank inside"},
                             CuitCase{QStringLiteral("20123/56786"), false, "punctuation"},
                             CuitCase{QStringLiteral("00000000000"), false, "eleven zeros"},
                             CuitCase{QStringLiteral("-2012345678"), false, "negative"},
                             CuitCase{QVariant(), false, "null"}, CuitCase{QVariant(true), false, "a Boolean"},
                             // numbers as values
                             CuitCase{QVariant(qlonglong(20123456786)), true, "64-bit integer"},
                             CuitCase{QVariant(20123456786.0), true, "double"},
                             CuitCase{QVariant(qlonglong(20123456787)), false, "64-bit integer, bad digit"},
                             CuitCase{QVariant(qlonglong(2012345678)), false, "ten digits as a number"}));

// Entries on the admitted list pass even when the check digit fails, but the length and digit
// tests still apply first.
TEST_F(CuitListTest, AdmittedListAcceptsEntriesWhateverTheirCheckDigit)
{
    // Its check digit fails, so it is valid only while it is on the list.
    const QString admitted = QStringLiteral("30123456780");  // weighted sum not a multiple of 11
    SetCuitsAdmitidos({});
    EXPECT_FALSE(ValidarCUIT(admitted));

    SetCuitsAdmitidos({QStringLiteral("27000000001"), admitted});
    EXPECT_TRUE(ValidarCUIT(admitted));
    // A 64-bit integer matches the text entry, since the number is read as its eleven digits.
    EXPECT_TRUE(ValidarCUIT(QVariant(qlonglong(30123456780))));
    // Changing the last digit gives a number that is neither on the list nor passes the weighted
    // check.
    EXPECT_FALSE(ValidarCUIT(QStringLiteral("30123456782"))) << "only the exact entry is admitted";
    // The length and number tests come first: the list cannot admit what is not a CUIT.
    SetCuitsAdmitidos({QStringLiteral("0000000000A"), QStringLiteral("00000000000")});
    EXPECT_FALSE(ValidarCUIT(QStringLiteral("0000000000A")));
    EXPECT_FALSE(ValidarCUIT(QStringLiteral("00000000000")));
}

TEST_F(CuitListTest, AdmittedListIsComparedWithTheTextAsGiven)
{
    // The entry alone would admit 30123456780; only the blanks around the input make the result
    // false.
    SetCuitsAdmitidos({QStringLiteral("30123456780")});
    EXPECT_FALSE(ValidarCUIT(QStringLiteral(" 30123456780 ")))
        << "blanks make the text differ from the entry; the weighted test then decides";
}

// The file format: one entry per line with CRLF or LF endings, lines starting with # and blank
// lines skipped, blanks around an entry trimmed; 20000000010 fails the check digit yet parses, so
// the parser checks shape only.
TEST_F(CuitListTest, ParserReadsTheShippedFormat)
{
    QStringList list;
    QString error;
    ASSERT_TRUE(
        ParseCuitsAdmitidos("# header\r\n\r\n30123456780\r\n  20000000010  \n# note\n27000000001", &list, &error))
        << error.toStdString();
    EXPECT_EQ(list, (QStringList{QStringLiteral("30123456780"), QStringLiteral("20000000010"),
                                 QStringLiteral("27000000001")}));
    // Empty input is a valid empty list, and the error argument may be left out.
    EXPECT_TRUE(ParseCuitsAdmitidos("", &list));
    EXPECT_TRUE(list.isEmpty());
}

// Any bad line fails the whole parse; the error starts with the line number, counted from 1 with
// comment and blank lines included, and a repeated entry is refused at its second appearance.
TEST_F(CuitListTest, ParserRefusesTheWholeListOnABadLine)
{
    struct Bad {
        QByteArray text;
        const char *lineInError;
    };
    const Bad cases[] = {
        {"30123456780\n3012345678\n", "line 2"},                // 10 digits
        {"30123456780\n301234567801\n", "line 2"},              // 12 digits
        {"#\n#\n3012345678X\n", "line 3"},                      // a letter
        {"30-12345678-0\n", "line 1"},                          // hyphens
        {"30123456780\n27000000001\n30123456780\n", "line 3"},  // repeated
    };
    // list starts with a marker entry, so any change to the output on failure would show.
    for (const Bad &c : cases) {
        QStringList list{QStringLiteral("kept")};
        QString error;
        EXPECT_FALSE(ParseCuitsAdmitidos(c.text, &list, &error)) << c.text.constData();
        // Only the start of the message is fixed; what follows the line number is not checked.
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.lineInError))) << error.toStdString();
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")}) << "the output is untouched on failure";
    }
}

// LoadCuitsAdmitidos replaces the current list only when the whole file parses; a bad or missing
// file returns false and leaves the list as it was.
TEST_F(CuitListTest, LoadingFromAFileReplacesTheListOnlyWhenTheFileIsGood)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# fixture\n30123456780\n");
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("30123456780\n20123456781x\n");
    }
    ASSERT_TRUE(LoadCuitsAdmitidos(good));
    EXPECT_TRUE(ValidarCUIT(QStringLiteral("30123456780")));

    QString error;
    EXPECT_FALSE(LoadCuitsAdmitidos(bad, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(CuitsAdmitidos(), QStringList{QStringLiteral("30123456780")});
    // A missing file fails as well, here without asking for the error text.
    EXPECT_FALSE(LoadCuitsAdmitidos(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(CuitsAdmitidos(), QStringList{QStringLiteral("30123456780")});

    ResetCuitsAdmitidos();
    // After the reset the list is no longer the one loaded from the file.
    EXPECT_NE(CuitsAdmitidos(), QStringList{QStringLiteral("30123456780")}) << "back to the program's own list";
}

// The built-in list is a Qt resource; parsing that resource directly must give exactly what
// CuitsAdmitidos holds.
TEST_F(CuitListTest, ShippedListIsReadableAndHasTheAuthoritysShapeOnceSupplied)
{
    ResetCuitsAdmitidos();
    QFile f(QStringLiteral(":/fieldrules/cuits_admitidos.txt"));
    // CuitsAdmitidos is called before the file is opened, since the resource is available only
    // after that call.
    const QStringList &list = CuitsAdmitidos();  // registers the resource
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the list must be compiled into the program";
    QStringList parsed;
    QString error;
    ASSERT_TRUE(ParseCuitsAdmitidos(f.readAll(), &parsed, &error)) << error.toStdString();
    EXPECT_EQ(list, parsed);
    // With an empty resource the counts below cannot hold, so the test is skipped rather than
    // failed.
    if (list.isEmpty())
        GTEST_SKIP() << "the authority's list of admitted CUITs has not been supplied yet "
                        "(content/cuits_admitidos.txt is empty): its size and shape are unchecked";
    // The prefix counts 253 + 64 + 35 + 19 + 13 add up to 384, so these five prefixes cover the
    // whole list.
    EXPECT_EQ(list.size(), 384);
    QMap<QString, int> byPrefix;
    // c.left(2) is the two-digit prefix of each entry.
    for (const QString &c : list)
        ++byPrefix[c.left(2)];
    EXPECT_EQ(byPrefix.value(QStringLiteral("30")), 253);
    EXPECT_EQ(byPrefix.value(QStringLiteral("20")), 64);
    EXPECT_EQ(byPrefix.value(QStringLiteral("27")), 35);
    EXPECT_EQ(byPrefix.value(QStringLiteral("33")), 19);
    EXPECT_EQ(byPrefix.value(QStringLiteral("23")), 13);
}

// ---------------------------------------------------------------------------
// LetraVerificadora

struct LetterCase {
    const char *text;
    const char *letter;
    const char *why;
};

// A plain parameterised test: LetraVerificadora needs no database and no list.
class LetraVerificadoraTable : public ::testing::TestWithParam<LetterCase> {};

// Both sides are built from UTF-8, so the Ñ case reaches the function as one two-byte character;
// an empty expected letter means the input is refused.
TEST_P(LetraVerificadoraTable, Computes)
{
    const LetterCase &c = GetParam();
    EXPECT_EQ(LetraVerificadora(QString::fromUtf8(c.text)), QString::fromUtf8(c.letter)) << c.why << ": " << c.text;
}

// Valid input is exactly 15 characters of digits and upper-case letters, and each case's reason
// names the remainder it was traced to; lower case, other lengths, blanks, punctuation and
// non-ASCII letters give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, LetraVerificadoraTable,
    ::testing::Values(
        LetterCase{"09001IC04000001", "U", "worked example: 779 mod 23 = 20"},
        LetterCase{"000000000000000", "H", "remainder 7"},
        LetterCase{"000000000000001", "X", "remainder 8 gives X, not I"},
        LetterCase{"000000000000007", "Y", "remainder 14 gives Y, not O"},
        LetterCase{"000000000000009", "Z", "remainder 16 gives Z, not Q"},
        LetterCase{"000000000000079", "A", "remainder 0"}, LetterCase{"000000000000069", "W", "remainder 22"},
        LetterCase{"00000000000000A", "B", "letters count by their codes"},
        // real document numbers (from public sources), the 16th character is the letter
        LetterCase{"17073IC04092010", "Z", "real number"}, LetterCase{"18073IC04171751", "E", "real number"},
        LetterCase{"22001IC04182105", "X", "real number"}, LetterCase{"22073IC04096301", "T", "real number"},
        LetterCase{"25073IC04091365", "E", "real number"}, LetterCase{"25073IC04140521", "Z", "real number"},
        LetterCase{"26001IC04154138", "R", "real number"},
        LetterCase{"24001IC04000123", "W", "placeholder number, whose A is wrong"},
        LetterCase{"26001IC04000001", "T", "placeholder number, whose A is wrong"},
        LetterCase{"26001IC04001234", "F", "placeholder number, whose A is wrong"},
        // refused: empty letter
        LetterCase{"09001ic04000001", "", "lower case"}, LetterCase{"09001IC0400000", "", "14 characters"},
        LetterCase{"09001IC040000011", "", "16 characters"}, LetterCase{"", "", "empty"},
        LetterCase{"09001IC0400 001", "", "a blank"}, LetterCase{"09001IC04-00001", "", "punctuation"},
        LetterCase{"09001\xC3\x91"
                   "C04000001",
                   "", "an N with tilde"}));

// ---------------------------------------------------------------------------
// ValidarDocumentoAduanero

namespace {

// Fixture: a store holding the two reference tables the rule looks up, ADUANA1 with office codes
// and ADUANA2 with type codes, plus a MessageSink to confirm that nothing is shown.
class DocumentoAduaneroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = Database::create(dir.filePath(QStringLiteral("ref.mdb")), QStringLiteral(";PWD=fixture"));
        // executeScript runs several statements separated by semicolons.
        db->executeScript(QStringLiteral("create table ADUANA1 (codigo text(3));"
                                         "create table ADUANA2 (codigo text(4));"));
        // Only offices 001 and 073 exist, so 002 is refused as an office.
        for (const char *c : {"001", "073"})
            db->execute(QStringLiteral("insert into ADUANA1 (codigo) values (?)"), {QString::fromLatin1(c)});
        for (const char *c : {"IC04", "EC01", "PART", "DSCE"})
            db->execute(QStringLiteral("insert into ADUANA2 (codigo) values (?)"), {QString::fromLatin1(c)});
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    // Records any message shown while the rule runs; every test here expects it to stay empty.
    MessageSink sink;
};

// The year messages keep their CRLF line breaks and leading blanks, and the verdict is compared
// with the whole text.
const QString kImportYear = QStringLiteral("           El Número de Despacho es inválido.\r\n"
                                           " No corresponde el Año con la fecha de Oficialización.\r\n"
                                           "                   Debe ser menor o igual.\r\n"
                                           "                        (Posiciones 1 y 2)");
const QString kExportYear = QStringLiteral("           El Permiso de Embarque es inválido.\r\n"
                                           " No corresponde el Año con la fecha de Cumplido.\r\n"
                                           "                Debe ser menor o igual.\r\n"
                                           "                     (Posiciones 1 y 2)");

// One case: the number, the operation code (1 import, 2 export, others neither, going by the
// messages), the operation date and the expected message.
struct DocCase {
    QString numero;
    int codOperacion;
    QDate fecha;
    QString message;  // empty: valid
    const char *why;
};

}  // namespace

// Checks run in order and the first failure gives the message: empty, 16 characters, year in
// positions 1 and 2 compared as text with the date's two-digit year, office in ADUANA1, type in
// ADUANA2 and allowed for the operation, then the check letter of the first 15 characters against
// the 16th.
TEST_F(DocumentoAduaneroTest, ChecksInOrderAndShowsTheFirstFailure)
{
    // Dates whose two-digit years are 09, 25 and 26.
    const QDate d2009(2009, 6, 30), d2025(2025, 3, 1), d2026(2026, 1, 15);
    const QString despachoInvalido = QStringLiteral("El Número de Despacho es inválido.");
    const QString permisoInvalido = QStringLiteral("El Permiso de Embarque es inválido.");
    const QString aduanaD =
        QStringLiteral("El Número de Despacho es inválido. No corresponde el Código de Aduana. (Posiciones 3,4 y 5)");
    const QString tipoD =
        QStringLiteral("El Número de Despacho es inválido. No corresponde el Tipo de Aduana. (Posiciones 6,7,8 y 9)");
    const QString tipoP =
        QStringLiteral("El Permiso de Embarque es inválido. No corresponde el Tipo de Aduana. (Posiciones 6,7,8 y 9)");
    // Sixteen blanks pass the year test because a blank sorts before digits, and "AB" fails it
    // because letters sort after; ic04 is found in ADUANA2 without regard to case but then fails
    // the check letter.
    const DocCase cases[] = {
        {QString(), 1, d2009, QStringLiteral("Debe ingresar el Número de Despacho."), "empty, import"},
        {QString(), 2, d2009, QStringLiteral("Debe ingresar el Permiso de Embarque."), "empty, export"},
        {QStringLiteral("09001IC04000001"), 1, d2009, QStringLiteral("El Número de Despacho debe tener 16 caracteres."),
         "15"},
        {QStringLiteral("09001IC04000001UU"), 2, d2009,
         QStringLiteral("El Permiso de Embarque debe tener 16 caracteres."), "17"},
        {QStringLiteral("                "), 1, d2009, aduanaD, "16 blanks are not empty; blank sorts before digits"},
        // year of the document against the year of the operation's date
        {QStringLiteral("10001IC04000001M"), 1, d2009, kImportYear, "2010 document, 2009 import"},
        {QStringLiteral("10001IC04000001M"), 2, d2009, kExportYear, "2010 document, 2009 export"},
        {QStringLiteral("09001IC04000001U"), 1, d2009, QString(), "same year passes"},
        {QStringLiteral("09001IC04000001U"), 1, d2025, QString(), "earlier year passes"},
        {QStringLiteral("AB001IC04000001U"), 1, d2025, kImportYear, "letters sort after digits"},
        {QStringLiteral("10001IC04000001M"), 1, QDate(), QString(), "no date: no year check"},
        // customs office
        {QStringLiteral("09002IC04000001V"), 1, d2009, aduanaD, "office not in ADUANA1"},
        {QStringLiteral("09'01IC04000001U"), 1, d2009, aduanaD, "a quote is only a character"},
        // document type
        {QStringLiteral("09001ZZ99000001U"), 1, d2009, tipoD, "type not in ADUANA2"},
        {QStringLiteral("09001PART000001W"), 1, d2009, QString(), "PART for an import"},
        {QStringLiteral("09001PART000001W"), 2, d2009, tipoP, "PART refused for an export"},
        {QStringLiteral("09001PART000001W"), 3, d2009, tipoD, "PART refused for other operations"},
        {QStringLiteral("09001DSCE000001V"), 2, d2009, QString(), "DSCE for an export"},
        {QStringLiteral("09001DSCE000001V"), 1, d2009, tipoD, "DSCE refused for an import"},
        // check letter
        {QStringLiteral("09001IC04000001T"), 1, d2009, despachoInvalido, "wrong letter"},
        {QStringLiteral("09001IC04000001u"), 1, d2009, despachoInvalido, "lower-case letter"},
        {QStringLiteral("09001ic04000001U"), 1, d2009, despachoInvalido,
         "type code in lower case: found in ADUANA2, refused by the check letter"},
        {QStringLiteral("09001ic04000001P"), 1, d2009, despachoInvalido, "the same with any letter"},
        {QStringLiteral("09001part000001W"), 2, d2009, permisoInvalido,
         "PART in lower case is no PART: refused by the check letter, not as a type"},
        {QStringLiteral("09001IC0400000aP"), 1, d2009, despachoInvalido, "lower case in the serial: empty letter"},
        {QStringLiteral("09001IC04000001U"), 2, d2009, QString(), "valid export with IC04"},
        {QStringLiteral("26001IC04000001A"), 2, d2026, permisoInvalido, "placeholder number"},
        // real numbers, each dated in its own year
        {QStringLiteral("17073IC04092010Z"), 1, QDate(2017, 12, 31), QString(), "real"},
        {QStringLiteral("18073IC04171751E"), 1, QDate(2018, 1, 1), QString(), "real"},
        {QStringLiteral("22001IC04182105X"), 1, QDate(2022, 5, 5), QString(), "real"},
        {QStringLiteral("25073IC04140521Z"), 1, d2025, QString(), "real"},
        {QStringLiteral("26001IC04154138R"), 1, d2025, kImportYear, "real, dated a year too early"},
    };
    // The sink is cleared for every case, so a message left by an earlier case cannot be counted
    // against this one.
    for (const DocCase &c : cases) {
        sink.clear();
        // A verdict is valid exactly when its message is empty; the two checks below test both
        // together.
        const FieldVerdict verdict = ValidarDocumentoAduanero(*db, c.numero, c.codOperacion, c.fecha);
        EXPECT_EQ(verdict.valid(), c.message.isEmpty()) << c.why;
        EXPECT_EQ(verdict.message, c.message) << c.why;
        // The rule only answers; the window shows the message.
        EXPECT_TRUE(sink.shown.empty()) << c.why;
    }
}

// Type codes are looked up in ADUANA2 at each call, so once PART is deleted it is refused even for
// an import.
TEST_F(DocumentoAduaneroTest, TypeCodesAreWhatTheTablesHold)
{
    // Without PART among the types, PART is refused even for an import.
    db->execute(QStringLiteral("delete from ADUANA2 where codigo = ?"), {QStringLiteral("PART")});
    const FieldVerdict verdict =
        ValidarDocumentoAduanero(*db, QStringLiteral("09001PART000001W"), 1, QDate(2009, 1, 1));
    EXPECT_FALSE(verdict.valid());
    EXPECT_TRUE(verdict.message.contains(QStringLiteral("Tipo de Aduana")));
}

// With ADUANA1 dropped, the lookup's DbError leaves the rule unchanged, and no message is shown.
TEST_F(DocumentoAduaneroTest, AStoreErrorReachesTheCaller)
{
    db->execute(QStringLiteral("drop table ADUANA1"));
    EXPECT_THROW(ValidarDocumentoAduanero(*db, QStringLiteral("09001IC04000001U"), 1, QDate(2009, 1, 1)), DbError);
    EXPECT_TRUE(sink.shown.empty());
}

// ---------------------------------------------------------------------------
// SiNulo

TEST(SiNulo, GivesTheDefaultOnlyForNull)
{
    // The result takes the type of the default: a QString for text, an int for 0, a Money for
    // Money and a QVariant for a QVariant default.
    EXPECT_EQ(SiNulo(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
    // With "" as default, a Null gives an empty QString.
    EXPECT_EQ(SiNulo(QVariant(), ""), QString());
    // A QVariant holding a null QString is not a null QVariant, so the default is not used.
    EXPECT_EQ(SiNulo(QVariant(QString()), "d"), QString()) << "an empty text is not null";
    EXPECT_EQ(SiNulo(QVariant(QStringLiteral("")), "d"), QString());
    EXPECT_EQ(SiNulo(QVariant(QStringLiteral("x")), "d"), QStringLiteral("x"));
    EXPECT_EQ(SiNulo(QVariant(), 0), 0);
    EXPECT_EQ(SiNulo(QVariant(7), 0), 7);
    // A stored 0 is kept even though the default is 5.
    EXPECT_EQ(SiNulo(QVariant(0), 5), 0);
    EXPECT_EQ(SiNulo(QVariant(), Money::fromScaled(15000)), Money::fromScaled(15000));
    EXPECT_EQ(SiNulo(QVariant::fromValue(Money::fromScaled(12345)), Money()), Money::fromScaled(12345));
    // With a QVariant default the result is a QVariant, read here through toString().
    const QVariant v = SiNulo(QVariant(), QVariant(QStringLiteral("z")));
    EXPECT_EQ(v.toString(), QStringLiteral("z"));
}

// Values read from a table: Null text and a Null integer give the defaults, while '' and 0 are
// kept.
TEST(SiNulo, ReadsNullColumnsOfTheStore)
{
    QTemporaryDir dir;
    auto db = Database::create(dir.filePath(QStringLiteral("s.mdb")), QStringLiteral(";PWD=fixture"));
    // The first row is Null in both columns; the second holds empty text and zero.
    db->executeScript(QStringLiteral("create table t (a text, b integer);"
                                     "insert into t (a, b) values (null, null);"
                                     "insert into t (a, b) values ('', 0);"));
    // Ordering by rowid keeps insert order, so rows[0] is the row of Nulls.
    const Rows rows = db->query(QStringLiteral("select a, b from t order by rowid"));
    ASSERT_EQ(rows.size(), 2u);
    // rows[0]["a"] is column a as a QVariant, null for a Null column.
    EXPECT_EQ(SiNulo(rows[0]["a"], "ninguno"), QStringLiteral("ninguno"));
    EXPECT_EQ(SiNulo(rows[0]["b"], -1), -1);
    EXPECT_EQ(SiNulo(rows[1]["a"], "ninguno"), QString());
    EXPECT_EQ(SiNulo(rows[1]["b"], -1), 0);
}
