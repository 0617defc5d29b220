// The typed data access of the five data tables: records that come back as
// they were stored, the numbering rules, exact sums, and writes that happen
// completely or not at all.
#include "TestSupport.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <tuple>

using namespace qvrs;

namespace {

const QString kCuit = QStringLiteral("20-12345678-6");

// Builds a declaration key from the five values a test varies, with every other field left at its
// default. The defaults give sequence 0, kind (dj) 1 and irregular 0 for the taxpayer kCuit. For
// example, key(2024, 3) and key(2024, 3, 0, 1, 0) give the same key. Tests that need keys which
// differ only in the irregular flag or the kind pass those arguments explicitly.
DeclarationKey key(int periodo, int mes, int secuencia = 0, int dj = 1, int irregular = 0, const QString &cuit = kCuit)
{
    DeclarationKey k;
    k.cuit = cuit;
    k.periodo = periodo;
    k.mes = mes;
    k.secuencia = qint16(secuencia);
    k.dj = qint16(dj);
    k.irregular = qint16(irregular);
    return k;
}

// Parses through Money::parse. A text that fails to parse is reported as a non-fatal test failure
// naming the text, and the default Money is returned so the test goes on.
Money money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return m;
}

// Gives the subject all three texts (identificacion, denominacion, domicilio) non-empty, because a
// subject inserted without them is refused with DbErr::ZeroLength. For example, code 7 gives the
// identification "NIF-7".
SubjectRecord subject(const DeclarationKey &k, qint32 code, double cuitExt = 50000000016.0,
                      const QString &name = QStringLiteral("Sociedad"))
{
    SubjectRecord s;
    s.key = k;
    s.codSociedad = code;
    s.cuitExt = cuitExt;
    s.identificacion = QStringLiteral("NIF-%1").arg(code);
    s.denominacion = name;
    s.domicilio = QStringLiteral("Calle 1");
    return s;
}

// Fills the texts and the FOB amount an operation needs to be accepted. The amount passes through
// money(), so "1234567890123.4567" keeps all four decimals, and the defaults give operation code 1
// and amount 1.
OperationRecord operation(const DeclarationKey &k, qint32 subjectCode, qint32 id, qint16 code = 1,
                          const char *amount = "1")
{
    OperationRecord o;
    o.key = k;
    o.codSociedad = subjectCode;
    o.id = id;
    o.codOperacion = code;
    o.denominacion = QStringLiteral("URUGUAY");
    o.domicilio = QStringLiteral("Av. 18 de Julio 1");
    o.pais = QStringLiteral("55000002126");
    o.montoFobTotal = money(amount);
    return o;
}

// Sets codVinculacion 1 and participation 25, so round trips compare non-default values. The form
// (forma) stays unset until a test sets it.
LinkageRecord linkage(const DeclarationKey &k, qint32 subjectCode)
{
    LinkageRecord l;
    l.key = k;
    l.codSociedad = subjectCode;
    l.codVinculacion = 1;
    l.participacion = 25;
    return l;
}

// Each test gets a new database file in its own temporary directory, with every data table created
// empty. State therefore never passes from one test to another.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops this test before the database is created when no temporary
        // directory could be made.
        ASSERT_TRUE(dir.isValid());
        db = Database::create(dir.filePath(QStringLiteral("QVRS.mdb")), test::connect());
        // Tables are created in the order dataTableNames gives. census() reports its counts in the
        // same order.
        for (const QString &t : dataTableNames())
            db->execute(tableDefinition(t));
    }

    // Counts rows with plain SQL instead of the typed table classes, so the cascade checks do not
    // depend on the code they check. The name is quoted because table names mix upper and lower
    // case, as in "Operaciones".
    qint64 rows(const QString &table)
    {
        return db->scalar(QStringLiteral("select count(*) from \"%1\"").arg(table)).toLongLong();
    }

    // Fills a declaration: its register row, questionnaire, subjects 1 and 2,
    // each with a form of linkage and two operations.
    void fill(const DeclarationKey &k)
    {
        DeclarationRecord d;
        d.key = k;
        DeclarationsTable(*db).insert(d);
        QuestionnaireRecord q;
        q.key = k;
        // Sets every answer to false instead of leaving it unset, so the questionnaire row holds
        // definite values.
        q.answers.fill(false);
        QuestionnaireTable(*db).insert(q);
        for (qint32 s = 1; s <= 2; ++s) {
            // Each subject gets its own cuitExt by adding its code to the base value, so the two
            // subjects never share one.
            SubjectsTable(*db).insert(subject(k, s, 50000000016.0 + s));
            LinkagesTable(*db).insert(linkage(k, s));
            // Operation ids run 2*s-1 and 2*s: subject 1 gets ids 1 and 2, and subject 2 gets ids
            // 3 and 4. Later tests rely on this, for example find(k, 1, 2) and find(from, 2, 3).
            OperationsTable(*db).insert(operation(k, s, 2 * s - 1));
            OperationsTable(*db).insert(operation(k, s, 2 * s));
        }
    }

    // Rows of each data table, in creation order.
    std::vector<qint64> census()
    {
        // Returns five counts in table creation order. The comment in
        // DeletingOneSubjectTakesItsLinkageAndOperationsOnly spells that order out.
        std::vector<qint64> out;
        for (const QString &t : dataTableNames())
            out.push_back(rows(t));
        return out;
    }

    // A temporary trigger on the main table aborts every delete with an error, so a cascade fails
    // at exactly the table given. The trigger lives only in this connection and disappears with
    // it.
    void refuseDeletesOn(const QString &table)
    {
        db->execute(QStringLiteral("create temp trigger refuse_%1 before delete on main.\"%1\" "
                                   "begin select raise(abort, 'forced failure'); end")
                        .arg(table));
    }

    // The directory is declared before the database, so the database is destroyed first and its
    // file is closed before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

// ---------------------------------------------------------------- round trips

TEST_F(TablesTest, EveryRecordComesBackAsStored)
{
    // Sequence 2, kind 3 and irregular 1 are all non-default, so the round trip only succeeds if
    // every key field is written and read back.
    const DeclarationKey k = key(2024, 3, 2, 3, 1);

    DeclarationRecord d;
    d.key = k;
    d.mesCierre = 12;
    d.actividad = 524110;
    // An explicit Null must come back as Null and not as zero.
    d.magic = std::nullopt;
    // The typed comparison checks the time. The raw SQL read that follows checks the stored form
    // the column holds.
    d.hora = QTime(23, 59, 58);
    d.sinMovim = true;
    DeclarationsTable(*db).insert(d);
    EXPECT_EQ(DeclarationsTable(*db).find(k), d);
    // HORA lies on day zero, as it always did.
    EXPECT_EQ(db->scalar(QStringLiteral("select cast(HORA as text) from DDJJ")).toString(),
              QStringLiteral("1899-12-30 23:59:58"));

    QuestionnaireRecord q;
    q.key = k;
    // One answer is Null among trues and falses, so Null must stay apart from false in each
    // position.
    q.answers = {true, false, std::nullopt, true, false, true, false, true, false, true};
    QuestionnaireTable(*db).insert(q);
    EXPECT_EQ(QuestionnaireTable(*db).find(k), q);

    // The name has non-ASCII letters, so the text encoding must survive the round trip.
    SubjectRecord s = subject(k, 7, 55000002126.0, QStringLiteral("Compañía Ñandú S.A."));
    s.nacionalidad = 212;
    s.caracterSujetoExterior = 2;
    s.domicilioPais = 203;
    s.paraisosFiscales = std::nullopt;
    s.independiente = true;
    SubjectsTable(*db).insert(s);
    EXPECT_EQ(SubjectsTable(*db).find(k, 7), s);

    LinkageRecord l = linkage(k, 7);
    l.forma = 2;
    l.campoTexto = std::nullopt;
    // EXPECT_EQ compares doubles exactly, so the participation must be stored without any loss.
    l.participacion = 33.333333;
    LinkagesTable(*db).insert(l);
    EXPECT_EQ(LinkagesTable(*db).find(k, 7), l);

    // Thirteen whole digits and four decimals. The toString(4) check below shows no digit was lost
    // to floating point.
    OperationRecord o = operation(k, 7, 41, 1, "1234567890123.4567");
    o.sujetoEmisor = QStringLiteral("");  // an empty text is not Null
    o.sujetoReceptor = std::nullopt;
    o.fecha = QDate(2024, 2, 29);
    o.permisoDespacho = QStringLiteral("24001IC04000123A");
    o.partidaArancelaria = QStringLiteral("0101.21.00.100A");
    o.paisOrigenDestino = QStringLiteral("55000002126");
    o.paisProcedencia = QStringLiteral("55000002126");
    o.unidad = QStringLiteral("01");
    o.cantUnidades = money("0.0001");
    o.fobUnitario = 0.123456;
    // A single blank must also be kept as it is, not trimmed to empty or turned into Null.
    o.cuitAce = QStringLiteral(" ");
    // A negative amount with a decimal fraction, stored and read back exactly.
    o.valorAporte = money("-0.5");
    o.fechaAporte = QDate(1999, 12, 31);
    OperationsTable(*db).insert(o);
    const std::optional<OperationRecord> back = OperationsTable(*db).find(k, 7, 41);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, o);
    EXPECT_EQ(back->montoFobTotal->toString(4), QStringLiteral("1234567890123.4567"));
    EXPECT_TRUE(back->sujetoEmisor.has_value());
    EXPECT_FALSE(back->sujetoReceptor.has_value());

    // Nothing of another declaration is found.
    EXPECT_FALSE(DeclarationsTable(*db).find(key(2024, 3, 2, 3, 0)));
    // Same declaration and subject but an id that was never inserted, so find gives nothing.
    EXPECT_FALSE(OperationsTable(*db).find(k, 7, 42));
}

// Shows that a default-constructed record stores the same row as an SQL insert that names only the
// key columns. Key a is filled by SQL and key b by the typed insert, then both are read back and
// compared.
TEST_F(TablesTest, AnUntouchedRecordStoresWhatLeavingTheColumnsUnsetWould)
{
    // TIPO_DJ is written here with the key columns although key() has no argument for it. The
    // value list gives it 1.
    const QString keyColumns = QStringLiteral("CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR");
    const QString keyValues = QStringLiteral("'%1', 2024, 5, 0, 1, 1, 0").arg(kCuit);
    // The optional extra columns and values each begin with ", ", so they append to the key lists.
    // For example, FORMAS_VINCULACION gets "COD_sociedad" with the value 3.
    auto unset = [&](const QString &table, const QString &more = QString(), const QString &values = QString()) {
        db->execute(
            QStringLiteral("insert into %1 (%2%3) values (%4%5)").arg(table, keyColumns, more, keyValues, values));
    };
    const DeclarationKey a = key(2024, 5), b = key(2024, 6);

    unset(QStringLiteral("DDJJ"));
    DeclarationRecord d;
    d.key = b;
    DeclarationsTable(*db).insert(d);
    auto d1 = DeclarationsTable(*db).find(a), d2 = DeclarationsTable(*db).find(b);
    ASSERT_TRUE(d1 && d2);
    // The two rows differ only in month, so copying a's key into b leaves the non-key columns as
    // the only thing compared.
    d2->key = d1->key;
    EXPECT_EQ(*d1, *d2);

    unset(QStringLiteral("CUESTIONARIO"));
    QuestionnaireRecord q;
    q.key = b;
    QuestionnaireTable(*db).insert(q);
    auto q1 = QuestionnaireTable(*db).find(a), q2 = QuestionnaireTable(*db).find(b);
    ASSERT_TRUE(q1 && q2);
    q2->key = q1->key;
    EXPECT_EQ(*q1, *q2);

    // The linkage key includes the subject code, so both the SQL row and the typed record use
    // subject 3.
    unset(QStringLiteral("FORMAS_VINCULACION"), QStringLiteral(", COD_sociedad"), QStringLiteral(", 3"));
    LinkageRecord l;
    l.key = b;
    l.codSociedad = 3;
    LinkagesTable(*db).insert(l);
    auto l1 = LinkagesTable(*db).find(a, 3), l2 = LinkagesTable(*db).find(b, 3);
    ASSERT_TRUE(l1 && l2);
    l2->key = l1->key;
    EXPECT_EQ(*l1, *l2);

    // Both ways a subject or an operation without its required texts is refused.
    auto error = [](const std::function<void()> &f) {
        try {
            f();
            return 0;
        } catch (const DbError &e) {
            return e.number();
        }
    };
    // The SQL insert that leaves the texts unset and the typed insert of a default subject fail
    // with the same number. The same holds for operations.
    EXPECT_EQ(error([&] { unset(QStringLiteral("SOCIEDADES_EXTRANJERAS")); }), DbErr::ZeroLength);
    SubjectRecord s;
    s.key = b;
    EXPECT_EQ(error([&] { SubjectsTable(*db).insert(s); }), DbErr::ZeroLength);
    EXPECT_EQ(error([&] { unset(QStringLiteral("Operaciones")); }), DbErr::ZeroLength);
    OperationRecord o;
    o.key = b;
    EXPECT_EQ(error([&] { OperationsTable(*db).insert(o); }), DbErr::ZeroLength);
    // Null where the text is not wanted is accepted.
    s.identificacion = s.denominacion = s.domicilio = std::nullopt;
    // The same subject with the three texts set to Null is accepted, so the refusal above is
    // caused by the empty texts and not by a missing row.
    EXPECT_EQ(error([&] { SubjectsTable(*db).insert(s); }), 0);
}

TEST_F(TablesTest, UpdatesRewriteOneRowAndSayWhenThereIsNone)
{
    const DeclarationKey k = key(2024, 1);
    fill(k);
    // fill gives subject 1 the operations 1 and 2. Operation 2 is edited and operation 1 must stay
    // as it was.
    OperationRecord o = *OperationsTable(*db).find(k, 1, 2);
    o.montoFobTotal = money("0.3");
    o.fecha = QDate(2024, 1, 31);
    // update returns true because a row with this key, subject and id exists.
    EXPECT_TRUE(OperationsTable(*db).update(o));
    EXPECT_EQ(OperationsTable(*db).find(k, 1, 2), o);
    EXPECT_EQ(OperationsTable(*db).find(k, 1, 1)->montoFobTotal, money("1"));
    o.id = 99;
    // No operation 99 exists, so update reports false.
    EXPECT_FALSE(OperationsTable(*db).update(o));

    LinkageRecord l = linkage(k, 1);
    l.forma = 1;
    LinkagesTable(*db).save(l);  // an existing row is edited
    LinkageRecord added = linkage(k, 5);
    LinkagesTable(*db).save(added);  // a missing one is added
    EXPECT_EQ(LinkagesTable(*db).find(k, 1)->forma, std::optional<qint16>(1));
    // Subjects 1 and 2 from fill, plus subject 5 added by save, make three linkages.
    EXPECT_EQ(LinkagesTable(*db).all(k).size(), 3u);
    EXPECT_EQ(LinkagesTable(*db).countOfSubject(k, 5), 1);
}

// ---------------------------------------------------------------- lists

TEST_F(TablesTest, ListsStreamInKeyOrderAndStayWithinTheDeclaration)
{
    const DeclarationKey k = key(2024, 1);
    // Subjects are inserted out of order (3, 1, 2), so the order of the list must come from the
    // query and not from insertion.
    for (qint32 s : {3, 1, 2})
        SubjectsTable(*db).insert(subject(k, s, 50000000000.0 + s));
    // A subject of another month is a different declaration and must not appear in k's list.
    SubjectsTable(*db).insert(subject(key(2024, 2), 9));
    // Operations are inserted shuffled across both subjects, so the list must be ordered by
    // subject and then by id.
    for (auto [s, id] : std::vector<std::pair<int, int>>{{2, 5}, {1, 7}, {2, 1}, {1, 3}})
        OperationsTable(*db).insert(operation(k, s, id));
    OperationsTable(*db).insert(operation(key(2024, 1, 0, 2), 1, 2));  // another kind

    std::vector<qint32> codes;
    for (const SubjectRecord &s : SubjectsTable(*db).list(k))
        codes.push_back(s.codSociedad);
    EXPECT_EQ(codes, (std::vector<qint32>{1, 2, 3}));
    EXPECT_EQ(SubjectsTable(*db).all(k).size(), 3u);

    std::vector<std::pair<qint32, qint32>> ops;
    // The cursor is read by calling next() until it returns false and reading record() after each
    // call that returns true.
    RecordCursor<OperationRecord> c = OperationsTable(*db).list(k);
    while (c.next())
        ops.emplace_back(c.record().codSociedad, c.record().id);
    EXPECT_EQ(ops, (std::vector<std::pair<qint32, qint32>>{{1, 3}, {1, 7}, {2, 1}, {2, 5}}));
    std::vector<qint32> ids;
    for (const OperationRecord &o : OperationsTable(*db).listOfSubject(k, 2))
        ids.push_back(o.id);
    // Only subject 2's operations appear, in id order: 1, then 5.
    EXPECT_EQ(ids, (std::vector<qint32>{1, 5}));
    // Four operations: the one under kind 2 belongs to another declaration.
    EXPECT_EQ(OperationsTable(*db).count(k), 4);
    EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 1), 2);
}

TEST_F(TablesTest, TheRegisterListsByYearMonthAndSequence)
{
    // Inserted out of order, so the register's sorting shows in the result.
    for (auto [y, m, s] : std::vector<std::tuple<int, int, int>>{{2024, 2, 1}, {2023, 12, 0}, {2024, 2, 0}}) {
        DeclarationRecord d;
        d.key = key(y, m, s);
        DeclarationsTable(*db).insert(d);
    }
    DeclarationRecord other;
    // Kind 2 is left out of ofKind(kCuit, 1) but counted by ofTaxpayer: three plus this one make
    // four.
    other.key = key(2020, 1, 0, 2);
    DeclarationsTable(*db).insert(other);
    std::vector<std::tuple<int, int, int>> seen;
    for (const DeclarationRecord &d : DeclarationsTable(*db).ofKind(kCuit, 1))
        seen.emplace_back(d.key.periodo, d.key.mes, d.key.secuencia);
    // Ordered by year, then month, then sequence, so December 2023 comes before both February 2024
    // rows.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{2023, 12, 0}, {2024, 2, 0}, {2024, 2, 1}}));
    EXPECT_EQ(DeclarationsTable(*db).ofTaxpayer(kCuit).size(), 4u);
    EXPECT_TRUE(DeclarationsTable(*db).kindHasDeclarations(kCuit, 2));
    EXPECT_FALSE(DeclarationsTable(*db).kindHasDeclarations(kCuit, 3));
}

// ---------------------------------------------------------------- numbering

TEST_F(TablesTest, SubjectNumbersContinueAfterTheGreatest)
{
    const DeclarationKey k = key(2024, 4);
    // With no subjects in the declaration, numbering starts at 1.
    EXPECT_EQ(SubjectsTable(*db).nextNumber(k), 1);
    for (qint32 s = 1; s <= 3; ++s)
        SubjectsTable(*db).insert(subject(k, s, 50000000000.0 + s));
    // After deleting 2, codes 1 and 3 remain. The next number is the greatest plus one, which is
    // 4, and the gap is not reused.
    SubjectsTable(*db).remove(k, 2);
    EXPECT_EQ(SubjectsTable(*db).nextNumber(k), 4);
    EXPECT_EQ(SubjectsTable(*db).nextNumber(key(2024, 5)), 1);  // the editor numbers within the declaration

    // The import numbers within the taxpayer, year, sequence, kind and type,
    // whatever the month and the irregular flag.
    SubjectsTable(*db).insert(subject(key(2024, 1, 0, 1, 1), 7));
    SubjectsTable(*db).insert(subject(key(2024, 1, 0, 2), 20));  // another kind
    SubjectsTable(*db).insert(subject(key(2024, 1, 1), 30));     // another sequence
    SubjectsTable(*db).insert(subject(key(2025, 1), 40));        // another year
    SubjectsTable(*db).insert(subject(key(2024, 1, 0, 1, 0, QStringLiteral("30-11111111-1")), 50));
    // Counted for k are its own codes 1 and 3 and code 7 from month 1 with irregular 1, all with
    // the same taxpayer, year, sequence and kind. Codes 20, 30, 40 and 50 fall outside, so the
    // greatest is 7 and the result is 8.
    EXPECT_EQ(SubjectsTable(*db).nextImportNumber(k), 8);
    // Month 12 has no subjects, but kind 2 of 2024 holds code 20, so the next import number is 21.
    EXPECT_EQ(SubjectsTable(*db).nextImportNumber(key(2024, 12, 0, 2)), 21);
}

TEST_F(TablesTest, OperationNumbersFollowTheEditorAndTheImportRules)
{
    const DeclarationKey k = key(2024, 3);
    // With no operations anywhere, numbering starts at 1.
    EXPECT_EQ(OperationsTable(*db).nextNumber(k), 1);
    // The ids are 1, 4, 6, 50 and 60. Only the first three share k's year 2024 and sequence 0.
    OperationsTable(*db).insert(operation(key(2024, 1), 1, 1));
    OperationsTable(*db).insert(operation(key(2024, 2), 2, 4));
    OperationsTable(*db).insert(operation(key(2024, 2, 0, 2, 1), 5, 6));  // another kind and flag
    OperationsTable(*db).insert(operation(key(2024, 2, 1), 1, 50));       // another sequence
    OperationsTable(*db).insert(operation(key(2023, 2), 1, 60));          // another year
    // The editor numbers across months, kinds, flags and subjects of the year and sequence.
    EXPECT_EQ(OperationsTable(*db).nextNumber(k), 7);
    // The import numbers per declaration and subject.
    for (qint32 id = 1; id <= 5; ++id)
        OperationsTable(*db).insert(operation(k, 1, 100 + id));
    // Subject 1 of k holds ids 101 to 105, so the next is 106. The greater ids of other
    // declarations do not count here.
    EXPECT_EQ(OperationsTable(*db).nextImportNumber(k, 1), 106);
    // Subject 2 has no operation in k, so it starts at 1.
    EXPECT_EQ(OperationsTable(*db).nextImportNumber(k, 2), 1);
    // In key(2024, 2) subject 2 holds id 4, so the next is 5. Id 6 sits under kind 2 with
    // irregular 1, which is another declaration.
    EXPECT_EQ(OperationsTable(*db).nextImportNumber(key(2024, 2), 2), 5);
}

// ---------------------------------------------------------------- sums

TEST_F(TablesTest, SumsAreExactAndComputedByTheDatabase)
{
    const DeclarationKey k = key(2024, 6);
    // Amounts whose sum in binary floating point is not the decimal sum.
    struct {
        qint32 subject, id;
        qint16 code;
        const char *amount;
    } ops[] = {
        {1, 1, 1, "0.10"},
        {1, 2, 1, "0.20"},
        {1, 3, 2, "1234567890123.45"},
        {1, 4, 3, "0.07"},
        {2, 5, 3, "9999999999999.99"},
        {2, 6, 5, "0.01"},
        {2, 7, 2, "0.03"},
    };
    for (const auto &o : ops)
        OperationsTable(*db).insert(operation(k, o.subject, o.id, o.code, o.amount));
    // The code is cleared to Null after building, so its amount of 100 counts toward totalFob but
    // toward no code-based total.
    OperationRecord nullCode = operation(k, 2, 8, 0, "100");
    nullCode.codOperacion = std::nullopt;
    OperationsTable(*db).insert(nullCode);
    OperationsTable(*db).insert(operation(key(2024, 7), 1, 9, 1, "5"));  // another declaration

    double floating = 0.10;
    floating += 0.20;
    ASSERT_NE(floating, 0.3);  // what a double would have given

    OperationsTable t(*db);
    // The sum of all eight rows: 1234567890123.45 + 9999999999999.99 = 11234567890123.44; adding
    // 0.10, 0.20, 0.07, 0.01 and 0.03 gives 11234567890123.85; adding the Null-code 100 gives
    // 11234567890223.85.
    EXPECT_EQ(t.totalFob(k), money("11234567890223.85"));
    EXPECT_EQ(t.totalFobOthers(k), money("10000000000000.07"));  // codes other than 1 and 2; Null not counted
    EXPECT_EQ(t.totalOfCode(k, 1), money("0.30"));
    // Code 2 holds 1234567890123.45 and 0.03, which sum to 1234567890123.48.
    EXPECT_EQ(t.totalOfCode(k, 2), money("1234567890123.48"));
    EXPECT_EQ(t.totalOfSubjectAndCode(k, 1, 1), money("0.3"));
    EXPECT_EQ(t.totalOfSubjectAndCode(k, 2, 2), money("0.03"));
    EXPECT_EQ(t.totalOfSubjectOthers(k, 1), money("0.07"));
    // Subject 2 outside codes 1 and 2 holds 9999999999999.99 and 0.01, which sum to
    // 10000000000000. Its Null-code 100 is left out.
    EXPECT_EQ(t.totalOfSubjectOthers(k, 2), money("10000000000000"));
    // A declaration with no operations sums to the default Money rather than failing.
    EXPECT_EQ(t.totalFob(key(2024, 8)), Money());
}

// ---------------------------------------------------------------- cascades

TEST_F(TablesTest, DeletingOneSubjectTakesItsLinkageAndOperationsOnly)
{
    // The other declaration differs only in its irregular flag, so the cascade must match the
    // whole key and not just the year and month.
    const DeclarationKey k = key(2024, 1), other = key(2024, 1, 0, 1, 1);
    fill(k);
    fill(other);
    const std::vector<qint64> before = census();
    SubjectsTable(*db).remove(k, 1);
    EXPECT_FALSE(SubjectsTable(*db).find(k, 1));
    EXPECT_EQ(LinkagesTable(*db).countOfSubject(k, 1), 0);
    EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 1), 0);
    EXPECT_TRUE(SubjectsTable(*db).find(k, 2));
    EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 2), 2);
    EXPECT_EQ(OperationsTable(*db).countOfSubject(other, 1), 2);
    const std::vector<qint64> after = census();  // Operaciones, CUESTIONARIO, DDJJ, FORMAS_VINCULACION, SOCIEDADES
    // Subject 1 owned two operations, one linkage and its own row. The questionnaire and register
    // counts stay unchanged.
    EXPECT_EQ(after, (std::vector<qint64>{before[0] - 2, before[1], before[2], before[3] - 1, before[4] - 1}));
}

TEST_F(TablesTest, DeletingAllSubjectsEmptiesTheDeclarationsPartsOnly)
{
    const DeclarationKey k = key(2024, 1), other = key(2024, 2);
    fill(k);
    fill(other);
    // removeAll removes subjects, linkages and operations, but the questionnaire and register row
    // of the declaration stay.
    SubjectsTable(*db).removeAll(k);
    EXPECT_EQ(SubjectsTable(*db).count(k), 0);
    EXPECT_EQ(LinkagesTable(*db).count(k), 0);
    EXPECT_EQ(OperationsTable(*db).count(k), 0);
    EXPECT_TRUE(QuestionnaireTable(*db).exists(k));
    EXPECT_TRUE(DeclarationsTable(*db).exists(k));
    EXPECT_EQ(SubjectsTable(*db).count(other), 2);
    EXPECT_EQ(OperationsTable(*db).count(other), 4);
}

TEST_F(TablesTest, DeletingADeclarationTakesItsFourPartsOnly)
{
    // The other declaration differs only in kind, so every step of the cascade must match the
    // kind.
    const DeclarationKey k = key(2024, 1), other = key(2024, 1, 0, 2);
    fill(k);
    fill(other);
    DeclarationsTable(*db).remove(k);
    EXPECT_FALSE(DeclarationsTable(*db).exists(k));
    EXPECT_FALSE(QuestionnaireTable(*db).exists(k));
    EXPECT_EQ(SubjectsTable(*db).count(k) + LinkagesTable(*db).count(k) + OperationsTable(*db).count(k), 0);
    // Only the other declaration remains: four operations, one questionnaire, one register row,
    // two linkages and two subjects, in table order.
    EXPECT_EQ(census(), (std::vector<qint64>{4, 1, 1, 2, 2}));
}

TEST_F(TablesTest, ACascadeThatFailsHalfWayLeavesEverything)
{
    const DeclarationKey k = key(2024, 1);
    fill(k);
    const std::vector<qint64> before = census();
    refuseDeletesOn(QStringLiteral("FORMAS_VINCULACION"));  // the second table of the subject cascades
    // Each case must throw, must leave no transaction open, and must leave every table count as
    // before. So deletes made before the refused step are rolled back too.
    auto failsWithEverythingLeft = [&](const char *what, const std::function<void()> &f) {
        EXPECT_THROW(f(), DbError) << what;
        EXPECT_FALSE(db->inTransaction()) << what;
        EXPECT_EQ(census(), before) << what;
    };
    failsWithEverythingLeft("one subject", [&] { SubjectsTable(*db).remove(k, 1); });
    failsWithEverythingLeft("all subjects", [&] { SubjectsTable(*db).removeAll(k); });
    // Deleting the declaration also reaches FORMAS_VINCULACION, so it fails there in the same way.
    failsWithEverythingLeft("the declaration", [&] { DeclarationsTable(*db).remove(k); });

    // Inside a transaction of the caller the cascade undoes its own part only.
    {
        Transaction outer(*db);
        // Adds a third operation for subject 2 inside the caller's transaction, before the cascade
        // that will fail.
        OperationsTable(*db).insert(operation(k, 2, 30));
        // The cascade fails, yet the caller's transaction stays open. Both the subject and the
        // insert made just before it remain.
        EXPECT_THROW(SubjectsTable(*db).remove(k, 2), DbError);
        EXPECT_TRUE(db->inTransaction());
        EXPECT_TRUE(SubjectsTable(*db).find(k, 2));
        EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 2), 3);
        outer.commit();
    }
    // Because the outer transaction was committed, the insert made inside it persists after the
    // failed cascade.
    EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 2), 3);
}

// ---------------------------------------------------------------- bulk inserts

TEST_F(TablesTest, BulkInsertsCommitInTheCallersBatches)
{
    const DeclarationKey k = key(2024, 9);
    // Both inserters are made once, outside any transaction, and reused across the two batches
    // that follow.
    RecordInserter<OperationRecord> insert = OperationsTable(*db).inserter();
    RecordInserter<SubjectRecord> insertSubject = SubjectsTable(*db).inserter();
    {
        // One subject and 100 operations of 0.01 go into one committed batch, which gives a total
        // of exactly 1.
        Transaction batch(*db);
        insertSubject.insert(subject(k, 1));
        for (qint32 id = 1; id <= 100; ++id)
            insert.insert(operation(k, 1, id, 1, "0.01"));
        batch.commit();
    }
    {
        // A batch that fails (a duplicate ID) is undone whole; the committed one stays.
        Transaction batch(*db);
        insert.insert(operation(k, 1, 101));
        // Id 50 already exists, so the insert throws. The batch then leaves scope without commit,
        // and id 101 is discarded along with it.
        EXPECT_THROW(insert.insert(operation(k, 1, 50)), DbError);
    }
    EXPECT_EQ(OperationsTable(*db).countOfSubject(k, 1), 100);
    EXPECT_EQ(OperationsTable(*db).totalFob(k), money("1"));
    EXPECT_EQ(SubjectsTable(*db).count(k), 1);
}

// ---------------------------------------------------------------- duplicates and copies

TEST_F(TablesTest, SubjectDuplicatesAreFoundByCuitAndNameIgnoringCase)
{
    const DeclarationKey k = key(2024, 1);
    SubjectsTable(*db).insert(subject(k, 1, 55000002126.0, QStringLiteral("Compañía O'Higgins")));
    SubjectsTable t(*db);
    // The upper-case name still matches, including the accented letters and the apostrophe, so the
    // comparison ignores case beyond ASCII.
    EXPECT_TRUE(t.existsWithCuitAndName(k, 55000002126.0, QStringLiteral("COMPAÑÍA O'HIGGINS")));
    EXPECT_FALSE(t.existsWithCuitAndName(k, 55000002127.0, QStringLiteral("Compañía O'Higgins")));
    // The same cuitExt and name in another declaration are not found.
    EXPECT_FALSE(t.existsWithCuitAndName(key(2024, 2), 55000002126.0, QStringLiteral("Compañía O'Higgins")));
    EXPECT_EQ(t.countWithCuit(k, 55000002126.0), 1);
}

TEST_F(TablesTest, RowsCopiedUnderAnotherKeyKeepEveryOtherColumn)
{
    const DeclarationKey from = key(2024, 1), to = key(2025, 3, 2);
    fill(from);
    // fill gives subject 2 the operation with id 3.
    OperationRecord o = *OperationsTable(*db).find(from, 2, 3);
    // Sets the contribution columns, which fill leaves unset, so the copy is checked on them as
    // well.
    o.fechaAporte = QDate(2024, 1, 2);
    o.valorAporte = money("7.5");
    OperationsTable(*db).update(o);
    // The register table DDJJ is not copied here. The source rows must stay in place, as the count
    // of four operations below shows.
    for (const QString &t : {QStringLiteral("CUESTIONARIO"), QStringLiteral("SOCIEDADES_EXTRANJERAS"),
                             QStringLiteral("FORMAS_VINCULACION"), QStringLiteral("Operaciones")})
        copyDeclarationRows(*db, t, from, to);
    OperationRecord copied = *OperationsTable(*db).find(to, 2, 3);
    EXPECT_EQ(copied.key, to);
    // Once the key is put back, every other column must equal the source operation.
    copied.key = from;
    EXPECT_EQ(copied, o);
    EXPECT_EQ(SubjectsTable(*db).count(to), 2);
    EXPECT_EQ(OperationsTable(*db).count(from), 4);
}

TEST(DeclarationKeyOfCriteria, GivesBackTheKeyAndRefusesOtherCriteria)
{
    const DeclarationKey k = key(2024, 11, 3, 2, 1);
    // The criteria built from a key give back that same key.
    EXPECT_EQ(declarationKeyOf(DeclarationCriteria(k)), k);
    Criteria other = DeclarationCriteria(k);
    // Appending any condition makes the criteria more than a plain key match, so declarationKeyOf
    // throws instead of returning a key.
    other.text += QStringLiteral(" and 1 = 1");
    EXPECT_THROW(declarationKeyOf(other), DbError);
}

}  // namespace
