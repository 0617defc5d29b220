#include "store/Store.h"

#include "platform/FileIo.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "store/Schema.h"
#include "store/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qvrs {

const QString kRecoveredFromInterruption = QStringLiteral("La base de datos se recuperó de un cierre interrumpido.");

namespace {

bool g_failCompaction = false;
std::function<void()> g_compactionHook;
std::function<void(const QString &)> g_compactionCopyHook;

const QString kMissingDatabase =
    QStringLiteral("No se encuentra la base de datos , por favor reinstale el sistema o consulte a su proveedor.");
const QString kLockedDatabase = QStringLiteral(
    "El sistema no puede abrir la base de datos. Verifique si el sistema ya está abierto u otro proceso tiene "
    "bloqueada la base de datos.");
const QString kMissingNomenclator = QStringLiteral(
    "El funcionamiento de la aplicacion requiere la instalacion de la tabla Nomenclador Arancelario, de lo "
    "contrario no podra confeccionar la Declaracion Jurada. Si necesita mas informacion, consulte el documento de "
    "instalacion.");

bool unreadable(const DbError &e)
{
    return e.number() == DbErr::NotADatabase || e.number() == DbErr::Damaged;
}

// A row of a damaged file that cannot be stored again as it reads (damage
// can also show as values the columns refuse).
bool rowLost(const DbError &e)
{
    switch (e.number()) {
    case DbErr::NotADatabase:
    case DbErr::Damaged:
    case DbErr::DuplicateKey:
    case DbErr::NullInKey:
    case DbErr::ZeroLength:
    case DbErr::TooLong:
    case DbErr::NumericOverflow:
        return true;
    default:
        return false;
    }
}

QString journalOf(const QString &path)
{
    return path + QStringLiteral("-journal");
}

// Removes a scratch database together with the journal the engine may have left beside it.
void removeDatabaseFile(const QString &path)
{
    fileio::removeIfExists(path);
    fileio::removeIfExists(journalOf(path));
}

// The engine keeps its journal beside the file only while it changes the
// file; one that is still there was left by a change cut short.
bool hasJournal(const QString &path)
{
    const QFileInfo journal(journalOf(path));
    return journal.isFile() && journal.size() > 0;
}

// Holds the main file of the connection exclusively until the connection
// closes: no other process can read or write it meanwhile. The lock is the
// engine's own, so that no lock of another descriptor of the same file (which
// the system would drop together with the engine's) is involved.
void holdExclusively(Database &db, const QString &schema = QStringLiteral("main"))
{
    db.execute(QStringLiteral("PRAGMA \"%1\".locking_mode = EXCLUSIVE").arg(schema));
    db.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    db.execute(QStringLiteral("COMMIT"));
}

// Writes every table of `source` into a new file `target`. The copy is a
// scratch file until it has been checked and synced, and it takes the place
// of the source only then: it is written without a journal and without a
// sync per statement.
void exportCopy(Database &source, const QString &target, const QString &connect)
{
    Database::createScratch(target, connect)->close();
    source.attach(target, QStringLiteral("copia"));
    source.execute(QStringLiteral("PRAGMA copia.journal_mode = OFF"));
    source.execute(QStringLiteral("PRAGMA copia.synchronous = OFF"));
    source.scalar(QStringLiteral("SELECT sqlcipher_export('copia')"));
    source.detach(QStringLiteral("copia"));
}

// Checks the copy as it lies in its file: attached anew, nothing of it is in
// memory, and every page is read back from the file. Its key is known since
// its creation: the check derives none.
void checkCopy(Database &source, const QString &target)
{
    source.attach(target, QStringLiteral("verificar"));
    const QString verdict = source.scalar(QStringLiteral("PRAGMA verificar.integrity_check")).toString();
    source.detach(QStringLiteral("verificar"));
    if (g_failCompaction || verdict != QLatin1String("ok"))
        throw DbError(DbErr::Damaged, QStringLiteral("La copia de la base de datos no es válida."));
}

// What tells one version of a file from another without reading it: the file
// itself (a rename brings another), its size and its modification and change
// times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;  // nanoseconds
    qint64 changed = 0;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The file the last compaction put in place after checking it.
struct CheckedFile {
    QString path;
    FileStamp stamp;
};
std::optional<CheckedFile> g_checkedByCompaction;

// True (once) when `path` is the file the compaction has just checked, as it
// left it: the closing maintenance that follows need not check it again.
bool checkedByCompaction(const QString &path)
{
    const std::optional<CheckedFile> checked = std::exchange(g_checkedByCompaction, std::nullopt);
    if (!checked || checked->path != QFileInfo(path).absoluteFilePath())
        return false;
    const std::optional<FileStamp> now = stampOf(path);
    return now && *now == checked->stamp;
}

// ------------------------------------------------------------------ header

// The file's first bytes, up to the last scrambled position: the part of the
// header a toggle rewrites.
constexpr int kHeaderSpan = (kHeaderScramblePositions - 1) * 10 + 1;

ToggleResult refuseLocked()
{
    ShowMessage(kLockedDatabase, MessageKind::Critico);
    requestEnd(1);
    return ToggleResult::Locked;
}

// Runs `change` on the header of the file, with the file locked against other
// processes, and writes the changed header back in one write, flushed to the
// disk unless `flush` is false. The change gets the header as it lies and
// answers the header to write.
ToggleResult changeHeader(const QString &path, const std::function<QByteArray(const QByteArray &)> &change,
                          bool flush = true)
{
    int error = 0;
    const int fd = fileio::openForChange(path, &error);
    if (fd < 0) {
        if (error == EACCES || error == EPERM || error == ETXTBSY)
            return refuseLocked();
        return ToggleResult::Failed;
    }
    // Another process using the file holds a lock on it (the engine's own
    // locks are advisory locks of this kind): the header must not change under it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        fileio::closeDescriptor(fd);
        return refuseLocked();
    }
    QByteArray header(kHeaderSpan, '\0');
    const ssize_t n = ::pread(fd, header.data(), size_t(header.size()), 0);
    ToggleResult result = ToggleResult::Failed;
    if (n > 0) {
        header.truncate(n);
        const QByteArray changed = change(header);
        if (changed == header || writeInPlace(fd, 0, changed, nullptr, flush))
            result = ToggleResult::Done;
    }
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    fileio::closeDescriptor(fd);
    return result;
}

// The header with the first `count` scrambled positions toggled.
QByteArray toggledFirst(QByteArray header, int count)
{
    for (int i = 0; i < count; ++i) {
        const qsizetype pos = qsizetype(i) * 10;
        if (pos < header.size())
            header[pos] = char(uchar(header[pos]) ^ kHeaderScrambleMask);
    }
    return header;
}

std::optional<QByteArray> readHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(kHeaderSpan);
}

// A header toggle cut short leaves the first positions in one form and the
// others in the other: neither the file nor its toggled form opens. Tries the
// file with the first k positions toggled, and its toggled form likewise, for
// k = 1 … 39; the first that opens stays on disk (the running form). When none
// does, the header is put back as it was found.
std::unique_ptr<Database> recoverInterruptedToggle(const QString &path, const QString &connect)
{
    const std::optional<QByteArray> found = readHeader(path);
    if (!found || found->isEmpty())
        return nullptr;
    const QByteArray bases[] = {*found, toggledFirst(*found, kHeaderScramblePositions)};
    for (int k = 1; k < kHeaderScramblePositions; ++k) {
        for (const QByteArray &base : bases) {
            // Trials are not flushed one by one: only the header that opens
            // (or the one found) is left on the disk.
            const QByteArray candidate = toggledFirst(base, k);
            if (changeHeader(
                    path, [&](const QByteArray &) { return candidate; }, false)
                != ToggleResult::Done)
                return nullptr;
            try {
                auto db = Database::open(path, connect);
                syncFile(path);
                return db;
            } catch (const DbError &) {
                // Not this one.
            }
        }
    }
    changeHeader(path, [&](const QByteArray &) { return *found; });
    return nullptr;
}

// ------------------------------------------------------------------ repair

qint64 scalarInt(Database &db, const QString &sql, const Params &params = {})
{
    return db.scalar(sql, params).toLongLong();
}

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Copies the rows of one table of the damaged file (attached as "dano") into
// the same table of the new file (main), a row at a time by rowid, stepping
// over the rowid ranges whose pages cannot be read.
class TableRescuer {
public:
    TableRescuer(Database &db, const QString &table) : m_db(db), m_table(quoted(table)) {}

    TableSalvage run(const QString &name)
    {
        TableSalvage result;
        result.table = name;
        // Each statement is its own transaction: after a read runs into a
        // damaged page, the engine reads on only once the transaction is over.
        Statement copyRow =
            m_db.prepare(QStringLiteral("INSERT INTO main.%1 SELECT * FROM dano.%1 WHERE rowid = ?").arg(m_table));
        Statement copyRange = m_db.prepare(
            QStringLiteral("INSERT INTO main.%1 SELECT * FROM dano.%1 WHERE rowid BETWEEN ? AND ?").arg(m_table));
        std::optional<qint64> next = std::numeric_limits<qint64>::min();
        while (next) {
            std::vector<qint64> rowids;
            try {
                rowids = following(*next, 256);
            } catch (const DbError &e) {
                if (!unreadable(e))
                    throw;
                // The batch runs into a damaged page: take its rows one at a time.
                try {
                    rowids = following(*next, 1);
                } catch (const DbError &again) {
                    if (!unreadable(again))
                        throw;
                    m_damaged = true;
                    next = firstReadableAfter(*next);
                    continue;
                }
            }
            if (rowids.empty())
                break;
            if (!copy(copyRange, {rowids.front(), rowids.back()})) {
                // Some row of the range cannot be read whole: row by row.
                for (qint64 rowid : rowids)
                    if (!copy(copyRow, {rowid}))
                        m_damaged = true;
            }
            next = rowids.back() == std::numeric_limits<qint64>::max() ? std::nullopt
                                                                       : std::optional<qint64>(rowids.back() + 1);
        }
        result.saved = scalarInt(m_db, QStringLiteral("SELECT count(*) FROM main.%1").arg(m_table));
        if (!m_damaged) {
            result.lost = 0;
        } else if (const std::optional<qint64> indexed = rowsInKeyIndex(name)) {
            result.lost = std::max<qint64>(0, *indexed - result.saved);
        }
        return result;
    }

private:
    // The rowids from `from` on, at most `limit` of them.
    std::vector<qint64> following(qint64 from, int limit)
    {
        std::vector<qint64> out;
        const Rows rows =
            m_db.query(QStringLiteral("SELECT rowid FROM dano.%1 WHERE rowid >= ? ORDER BY rowid LIMIT %2")
                           .arg(m_table)
                           .arg(limit),
                       {from});
        for (const Row &r : rows)
            out.push_back(r.value(0).toLongLong());
        return out;
    }

    // False when the rows cannot be stored as they read (nothing of them is then stored).
    bool copy(Statement &statement, const Params &params)
    {
        try {
            statement.execute(params);
            return true;
        } catch (const DbError &e) {
            if (!rowLost(e))
                throw;
            return false;
        }
    }

    bool readableFrom(qint64 from)
    {
        try {
            following(from, 1);
            return true;
        } catch (const DbError &e) {
            if (!unreadable(e))
                throw;
            return false;
        }
    }

    // The smallest rowid after `from` from which the table can be read again
    // (the end of a damaged range), found by doubling steps then halving; none
    // when the rest of the table cannot be read.
    std::optional<qint64> firstReadableAfter(qint64 from)
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        qint64 bad = from;
        qint64 step = 1;
        qint64 good = 0;
        for (;;) {
            if (bad > max - step)
                return std::nullopt;
            const qint64 probe = bad + step;
            if (readableFrom(probe)) {
                good = probe;
                break;
            }
            bad = probe;
            if (step <= max / 2)
                step *= 2;
        }
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            if (readableFrom(mid))
                good = mid;
            else
                bad = mid;
        }
        return good;
    }

    // The rows the table's primary-key index still lists, when it can be read.
    std::optional<qint64> rowsInKeyIndex(const QString &name)
    {
        try {
            const QVariant index =
                m_db.scalar(QStringLiteral("SELECT name FROM dano.sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                           "AND name LIKE 'sqlite\\_autoindex\\_%' ESCAPE '\\' ORDER BY name LIMIT 1"),
                            {name});
            if (index.isNull())
                return std::nullopt;
            return scalarInt(
                m_db,
                QStringLiteral("SELECT count(*) FROM dano.%1 INDEXED BY %2").arg(m_table, quoted(index.toString())));
        } catch (const DbError &) {
            return std::nullopt;
        }
    }

    Database &m_db;
    QString m_table;
    bool m_damaged = false;
};

// Rebuilds `path` from what can be read of it into `rebuilt`, then puts the
// rebuilt file in place. The damaged file is held exclusively until then.
RepairOutcome rebuildReadable(const QString &path, const QString &rebuilt, const QString &connect)
{
    RepairOutcome outcome;
    auto db = Database::create(rebuilt, connect);
    // The new file is a scratch file until it is complete and checked: it is
    // written without the cost of a journal on disk and a sync per statement,
    // and synced once before it takes the damaged file's place.
    db->execute(QStringLiteral("PRAGMA main.journal_mode = MEMORY"));
    db->execute(QStringLiteral("PRAGMA main.synchronous = OFF"));
    db->attach(path, QStringLiteral("dano"));
    holdExclusively(*db, QStringLiteral("dano"));
    const Rows schema = db->query(QStringLiteral("SELECT type, name, sql FROM dano.sqlite_master "
                                                 "WHERE sql IS NOT NULL ORDER BY rowid"));
    db->execute(QStringLiteral("PRAGMA main.user_version = %1")
                    .arg(scalarInt(*db, QStringLiteral("PRAGMA dano.user_version"))));
    std::vector<QString> tables;
    for (const Row &r : schema) {
        const QString name = r.value(1).toString();
        if (r.value(0).toString() != QLatin1String("table") || name.startsWith(QLatin1String("sqlite_")))
            continue;
        db->execute(r.value(2).toString());
        tables.push_back(name);
    }
    for (const QString &table : tables) {
        TableRescuer rescuer(*db, table);
        outcome.tables.push_back(rescuer.run(table));
    }
    // Indexes, views and triggers once the rows are in.
    for (const Row &r : schema) {
        const QString type = r.value(0).toString();
        if (type != QLatin1String("table") && !r.value(1).toString().startsWith(QLatin1String("sqlite_")))
            db->execute(r.value(2).toString());
    }
    if (db->scalar(QStringLiteral("PRAGMA main.integrity_check")).toString() != QLatin1String("ok"))
        throw DbError(DbErr::Damaged, QStringLiteral("La base de datos reconstruida no es válida."));
    // A journal of the damaged file (one the engine played back as it read the
    // file) must not be taken for one of the rebuilt file. Nobody else can have
    // one open: the damaged file is held.
    fileio::removeIfExists(journalOf(path));
    QString error;
    if (!replaceFile(rebuilt, path, &error))
        throw DbError(DbErr::Generic, error);
    outcome.rebuilt = true;
    return outcome;
}

QString rowsText(qint64 n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

// Another process holds a lock on the file (it is using the database). Asked
// only after this process closed the file: the probe's descriptor, once
// closed, would take this process's own locks on the file with it.
bool usedByAnotherProcess(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool used = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return used;
}

}  // namespace

void setCompactionFailureForTests(bool fail)
{
    g_failCompaction = fail;
}

void setCompactionHookForTests(std::function<void()> hook)
{
    g_compactionHook = std::move(hook);
}

void setCompactionCopyHookForTests(std::function<void(const QString &)> copyHook)
{
    g_compactionCopyHook = std::move(copyHook);
}

void ReportUnexpectedError(int number, const QString &description)
{
    ShowMessage(QStringLiteral("Error inesperado: ") + QString::number(number) + u' ' + description,
                MessageKind::Critico);
}

void ReportCompactionFailure(int number, const QString &description)
{
    ShowMessage(QStringLiteral("No se pudo compactar la base de datos: ") + description + QStringLiteral(" (Error N° ")
                    + QString::number(number) + QStringLiteral("). La base de datos quedó como estaba."),
                MessageKind::Error);
}

QVariant ScalarQuery(Database &db, const QString &sql, const Params &params)
{
    return db.scalar(sql, params);
}

ToggleResult ToggleHeaderScramble(const QString &path)
{
    return changeHeader(path, [](const QByteArray &header) { return toggledFirst(header, kHeaderScramblePositions); });
}

RepairOutcome repairDatabase(const QString &path, const QString &connect)
{
    if (checkedByCompaction(path))
        return {};
    const QString rebuilt = path + QStringLiteral(".rebuild");
    try {
        std::unique_ptr<Database> db;
        try {
            db = Database::openUnlinked(path, connect);
        } catch (const DbError &e) {
            // A file whose header cannot be read cannot be rebuilt either: the
            // rebuild finds that out itself. Other failures end here.
            if (!unreadable(e))
                throw;
        }
        if (db) {
            bool sound = false;
            try {
                sound = db->scalar(QStringLiteral("PRAGMA main.integrity_check")).toString() == QLatin1String("ok");
            } catch (const DbError &) {
                // The check itself runs into the damage.
            }
            db.reset();
            if (sound)
                return {};
        }
        removeDatabaseFile(rebuilt);
        RepairOutcome outcome = rebuildReadable(path, rebuilt, connect);
        removeDatabaseFile(rebuilt);
        return outcome;
    } catch (const DbError &e) {
        removeDatabaseFile(rebuilt);
        RepairOutcome failed;
        failed.error = e.number();
        failed.description = e.description();
        return failed;
    }
}

QString repairReportText(const RepairOutcome &outcome)
{
    QStringList lines{QStringLiteral("La base de datos estaba dañada y se reconstruyó con los datos que pudieron "
                                     "leerse.")};
    for (const TableSalvage &t : outcome.tables) {
        if (t.table.compare(QLatin1String("MSysLinks"), Qt::CaseInsensitive) == 0)
            continue;  // the links are made again at every start
        QString line = t.table + QStringLiteral(": ") + rowsText(t.saved, "fila recuperada", "filas recuperadas");
        if (t.lost)
            line += QStringLiteral(", ") + rowsText(*t.lost, "fila perdida", "filas perdidas") + u'.';
        else
            line += QStringLiteral("; no se puede saber cuántas filas se perdieron.");
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

int RepairDatabaseFile(const QString &path)
{
    const RepairOutcome outcome = repairDatabase(path, session().connectSuffix);
    if (outcome.rebuilt)
        ShowMessage(repairReportText(outcome), MessageKind::Aviso);
    return outcome.error;
}

namespace {
// Shows the message of an ending and asks for the end; the caller returns.
std::nullptr_t endWith(const QString &message)
{
    ShowMessage(message, MessageKind::Critico);
    requestEnd(1);
    return nullptr;
}

std::nullptr_t endUnexpected(const DbError &e)
{
    ReportUnexpectedError(e.number(), e.description());
    requestEnd(1);
    return nullptr;
}
}  // namespace

bool databaseFileMissing(const QString &path)
{
    const QFileInfo info(path);
    return !info.isFile() || info.size() == 0;
}

std::unique_ptr<Database> OpenProtectedDatabase(const QString &path, bool unscramble, const QString &connect)
{
    return OpenProtectedDatabase(path, unscramble ? Unscramble::ToggledFirst : Unscramble::No, connect);
}

std::unique_ptr<Database> OpenProtectedDatabase(const QString &path, Unscramble how, const QString &connect)
{
    if (databaseFileMissing(path))
        return endWith(kMissingDatabase);
    // A journal lies beside the file only while the file is in its running
    // form: the engine puts the interrupted change back as it opens the file,
    // which a toggled header would keep it from doing. A file this process
    // already opened as it lies is not scrambled either: toggling it first
    // could only make an attempt fail, after deriving a key for the changed
    // header, and write the header twice.
    if (how == Unscramble::ToggledFirst && (hasJournal(path) || keys::remembers(path, Database::passwordOf(connect))))
        how = Unscramble::AsItLiesFirst;

    int toggles = 0;                 // odd while the header is in the other form than it was found in
    std::optional<int> damagedForm;  // parity of the form whose header opened but whose pages did not
    std::optional<DbError> failure;  // of the last attempt
    auto toggle = [&] {
        ++toggles;
        return ToggleHeaderScramble(path) != ToggleResult::Locked;
    };
    auto attempt = [&]() -> std::unique_ptr<Database> {
        try {
            return Database::open(path, connect);
        } catch (const DbError &e) {
            if (e.number() == DbErr::Damaged)
                damagedForm = toggles % 2;
            failure = e;
            return nullptr;
        }
    };
    // A failure that is not the header's: a file another process holds is
    // told as when its header cannot be changed.
    auto endOtherwise = [&] {
        if (failure->number() == DbErr::InUse) {
            refuseLocked();
            return nullptr;
        }
        return endUnexpected(*failure);
    };

    if (how == Unscramble::No) {
        if (auto db = attempt())
            return db;
        return endUnexpected(*failure);
    }
    // The first form, then the other.
    if (how == Unscramble::ToggledFirst && !toggle())
        return nullptr;
    if (auto db = attempt())
        return db;
    if (!unreadable(*failure))
        return endOtherwise();
    if (!toggle())
        return nullptr;
    if (auto db = attempt())
        return db;
    if (!unreadable(*failure))
        return endOtherwise();
    // Neither opens: the header goes back as it was found, for what follows.
    if (toggles % 2 != 0 && !toggle())
        return nullptr;

    if (!damagedForm) {
        if (auto db = recoverInterruptedToggle(path, connect)) {
            ShowMessage(kRecoveredFromInterruption, MessageKind::Aviso);
            return db;
        }
        if (endRequested())
            return nullptr;  // the file was locked meanwhile: that was said
    } else if (*damagedForm != toggles % 2 && !toggle()) {
        return nullptr;  // the form to repair is the one whose header could be read
    }
    if (RepairDatabaseFile(path) == 0) {
        if (auto db = attempt())
            return db;
    }
    // The repair could not read the file either: nothing can open it.
    return endUnexpected(*failure);
}

void LinkReferenceTables(Database &db)
{
    QDir::setCurrent(programFolder());
    const QString reference = programFile(QStringLiteral("Kv010000.mdb"));
    std::optional<Transaction> batch;
    try {
        // The reference database may have been unscrambled only after this
        // database was opened: reach it now.
        db.attachLinks(false);
        struct Change {
            QString name;
            bool detaches = false;  // the last link to another file: that file is detached on the way
        };
        std::vector<Change> changes;
        std::map<QString, int> pointing;  // links per linked file
        const std::vector<Database::Link> existing = db.links();
        for (const auto &l : existing)
            ++pointing[l.database];
        for (const QString &name : referenceLinkNames()) {
            const Database::Link *found = nullptr;
            for (const auto &l : existing)
                if (l.name.compare(name, Qt::CaseInsensitive) == 0)
                    found = &l;
            if (!found)
                changes.push_back({name, false});
            else if (found->database != reference)
                changes.push_back({name, --pointing[found->database] == 0});
        }
        if (changes.empty())
            return;
        // The changes go in one transaction. The engine attaches and detaches
        // files outside one only: the reference database is attached first,
        // and a change that detaches the file it leaves is made on its own.
        db.attachLinkedFile(reference);
        for (const Change &c : changes) {
            if (c.detaches && batch) {
                batch->commit();
                batch.reset();
            }
            if (!c.detaches && !batch)
                batch.emplace(db);
            db.setLink(c.name, c.name, reference);
        }
        if (batch) {
            batch->commit();
            batch.reset();
        }
    } catch (const DbError &e) {
        // The links made so far stay; the remaining ones are skipped and
        // opening goes on.
        if (batch) {
            try {
                batch->commit();
            } catch (const DbError &) {
                // Rolled back with the batch.
            }
            batch.reset();
        }
        if (e.number() == DbErr::LinkFailure)
            ShowMessage(QStringLiteral("Se ha producido el Error N° 3219 ") + e.description(),
                        MessageKind::Informacion);
    }
}

bool CreateOwnDatabaseWhenMissing()
{
    if (!databaseFileMissing(programFile(QStringLiteral("QVRS.mdb"))))
        return true;
    // The reference database is linked as every start opens it: a scrambled
    // one is unscrambled first. A missing one makes the creation fail and say so.
    const QString reference = programFile(QStringLiteral("Kv010000.mdb"));
    if (!databaseFileMissing(reference)) {
        if (!OpenProtectedDatabase(reference, Unscramble::AsItLiesFirst, session().connectSuffix))
            return false;
    }
    CreateOwnDatabase();
    return true;
}

bool OpenAllDatabases()
{
    Session &s = session();
    CloseAllDatabases();
    const QString nomenclator = programFile(QStringLiteral("pos_aran.mdb"));
    if (!QFileInfo(nomenclator).isFile()) {
        ShowMessage(kMissingNomenclator, MessageKind::Informacion);
        requestEnd(1);
        return false;
    }
    s.nomenclatorDb = Database::open(nomenclator, s.connectSuffix);
    s.ownDb = OpenProtectedDatabase(programFile(QStringLiteral("QVRS.mdb")), Unscramble::ToggledFirst, s.connectSuffix);
    if (!s.ownDb)
        return false;
    // Kv010000.mdb is never scrambled again once the program has used it:
    // toggled first, it would fail at every start.
    s.referenceDb =
        OpenProtectedDatabase(programFile(QStringLiteral("Kv010000.mdb")), Unscramble::AsItLiesFirst, s.connectSuffix);
    if (!s.referenceDb)
        return false;
    LinkReferenceTables(*s.ownDb);
    const QString host = hostRegisterPath();
    if (!QFileInfo(host).isFile()) {
        // Without the host register no taxpayer can be read.
        endWith(kMissingDatabase);
        return false;
    }
    s.hostDb = Database::open(host, s.connectSuffix);
    return true;
}

void CloseAllDatabases()
{
    Session &s = session();
    s.hostDb.reset();
    s.referenceDb.reset();
    s.ownDb.reset();
    s.nomenclatorDb.reset();
}

bool CloseAllDatabasesReporting()
{
    Session &s = session();
    std::unique_ptr<Database> *order[] = {&s.hostDb, &s.referenceDb, &s.ownDb, &s.nomenclatorDb};
    bool all = true;
    for (auto *db : order) {
        if (!*db)
            continue;
        const QString path = (*db)->path();
        try {
            // Work left half done is not kept.
            if ((*db)->inTransaction())
                (*db)->rollback();
        } catch (const DbError &e) {
            if (e.number() != DbErr::NotADatabase) {
                ReportUnexpectedError(e.number(), e.description());
                all = false;
            }
        }
        (*db)->close();
        db->reset();
        if (usedByAnotherProcess(path)) {
            ShowMessage(QStringLiteral("El sistema no puede cerrar la base de datos porque está siendo utilizada "
                                       "por otro proceso."),
                        MessageKind::Informacion);
            return false;
        }
    }
    return all;
}

int CompactOwnDatabase(const QString &path, QString *description)
{
    g_checkedByCompaction.reset();
    CloseAllDatabases();
    const QString folder = QFileInfo(path).absolutePath();
    QString scratch = folder + QStringLiteral("/SBaseAux.mdb");
    for (const QString &e : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (e.compare(QLatin1String("SBaseAux.mdb"), Qt::CaseInsensitive) == 0)
            scratch = folder + u'/' + e;
    if (QFileInfo::exists(scratch) && !fileio::remove(scratch)) {
        if (description)
            *description = QStringLiteral("no se puede eliminar el archivo ") + QDir::toNativeSeparators(scratch);
        return DbErr::InUse;
    }
    fileio::removeIfExists(journalOf(scratch));
    const QString connect = session().connectSuffix;
    try {
        // Held from the export until the copy is in its place: a change that
        // another process made meanwhile would be lost with the old file.
        // The linked files are left alone: the copy is of this file, and the
        // hold below must not take them too.
        auto source = Database::openUnlinked(path, connect);
        holdExclusively(*source);
        exportCopy(*source, scratch, connect);
        if (g_compactionCopyHook)
            g_compactionCopyHook(scratch);
        checkCopy(*source, scratch);
        if (g_compactionHook)
            g_compactionHook();
        QString error;
        if (!replaceFile(scratch, path, &error))
            throw DbError(DbErr::Generic, error);
        source.reset();
        if (const std::optional<FileStamp> stamp = stampOf(path))
            g_checkedByCompaction = CheckedFile{QFileInfo(path).absoluteFilePath(), *stamp};
        return 0;
    } catch (const DbError &e) {
        removeDatabaseFile(scratch);
        if (description)
            *description = e.description();
        return e.number();
    }
}

bool ClosingMaintenance(const QString &path)
{
    CloseAllDatabases();
    const RepairOutcome outcome = repairDatabase(path, session().connectSuffix);
    if (outcome.rebuilt)
        ShowMessage(repairReportText(outcome), MessageKind::Aviso);
    if (outcome.error != 0) {
        ShowMessage(QStringLiteral("La base de datos está dañada y no se pudo reparar: ") + outcome.description
                        + QStringLiteral(" (Error N° ") + QString::number(outcome.error)
                        + QStringLiteral("). Consulte a su proveedor antes de volver a usar el sistema."),
                    MessageKind::Critico);
        return false;
    }
    ToggleHeaderScramble(path);
    return true;
}

}  // namespace qvrs
