/*
 * Implements the replace-by-rename helpers. Content goes through a writer callback into a
 * fileio::AtomicFile in the destination's folder, gets its mode, and is committed over the
 * destination. replaceFile and syncFile serve files built by other means. writeInPlace changes
 * bytes of an open descriptor directly, and a process-wide optional kill point, set and cleared by
 * the test hooks, can stop it part way through a write. System errors come back as strerror text
 * through setError.
 */
#include "platform/SafeFile.h"

#include "platform/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace qvrs {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Stores the text only when the caller passed a pointer, and answers false so a failure can be
// returned in one statement.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The file being replaced, as a device the writers know (QPdfWriter, QImage).
class AtomicDevice : public QIODevice {
public:
    // Opens itself write-only at once, because QIODevice::write refuses a device that is not open;
    // the AtomicFile is only referenced, so it must outlive the device.
    explicit AtomicDevice(fileio::AtomicFile &file) : m_file(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // A failed write to the temporary file reports -1, which the writer sees as an error;
    // otherwise the whole size counts as written.
    qint64 writeData(const char *data, qint64 size) override { return m_file.write(data, size) ? size : -1; }

private:
    fileio::AtomicFile &m_file;
};

// Owner and user flags both give the owner bits; for example
// ReadOwner|WriteOwner|ReadGroup|ReadOther gives 0644.
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        m |= 0400;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        m |= 0200;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        m |= 0100;
    if (p & QFileDevice::ReadGroup)
        m |= 0040;
    if (p & QFileDevice::WriteGroup)
        m |= 0020;
    if (p & QFileDevice::ExeGroup)
        m |= 0010;
    if (p & QFileDevice::ReadOther)
        m |= 0004;
    if (p & QFileDevice::WriteOther)
        m |= 0002;
    if (p & QFileDevice::ExeOther)
        m |= 0001;
    return m;
}

// Remaining state of the kill point: whole writes still allowed, bytes of the cut write, and
// whether the cut has happened.
struct KillPoint {
    int completeWrites = 0;
    qint64 partialBytes = 0;
    bool reached = false;
};
std::optional<KillPoint> g_killPoint;

}  // namespace

void setKillPointForTests(int completeWrites, qint64 partialBytes)
{
    // Negative counts are raised to 0, so setKillPointForTests(-1) cuts the very next write at 0
    // bytes.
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
    // Once a kill point is set there are three cases: after the cut nothing is written; while
    // whole writes remain, one is used up; otherwise this write is the cut, limited to
    // partialBytes (3 bytes of a 10-byte change, say) and marked reached.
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
    int e = 0;
    if (length > 0 && !fileio::writeAt(fd, offset, bytes.constData(), length, false, &e))
        return setError(error, errorText(e));
    // A cut write fails after putting down its partial bytes and skips the flush, as a process
    // ending there would.
    if (killed)
        return setError(error, QStringLiteral("write stopped by the test's kill point"));
    // The flush is a separate writeAt call with no data and the sync flag set.
    if (flush && !fileio::writeAt(fd, offset, nullptr, 0, true, &e))
        return setError(error, errorText(e));
    return true;
}

QString temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    // The leading dot and 12 characters of a fresh UUID give a hidden name, for /data/a.db one of
    // the form /data/.a.db.<12 hex digits>.tmp, kept in the same folder as the target.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
           + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
}

bool syncFile(const QString &path, QString *error)
{
    int e = 0;
    return fileio::syncFile(path, &e) || setError(error, errorText(e));
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // The content is synced before the rename so the new name never points to data still only in
    // memory.
    if (!syncFile(from, error))
        return false;
    int e = 0;
    if (!fileio::rename(from, to, &e))
        return setError(error, errorText(e));
    // The folder sync's result is not checked; the file is already in place by then.
    fileio::syncFolder(QFileInfo(to).absolutePath());  // the rename itself
    return true;
}

bool writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error,
                         QFileDevice::Permissions permissions)
{
    // Created readable by the owner alone when it is to stay private (a
    // password): never readable by others, not even for a moment.
    const bool privateFile = permissions && !(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    fileio::AtomicFile file;
    if (!file.open(QFileInfo(path).absolutePath(), privateFile))
        return setError(error, errorText(file.error()));
    bool ok = false;
    {
        // The device lives only in this block, so it is destroyed before the mode is set and the
        // file committed.
        AtomicDevice device(file);
        ok = write(device);
    }
    if (!ok)
        return setError(error, file.error() ? errorText(file.error()) : QStringLiteral("no se pudo escribir"));
    // The mode is set on the temporary file before commit, so the file appears under its final
    // name with its final permissions.
    if (permissions && !file.setMode(modeOf(permissions)))
        return setError(error, errorText(file.error()));
    if (!file.commit(QFileInfo(path).absoluteFilePath(), true))
        return setError(error, errorText(file.error()));
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         QFileDevice::Permissions permissions)
{
    // Success needs every byte: a short write makes the callback answer false.
    return writeFileAtomically(
        path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); }, error, permissions);
}

bool copyFileAtomically(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return setError(error, source.errorString());
    // The source's permissions are passed on, so the copy gets the same mode bits through modeOf.
    return writeFileAtomically(
        to,
        [&source](QIODevice &device) {
            // Copies in 64 KiB chunks: a read error (-1) or a short write gives false, end of file
            // (0) gives true.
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
