/*
 * Exercises the declaration register against an own database filled by the DeclarationStore
 * fixture and the session's reference and host databases. DeclarationCriteria turns a declaration
 * key, or the session's current one, into a where-clause with placeholders plus its values, and
 * exists, remove and partHasRows take that Criteria. Tests cover the listing order, the checks on
 * a new key, the default activity of a new declaration, and that create and remove either complete
 * or leave the tables as they were. A last test repeats the lookups on the shipped reference data
 * and the demo host register.
 */
#include "TestSupport.h"
#include "declarations/Register.h"
#include "test_register_fixture.h"

#include <gtest/gtest.h>

using namespace qvrs;
using qvrs::test::DeclarationStore;
using qvrs::test::kCuit;
using qvrs::test::key;

namespace {

// The four tables that hold the parts of a declaration, named here so that a
// table dropped from the program's own list is caught.
const QStringList kPartTables = {QStringLiteral("sociedades_extranjeras"), QStringLiteral("cuestionario"),
                                 QStringLiteral("formas_vinculacion"), QStringLiteral("operaciones")};

// store is declared before reg so it is built first; reg's initializer takes store's own database
// and the session's reference and host databases.
class RegisterTest : public ::testing::Test {
protected:
    DeclarationStore store;
    DeclarationRegister reg{store.own(), session().referenceDb.get(), session().hostDb.get()};
};

}  // namespace

// key takes periodo, mes, secuencia, dj, irregular and then the CUIT. Values go into Params in
// column order, CUIT first; tipo_dj is bound as 1 whatever the key holds (5 here), and the text
// carries no quote, so a CUIT holding quotes stays a bound value.
TEST(DeclarationCriteriaTest, PlaceholdersCarryEveryKeyValueAndTipoDjIsAlwaysOne)
{
    DeclarationKey k = key(2005, 7, 2, 3, 1, QStringLiteral("x' or '1'='1"));
    k.tipoDj = 5;
    const Criteria c = DeclarationCriteria(k);
    EXPECT_EQ(c.text, QStringLiteral("cuit = ?  and periodo = ? and mes = ? and secuencia = ? and dj = ? and "
                                     "tipo_dj = ? and irregular = ?"));
    EXPECT_EQ(c.values, (Params{QStringLiteral("x' or '1'='1"), 2005, 7, 2, 3, 1, 1}));
    EXPECT_FALSE(c.text.contains(u'\''));
}

// With no key the session's fields are used, again with tipo_dj 1; the session is reset at both
// ends so other tests see none of these values.
TEST(DeclarationCriteriaTest, SessionKeyIsUsed)
{
    resetSession();
    Session &s = session();
    s.cuit = QStringLiteral("30-1-2");
    s.periodo = 2010;
    s.mes = 3;
    s.secuencia = 1;
    s.dj = 2;
    s.irregular = 0;
    EXPECT_EQ(DeclarationCriteria().values, (Params{QStringLiteral("30-1-2"), 2010, 3, 1, 2, 1, 0}));
    resetSession();
}

// sequenceText(i) is the i-th entry of the list: 0 is Original, 1 to 9 are Rectificativa 1 to 9.
TEST(SequenceTextTest, ListHoldsOriginalThenNineRectificativas)
{
    ASSERT_EQ(sequenceList().size(), 10);
    EXPECT_EQ(sequenceList().front(), QStringLiteral("Original"));
    EXPECT_EQ(sequenceList().at(9), QStringLiteral("Rectificativa 9"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sequenceText(i), sequenceList().at(i));
}

// The apostrophe CUIT's declarations are kept apart: list with kind 1 shows only its 2005/2 row,
// the 2006 one being of kind 2, and the quoted value matches nothing at all.
TEST_F(RegisterTest, ApostropheInCuitFindsOnlyItsOwnDeclarations)
{
    const QString odd = QStringLiteral("20-1234'678-6");
    const QString injection = QStringLiteral("x' or '1'='1");
    store.addDeclaration(kCuit, 2005, 1, 0, 1);
    store.addDeclaration(odd, 2005, 2, 0, 1);
    store.addDeclaration(odd, 2006, 2, 0, 2);

    const Rows rows = reg.list(odd, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(QStringLiteral("CUIT")).toString(), odd);
    EXPECT_EQ(rows[0].value(QStringLiteral("mes")).toInt(), 2);
    EXPECT_TRUE(reg.list(injection, 1).empty());
    EXPECT_TRUE(reg.kindHasDeclarations(odd, 2));
    EXPECT_FALSE(reg.kindHasDeclarations(injection, 1));
    EXPECT_TRUE(reg.exists(DeclarationCriteria(key(2005, 2, 0, 1, 0, odd))));
    EXPECT_FALSE(reg.exists(DeclarationCriteria(key(2005, 1, 0, 1, 0, odd))));

    // Deleting under the odd CUIT removes its own row only.
    reg.remove(DeclarationCriteria(key(2005, 2, 0, 1, 0, odd)));
    EXPECT_EQ(reg.allOfTaxpayer(kCuit).size(), 1u);
    EXPECT_EQ(reg.allOfTaxpayer(odd).size(), 1u);
}

// Rows are added out of order and one is of kind 2; list keeps kind 1 only and sorts by year,
// month and sequence, showing the sequence as text in the sec column.
TEST_F(RegisterTest, ListShowsSequenceTextsInYearMonthSequenceOrderForOneKind)
{
    store.addDeclaration(kCuit, 2006, 1, 0, 1);
    store.addDeclaration(kCuit, 2005, 12, 1, 1);
    store.addDeclaration(kCuit, 2005, 12, 0, 1);
    store.addDeclaration(kCuit, 2005, 3, 0, 2);
    const Rows rows = reg.list(kCuit, 1);
    ASSERT_EQ(rows.size(), 3u);
    QStringList seen;
    for (const Row &r : rows)
        seen << QStringLiteral("%1/%2 %3")
                    .arg(r[QStringLiteral("Periodo")].toInt())
                    .arg(r[QStringLiteral("Mes")].toInt())
                    .arg(r[QStringLiteral("sec")].toString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2005/12 Original"), QStringLiteral("2005/12 Rectificativa 1"),
                                 QStringLiteral("2006/1 Original")}));
}

// An empty message and focus mean the key is accepted. A rectificativa n needs n-1 under the same
// CUIT, year, month, kind and irregular flag, and only that immediate predecessor is checked, so
// 2005/6 accepts a 3 though its 1 is gone. The correlative check comes first: 2005/6 sequence 2
// exists yet reports the gap. cboSecuencia is focused for a gap, txtPeriodo for a duplicate.
TEST_F(RegisterTest, NewKeyChecksFollowTheCorrelativeRuleAndRefuseDuplicates)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 1);  // original
    store.addDeclaration(kCuit, 2005, 4, 1, 1);  // rectificativa 1
    store.addDeclaration(kCuit, 2005, 5, 0, 1, /*irregular*/ 1);
    store.addDeclaration(kCuit, 2005, 6, 2, 1);  // rectificativa 2 left after its 1 was deleted

    const QString correlative = QStringLiteral("La secuencia debe ser correlativa");
    const QString exists = QStringLiteral("Esa declaración jurada ya existe");
    struct Case {
        const char *what;
        DeclarationKey key;
        QString message;
        QString focus;
    } cases[] = {
        {"second original", key(2005, 4, 0), exists, QStringLiteral("txtPeriodo")},
        {"rectificativa 2 after 1", key(2005, 4, 2), QString(), QString()},
        {"rectificativa 3 without 2", key(2005, 4, 3), correlative, QStringLiteral("cboSecuencia")},
        {"rectificativa 1 of another month", key(2005, 7, 1), correlative, QStringLiteral("cboSecuencia")},
        {"rectificativa 1 of another kind", key(2005, 4, 1, 2), correlative, QStringLiteral("cboSecuencia")},
        {"regular original beside an irregular one", key(2005, 5, 0, 1, 0), QString(), QString()},
        {"irregular original beside a regular one", key(2005, 4, 0, 1, 1), QString(), QString()},
        {"rectificativa 1 of the irregular one", key(2005, 5, 1, 1, 1), QString(), QString()},
        {"rectificativa 1 of the regular one missing", key(2005, 5, 1, 1, 0), correlative,
         QStringLiteral("cboSecuencia")},
        {"gap left by a deleted rectificativa 1 is checked before existence", key(2005, 6, 2), correlative,
         QStringLiteral("cboSecuencia")},
        {"the existing rectificativa 2 still allows a 3", key(2005, 6, 3), QString(), QString()},
        {"existing rectificativa 2 stays a duplicate", key(2005, 4, 1), exists, QStringLiteral("txtPeriodo")},
    };
    for (const Case &c : cases) {
        const CheckFailure f = reg.checkNewKey(c.key);
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.focus, c.focus) << c.what;
    }
}

// An original takes the host's principal activity for the taxpayer number; a rectificativa n takes
// the activity of sequence n-1 of the same CUIT and year, whatever its month and kind; with no
// such row, another year, or a text not in the list, it falls back to the host.
TEST_F(RegisterTest, ActivityOfNewComesFromPreviousSequenceOfTheYearElseFromTheHost)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 2, 0, /*actividad*/ 111);  // another month and kind
    store.addDeclaration(kCuit, 2005, 4, 1, 1, 0, 222);
    store.addDeclaration(QStringLiteral("30-99999999-1"), 2007, 1, 0, 1, 0, 999);  // another taxpayer
    const qint32 number = session().taxpayerNumber;
    struct Case {
        const char *what;
        qint32 year;
        QString sequence;
        double expected;
    } cases[] = {
        {"original: host principal activity", 2005, QStringLiteral("Original"), 511100},
        {"rectificativa 1 takes the original's", 2005, QStringLiteral("Rectificativa 1"), 111},
        {"rectificativa 2 takes rectificativa 1's", 2005, QStringLiteral("Rectificativa 2"), 222},
        {"no previous sequence: host", 2005, QStringLiteral("Rectificativa 3"), 511100},
        {"other year: host", 2006, QStringLiteral("Rectificativa 1"), 511100},
        {"another taxpayer's row does not count", 2007, QStringLiteral("Rectificativa 1"), 511100},
        {"unknown text: host", 2005, QStringLiteral("Rectificativa 12"), 511100},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(reg.activityOfNew(kCuit, c.year, c.sequence, number), c.expected) << c.what;
    EXPECT_DOUBLE_EQ(reg.activityOfNew(kCuit, 2005, QStringLiteral("Original"), 4242), 0.0) << "no host row";
}

// create writes every column of DDJJ from NewDeclaration, with MAGIC and TOTAL 0 and TIPO_DJ 1.
// HORA holds the time on the date 1899-12-30, read back as text '1899-12-30 14:05:09' and as a
// datetime whose time is 14:05:09.
TEST_F(RegisterTest, CreateStoresEveryColumn)
{
    NewDeclaration d;
    d.key = key(2009, 11, 0, 3, 1);
    d.mesCierre = 9;
    d.actividad = 524110;
    d.hora = QTime(14, 5, 9);
    d.sinMovim = true;
    reg.create(d);
    const Rows rows = store.own().query(QStringLiteral("select *, cast(HORA as text) as horaText from DDJJ"));
    ASSERT_EQ(rows.size(), 1u);
    const Row &r = rows[0];
    EXPECT_EQ(r[QStringLiteral("CUIT")].toString(), kCuit);
    EXPECT_EQ(r[QStringLiteral("PERIODO")].toInt(), 2009);
    EXPECT_EQ(r[QStringLiteral("MES")].toInt(), 11);
    EXPECT_EQ(r[QStringLiteral("SECUENCIA")].toInt(), 0);
    EXPECT_EQ(r[QStringLiteral("DJ")].toInt(), 3);
    EXPECT_EQ(r[QStringLiteral("TIPO_DJ")].toInt(), 1);
    EXPECT_EQ(r[QStringLiteral("IRREGULAR")].toInt(), 1);
    EXPECT_EQ(r[QStringLiteral("MESCIERRE")].toInt(), 9);
    EXPECT_DOUBLE_EQ(r[QStringLiteral("ACTIVIDAD")].toDouble(), 524110);
    EXPECT_DOUBLE_EQ(r[QStringLiteral("MAGIC")].toDouble(), 0);
    EXPECT_DOUBLE_EQ(r[QStringLiteral("TOTAL")].toDouble(), 0);
    EXPECT_EQ(r[QStringLiteral("horaText")].toString(), QStringLiteral("1899-12-30 14:05:09"));
    EXPECT_EQ(r[QStringLiteral("HORA")].toDateTime().time(), QTime(14, 5, 9));
    EXPECT_TRUE(r[QStringLiteral("SinMovim")].toBool());
}

// The second create repeats the first key and throws; the third throws on a CUIT wider than its
// column. The one row left still has ACTIVIDAD 0, not the 5 of the failed attempt.
TEST_F(RegisterTest, CreateThatFailsStoresNothing)
{
    NewDeclaration d;
    d.key = key(2009, 11, 0);
    reg.create(d);
    d.actividad = 5;
    EXPECT_THROW(reg.create(d), DbError);
    d.key = key(2009, 12, 0);
    d.key.cuit = QStringLiteral("20-123456789-12345");  // wider than the column
    EXPECT_THROW(reg.create(d), DbError);
    const Rows rows = store.own().query(QStringLiteral("select ACTIVIDAD from DDJJ"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].value(0).toDouble(), 0);
}

// Parts are added under three keys that differ only in the irregular flag or the kind; removing
// one key clears its DDJJ row and its rows in all four part tables, and the other two keys keep
// everything.
TEST_F(RegisterTest, RemoveDeletesTheRowAndItsPartsOnly)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 1);
    store.addParts(kCuit, 2005, 4, 0, 1);
    store.addDeclaration(kCuit, 2005, 4, 0, 1, 1);  // irregular twin
    store.addParts(kCuit, 2005, 4, 0, 1, 1);
    store.addDeclaration(kCuit, 2005, 4, 0, 2);  // other kind
    store.addParts(kCuit, 2005, 4, 0, 2);

    const Criteria c = DeclarationCriteria(key(2005, 4, 0));
    for (const QString &t : kPartTables)
        EXPECT_TRUE(reg.partHasRows(t, c)) << t.toStdString();
    reg.remove(c);
    EXPECT_FALSE(reg.exists(c));
    for (const QString &t : kPartTables)
        EXPECT_FALSE(reg.partHasRows(t, c)) << t.toStdString();
    for (const DeclarationKey &other : {key(2005, 4, 0, 1, 1), key(2005, 4, 0, 2)}) {
        EXPECT_TRUE(reg.exists(DeclarationCriteria(other)));
        for (const QString &t : kPartTables)
            EXPECT_TRUE(reg.partHasRows(t, DeclarationCriteria(other))) << t.toStdString();
    }
}

// After the forced failure the connection is out of any transaction and every row is back, two of
// them in SOCIEDADES_EXTRANJERAS, so the five deletions run as one transaction.
TEST_F(RegisterTest, RemoveThatFailsHalfWayLeavesEverything)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 1);
    store.addParts(kCuit, 2005, 4, 0, 1);
    // The last of the five deletions fails.
    store.own().execute(QStringLiteral("create temp trigger refuse before delete on main.Operaciones "
                                       "begin select raise(abort, 'forced failure'); end"));
    const Criteria c = DeclarationCriteria(key(2005, 4, 0));
    EXPECT_THROW(reg.remove(c), DbError);
    EXPECT_FALSE(store.own().inTransaction());
    EXPECT_TRUE(reg.exists(c));
    for (const QString &t : kPartTables)
        EXPECT_TRUE(reg.partHasRows(t, c)) << t.toStdString();
    EXPECT_EQ(store.count(QStringLiteral("SOCIEDADES_EXTRANJERAS"), kCuit, 2005, 4, 0, 1), 2);
}

// readHostTaxpayer finds kCuit in the session's host database, closing month 6 and number 77; a
// CUIT with quotes is not found.
TEST_F(RegisterTest, HostTaxpayerIsReadByCuit)
{
    const HostTaxpayer t = readHostTaxpayer(*session().hostDb, kCuit);
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.closingMonth, 6);
    EXPECT_EQ(t.number, 77);
    EXPECT_FALSE(readHostTaxpayer(*session().hostDb, QStringLiteral("x' or '1'='1")).found);
}

// The lookup is case-sensitive, and an unknown text gives 0, the same code as Original.
TEST_F(RegisterTest, SequenceCodeIsLookedUpByText)
{
    EXPECT_EQ(reg.sequenceCode(QStringLiteral("Original")), 0);
    EXPECT_EQ(reg.sequenceCode(QStringLiteral("Rectificativa 7")), 7);
    EXPECT_EQ(reg.sequenceCode(QStringLiteral("rectificativa 7")), 0);
}

// The shipped reference data and the demo host register answer the register's questions.
TEST(RegisterOnShippedData, SequenceCodesAndHostTaxpayer)
{
    // A fresh own database with every data table defined stands beside the install's shipped
    // reference and demo host files; each of the ten sequence texts maps back to its index.
    qvrs::test::TempInstall install;
    auto reference = Database::open(install.referencePath(), install.connect());
    auto host = Database::open(install.hostPath(), install.connect());
    auto own = Database::create(install.ownPath(), install.connect());
    for (const QString &t : dataTableNames())
        own->execute(tableDefinition(t));
    DeclarationRegister reg(*own, reference.get(), host.get());
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(reg.sequenceCode(sequenceText(i)), i);

    const HostTaxpayer t = readHostTaxpayer(*host, QStringLiteral("30-70000001-6"));
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.closingMonth, 6);
    EXPECT_EQ(t.number, 102);
    EXPECT_DOUBLE_EQ(hostPrincipalActivity(*host, 102), 461019);
    EXPECT_DOUBLE_EQ(hostPrincipalActivity(*host, 103), 960990) << "the main one, though a secondary comes first";
    EXPECT_DOUBLE_EQ(hostPrincipalActivity(*host, 999), 0) << "no activity at all";
    EXPECT_DOUBLE_EQ(reg.activityOfNew(QStringLiteral("30-70000001-6"), 2005, QStringLiteral("Original"), 102), 461019);
}
