#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qvrs {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct KillPoint {
    int completeWrites = 0;
    qint64 partialBytes = 0;
    bool reached = false;
};
std::optional<KillPoint> g_killPoint;

}  // namespace

void setKillPointForTests(int completeWrites, qint64 partialBytes)
{
    g_killPoint = KillPoint{std::max(0, completeWrites), std::max<qint64>(0, partialBytes), false};
}

void clearKillPointForTests()
{
    g_killPoint.reset();
}

bool writeInPlace(int fd, qint64 offset, const QByteArray &bytes, QString *error, bool flush)
{
    qint64 length = bytes.size();
    bool killed = false;
    if (g_killPoint) {
        KillPoint &k = *g_killPoint;
        if (k.reached) {
            length = 0;
            killed = true;
        } else if (k.completeWrites > 0) {
            --k.completeWrites;
        } else {
            length = std::min(length, k.partialBytes);
            k.reached = killed = true;
        }
    }
    if (length > 0 && ::pwrite(fd, bytes.constData(), size_t(length), off_t(offset)) != length)
        return setError(error, systemError());
    if (killed)
        return setError(error, QStringLiteral("write stopped by the test's kill point"));
    if (flush && ::fdatasync(fd) != 0)
        return setError(error, systemError());
    return true;
}

QString temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
           + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
}

bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return setError(error, systemError());
    const bool ok = ::fsync(fd) == 0;
    const QString why = ok ? QString() : systemError();
    ::close(fd);
    return ok || setError(error, why);
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    if (!syncFile(from, error))
        return false;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return setError(error, systemError());
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error,
                         QFileDevice::Permissions permissions)
{
    const QString tmp = temporaryPathBeside(path);
    // Created readable by the owner alone: a file that is to stay private (a
    // password) is never readable by others, not even for a moment. The final
    // permissions are set before the rename.
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return setError(error, systemError());
    if (!permissions) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode = 0666 & ~mask;
        permissions = QFileDevice::Permissions();
        if (mode & 0400)
            permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
        if (mode & 0200)
            permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        if (mode & 0040)
            permissions |= QFileDevice::ReadGroup;
        if (mode & 0020)
            permissions |= QFileDevice::WriteGroup;
        if (mode & 0004)
            permissions |= QFileDevice::ReadOther;
        if (mode & 0002)
            permissions |= QFileDevice::WriteOther;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(tmp);
        return setError(error, file.errorString());
    }
    bool ok = write(file);
    if (!ok && error && error->isEmpty())
        *error = file.errorString();
    if (ok && !file.flush()) {
        ok = false;
        setError(error, file.errorString());
    }
    if (ok && !file.setPermissions(permissions)) {
        ok = false;
        setError(error, file.errorString());
    }
    file.close();
    if (ok && file.error() != QFileDevice::NoError) {
        ok = false;
        setError(error, file.errorString());
    }
    if (ok)
        ok = replaceFile(tmp, path, error);
    if (!ok)
        QFile::remove(tmp);
    return ok;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         QFileDevice::Permissions permissions)
{
    return writeFileAtomically(
        path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); }, error, permissions);
}

bool copyFileAtomically(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return setError(error, source.errorString());
    return writeFileAtomically(
        to,
        [&source](QIODevice &device) {
            char buffer[64 * 1024];
            for (;;) {
                const qint64 n = source.read(buffer, sizeof buffer);
                if (n < 0)
                    return false;
                if (n == 0)
                    return true;
                if (device.write(buffer, n) != n)
                    return false;
            }
        },
        error, source.permissions());
}

}  // namespace qvrs
