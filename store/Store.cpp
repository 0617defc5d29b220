#include "store/Store.h"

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
#include <filesystem>
#include <unistd.h>

namespace qvrs {

namespace {

bool g_failCompaction = false;

const QString kMissingDatabase =
    QStringLiteral("No se encuentra la base de datos , por favor reinstale el sistema o consulte a su proveedor.");
const QString kLockedDatabase = QStringLiteral(
    "El sistema no puede abrir la base de datos. Verifique si el sistema ya está abierto u otro proceso tiene "
    "bloqueada la base de datos.");
const QString kMissingNomenclator = QStringLiteral(
    "El funcionamiento de la aplicacion requiere la instalacion de la tabla Nomenclador Arancelario, de lo "
    "contrario no podra confeccionar la Declaracion Jurada. Si necesita mas informacion, consulte el documento de "
    "instalacion.");

// Writes every readable table of `source` into a new file `target` and checks
// the copy. Throws DbError; `target` is removed on failure.
void exportCheckedCopy(const QString &source, const QString &target, const QString &connect)
{
    try {
        {
            auto db = Database::open(source, connect);
            Database::create(target, connect)->close();
            db->attach(target, QStringLiteral("copia"));
            db->scalar(QStringLiteral("SELECT sqlcipher_export('copia')"));
            db->detach(QStringLiteral("copia"));
        }
        auto check = Database::open(target, connect);
        if (g_failCompaction
            || check->scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            throw DbError(DbErr::Damaged, QStringLiteral("La copia de la base de datos no es válida."));
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

}  // namespace

void setCompactionFailureForTests(bool fail)
{
    g_failCompaction = fail;
}

void ReportUnexpectedError(int number, const QString &description)
{
    ShowMessage(QStringLiteral("Error inesperado: ") + QString::number(number) + u' ' + description,
                MessageKind::Critico);
}

QVariant ScalarQuery(Database &db, const QString &sql, const Params &params)
{
    return db.scalar(sql, params);
}

namespace {
ToggleResult refuseLocked()
{
    ShowMessage(kLockedDatabase, MessageKind::Critico);
    requestEnd(1);
    return ToggleResult::Locked;
}
}  // namespace

ToggleResult ToggleHeaderScramble(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == ETXTBSY)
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
        ::close(fd);
        return refuseLocked();
    }
    for (int i = 0; i < kHeaderScramblePositions; ++i) {
        const off_t pos = off_t(i) * 10;
        unsigned char byte = 0;
        if (::pread(fd, &byte, 1, pos) != 1)
            break;
        byte ^= kHeaderScrambleMask;
        if (::pwrite(fd, &byte, 1, pos) != 1)
            break;
    }
    ::fsync(fd);
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    ::close(fd);
    return ToggleResult::Done;
}

int RepairDatabaseFile(const QString &path)
{
    const QString connect = session().connectSuffix;
    try {
        {
            auto db = Database::open(path, connect);
            const QString result = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (result == QLatin1String("ok"))
                return 0;
        }
        // Rebuild what can still be read into a fresh file, then put it in place.
        const QString rebuilt = path + QStringLiteral(".rebuild");
        QFile::remove(rebuilt);
        exportCheckedCopy(path, rebuilt, connect);
        QString error;
        if (!replaceFile(rebuilt, path, &error)) {
            QFile::remove(rebuilt);
            return DbErr::Generic;
        }
        return 0;
    } catch (const DbError &e) {
        QFile::remove(path + QStringLiteral(".rebuild"));
        return e.number();
    }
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

std::unique_ptr<Database> OpenProtectedDatabase(const QString &path, bool unscramble, const QString &connect)
{
    if (!QFileInfo(path).isFile())
        return endWith(kMissingDatabase);
    int state = 0;
    if (unscramble) {
        // A file this process already opened as it lies is not scrambled: the
        // toggle scrambles it and the first attempt could only fail, after
        // deriving a key for the changed header. Go straight to toggling back.
        const bool openedAsItLies = keys::remembers(path, Database::passwordOf(connect));
        if (ToggleHeaderScramble(path) == ToggleResult::Locked)
            return nullptr;
        state = 1;
        if (openedAsItLies) {
            if (ToggleHeaderScramble(path) == ToggleResult::Locked)
                return nullptr;
            state = 3;
        }
    }
    for (;;) {
        try {
            return Database::open(path, connect);
        } catch (const DbError &e) {
            const bool unreadable = e.number() == DbErr::NotADatabase || e.number() == DbErr::Damaged;
            if (unreadable && state == 1) {
                if (ToggleHeaderScramble(path) == ToggleResult::Locked)
                    return nullptr;
                state = 3;
                continue;
            }
            if (unreadable && state == 3) {
                state = 0;
                const int repaired = RepairDatabaseFile(path);
                if (repaired == 0)
                    continue;
                // The repair could not read the file either: nothing can open it.
            }
            return endUnexpected(e);
        }
    }
}

void LinkReferenceTables(Database &db)
{
    QDir::setCurrent(programFolder());
    const QString reference = programFile(QStringLiteral("Kv010000.mdb"));
    try {
        std::vector<Database::Link> existing = db.links();
        for (const QString &name : referenceLinkNames()) {
            const Database::Link *found = nullptr;
            for (const auto &l : existing)
                if (l.name.compare(name, Qt::CaseInsensitive) == 0)
                    found = &l;
            if (!found || found->database != reference)
                db.setLink(name, name, reference);
        }
    } catch (const DbError &e) {
        // The remaining links are skipped; opening goes on.
        if (e.number() == DbErr::LinkFailure)
            ShowMessage(QStringLiteral("Se ha producido el Error N° 3219 ") + e.description(),
                        MessageKind::Informacion);
    }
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
    s.ownDb = OpenProtectedDatabase(programFile(QStringLiteral("QVRS.mdb")), true, s.connectSuffix);
    if (!s.ownDb)
        return false;
    s.referenceDb = OpenProtectedDatabase(programFile(QStringLiteral("Kv010000.mdb")), true, s.connectSuffix);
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
        try {
            (*db)->close();
            db->reset();
        } catch (const DbError &e) {
            if (e.number() == DbErr::InUse) {
                ShowMessage(QStringLiteral("El sistema no puede cerrar la base de datos porque está siendo utilizada "
                                           "por otro proceso."),
                            MessageKind::Informacion);
                return false;
            }
            if (e.number() == DbErr::NotADatabase)
                continue;
            ReportUnexpectedError(e.number(), e.description());
            all = false;
        }
    }
    return all;
}

int CompactOwnDatabase(const QString &path)
{
    CloseAllDatabases();
    const QString folder = QFileInfo(path).absolutePath();
    QString scratch = folder + QStringLiteral("/SBaseAux.mdb");
    for (const QString &e : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (e.compare(QLatin1String("SBaseAux.mdb"), Qt::CaseInsensitive) == 0)
            scratch = folder + u'/' + e;
    if (QFileInfo::exists(scratch) && !QFile::remove(scratch))
        return DbErr::InUse;
    const QString connect = session().connectSuffix;
    try {
        exportCheckedCopy(path, scratch, connect);
        QString error;
        if (!replaceFile(scratch, path, &error))
            throw DbError(DbErr::Generic, error);
        return 0;
    } catch (const DbError &e) {
        QFile::remove(scratch);
        return e.number();
    }
}

void ClosingMaintenance(const QString &path)
{
    CloseAllDatabases();
    if (RepairDatabaseFile(path) == 0)
        ToggleHeaderScramble(path);
}

}  // namespace qvrs
