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
std::unique_ptr<QLockFile> g_instanceLock;

QString versionText()
{
    return QString::number(versionMajor()) + u'.' + QString::number(versionMinor());
}
}  // namespace

QString ownDatabasePath()
{
    return programFile(QStringLiteral("QVRS.mdb"));
}

QString commandLineText(int argc, char **argv)
{
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(u' ');
}

namespace {
// Why no file can be made in `folder`: the system's reason, found by writing
// a small file there the way the lock file is written.
QString whyNoFileIn(const QString &folder)
{
    QByteArray path = QFile::encodeName(folder + QStringLiteral("/.QVRs.lck.XXXXXX"));
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const char bytes[512] = {};
    int error = 0;
    if (::write(fd, bytes, sizeof bytes) != ssize_t(sizeof bytes) || ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(path.constData());
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}
}  // namespace

InstanceLockResult tryInstanceLock(QString *detail)
{
    if (g_instanceLock)
        return InstanceLockResult::Taken;
    const QString path = programFile(QStringLiteral("QVRs.lck"));
    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_instanceLock = std::move(lock);
        return InstanceLockResult::Taken;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        if (detail) {
            qint64 pid = 0;
            QString host, application;
            *detail = lock->getLockInfo(&pid, &host, &application)
                          ? QStringLiteral("proceso %1 (%2)").arg(pid).arg(application)
                          : QString();
        }
        return InstanceLockResult::HeldByAnother;
    }
    if (detail) {
        const QString why = whyNoFileIn(QFileInfo(path).absolutePath());
        *detail =
            QStringLiteral("no se puede crear %1").arg(path) + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
    return InstanceLockResult::Failed;
}

bool acquireInstanceLock()
{
    return tryInstanceLock() == InstanceLockResult::Taken;
}

void releaseInstanceLock()
{
    g_instanceLock.reset();
}

int InstallBarcodeFont(const QString &fileName)
{
    try {
        QString fonts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!fonts.isEmpty() && !fonts.endsWith(u'/'))
            fonts += u'/';
        fonts += QStringLiteral("fonts/");
        const QString source = programFile(fileName);
        const QString target = fonts + fileName;
        if (QFileInfo::exists(source) && !QFileInfo::exists(target)) {
            QDir().mkpath(fonts);
            QFile::copy(source, target);
        }
        const QString font = QFileInfo::exists(target) ? target : source;
        if (!QFileInfo::exists(font))
            return 0;
        const int id = QFontDatabase::addApplicationFont(font);
        return id < 0 ? 1 : int(QFontDatabase::applicationFontFamilies(id).size());
    } catch (...) {
        return 1;
    }
}

CMsgIni::CMsgIni()
{
    m_db = Database::open(ownDatabasePath(), session().connectSuffix);
    const Rows rows = m_db->query(QStringLiteral("Select * From MsConfig"));
    if (rows.empty())
        return;
    const Row &r = rows.front();
    Activo = r.value(QStringLiteral("Activo")).toBool();
    Mensaje = r.value(QStringLiteral("Mensaje")).toString();
    NombreAplicativo = r.value(QStringLiteral("NombreAplicativo")).toString() + QStringLiteral(" v ")
                       + QString::number(versionMajor()) + u'.' + QString::number(versionMinor())
                       + QStringLiteral(" Release ") + QString::number(versionRevision());
}

CMsgIni::~CMsgIni() = default;

void CMsgIni::NoMostrarMas()
{
    m_db->execute(QStringLiteral("UPDATE MsConfig SET Activo = ? WHERE rowid = (SELECT min(rowid) FROM MsConfig)"),
                  {false});
    Activo = false;
}

QByteArray processLogContent()
{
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
        setting.rowFound = true;
        const QVariant mostrar = rows.front().value(QStringLiteral("Mostrar"));
        // Only a stored false clears the mark.
        setting.checked = mostrar.isNull() || mostrar.toBool();
        setting.open = mostrar.toBool();
    }
    return setting;
}

}  // namespace qvrs
