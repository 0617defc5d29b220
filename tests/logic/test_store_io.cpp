// What the store's files go through on the disk: which files are synced and
// renamed in which order, which ones get a journal (a write transaction) and
// which ones are opened at all. The system's sync and rename calls of the
// whole process, the engine's included, are recorded on their way out.
#include "TestSupport.h"

#include "app/Process.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace qvrs;

namespace {

struct Event {
    enum Kind { Sync, Rename, Journal, Open } kind;
    QString path;  // the file synced, opened or given a journal; the new name of a rename
    QString from;  // the old name of a rename
};

std::mutex g_mutex;
std::vector<Event> g_events;
bool g_recording = false;

void record(Event e)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_recording)
        g_events.push_back(std::move(e));
}

QString pathOfDescriptor(int fd)
{
    char buffer[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

}  // namespace

extern "C" int fsync(int fd)
{
    record({Event::Sync, pathOfDescriptor(fd), {}});
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    record({Event::Sync, pathOfDescriptor(fd), {}});
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char *from, const char *to)
{
    record({Event::Rename, QFileInfo(QFile::decodeName(to)).absoluteFilePath(),
            QFileInfo(QFile::decodeName(from)).absoluteFilePath()});
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

// The engine's files go through a layer that records the databases and
// journals it opens.
sqlite3_vfs *g_realVfs = nullptr;
sqlite3_vfs g_recordingVfs;

int recordingOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        record({Event::Journal, QFile::decodeName(name), {}});
    else if (name && (flags & SQLITE_OPEN_MAIN_DB))
        record({Event::Open, QFile::decodeName(name), {}});
    return g_realVfs->xOpen(g_realVfs, name, file, flags, outFlags);
}

void installRecorder()
{
    if (g_realVfs)
        return;
    g_realVfs = sqlite3_vfs_find(nullptr);
    g_recordingVfs = *g_realVfs;
    g_recordingVfs.zName = "recording";
    g_recordingVfs.xOpen = recordingOpen;
    sqlite3_vfs_register(&g_recordingVfs, 1);
}

QString describe(const std::vector<Event> &events)
{
    static const char *const kinds[] = {"sync", "rename", "journal", "open"};
    QStringList out;
    for (const Event &e : events)
        out << QString::fromLatin1(kinds[e.kind]) + u' '
                   + (e.from.isEmpty() ? QString() : e.from + QStringLiteral(" -> ")) + e.path;
    return out.join(u'\n');
}

qint64 modifiedNs(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class StoreIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installRecorder();
        resetSession();
        clearEndRequest();
        session().connectSuffix = inst.connect();
    }
    void TearDown() override
    {
        stop();
        resetSession();
        clearEndRequest();
    }
    void start()
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_events.clear();
        g_recording = true;
    }
    std::vector<Event> stop()
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_recording = false;
        return std::exchange(g_events, {});
    }
    static std::vector<Event> only(const std::vector<Event> &events, Event::Kind kind, const QString &path = {})
    {
        std::vector<Event> out;
        for (const Event &e : events)
            if (e.kind == kind && (path.isEmpty() || e.path == path))
                out.push_back(e);
        return out;
    }
    // Closes the program's files as an ending does (QVRS.mdb compacted, checked
    // and scrambled, Kv010000.mdb as it lies), and forgets every key, as a new
    // process starts.
    void restAsAfterAnEnding()
    {
        ASSERT_EQ(CompactOwnDatabase(own()), 0);
        ASSERT_TRUE(ClosingMaintenance(own()));
        resetSession();
        session().connectSuffix = inst.connect();
        keys::forgetAll();
    }
    QString own() const { return QFileInfo(inst.ownPath()).absoluteFilePath(); }
    QString reference() const { return QFileInfo(inst.referencePath()).absoluteFilePath(); }
    QString folder() const { return QFileInfo(inst.programDir()).absoluteFilePath(); }

    test::TempInstall inst;
    MessageSink sink;
};

// The new database is complete on the disk before it takes its name: written
// as a scratch file without a journal or a sync per statement, synced once,
// renamed, and the rename synced with its folder.
TEST_F(StoreIoTest, TheNewDatabaseIsSyncedOnceBeforeItTakesItsName)
{
    const QString temp = own() + QStringLiteral(".new");
    start();
    createOwnDatabaseAt(own(), reference(), inst.connect());
    const std::vector<Event> events = stop();
    EXPECT_TRUE(only(events, Event::Journal).empty()) << describe(events).toStdString();
    const std::vector<Event> syncsAndRenames = [&] {
        std::vector<Event> out;
        for (const Event &e : events)
            if (e.kind == Event::Sync || e.kind == Event::Rename)
                out.push_back(e);
        return out;
    }();
    ASSERT_EQ(syncsAndRenames.size(), 3u) << describe(events).toStdString();
    EXPECT_EQ(syncsAndRenames[0].kind, Event::Sync);
    EXPECT_EQ(syncsAndRenames[0].path, temp);
    EXPECT_EQ(syncsAndRenames[1].kind, Event::Rename);
    EXPECT_EQ(syncsAndRenames[1].from, temp);
    EXPECT_EQ(syncsAndRenames[1].path, own());
    EXPECT_EQ(syncsAndRenames[2].kind, Event::Sync);
    EXPECT_EQ(syncsAndRenames[2].path, folder());

    auto db = Database::open(own(), inst.connect());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db->tableNames().size(), 5);
    EXPECT_EQ(db->links().size(), 18u);
}

// The first start creates the database and makes the six links the creation
// does not: one write transaction on a journal, whatever the number of links.
TEST_F(StoreIoTest, TheFirstStartWritesTheDatabaseInOneTransaction)
{
    start();
    ASSERT_TRUE(CreateOwnDatabaseWhenMissing());
    ASSERT_TRUE(OpenAllDatabases()) << sink.texts_shown().join(u'|').toStdString();
    const std::vector<Event> events = stop();
    EXPECT_EQ(only(events, Event::Journal).size(), 1u) << describe(events).toStdString();
    EXPECT_EQ(only(events, Event::Journal, own() + QStringLiteral("-journal")).size(), 1u);
    // The creation's sync and its folder's, and those of the one commit (the
    // journal's, the database's, and the folder's once the journal is gone,
    // which makes the commit durable).
    EXPECT_LE(only(events, Event::Sync).size(), 7u) << describe(events).toStdString();
    const std::vector<Event> syncs = only(events, Event::Sync);
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().path, folder()) << describe(events).toStdString();
    // Kv010000.mdb is only read.
    EXPECT_TRUE(only(events, Event::Sync, reference()).empty()) << describe(events).toStdString();
    EXPECT_EQ(session().ownDb->links().size(), 24u);
    EXPECT_TRUE(sink.shown.empty());
}

// Kv010000.mdb rests as it lies once the program has used it: a start opens
// it as it is, without changing a byte of its header or deriving a key for a
// header it does not have.
TEST_F(StoreIoTest, TheReferenceDatabaseIsOpenedAsItLies)
{
    ASSERT_TRUE(CreateOwnDatabaseWhenMissing());
    ASSERT_TRUE(OpenAllDatabases());
    restAsAfterAnEnding();
    const qint64 modified = modifiedNs(reference());
    const int derivations = keys::derivationCount();
    start();
    ASSERT_TRUE(OpenAllDatabases()) << sink.texts_shown().join(u'|').toStdString();
    const std::vector<Event> events = stop();
    EXPECT_EQ(modifiedNs(reference()), modified);
    EXPECT_TRUE(only(events, Event::Sync, reference()).empty()) << describe(events).toStdString();
    EXPECT_EQ(keys::derivationCount() - derivations, 4);
    EXPECT_TRUE(only(events, Event::Journal).empty()) << describe(events).toStdString();

    // Opened alone, in a process that knows no key yet: one derivation, no write.
    CloseAllDatabases();
    keys::forgetAll();
    const int alone = keys::derivationCount();
    auto db = OpenProtectedDatabase(reference(), Unscramble::AsItLiesFirst, inst.connect());
    ASSERT_TRUE(db);
    EXPECT_EQ(keys::derivationCount() - alone, 1);
    EXPECT_EQ(modifiedNs(reference()), modified);
    EXPECT_TRUE(sink.shown.empty());
}

// A reference database left scrambled (by an earlier version, or as shipped
// so) still opens: tried as it lies, then with its header toggled, and left
// in the running form.
TEST_F(StoreIoTest, AScrambledReferenceDatabaseOpensAndRestsUnscrambled)
{
    const QByteArray plain = [&] {
        QFile f(reference());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(ToggleHeaderScramble(reference()), ToggleResult::Done);
    keys::forgetAll();
    auto db = OpenProtectedDatabase(reference(), Unscramble::AsItLiesFirst, inst.connect());
    ASSERT_TRUE(db) << sink.texts_shown().join(u'|').toStdString();
    EXPECT_GT(db->scalar(QStringLiteral("SELECT count(*) FROM PROVINCI")).toInt(), 0);
    db.reset();
    QFile f(reference());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), plain);
    EXPECT_TRUE(sink.shown.empty());
}

// The compaction's copy is written without a journal or a sync per statement:
// it is synced before it takes the database's name, and the rename with its
// folder.
TEST_F(StoreIoTest, TheCompactedCopyIsSyncedBeforeItTakesTheName)
{
    createOwnDatabaseAt(own(), reference(), inst.connect());
    const QString scratch = folder() + QStringLiteral("/SBaseAux.mdb");
    start();
    ASSERT_EQ(CompactOwnDatabase(own()), 0);
    const std::vector<Event> events = stop();
    EXPECT_TRUE(only(events, Event::Journal).empty()) << describe(events).toStdString();
    std::vector<Event> order;
    for (const Event &e : events)
        if (e.kind == Event::Sync || e.kind == Event::Rename)
            order.push_back(e);
    ASSERT_EQ(order.size(), 3u) << describe(events).toStdString();
    EXPECT_EQ(order[0].kind, Event::Sync);
    EXPECT_EQ(order[0].path, scratch);
    EXPECT_EQ(order[1].kind, Event::Rename);
    EXPECT_EQ(order[1].from, scratch);
    EXPECT_EQ(order[1].path, own());
    EXPECT_EQ(order[2].kind, Event::Sync);
    EXPECT_EQ(order[2].path, folder());
}

// The closing maintenance right after the compaction does not read again the
// copy the compaction has just checked; a file changed since, or damaged, is
// checked (and rebuilt) as usual.
TEST_F(StoreIoTest, TheClosingMaintenanceChecksOnlyWhatTheCompactionDidNot)
{
    const QString insertRow = QStringLiteral(
        "INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) VALUES ('20-12345678-6', ?, 1, 0, "
        "1, 1, 0)");
    struct Case {
        const char *what;
        bool compacted;
        std::function<void()> meanwhile;  // between the compaction and the maintenance
        bool checked;
    };
    const Case cases[] = {
        {"just compacted", true, [] {}, false},
        {"not compacted", false, [] {}, true},
        {"written since", true,
         [&] {
             auto db = Database::open(own(), inst.connect());
             db->execute(insertRow, {2031});
         },
         true},
        {"replaced since", true,
         [&] {
             const QString copy = own() + QStringLiteral(".copia");
             QFile::remove(copy);
             ASSERT_TRUE(QFile::copy(own(), copy));
             ASSERT_TRUE(QFile::remove(own()));
             ASSERT_TRUE(QFile::rename(copy, own()));
         },
         true},
    };
    createOwnDatabaseAt(own(), reference(), inst.connect());
    for (const Case &c : cases) {
        if (c.compacted) {
            ASSERT_EQ(CompactOwnDatabase(own()), 0) << c.what;
        }
        c.meanwhile();
        start();
        EXPECT_TRUE(ClosingMaintenance(own())) << c.what;
        const std::vector<Event> events = stop();
        EXPECT_EQ(!only(events, Event::Open, own()).empty(), c.checked) << c.what << "\n"
                                                                        << describe(events).toStdString();
        // Scrambled at rest either way, and whole.
        EXPECT_THROW(Database::open(own(), inst.connect()), DbError) << c.what;
        auto db = OpenProtectedDatabase(own(), Unscramble::ToggledFirst, inst.connect());
        ASSERT_TRUE(db) << c.what;
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
    EXPECT_TRUE(sink.shown.empty()) << sink.texts_shown().join(u'|').toStdString();
}

// A page damaged after the compaction (the file changed since) is found by
// the closing maintenance and rebuilt.
TEST_F(StoreIoTest, DamageAfterTheCompactionIsFoundAtClosing)
{
    createOwnDatabaseAt(own(), reference(), inst.connect());
    {
        auto db = Database::open(own(), inst.connect());
        LinkReferenceTables(*db);
        Transaction t(*db);
        Statement insert = db->prepare(
            QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, MESCIERRE) "
                           "VALUES ('20-12345678-6', ?, ?, 0, 1, 1, 0, 6)"));
        for (int i = 0; i < 600; ++i)
            insert.execute({2000 + i / 12, 1 + i % 12});
        t.commit();
    }
    ASSERT_EQ(CompactOwnDatabase(own()), 0);
    qint64 pages = 0;
    {
        auto db = Database::open(own(), inst.connect());
        pages = db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    }
    {
        // The same size, other bytes in the middle of a page of declarations.
        QFile f(own());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((pages - 4) * 1024 + 512));
        ASSERT_EQ(f.write(QByteArray(16, '\x5a')), 16);
    }
    EXPECT_TRUE(ClosingMaintenance(own()));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Aviso);
    EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("La base de datos estaba dañada y se reconstruyó")))
        << sink.shown[0].text.toStdString();
}

}  // namespace
