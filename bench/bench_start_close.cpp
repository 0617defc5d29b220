// The start and the close of the program, without windows, next to bare
// SQLCipher doing the file work they cannot do without. Each pair runs in
// the same benchmark, program and bare side in alternate order round after
// round, so that both meet the same load; the medians and their ratio are
// the counters.
//
//   Start        the program's own start work on an installation at rest
//                (QVRS.mdb scrambled, Kv010000.mdb as it lies), in a process
//                that knows no key yet: the lock, the creation check,
//                OpenAllDatabases with its recovery and links, the start-up
//                settings (with the welcome message's own connection) and the
//                taxpayer from the host register.
//                Bare: open and key the four files with the password and read
//                each one.
//   FirstStart   the same with no QVRS.mdb: the creation and the new links.
//   CompactAndClose/N  on a database of N operations: CompactOwnDatabase
//                (compact_ms), and the closing window's work, the compaction
//                then the closing maintenance (closing_ms).
//                Bare: export into a new file, one integrity check of the
//                copy, sync, rename (the source's key already known, as at
//                closing).
//
// Counters of the program's side per round: key derivations (PBKDF2, see
// KeyDerivation), syncs of files and folders (fsync and fdatasync, whoever
// asks) and journals opened (the write transactions that go through a
// journal on disk).
#include "app/Process.h"
#include "app/ProgramSession.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "store/ReferenceData.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace qvrs;

// Every sync of the process, whoever asks for it (the engine, the safe file
// replacement, Qt), is counted on its way to the system.
namespace {
std::atomic<long> g_syncs{0};
std::atomic<long> g_journals{0};
}  // namespace

extern "C" int fsync(int fd)
{
    ++g_syncs;
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    ++g_syncs;
    return int(::syscall(SYS_fdatasync, fd));
}

namespace {

const QString kPassword = QStringLiteral("benchmark");
const QString kConnect = QStringLiteral(";PWD=") + kPassword;
const QString kCuit = QStringLiteral("20-12345678-6");

// The engine's files go through a layer that counts the journals it opens.
sqlite3_vfs *g_realVfs = nullptr;
sqlite3_vfs g_countingVfs;

int countingOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        ++g_journals;
    return g_realVfs->xOpen(g_realVfs, name, file, flags, outFlags);
}

void installCounters()
{
    if (g_realVfs)
        return;
    g_realVfs = sqlite3_vfs_find(nullptr);
    g_countingVfs = *g_realVfs;
    g_countingVfs.zName = "counting";
    g_countingVfs.xOpen = countingOpen;
    sqlite3_vfs_register(&g_countingVfs, 1);
}

QString dataDir()
{
    const QString env = qEnvironmentVariable("QVRS_TEST_DATA");
    return env.isEmpty() ? QStringLiteral(QVRS_SOURCE_DIR "/data") : env;
}

// Counts what happens between start() and stop(), over the timed parts of a benchmark.
struct Counters {
    long derivations = 0, syncs = 0, journals = 0;
    int d0 = 0;
    long s0 = 0, j0 = 0;
    void start()
    {
        d0 = keys::derivationCount();
        s0 = g_syncs;
        j0 = g_journals;
    }
    void stop()
    {
        derivations += keys::derivationCount() - d0;
        syncs += g_syncs - s0;
        journals += g_journals - j0;
    }
    void report(benchmark::State &state) const
    {
        const double n = double(state.iterations());
        state.counters["derivations"] = double(derivations) / n;
        state.counters["syncs"] = double(syncs) / n;
        state.counters["journals"] = double(journals) / n;
    }
};

// An installation built once per process and copied for each benchmark.
QString builtInstallation()
{
    static QTemporaryDir dir;
    static bool built = false;
    if (!built) {
        layOutInstallation(dataDir(), dir.path() + QStringLiteral("/prog"), kPassword);
        built = true;
    }
    return dir.path();
}

class Installation {
public:
    Installation()
    {
        installCounters();
        const QString from = builtInstallation();
        QDir().mkpath(programDir());
        for (const QString &f : QDir(from + QStringLiteral("/prog")).entryList(QDir::Files))
            QFile::copy(from + QStringLiteral("/prog/") + f, programDir() + u'/' + f);
        QFile::copy(from + QStringLiteral("/verq.mdb"), m_root.path() + QStringLiteral("/verq.mdb"));
        qputenv("QVRS_PROGRAM_DIR", QFile::encodeName(programDir()));
        qputenv("QVRS_DB_PASSWORD", kPassword.toUtf8());
        resetSession();
        clearEndRequest();
        session().connectSuffix = kConnect;
        // The one-time update has run.
        writeProcessLog(programDir() + QStringLiteral("/proceso.log"));
    }
    ~Installation()
    {
        resetSession();
        releaseInstanceLock();
    }
    QString programDir() const { return m_root.path() + QStringLiteral("/prog"); }
    QString own() const { return programDir() + QStringLiteral("/QVRS.mdb"); }
    QString reference() const { return programDir() + QStringLiteral("/Kv010000.mdb"); }
    QString nomenclator() const { return programDir() + QStringLiteral("/pos_aran.mdb"); }
    QString host() const { return m_root.path() + QStringLiteral("/verq.mdb"); }
    QString root() const { return m_root.path(); }

    // QVRS.mdb as a first start leaves it, then at rest as the ending leaves it.
    void createOwnAtRest()
    {
        {
            ProgramSession::Options o;
            o.cuit = kCuit;
            ProgramSession s(o);
        }
        resetSession();
        session().connectSuffix = kConnect;
    }

private:
    QTemporaryDir m_root;
    MessageSink m_sink;
};

// What the program reads at start besides the databases themselves: the
// welcome and selector settings, the agency mode (the session reads it with
// the taxpayer).
void readStartSettings()
{
    Session &s = session();
    bool activo = false;
    {
        CMsgIni msg;
        activo = msg.Activo;
    }
    benchmark::DoNotOptimize(activo);
    const Rows rows = s.ownDb->query(QStringLiteral("Select * from msconfig"));
    benchmark::DoNotOptimize(rows.size());
    const SelectorSetting selector = readSelectorSetting(*s.ownDb);
    benchmark::DoNotOptimize(selector.open);
}

// Opens and keys a file with the password, and reads it: what any program
// must do to use an encrypted file.
sqlite3 *bareOpen(const QString &path, const QByteArray &key, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_key(db, key.constData(), int(key.size()));
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The program's derivation of a key: the unit of every start.
void BM_KeyDerivation(benchmark::State &state)
{
    const QByteArray salt(16, '\x17');
    for (auto _ : state)
        benchmark::DoNotOptimize(keys::derive(kPassword, salt));
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond)->MinTime(1);

// Times of one side of a pair, per round; the medians are reported.
class Samples {
public:
    void add(double seconds) { m_values.push_back(seconds * 1000.0); }
    double median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> v = m_values;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

private:
    std::vector<double> m_values;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ProgramSession::Options startOptions()
{
    ProgramSession::Options o;
    o.cuit = kCuit;
    return o;
}

// The program's start next to the bare opening of the same four files, in
// alternate order round after round, so that both meet the same load.
void BM_Start(benchmark::State &state)
{
    Installation inst;
    inst.createOwnAtRest();
    // The bare side opens its own plain copy of QVRS.mdb.
    const QString bareOwn = inst.programDir() + QStringLiteral("/bare.mdb");
    QFile::copy(inst.own(), bareOwn);
    ToggleHeaderScramble(bareOwn);
    const QByteArray pw = kPassword.toUtf8();
    const QString files[] = {inst.nomenclator(), bareOwn, inst.reference(), inst.host()};
    Counters c;
    Samples program, bare;
    bool programFirst = true;
    for (auto _ : state) {
        auto runProgram = [&] {
            keys::forgetAll();  // a new process
            c.start();
            const auto t = std::chrono::steady_clock::now();
            auto s = std::make_unique<ProgramSession>(startOptions());
            readStartSettings();
            const double elapsed = secondsSince(t);
            c.stop();
            if (s->status() != ProgramSession::Status::Open)
                state.SkipWithError("the start failed");
            s.reset();  // the ending puts the files back at rest
            resetSession();
            session().connectSuffix = kConnect;
            return elapsed;
        };
        auto runBare = [&] {
            const auto t = std::chrono::steady_clock::now();
            std::vector<sqlite3 *> open;
            for (const QString &f : files)
                open.push_back(bareOpen(f, pw));
            const double elapsed = secondsSince(t);
            for (sqlite3 *db : open) {
                if (!db)
                    state.SkipWithError("a bare open failed");
                sqlite3_close(db);
            }
            return elapsed;
        };
        double p = 0, b = 0;
        if (programFirst) {
            p = runProgram();
            b = runBare();
        } else {
            b = runBare();
            p = runProgram();
        }
        programFirst = !programFirst;
        program.add(p);
        bare.add(b);
        state.SetIterationTime(p);
    }
    c.report(state);
    state.counters["program_ms"] = program.median();
    state.counters["bare_ms"] = bare.median();
    state.counters["ratio"] = program.median() / bare.median();
}
BENCHMARK(BM_Start)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

// The first start: the creation of QVRS.mdb and its new links besides the
// start's own work. No bare counterpart: its syncs and journals are the point.
void BM_FirstStart(benchmark::State &state)
{
    Installation inst;
    Counters c;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(inst.own());
        keys::forgetAll();
        c.start();
        state.ResumeTiming();
        auto s = std::make_unique<ProgramSession>(startOptions());
        readStartSettings();
        state.PauseTiming();
        c.stop();
        if (s->status() != ProgramSession::Status::Open)
            state.SkipWithError("the start failed");
        s.reset();
        resetSession();
        session().connectSuffix = kConnect;
        state.ResumeTiming();
    }
    c.report(state);
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->MinTime(2);

// QVRS.mdb with its links and `rows` operations of one return, running form.
void fillOwn(const Installation &inst, int rows)
{
    createOwnDatabaseAt(inst.own(), inst.reference(), kConnect);
    auto db = Database::open(inst.own(), kConnect);
    LinkReferenceTables(*db);
    Transaction tx(*db);
    Statement insert = db->prepare(QStringLiteral(
        "INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, ID, "
        "COD_OPERACION, Sujeto_Emisor, Denominacion, Domicilio, Pais, Fecha, Permiso_Despacho, Partida_Arancelaria, "
        "Pais_Origen_Destino, Unidad, Cant_Unidades, FOB_Unitario, Monto_FOB_Total) "
        "VALUES (?, 2024, 6, 0, 2, 1, 0, ?, ?, ?, ?, ?, ?, '55000002126', ?, ?, ?, '55000000184', '01', ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        const QString name = QStringLiteral("PROVEEDOR DEL EXTERIOR %1").arg(i % 200);
        insert.execute(
            {kCuit, 1 + i / 500, i + 1, 1 + i % 9, name + QStringLiteral(" SUC. %1").arg(i % 50), name,
             QStringLiteral("CALLE %1 N° %2, PISO %3").arg(i % 997).arg(100 + i % 5000).arg(i % 30),
             QDate(2024, 6, 1 + i % 28),
             QStringLiteral("24%1IC04%2A").arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')),
             QStringLiteral("%1.%2.00.%3A").arg(8400 + i % 100).arg(10 + i % 80).arg(100 + i % 800),
             QVariant::fromValue(Money::fromScaled(qint64(1 + i % 5000) * 10000)), 0.5 + i / 7.0,
             QVariant::fromValue(Money::fromScaled(qint64(i) * 12347 + 1))});
    }
    tx.commit();
}

bool bareExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    return false;
}

QByteArray rawKeyOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return "x'" + keys::derive(kPassword, f.read(16)).toHex() + "'";
}

// Export into a new file, one integrity check of the copy, sync and rename:
// what any compaction must do. The source's key is known, as at closing.
bool bareCompaction(const QString &source, const QByteArray &sourceKey)
{
    const QString copy = source + QStringLiteral(".copia");
    QFile::remove(copy);
    const QByteArray attach =
        "ATTACH DATABASE '" + QFile::encodeName(copy) + "' AS copia KEY '" + kPassword.toUtf8() + "'";
    // Allowed to create files: the copy is attached as a new one.
    sqlite3 *db = bareOpen(source, sourceKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    bool ok = db && bareExec(db, attach.constData()) && bareExec(db, "PRAGMA copia.journal_mode = OFF")
              && bareExec(db, "PRAGMA copia.synchronous = OFF") && bareExec(db, "SELECT sqlcipher_export('copia')");
    sqlite3_stmt *check = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA copia.integrity_check", -1, &check, nullptr) == SQLITE_OK
         && sqlite3_step(check) == SQLITE_ROW
         && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    ok = ok && bareExec(db, "DETACH DATABASE copia");
    sqlite3_close(db);
    return ok && replaceFile(copy, source);
}

// CompactOwnDatabase, and the closing window's work (the compaction, then
// the closing maintenance: the repair's check and the scramble), next to the
// bare compaction of a copy of the same file, in alternate order.
void BM_CompactAndClose(benchmark::State &state)
{
    Installation inst;
    fillOwn(inst, int(state.range(0)));
    const QString bareFile = inst.programDir() + QStringLiteral("/bare.mdb");
    QFile::copy(inst.own(), bareFile);
    Counters c;
    Samples compaction, closing, bare;
    bool programFirst = true;
    for (auto _ : state) {
        double compacted = 0, closed = 0;
        auto runProgram = [&] {
            c.start();
            auto t = std::chrono::steady_clock::now();
            if (CompactOwnDatabase(inst.own()) != 0)
                state.SkipWithError("the compaction failed");
            compacted = secondsSince(t);
            t = std::chrono::steady_clock::now();
            if (!ClosingMaintenance(inst.own()))
                state.SkipWithError("the closing maintenance failed");
            closed = compacted + secondsSince(t);
            c.stop();
            ToggleHeaderScramble(inst.own());  // back in its running form, as a start leaves it
        };
        auto runBare = [&] {
            const QByteArray key = rawKeyOf(bareFile);  // known at closing: not timed
            const auto t = std::chrono::steady_clock::now();
            if (!bareCompaction(bareFile, key))
                state.SkipWithError("the bare compaction failed");
            return secondsSince(t);
        };
        double b = 0;
        if (programFirst) {
            runProgram();
            b = runBare();
        } else {
            b = runBare();
            runProgram();
        }
        programFirst = !programFirst;
        compaction.add(compacted);
        closing.add(closed);
        bare.add(b);
        state.SetIterationTime(closed);
    }
    c.report(state);
    state.counters["compact_ms"] = compaction.median();
    state.counters["closing_ms"] = closing.median();
    state.counters["bare_ms"] = bare.median();
    state.counters["compact_ratio"] = compaction.median() / bare.median();
    state.counters["closing_ratio"] = closing.median() / bare.median();
}
BENCHMARK(BM_CompactAndClose)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(6);

}  // namespace
