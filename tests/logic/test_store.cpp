// The program's database: schema constraints, links, scrambled header,
// opening with recovery, compaction and repair.
#include "TestSupport.h"

#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvrs;

namespace {

// A missing file reads as empty, so byte comparisons also catch a file that vanished.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftovers(const QString &folder)
{
    // The names left behind by rebuilds, by SQLite journals, by the compaction scratch file and by
    // hidden temporaries; the repair and compaction tests expect none of them.
    return QDir(folder).entryList({QStringLiteral("*.rebuild*"), QStringLiteral("*-journal"),
                                   QStringLiteral("SBaseAux*"), QStringLiteral(".*.tmp")},
                                  QDir::Files | QDir::Hidden);
}

// Overwrites bytes in the middle of page `page` (counted from 1): the page no
// longer passes its check and cannot be read.
void damagePage(const QString &path, qint64 page, qint64 pageSize = 1024)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages count from 1: page 3 of 1024 bytes is hit at 2 * 1024 + 512 = 2560. The default size
    // must match the database's page size, or the bytes land elsewhere.
    ASSERT_TRUE(f.seek((page - 1) * pageSize + pageSize / 2));
    ASSERT_EQ(f.write(QByteArray(16, '\x5a')), 16);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The end request is process-wide, so it is cleared both before and after each test, since
        // the tests check endRequested and endCode.
        resetSession();
        clearEndRequest();
        session().connectSuffix = inst.connect();
    }
    void TearDown() override
    {
        // The kill point and the compaction hook are cleared even when a test fails midway, so
        // neither reaches the next test.
        clearKillPointForTests();
        setCompactionHookForTests(nullptr);
        resetSession();
        clearEndRequest();
    }
    QStringList texts(MessageKind kind) const
    {
        // The messages of one kind, in the order they were shown.
        QStringList out;
        for (const ShownMessage &m : sink.shown)
            if (m.kind == kind)
                out << m.text;
        return out;
    }
    // QVRS.mdb with its 24 links and `rows` declarations, closed.
    void createOwnWithDeclarations(int rows)
    {
        createOwn();
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
        Transaction t(*db);
        Statement insert = db->prepare(
            QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, MESCIERRE) "
                           "VALUES ('20-12345678-6', ?, ?, 0, 1, 1, 0, 6)"));
        // Each row gets its own month: i = 13 gives PERIODO 2001 and MES 2, so 600 rows span 2000
        // to 2049 without repeating a key. All inserts share one transaction, and the database
        // closes when db leaves scope.
        for (int i = 0; i < rows; ++i)
            insert.execute({2000 + i / 12, 1 + i % 12});
        t.commit();
    }
    qint64 declarations()
    {
        // A new connection for each count, so the result is what the file holds.
        auto db = Database::open(own(), inst.connect());
        return db->scalar(QStringLiteral("SELECT count(*) FROM DDJJ")).toLongLong();
    }
    QString own() const { return inst.programDir() + QStringLiteral("/QVRS.mdb"); }
    QString reference() const { return inst.programDir() + QStringLiteral("/Kv010000.mdb"); }
    // The own database is built against this installation's reference database.
    void createOwn() { createOwnDatabaseAt(own(), reference(), inst.connect()); }

    test::TempInstall inst;
    // Records each message shown during the test together with its kind; the tests read it through
    // shown and texts_shown.
    MessageSink sink;
};

TEST_F(StoreTest, FreshDatabaseHasFiveTablesAndEighteenLinksThenAllTwentyFour)
{
    createOwn();
    auto db = Database::open(own(), inst.connect());
    EXPECT_EQ(db->tableNames(),
              (QStringList{"CUESTIONARIO", "DDJJ", "FORMAS_VINCULACION", "Operaciones", "SOCIEDADES_EXTRANJERAS"}));
    // A new database has 18 links; LinkReferenceTables adds 6 more, making 24, and each of them
    // points at the reference database.
    EXPECT_EQ(db->links().size(), 18u);
    LinkReferenceTables(*db);
    ASSERT_EQ(db->links().size(), 24u);
    QStringList names;
    for (const auto &l : db->links()) {
        names << l.name;
        EXPECT_EQ(l.database, reference());
    }
    for (const QString &n : referenceLinkNames())
        EXPECT_TRUE(names.contains(n)) << n.toStdString();
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(StoreTest, LinkFailureReportsAndSkipsTheRemainingLinks)
{
    createOwn();
    {
        auto kv = Database::open(reference(), inst.connect());
        kv->execute(QStringLiteral("DROP TABLE PROVINCI"));
    }
    auto db = Database::open(own(), inst.connect());
    LinkReferenceTables(*db);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("Se ha producido el Error N° 3219 ")))
        << sink.shown[0].text.toStdString();
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Informacion);
    // METODOS_DESCRIPCION, paises, paisesext and PARAMETROS were added; SELECCION_DJ, after the failure, was not.
    QStringList names;
    for (const auto &l : db->links())
        names << l.name;
    // 22 is the 18 links from creation plus the 4 added before the failure stopped the rest; the
    // single information message with error 3219 is the only report.
    EXPECT_EQ(names.size(), 22);
    EXPECT_TRUE(names.contains(QStringLiteral("PARAMETROS")));
    EXPECT_FALSE(names.contains(QStringLiteral("SELECCION_DJ")));
}

TEST_F(StoreTest, LinkedTablesReadAndWriteTheReferenceDatabase)
{
    createOwn();
    {
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
        EXPECT_GT(db->scalar(QStringLiteral("SELECT count(*) FROM PROVINCI")).toInt(), 0);
        // Written through the link, the change lands in the reference file, as the direct read
        // below shows.
        db->execute(QStringLiteral("UPDATE MSCONFIG SET Mensaje = ?"), {QStringLiteral("cambiado")});
    }
    auto kv = Database::open(reference(), inst.connect());
    EXPECT_EQ(kv->scalar(QStringLiteral("SELECT Mensaje FROM MSCONFIG")).toString(), QStringLiteral("cambiado"));
    // The link catalog keeps paths, never the password.
    auto db = Database::open(own(), inst.connect());
    // Every column of every catalog row is checked for the installation password.
    for (const Row &r : db->query(QStringLiteral("SELECT * FROM MSysLinks")))
        for (int i = 0; i < r.columnCount(); ++i)
            EXPECT_FALSE(r.value(i).toString().contains(inst.password()));
}

// One insert together with the database error it must raise, or 0 when it must be stored.
struct Refusal {
    const char *what;
    const char *sql;
    int error;  // 0: accepted
};

TEST_F(StoreTest, SchemaRefusesWhatTheColumnsDoNotAllow)
{
    createOwn();
    auto db = Database::open(own(), inst.connect());
    const QString key = QStringLiteral("'20-12345678-6', 2024, 1, 0, 1, 1, 0");
    // These are the rows the cases collide with: the linkage of subject 1 with code 1, and
    // operation ID 1 of subject 1.
    db->execute(QStringLiteral("INSERT INTO FORMAS_VINCULACION (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "COD_sociedad, CodVinculacion) VALUES (%1, 1, 1)")
                    .arg(key));
    db->execute(QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "COD_sociedad, ID, Denominacion, Domicilio, Pais) VALUES (%1, 1, 1, 'A', 'B', 'C')")
                    .arg(key));
    const QString ops =
        QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                       "COD_sociedad, ID, Denominacion, Domicilio, Pais, Sujeto_Emisor) VALUES ");
    // A second linkage with another code still collides, so the key is the subject, not the code.
    // An empty name is refused, but NULL is stored. "20-12345678-6", 13 characters, is the longest
    // CUIT accepted, and 70000 does not fit the 16-bit month.
    const std::vector<Refusal> cases = {
        {"second linkage row for the subject, other code",
         "INSERT INTO FORMAS_VINCULACION (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, "
         "CodVinculacion) VALUES ('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 2)",
         DbErr::DuplicateKey},
        {"same operation ID for the subject", "('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 1, 'A', 'B', 'C', 'x')",
         DbErr::DuplicateKey},
        {"next operation ID", "('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 2, 'A', 'B', 'C', '')", 0},
        {"empty name", "('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 3, '', 'B', 'C', 'x')", DbErr::ZeroLength},
        {"null name", "('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 4, NULL, 'B', 'C', 'x')", 0},
        {"empty CUIT", "('', 2024, 1, 0, 1, 1, 0, 1, 5, 'A', 'B', 'C', 'x')", DbErr::ZeroLength},
        {"CUIT of 14 characters", "('20-12345678-61', 2024, 1, 0, 1, 1, 0, 1, 6, 'A', 'B', 'C', 'x')", DbErr::TooLong},
        {"country of 12 characters", "('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, 7, 'A', 'B', '123456789012', 'x')",
         DbErr::TooLong},
        {"month beyond 16 bits", "('20-12345678-6', 2024, 70000, 0, 1, 1, 0, 1, 8, 'A', 'B', 'C', 'x')",
         DbErr::NumericOverflow},
        {"null key column", "('20-12345678-6', NULL, 1, 0, 1, 1, 0, 1, 9, 'A', 'B', 'C', 'x')", DbErr::NullInKey},
    };
    for (const Refusal &c : cases) {
        // Entries that are not whole statements are value lists for the Operaciones insert that
        // includes Sujeto_Emisor.
        const QString sql = QString::fromLatin1(c.sql).startsWith(QLatin1String("INSERT"))
                                ? QString::fromLatin1(c.sql)
                                : ops + QString::fromLatin1(c.sql);
        if (c.error == 0) {
            EXPECT_NO_THROW(db->execute(sql)) << c.what;
            continue;
        }
        // A refused case must throw DbError with its number; a case that goes through counts as a
        // failure.
        try {
            db->execute(sql);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), c.error) << c.what << ": " << e.description().toStdString();
        }
    }
    // A row that leaves a zero-length-refusing column at its default is refused when stored.
    try {
        db->execute(QStringLiteral("INSERT INTO SOCIEDADES_EXTRANJERAS (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, "
                                   "IRREGULAR, CODSOCIEDAD) VALUES (%1, 1)")
                        .arg(key));
        ADD_FAILURE() << "row with default empty texts accepted";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::ZeroLength);
    }
}

TEST_F(StoreTest, CurrencyColumnsKeepExactValues)
{
    createOwn();
    auto db = Database::open(own(), inst.connect());
    Money tenth;
    ASSERT_TRUE(Money::parse(QStringLiteral("0.1"), &tenth));
    for (int id = 1; id <= 3; ++id)
        db->execute(QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                                   "COD_sociedad, ID, Denominacion, Domicilio, Pais, Monto_FOB_Total) "
                                   "VALUES ('x', 2024, 1, 0, 1, 1, 0, 1, ?, 'A', 'B', 'C', ?)"),
                    {id, QVariant::fromValue(tenth)});
    const QVariant one = db->scalar(QStringLiteral("SELECT Monto_FOB_Total FROM Operaciones WHERE ID = 1"));
    // The column reads back as a Money value, not as a double.
    ASSERT_EQ(one.metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(one.value<Money>(), tenth);
    // Sums stay exact: three tenths are 0.3, not 0.30000000000000004.
    const qint64 sum = db->scalar(QStringLiteral("SELECT sum(Monto_FOB_Total) FROM Operaciones")).toLongLong();
    // The sum comes back as an integer in Money's scaled units, so fromScaled rebuilds 0.3
    // exactly.
    EXPECT_EQ(Money::fromScaled(sum).toString(4), QStringLiteral("0.3000"));
}

TEST_F(StoreTest, FailedCreationLeavesNoDatabase)
{
    QFile::remove(reference());
    // Without the reference database creation throws, and nothing whose name starts with QVRS.mdb,
    // such as a journal, remains.
    EXPECT_THROW(createOwn(), DbError);
    EXPECT_FALSE(QFileInfo::exists(own()));
    EXPECT_TRUE(QDir(inst.programDir()).entryList({QStringLiteral("QVRS.mdb*")}).isEmpty());
}

TEST_F(StoreTest, ScrambleTogglesFortyBytesAndBack)
{
    createOwn();
    const QByteArray before = readAll(own());
    ToggleHeaderScramble(own());
    const QByteArray scrambled = readAll(own());
    ASSERT_EQ(scrambled.size(), before.size());
    int changed = 0;
    // Changed bytes may sit only every 10 bytes below 400, at 0, 10, ..., 390, which is 40
    // positions, each XORed with kHeaderScrambleMask. Since 40 changes must be found, every one of
    // those positions changes.
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != scrambled[i]) {
            ++changed;
            EXPECT_EQ(i % 10, 0);
            EXPECT_LT(i, 400);
            EXPECT_EQ(uchar(before[i] ^ scrambled[i]), kHeaderScrambleMask);
        }
    EXPECT_EQ(changed, 40);
    try {
        Database::open(own(), inst.connect());
        ADD_FAILURE() << "scrambled file opened";
    } catch (const DbError &e) {
        // A scrambled header makes a plain open fail as not a database.
        EXPECT_EQ(e.number(), DbErr::NotADatabase);
    }
    // A second XOR with the same mask restores the file byte for byte.
    ToggleHeaderScramble(own());
    EXPECT_EQ(readAll(own()), before);
}

TEST_F(StoreTest, AToggleCutShortLeavesTheHeaderWholeInOneFormOrTheOther)
{
    createOwn();
    const QByteArray before = readAll(own());
    // Two full toggles first capture the scrambled form for comparison and leave the file plain
    // again.
    ASSERT_EQ(ToggleHeaderScramble(own()), ToggleResult::Done);
    const QByteArray toggled = readAll(own());
    ASSERT_EQ(ToggleHeaderScramble(own()), ToggleResult::Done);
    // The process ends after 0, 1, 2 writes of the toggle: whatever it wrote,
    // the file is one of its two whole forms.
    for (int writes = 0; writes <= 2; ++writes) {
        // The process is cut after 0, 1 or 2 writes. After each run a toggled file is toggled
        // back, so every run starts from the plain form.
        setKillPointForTests(writes);
        ToggleHeaderScramble(own());
        clearKillPointForTests();
        const QByteArray now = readAll(own());
        EXPECT_TRUE(now == before || now == toggled) << "killed after " << writes << " writes";
        if (now == toggled)
            ToggleHeaderScramble(own());
    }
}

// A header toggle cut short by a crash (written by an earlier version one byte
// at a time, or torn by a power cut): the first positions are in one form, the
// others in the other.
TEST_F(StoreTest, AHeaderLeftHalfToggledIsRecovered)
{
    createOwn();
    {
        auto db = Database::open(own(), inst.connect());
        db->execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                   "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0)"));
    }
    const QByteArray plain = readAll(own());
    struct Case {
        const char *what;
        bool scrambledAtRest;  // cut while unscrambling at start, else while scrambling at closing
        int positions;         // positions the cut toggle changed
    };
    const Case cases[] = {
        {"start, 1 of 40", true, 1},
        {"start, 39 of 40", true, 39},
        {"closing, 1 of 40", false, 1},
        {"closing, 20 of 40", false, 20},
    };
    for (const Case &c : cases) {
        if (c.scrambledAtRest)
            ASSERT_EQ(ToggleHeaderScramble(own()), ToggleResult::Done);
        // The write stops right after the last changed position.
        setKillPointForTests(0, qint64(c.positions - 1) * 10 + 1);
        // The cut toggle reports Failed and leaves the header partly in each form.
        EXPECT_EQ(ToggleHeaderScramble(own()), ToggleResult::Failed) << c.what;
        clearKillPointForTests();
        sink.clear();
        clearEndRequest();
        // Opening must bring every position back to its running form and open the file, with one
        // warning and no end request.
        auto db = OpenProtectedDatabase(own(), true, inst.connect());
        ASSERT_TRUE(db) << c.what;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM DDJJ")).toInt(), 1) << c.what;
        db.reset();
        EXPECT_FALSE(endRequested()) << c.what;
        EXPECT_EQ(texts(MessageKind::Aviso), QStringList{kRecoveredFromInterruption}) << c.what;
        EXPECT_EQ(sink.shown.size(), 1u) << c.what;
        // The file is left in its running form, byte for byte.
        EXPECT_EQ(readAll(own()), plain) << c.what;
    }
}

// A crash in the middle of a commit leaves a journal that the engine plays
// back at the next open; the file then is in its running (unscrambled) form.
TEST_F(StoreTest, AJournalLeftByACrashedCommitIsPlayedBackAndTheFileOpens)
{
    createOwn();
    {
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
    }
    struct Case {
        QString path;
        QString change;
        QString count;
    };
    const Case cases[] = {
        {own(),
         QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                        "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0)"),
         QStringLiteral("SELECT count(*) FROM DDJJ")},
        {reference(), QStringLiteral("UPDATE MSCONFIG SET Mensaje = 'a medio cambiar'"),
         QStringLiteral("SELECT count(*) FROM MSCONFIG WHERE Mensaje = 'a medio cambiar'")},
    };
    for (const Case &c : cases) {
        // The helper leaves behind the journal of a commit that was cut short; it runs once on the
        // own database and once on the reference database.
        ASSERT_TRUE(test::commitCutShortBeforeTheJournalIsDeleted(c.path, inst.connect(), c.change));
        sink.clear();
        clearEndRequest();
        // Opening plays the journal back without any message: the change is undone and the journal
        // file is gone.
        auto db = OpenProtectedDatabase(c.path, true, inst.connect());
        ASSERT_TRUE(db) << c.path.toStdString() << ": " << sink.texts_shown().join(u'|').toStdString();
        EXPECT_TRUE(sink.shown.empty()) << sink.texts_shown().join(u'|').toStdString();
        // The change that never finished is undone.
        EXPECT_EQ(db->scalar(c.count).toInt(), 0);
        db.reset();
        EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral("-journal")));
        // And the usual round goes on: scrambled at rest, opened at the next start.
        ASSERT_EQ(ToggleHeaderScramble(c.path), ToggleResult::Done);
        EXPECT_TRUE(OpenProtectedDatabase(c.path, true, inst.connect()));
        EXPECT_TRUE(sink.shown.empty());
    }
}

TEST_F(StoreTest, AnEmptyReferenceDatabaseIsMissingAndNoLinkChanges)
{
    createOwn();
    // The installation moved: the links would be re-pointed at the next open.
    test::TempInstall moved;
    // The moved installation holds a copy of the own database and, in place of its reference
    // database, a zero-byte file.
    ASSERT_TRUE(QFile::remove(moved.programDir() + QStringLiteral("/Kv010000.mdb")));
    ASSERT_TRUE(QFile::copy(own(), moved.programDir() + QStringLiteral("/QVRS.mdb")));
    {
        QFile empty(moved.programDir() + QStringLiteral("/Kv010000.mdb"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    session().connectSuffix = moved.connect();
    // The empty file counts as missing: opening fails with the critical message and end code 1.
    EXPECT_FALSE(OpenAllDatabases());
    EXPECT_EQ(endCode(), 1);
    EXPECT_EQ(sink.texts_shown(),
              QStringList{QStringLiteral(
                  "No se encuentra la base de datos , por favor reinstale el sistema o consulte a su proveedor.")});
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Critico);
    CloseAllDatabases();
    auto db = Database::open(moved.programDir() + QStringLiteral("/QVRS.mdb"), moved.connect());
    // The links were not re-pointed: all 18 still name the first installation's reference
    // database, and the empty file stays empty.
    ASSERT_EQ(db->links().size(), 18u);
    for (const auto &l : db->links())
        EXPECT_EQ(l.database, reference());
    EXPECT_EQ(QFileInfo(moved.programDir() + QStringLiteral("/Kv010000.mdb")).size(), 0);
}

TEST_F(StoreTest, ScrambledAndUnscrambledFilesBothOpenAndRestUnscrambled)
{
    createOwn();
    const QByteArray plain = readAll(own());
    {
        auto db = OpenProtectedDatabase(own(), true, inst.connect());
        EXPECT_TRUE(db->hasTable(QStringLiteral("DDJJ")));
    }
    // After a protected open and close the file is left plain, whether it started plain or
    // scrambled.
    EXPECT_EQ(readAll(own()), plain);
    ToggleHeaderScramble(own());
    {
        auto db = OpenProtectedDatabase(own(), true, inst.connect());
        EXPECT_TRUE(db->hasTable(QStringLiteral("DDJJ")));
    }
    EXPECT_EQ(readAll(own()), plain);
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(StoreTest, WrongPasswordAndDamagedFileReportAndChangeNothing)
{
    createOwn();
    const QString damaged = inst.programDir() + QStringLiteral("/damaged.mdb");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8192 bytes of a single value, which is not a database file.
        f.write(QByteArray(8192, '\x5c'));
    }
    struct Case {
        QString path;
        QString connect;
    };
    // A wrong password on a good file and a file that is not a database both end with critical
    // error 3049. In both cases the bytes stay as they were and no rebuild file appears.
    for (const Case &c : {Case{own(), QStringLiteral(";PWD=otra")}, Case{damaged, inst.connect()}}) {
        sink.clear();
        const QByteArray before = readAll(c.path);
        clearEndRequest();
        EXPECT_EQ(OpenProtectedDatabase(c.path, true, c.connect), nullptr);
        EXPECT_TRUE(endRequested());
        EXPECT_EQ(endCode(), 1);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("Error inesperado: 3049 ")))
            << sink.shown[0].text.toStdString();
        EXPECT_EQ(sink.shown[0].kind, MessageKind::Critico);
        EXPECT_EQ(readAll(c.path), before);
        EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral(".rebuild")));
    }
}

TEST_F(StoreTest, MissingDatabaseEndsWithItsMessage)
{
    // With no file at all, the protected open returns null, ends with code 1 and shows only the
    // missing-database message.
    EXPECT_EQ(OpenProtectedDatabase(own(), true, inst.connect()), nullptr);
    EXPECT_EQ(endCode(), 1);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(
        sink.shown[0].text,
        QStringLiteral("No se encuentra la base de datos , por favor reinstale el sistema o consulte a su proveedor."));
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Critico);
}

TEST_F(StoreTest, FileLockedByAnotherProcessCannotBeOpened)
{
    createOwn();
    // The ready pipe tells the parent that the lock is held; the release pipe keeps the child
    // holding it until the parent has tried to open.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const QByteArray path = QFile::encodeName(own());
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        // A zero-initialized l_start and l_len lock the whole file. fcntl locks belong to a
        // process, so the child's write lock conflicts with this process's access.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &lock);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        // _exit skips the test framework's exit handlers in the forked copy.
        _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const QByteArray before = readAll(own());
    EXPECT_EQ(OpenProtectedDatabase(own(), true, inst.connect()), nullptr);
    EXPECT_TRUE(endRequested());
    (void)!::write(release[1], &c, 1);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(
        sink.shown[0].text,
        QStringLiteral("El sistema no puede abrir la base de datos. Verifique si el sistema ya está abierto u otro "
                       "proceso tiene bloqueada la base de datos."));
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Critico);
    EXPECT_EQ(readAll(own()), before);
}

TEST_F(StoreTest, OpenAllDatabasesEndsWhenAFileIsMissing)
{
    createOwn();
    struct Case {
        const char *file;
        QString message;
        MessageKind kind;
    };
    const std::vector<Case> cases = {
        {"pos_aran.mdb",
         QStringLiteral(
             "El funcionamiento de la aplicacion requiere la instalacion de la tabla Nomenclador Arancelario, "
             "de lo contrario no podra confeccionar la Declaracion Jurada. Si necesita mas informacion, "
             "consulte el documento de instalacion."),
         MessageKind::Informacion},
        {"Kv010000.mdb",
         QStringLiteral("No se encuentra la base de datos , por favor reinstale el sistema o consulte a su proveedor."),
         MessageKind::Critico},
    };
    // Each case removes one file from a fresh installation. The missing tariff file gives an
    // information message and the missing reference database a critical one, but both end with
    // code 1.
    for (const Case &c : cases) {
        test::TempInstall other;
        session().connectSuffix = other.connect();
        createOwnDatabaseAt(other.programDir() + QStringLiteral("/QVRS.mdb"),
                            other.programDir() + QStringLiteral("/Kv010000.mdb"), other.connect());
        ASSERT_TRUE(QFile::remove(other.programDir() + u'/' + QLatin1String(c.file)));
        sink.clear();
        clearEndRequest();
        EXPECT_FALSE(OpenAllDatabases()) << c.file;
        EXPECT_EQ(endCode(), 1) << c.file;
        ASSERT_EQ(sink.shown.size(), 1u) << c.file;
        EXPECT_EQ(sink.shown[0].text, c.message);
        EXPECT_EQ(sink.shown[0].kind, c.kind);
    }
}

TEST_F(StoreTest, MovedProgramFolderRepointsTheLinks)
{
    createOwn();
    {
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
    }
    // Move the whole installation.
    test::TempInstall moved;
    // QFile::copy does not overwrite, so the fresh installation's own files are removed first.
    for (const char *f : {"QVRS.mdb", "Kv010000.mdb"}) {
        QFile::remove(moved.programDir() + u'/' + QLatin1String(f));
        ASSERT_TRUE(
            QFile::copy(inst.programDir() + u'/' + QLatin1String(f), moved.programDir() + u'/' + QLatin1String(f)));
    }
    session().connectSuffix = moved.connect();
    // Opening from the new place re-points all 24 links to the moved reference database, and a
    // write through a link lands there.
    OpenAllDatabases();
    const QString movedReference = moved.programDir() + QStringLiteral("/Kv010000.mdb");
    ASSERT_EQ(session().ownDb->links().size(), 24u);
    for (const auto &l : session().ownDb->links())
        EXPECT_EQ(l.database, movedReference);
    session().ownDb->execute(QStringLiteral("UPDATE MSCONFIG SET Mensaje = 'nuevo lugar'"));
    auto kv = Database::open(movedReference, moved.connect());
    EXPECT_EQ(kv->scalar(QStringLiteral("SELECT Mensaje FROM MSCONFIG")).toString(), QStringLiteral("nuevo lugar"));
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(StoreTest, CompactionKeepsDataAndRemovesLeftOverScratchFile)
{
    createOwn();
    {
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
        db->execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                   "VALUES ('20-12345678-6', 2024, 3, 0, 1, 1, 0)"));
    }
    const QString scratch = inst.programDir() + QStringLiteral("/SBaseAux.mdb");
    {
        QFile f(scratch);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    }
    // 0 means success. The leftover scratch file is removed, and the row and all 24 links come
    // through with a clean integrity check.
    EXPECT_EQ(CompactOwnDatabase(own()), 0);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    auto db = Database::open(own(), inst.connect());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM DDJJ")).toInt(), 1);
    EXPECT_EQ(db->links().size(), 24u);
}

TEST_F(StoreTest, FailedCompactionLeavesTheDatabaseIntact)
{
    createOwn();
    const QByteArray before = readAll(own());
    // A forced failure must return nonzero and leave the file unchanged byte for byte, with no
    // scratch file behind.
    setCompactionFailureForTests(true);
    EXPECT_NE(CompactOwnDatabase(own()), 0);
    setCompactionFailureForTests(false);
    EXPECT_EQ(readAll(own()), before);
    EXPECT_FALSE(QFileInfo::exists(inst.programDir() + QStringLiteral("/SBaseAux.mdb")));

    // A scratch file that cannot be removed stops the compaction before it starts.
    const QString scratch = inst.programDir() + QStringLiteral("/SBaseAux.mdb");
    // A folder with content under the scratch file's name cannot be removed as a file.
    ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/dentro")));
    EXPECT_NE(CompactOwnDatabase(own()), 0);
    EXPECT_EQ(readAll(own()), before);
}

TEST_F(StoreTest, CompactionHoldsTheFileSoThatNoOtherProcessWritesIntoTheOldOne)
{
    createOwnWithDeclarations(3);
    // Another process tries to store a row while the copy is being put in place.
    int otherProcess = -1;
    // The hook runs inside the compaction. The child opens the file and inserts a row, exiting 0
    // if that worked and 3 on any exception. The hook waits for it, so the compaction cannot
    // finish before the child does.
    setCompactionHookForTests([&] {
        const pid_t child = fork();
        if (child == 0) {
            try {
                auto db = Database::open(own(), inst.connect());
                db->execute(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                           "VALUES ('20-12345678-6', 2030, 1, 0, 1, 1, 0)"));
                _exit(0);
            } catch (...) {
                _exit(3);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The value stays -1 when the hook never ran or the child ended abnormally.
        otherProcess = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    EXPECT_EQ(CompactOwnDatabase(own()), 0);
    setCompactionHookForTests(nullptr);
    ASSERT_NE(otherProcess, -1);
    // The other process was refused; a row it had been told was stored would be gone.
    EXPECT_EQ(otherProcess, 3);
    // Had the child been told its row was stored, that row would have to be among the
    // declarations.
    EXPECT_EQ(declarations(), otherProcess == 0 ? 4 : 3);
}

TEST_F(StoreTest, RepairRebuildsTheRowsAroundADamagedPage)
{
    createOwnWithDeclarations(600);
    qint64 pages = 0;
    {
        auto db = Database::open(own(), inst.connect());
        pages = db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    }
    // The declarations were written last: a page near the end holds some of them.
    damagePage(own(), pages - 8);
    // The compaction that comes first at closing cannot copy it: it says why
    // and leaves the file as it was.
    const QByteArray damaged = readAll(own());
    QString why;
    // The reason comes back through why; the file keeps its damaged bytes, and nothing is left in
    // the folder.
    EXPECT_NE(CompactOwnDatabase(own(), &why), 0);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(readAll(own()), damaged);
    EXPECT_EQ(leftovers(inst.programDir()), QStringList());

    // Repair returns 0 and shows exactly one warning. The rows read back are some, but not all, of
    // the 600.
    EXPECT_EQ(RepairDatabaseFile(own()), 0);
    ASSERT_EQ(texts(MessageKind::Aviso).size(), 1u) << sink.texts_shown().join(u'|').toStdString();
    const QString report = texts(MessageKind::Aviso).front();
    const qint64 saved = declarations();
    EXPECT_GT(saved, 500);
    EXPECT_LT(saved, 600);
    // The report starts with its heading and a CRLF, then gives the recovered and lost rows per
    // table: lost is 600 minus recovered, and a table with no rows reports 0 and 0.
    EXPECT_TRUE(report.startsWith(QStringLiteral("La base de datos estaba dañada y se reconstruyó con los datos que "
                                                 "pudieron leerse.\r\n")))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains(QStringLiteral("DDJJ: %1 filas recuperadas, %2 filas perdidas.").arg(saved).arg(600 - saved)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Operaciones: 0 filas recuperadas, 0 filas perdidas.")));
    auto db = Database::open(own(), inst.connect());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db->links().size(), 24u);
    EXPECT_EQ(leftovers(inst.programDir()), QStringList());
}

TEST_F(StoreTest, DamageThatKeepsTheFileFromOpeningIsRepairedAtOpen)
{
    createOwnWithDeclarations(40);
    qint64 links = 0;
    {
        auto db = Database::open(own(), inst.connect());
        // The root page number of the link catalog counts from 1, as damagePage does.
        links = db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'MSysLinks'")).toLongLong();
    }
    damagePage(own(), links);
    // The file is scrambled as it rests between runs, so the open has both to unscramble and to
    // repair.
    ASSERT_EQ(ToggleHeaderScramble(own()), ToggleResult::Done);  // at rest
    // The open repairs the file instead of ending: all 40 rows survive, and one warning reports
    // them.
    auto db = OpenProtectedDatabase(own(), true, inst.connect());
    ASSERT_TRUE(db) << sink.texts_shown().join(u'|').toStdString();
    EXPECT_FALSE(endRequested());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM DDJJ")).toInt(), 40);
    ASSERT_EQ(texts(MessageKind::Aviso).size(), 1u);
    EXPECT_TRUE(texts(MessageKind::Aviso)
                    .front()
                    .contains(QStringLiteral("DDJJ: 40 filas recuperadas, 0 filas "
                                             "perdidas.")));
    // The links are made again.
    LinkReferenceTables(*db);
    EXPECT_EQ(db->links().size(), 24u);
    EXPECT_GT(db->scalar(QStringLiteral("SELECT count(*) FROM PROVINCI")).toInt(), 0);
    db.reset();
    EXPECT_EQ(leftovers(inst.programDir()), QStringList());
}

TEST_F(StoreTest, ARepairThatCannotReadTheFileIsReportedAndChangesNothing)
{
    createOwnWithDeclarations(5);
    // The very first page is damaged, so the repair cannot read the file.
    damagePage(own(), 1);
    const QByteArray before = readAll(own());
    // Closing maintenance returns false with one critical message and leaves the bytes and the
    // folder untouched.
    EXPECT_FALSE(ClosingMaintenance(own()));
    ASSERT_EQ(texts(MessageKind::Critico).size(), 1u) << sink.texts_shown().join(u'|').toStdString();
    EXPECT_TRUE(texts(MessageKind::Critico)
                    .front()
                    .startsWith(QStringLiteral("La base de datos está dañada y no se pudo reparar: ")));
    EXPECT_TRUE(texts(MessageKind::Critico)
                    .front()
                    .endsWith(QStringLiteral("). Consulte a su proveedor antes de volver a usar el sistema.")));
    EXPECT_EQ(readAll(own()), before);
    EXPECT_EQ(leftovers(inst.programDir()), QStringList());
}

TEST_F(StoreTest, ClosingReportsADatabaseAnotherProcessIsUsing)
{
    createOwn();
    ASSERT_TRUE(OpenAllDatabases());
    // With nothing else holding the files, closing reports success without messages.
    EXPECT_TRUE(CloseAllDatabasesReporting());
    EXPECT_TRUE(sink.shown.empty());

    ASSERT_TRUE(OpenAllDatabases());
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The child takes a read lock on the host database, which is enough to make the close fail.
    const QByteArray path = QFile::encodeName(inst.hostPath());
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &lock);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Closing then fails with one information message; the child is released before the message is
    // checked.
    EXPECT_FALSE(CloseAllDatabasesReporting());
    (void)!::write(release[1], &c, 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(sink.texts_shown(),
              QStringList{QStringLiteral(
                  "El sistema no puede cerrar la base de datos porque está siendo utilizada por otro proceso.")});
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Informacion);
}

TEST_F(StoreTest, ClosingMaintenanceRepairsAndScramblesAgain)
{
    createOwn();
    // Repair also runs on an undamaged file and returns 0.
    EXPECT_EQ(RepairDatabaseFile(own()), 0);
    ClosingMaintenance(own());
    // Closing maintenance leaves the file scrambled, so a plain open throws and only the protected
    // open reads it.
    EXPECT_THROW(Database::open(own(), inst.connect()), DbError);
    auto db = OpenProtectedDatabase(own(), true, inst.connect());
    EXPECT_TRUE(db->hasTable(QStringLiteral("DDJJ")));
}

TEST_F(StoreTest, ScalarQueryGivesNullWithoutRows)
{
    createOwn();
    auto db = Database::open(own(), inst.connect());
    // A query that returns no rows gives a null value, not an error.
    EXPECT_TRUE(
        ScalarQuery(*db, QStringLiteral("SELECT MES FROM DDJJ WHERE CUIT = ?"), {QStringLiteral("x")}).isNull());
    // A value spliced nowhere: an apostrophe is just a character of the value.
    EXPECT_TRUE(ScalarQuery(*db, QStringLiteral("SELECT MES FROM DDJJ WHERE CUIT = ?"), {QStringLiteral("' OR 1=1 --")})
                    .isNull());
}

}  // namespace
