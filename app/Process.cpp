/*
 * Holds the program's process-level tasks: joining the command line, the folder's single-instance
 * lock, copying and registering the barcode font, the welcome-message row of MsConfig, the text of
 * proceso.log and the selector row of Seleccion_DJ. The only shared state is the lock in
 * g_instanceLock. acquireInstanceLock fills it once, a later call returns Acquired at once, and
 * releaseInstanceLock empties it. When the test seam holds an error, that error takes the place of
 * the system's answer.
 */
#include "app/Process.h"

#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "store/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <stdlib.h>
#include <unistd.h>

namespace qvrs {

namespace {
// Owns the held lock while the process runs and is empty when none is held; resetting it destroys
// the QLockFile, which unlocks it.
std::unique_ptr<QLockFile> g_instanceLock;

QString versionText()
{
    // Gives "major.minor"; for example 3 and 1 give "3.1".
    return QString::number(versionMajor()) + u'.' + QString::number(versionMinor());
}
}  // namespace

QString ownDatabasePath()
{
    return programFile(QStringLiteral("QVRS.mdb"));
}

QString commandLineText(int argc, char **argv)
{
    // argv[0], the program itself, is left out, so with no arguments the result is empty;
    // arguments are decoded in the local 8-bit encoding.
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(u' ');
}

namespace {
// A nonzero value replaces the outcome of tryLock in acquireInstanceLock.
int g_lockFailureForTests = 0;

QString systemErrorText(int error)
{
    // Permission and read-only folders, and a full disk or quota, get their own texts; errno 0
    // reads as unknown; any other number takes the C library's text in the local encoding.
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso para escribir en la carpeta del aplicativo");
    case EROFS:
        return QStringLiteral("la carpeta del aplicativo es de sólo lectura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no queda espacio libre en el disco");
    case 0:
        return QStringLiteral("error desconocido");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
}  // namespace

void setInstanceLockFailureForTests(int systemError)
{
    g_lockFailureForTests = systemError;
}

InstanceLockResult acquireInstanceLock()
{
    // A lock this process already holds counts as acquired, without touching the file again.
    if (g_instanceLock)
        return {InstanceLock::Acquired, QString()};
    const QString path = programFile(QStringLiteral("QVRs.lck"));
    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    // Cleared so that the errno read after tryLock comes from this attempt and not from an older
    // call.
    errno = 0;
    bool locked = false;
    int error = 0;
    QLockFile::LockError kind = QLockFile::NoError;
    if (g_lockFailureForTests != 0) {
        // As the lock file's creation fails with this error.
        error = g_lockFailureForTests;
        kind =
            error == EACCES || error == EROFS || error == EPERM ? QLockFile::PermissionError : QLockFile::UnknownError;
    } else {
        // A timeout of 0 makes one attempt without waiting.
        locked = lock->tryLock(0);
        error = errno;  // why the lock file could not be created, when it could not
        kind = lock->error();
    }
    if (locked) {
        g_instanceLock = std::move(lock);
        return {InstanceLock::Acquired, QString()};
    }
    // LockFailedError means the file exists and is held by a live owner; when its pid and
    // application name can be read, they name the other instance.
    if (kind == QLockFile::LockFailedError) {
        // A lock file whose owner cannot be read is no sign of another instance.
        qint64 pid = 0;
        QString host, app;
        if (lock->getLockInfo(&pid, &host, &app))
            return {InstanceLock::HeldByAnother, QStringLiteral("proceso %1 (%2)").arg(pid).arg(app)};
        return {InstanceLock::Failed, QStringLiteral("el archivo de bloqueo existente no se puede leer")};
    }
    // A permission failure whose errno is neither EROFS nor EPERM, including 0, is told as EACCES,
    // so it gets the permission text instead of "error desconocido".
    if (kind == QLockFile::PermissionError && error != EROFS && error != EPERM)
        error = EACCES;
    return {InstanceLock::Failed, systemErrorText(error)};
}

QString instanceLockFailureText(const InstanceLockResult &result)
{
    // The path shown is the lock file's, in the platform's separators, with the result's reason
    // inside the parentheses.
    return QStringLiteral("El aplicativo QVRs no puede iniciarse: no se pudo crear el archivo de control ")
           + QDir::toNativeSeparators(programFile(QStringLiteral("QVRs.lck"))) + QStringLiteral(" (") + result.reason
           + QStringLiteral("). Verifique que la carpeta del aplicativo admita escritura y tenga espacio libre.");
}

void releaseInstanceLock()
{
    g_instanceLock.reset();
}

int InstallBarcodeFont(const QString &fileName)
{
    try {
        // The user's font folder is the generic data location plus "fonts/", with the slash added
        // when the location lacks it.
        QString fonts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!fonts.isEmpty() && !fonts.endsWith(u'/'))
            fonts += u'/';
        fonts += QStringLiteral("fonts/");
        const QString source = programFile(fileName);
        const QString target = fonts + fileName;
        // The copy is made once: an existing target is left as it is, and a missing source skips
        // the copy.
        if (QFileInfo::exists(source) && !QFileInfo::exists(target)) {
            QDir().mkpath(fonts);
            QFile::copy(source, target);
        }
        // Registers the copy when there is one and otherwise the file beside the program; when
        // neither exists the result is 0.
        const QString font = QFileInfo::exists(target) ? target : source;
        if (!QFileInfo::exists(font))
            return 0;
        const int id = QFontDatabase::addApplicationFont(font);
        // A font the database refuses gives 1, as does any exception caught below; otherwise the
        // result is the count of families in the added font.
        return id < 0 ? 1 : int(QFontDatabase::applicationFontFamilies(id).size());
    } catch (...) {
        return 1;
    }
}

CMsgIni::CMsgIni()
{
    // Passes the session's connectSuffix, which ProgramSession::open sets once the lock is held.
    m_db = Database::open(ownDatabasePath(), session().connectSuffix);
    const Rows rows = m_db->query(QStringLiteral("Select * From MsConfig"));
    // An empty table leaves Activo false and both texts empty.
    if (rows.empty())
        return;
    const Row &r = rows.front();
    Activo = r.value(QStringLiteral("Activo")).toBool();
    Mensaje = r.value(QStringLiteral("Mensaje")).toString();
    // For example, a stored "QVRs" with version 3.1 and revision 5 gives "QVRs v 3.1 Release 5".
    NombreAplicativo = r.value(QStringLiteral("NombreAplicativo")).toString() + QStringLiteral(" v ")
                       + QString::number(versionMajor()) + u'.' + QString::number(versionMinor())
                       + QStringLiteral(" Release ") + QString::number(versionRevision());
}

CMsgIni::~CMsgIni() = default;

void CMsgIni::NoMostrarMas()
{
    setActivo(false);
}

void CMsgIni::setActivo(bool activo)
{
    // Writes the row with the lowest rowid; Activo changes only after execute returns.
    m_db->execute(QStringLiteral("UPDATE MsConfig SET Activo = ? WHERE rowid = (SELECT min(rowid) FROM MsConfig)"),
                  {activo});
    Activo = activo;
}

QByteArray processLogContent()
{
    // Seven lines joined by CR LF, with no line break after the last.
    const QStringList lines = {
        QStringLiteral("El Proceso de Actualizacion de Declaraciones Juradas"),
        QStringLiteral("ha finalizado correctamente!."),
        QStringLiteral("No eliminar este archivo. Solo puede eliminarlo"),
        QStringLiteral("en caso de haber desinstalado el Aplicativo para volver"),
        QStringLiteral("a instalarlo."),
        QStringLiteral(" "),
        QStringLiteral("R.G. QVRs Versión: ") + versionText() + QStringLiteral(" Release ")
            + QString::number(versionRevision()),
    };
    // Encoded as Windows-1252, so each accented letter such as "ó" takes one byte.
    QStringEncoder encoder("windows-1252");
    return encoder.encode(lines.join(QStringLiteral("\r\n")));
}

bool writeProcessLog(const QString &path)
{
    return writeFileAtomically(path, processLogContent());
}

SelectorSetting readSelectorSetting(Database &own)
{
    SelectorSetting setting;
    const Rows rows = own.query(QStringLiteral("Select * from Seleccion_DJ"));
    if (!rows.empty()) {
        // Only the first row is read; with no row every field stays false.
        setting.rowFound = true;
        const QVariant mostrar = rows.front().value(QStringLiteral("Mostrar"));
        // Only a stored false clears the mark.
        setting.checked = mostrar.isNull() || mostrar.toBool();
        // A null Mostrar leaves the mark on but the selector closed; true sets both; false clears
        // both.
        setting.open = mostrar.toBool();
    }
    return setting;
}

}  // namespace qvrs
