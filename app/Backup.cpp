/*
 * Writes verified backups of the open own database and restores checked copies in its place,
 * reporting each result as a BackupOutcome. A backup exports the open database into an attached
 * temporary file with sqlcipher_export, copies user_version, reopens the copy, checks its
 * integrity, tables, columns and per-table row counts, and only then moves it over the target with
 * replaceFile. A restore copies the candidate to a temporary file beside ownPath, opens it
 * (retrying once after toggling the header scramble), checks it the same way and scrambles it
 * again. It then keeps the replaced file and its journal as .bak and moves the copy in.
 * TemporaryDatabase removes the temporary file on every early return or exception until keep() is
 * called after the final move.
 */
#include "app/Backup.h"

#include "platform/Database.h"
#include "platform/FileIo.h"
#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>

namespace qvrs {

namespace {

BackupOutcome outcome(BackupOutcome::Kind kind, const QString &message)
{
    BackupOutcome o;
    o.kind = kind;
    o.message = message;
    return o;
}

// Turns an errno value, such as the one filled in by fileio::rename, into readable text decoded
// with the local 8-bit encoding.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A database file and its rollback journal; errors are ignored.
void removeDatabaseFile(const QString &path)
{
    fileio::removeIfExists(path);
    fileio::removeIfExists(path + QStringLiteral("-journal"));
}

// Removes a temporary database file when the work leaves without keeping it.
class TemporaryDatabase {
public:
    explicit TemporaryDatabase(QString path) : m_path(std::move(path)) {}
    // Runs on every return path and during exception unwinding, so Refused and Failed outcomes
    // never leave the temporary file or its journal behind; keep() must be called only once the
    // file has been moved away from m_path.
    ~TemporaryDatabase()
    {
        if (!m_kept)
            removeDatabaseFile(m_path);
    }
    const QString &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// When both files exist, canonical paths resolve links and "..", so two spellings of one file
// match. Otherwise absolute paths are compared case-insensitively, so "C:/x/QVRS.MDB" matches
// "c:/x/qvrs.mdb" even before the target exists.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath().compare(fb.absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// Why an open file is not a sound database of the program; empty when it is.
QString whyNotProgramDatabase(Database &db)
{
    // integrity_check answers the single row "ok" or a list of problems; only its first line goes
    // into the message.
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("no pasa la verificación de integridad (%1)").arg(integrity.section(u'\n', 0, 0));
    QStringList missing;
    for (const QString &table : dataTableNames())
        if (!db.hasTable(table))
            missing << table;
    if (!missing.isEmpty())
        return QStringLiteral("no contiene las tablas del aplicativo (faltan %1)")
            .arg(missing.join(QStringLiteral(", ")));
    // LIMIT 0 makes the engine resolve every named column without reading any row, so a table
    // lacking one of them raises DbError and is reported by name. The checks run in order:
    // integrity, then tables present, then columns.
    for (const QString &table : dataTableNames()) {
        try {
            // Names of the schema, never of the input: safe in the text.
            db.query(QStringLiteral("SELECT CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR FROM main.\"%1\" "
                                    "LIMIT 0")
                         .arg(table));
        } catch (const DbError &) {
            return QStringLiteral("la tabla %1 no tiene la estructura del aplicativo").arg(table);
        }
    }
    return QString();
}

// Table names come only from dataTableNames(), and the same helper is applied to both the copy and
// its source.
qint64 rowCount(Database &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM main.\"%1\"").arg(table)).toLongLong();
}

}  // namespace

// Collects the fixed program files plus the paths of whichever session databases are open (null
// ones skipped), and matches any of them through sameFile.
bool isProgramDatabase(const QString &path)
{
    Session &s = session();
    QStringList files = {programFile(QStringLiteral("QVRS.mdb")), programFile(QStringLiteral("Kv010000.mdb")),
                         programFile(QStringLiteral("pos_aran.mdb")), programFile(QStringLiteral("SBaseAux.mdb")),
                         hostRegisterPath()};
    for (const Database *db : {s.ownDb.get(), s.referenceDb.get(), s.nomenclatorDb.get(), s.hostDb.get()})
        if (db)
            files << db->path();
    for (const QString &f : files)
        if (sameFile(path, f))
            return true;
    return false;
}

// Checks run in this order: target is a folder, target is a program database, target exists
// without replace (all Refused), then missing parent folder (Failed). Nothing is written before
// they pass.
BackupOutcome backupOwnDatabase(Database &own, const QString &target, bool replace)
{
    const QFileInfo info(target);
    if (info.isDir())
        return outcome(BackupOutcome::Refused, QStringLiteral("%1 es una carpeta").arg(target));
    if (isProgramDatabase(target))
        return outcome(
            BackupOutcome::Refused,
            QStringLiteral("%1 es una base de datos del aplicativo; la copia va a otro archivo").arg(target));
    if (info.exists() && !replace)
        return outcome(BackupOutcome::Refused, QStringLiteral("el archivo %1 ya existe").arg(target));
    if (!QFileInfo(info.absolutePath()).isDir())
        return outcome(BackupOutcome::Failed, QStringLiteral("no existe la carpeta %1").arg(info.absolutePath()));

    // The copy is created and reopened with the same password, so it is encrypted exactly like its
    // source.
    const QString connect = QStringLiteral(";PWD=") + own.password();
    TemporaryDatabase temp(temporaryPathBeside(target));
    try {
        // Creating and closing first leaves an empty encrypted file that attach can open with the
        // same key.
        Database::create(temp.path(), connect)->close();
        // The copy holds the taxpayers' data: readable by its owner alone.
        ::chmod(QFile::encodeName(temp.path()).constData(), 0600);
        const QString alias = QStringLiteral("respaldo");
        // sqlcipher_export writes main's schema and data into the attached file, and user_version
        // is then read from main and written to the copy explicitly. The inner catch detaches
        // before rethrowing, so `own` is never left with the alias attached; the DbError then
        // reaches the outer catch.
        own.attach(temp.path(), alias);
        try {
            own.scalar(QStringLiteral("SELECT sqlcipher_export('respaldo')"));
            const qint64 version = own.scalar(QStringLiteral("PRAGMA main.user_version")).toLongLong();
            own.execute(QStringLiteral("PRAGMA respaldo.user_version = %1").arg(version));
        } catch (...) {
            own.detach(alias);
            throw;
        }
        own.detach(alias);

        // The copy is reopened as its own connection so the checks read what is on disk. For
        // example, 120 rows in a table of `own` against 119 in the copy gives Failed.
        auto copy = Database::open(temp.path(), connect);
        const QString why = whyNotProgramDatabase(*copy);
        if (!why.isEmpty())
            return outcome(BackupOutcome::Failed, QStringLiteral("la copia escrita %1").arg(why));
        for (const QString &table : dataTableNames())
            if (rowCount(*copy, table) != rowCount(own, table))
                return outcome(BackupOutcome::Failed,
                               QStringLiteral("la copia escrita no tiene las mismas filas de %1").arg(table));
        copy->close();
    } catch (const DbError &e) {
        return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo escribir la copia en %1: error %2 - %3")
                                                  .arg(info.absolutePath())
                                                  .arg(e.number())
                                                  .arg(e.description()));
    }
    QString error;
    // The target is touched only here, after every check passed; if the move fails, temp still
    // removes the copy.
    if (!replaceFile(temp.path(), info.absoluteFilePath(), &error))
        return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo poner la copia en %1: %2").arg(target, error));
    temp.keep();
    return outcome(BackupOutcome::Done, QString());
}

BackupOutcome restoreOwnDatabase(const QString &source, const QString &ownPath, const QString &connect)
{
    // isFile is false both for a missing path and for a folder.
    if (!QFileInfo(source).isFile())
        return outcome(BackupOutcome::Failed, QStringLiteral("no existe el archivo %1").arg(source));

    // Everything is checked on the copy that will be put in place, never on
    // the candidate itself (it is not written to, and cannot change in between).
    TemporaryDatabase temp(temporaryPathBeside(ownPath));
    QString error;
    // All checks work on this private copy beside ownPath, which is also the file finally moved
    // into place.
    if (!copyFileAtomically(source, temp.path(), &error))
        return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo copiar %1: %2").arg(source, error));

    // A number of 0 means nothing recorded. openCopy keeps only the first NotADatabase or Damaged
    // error, so the refusal reports the plain attempt and not the retry after unscrambling. Any
    // other DbError is rethrown to the outer catch and becomes Refused.
    DbError firstFailure(0, QString());
    auto openCopy = [&]() -> std::unique_ptr<Database> {
        try {
            return Database::open(temp.path(), connect);
        } catch (const DbError &e) {
            if (e.number() != DbErr::NotADatabase && e.number() != DbErr::Damaged)
                throw;
            if (firstFailure.number() == 0)
                firstFailure = e;
            return nullptr;
        }
    };
    // Whatever the engine cannot read in the candidate refuses it.
    try {
        std::unique_ptr<Database> db = openCopy();
        if (!db) {
            // A copy of a database at rest has its header scrambled.
            if (ToggleHeaderScramble(temp.path()) != ToggleResult::Done)
                return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo leer la copia de %1").arg(source));
            db = openCopy();
        }
        if (!db)
            return outcome(BackupOutcome::Refused,
                           QStringLiteral("%1 no es una base de datos del aplicativo, está dañado o está protegido "
                                          "con otra contraseña (error %2: %3)")
                               .arg(source)
                               .arg(firstFailure.number())
                               .arg(firstFailure.description()));
        const QString why = whyNotProgramDatabase(*db);
        if (!why.isEmpty())
            return outcome(BackupOutcome::Refused, QStringLiteral("%1 %2").arg(source, why));
        db->close();
    } catch (const DbError &e) {
        return outcome(BackupOutcome::Refused, QStringLiteral("%1 no se puede leer entero: error %2 - %3")
                                                   .arg(source)
                                                   .arg(e.number())
                                                   .arg(e.description()));
    }
    // At rest the program's database lies scrambled.
    if (ToggleHeaderScramble(temp.path()) != ToggleResult::Done)
        return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo proteger el encabezado de la copia"));
    // The restored file takes over the permissions of the file it replaces.
    if (QFileInfo::exists(ownPath))
        QFile::setPermissions(temp.path(), QFile::permissions(ownPath));

    BackupOutcome done = outcome(BackupOutcome::Done, QString());
    if (QFileInfo::exists(ownPath)) {
        // The replaced file is kept whole, with the journal a crash may have
        // left beside it: that journal belongs to it, and replayed onto the
        // restored file it would damage it.
        const QString bak = ownPath + QStringLiteral(".bak");
        // A leftover journal beside the old .bak is removed first, because the journal of the
        // current file may be moved into that name below.
        fileio::removeIfExists(bak + QStringLiteral("-journal"));  // belonged to the .bak being replaced
        const QString linked = temporaryPathBeside(bak);
        // A hard link gives the current file a second name without copying it, and replaceFile
        // then moves that name over the .bak while ownPath stays untouched. When linking is not
        // possible, a full copy is written instead; a failed move removes the stray link.
        if (fileio::link(ownPath, linked)) {
            if (!replaceFile(linked, bak, &error)) {
                fileio::removeIfExists(linked);
                return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo guardar %1: %2").arg(bak, error));
            }
        } else if (!copyFileAtomically(ownPath, bak, &error)) {
            return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo guardar %1: %2").arg(bak, error));
        }
        const QString journal = ownPath + QStringLiteral("-journal");
        int e = 0;
        // The journal travels with the file it belongs to, so it can never be replayed onto the
        // restored database.
        if (QFileInfo::exists(journal) && !fileio::rename(journal, bak + QStringLiteral("-journal"), &e))
            return outcome(BackupOutcome::Failed,
                           QStringLiteral("no se pudo apartar el diario %1: %2").arg(journal, systemError(e)));
        done.keptAs = bak;
    }
    // keptAs is filled in only when a file existed at ownPath; temp.keep() follows a successful
    // move so the destructor does not delete the restored file.
    if (!replaceFile(temp.path(), ownPath, &error))
        return outcome(BackupOutcome::Failed, QStringLiteral("no se pudo poner %1 en su lugar: %2").arg(source, error));
    temp.keep();
    return done;
}

}  // namespace qvrs
