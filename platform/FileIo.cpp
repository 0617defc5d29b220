/*
 * Wraps the POSIX calls used for writing files and keeps each failure's errno. Every change to a
 * file goes through a function table made on first use, which tests may overwrite. A list of
 * injected failures is consulted before each guarded operation. AtomicFile follows a fixed order:
 * open() creates a uniquely named temporary file, write() and setMode() fill it, and commit()
 * closes and renames it over the target. Any failure, or discard(), removes the temporary file.
 */
#include "platform/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qvrs::fileio {

namespace {

int systemOpen(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

// Made on first use, so that a test's replacements made while the process
// starts are not undone by the initialisation of this file.
SystemCalls &calls()
{
    // open is reached through systemOpen because ::open is declared variadic and cannot be stored
    // as a three-argument function pointer.
    static SystemCalls table = {systemOpen, ::close,  ::write, ::pwrite, ::fsync,
                                ::fdatasync, ::fchmod, ::rename, ::link,   ::unlink};
    return table;
}

struct Injected {
    Op op;
    int remaining;  // calls of op still to pass before this one fails
    int error;
};

std::vector<Injected> &injected()
{
    static std::vector<Injected> list;
    return list;
}

// Counts one call of `op`; the system error number to fail it with, or 0.
int injectedError(Op op)
{
    // Each call decrements the matching entries in order until one reaches zero. That entry is
    // removed and its error returned. For nth 3, the first two calls pass and the third fails.
    auto &list = injected();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->op != op)
            continue;
        if (--it->remaining > 0)
            continue;
        const int error = it->error;
        list.erase(it);
        return error;
    }
    return 0;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

void closeQuietly(int &fd)
{
    if (fd >= 0) {
        calls().close(fd);
        fd = -1;
    }
}

bool failWith(int *error, int e)
{
    if (error)
        *error = e;
    return false;
}

}  // namespace

SystemCalls &systemCalls()
{
    return calls();
}

void injectFailure(Op op, int nth, int errorNumber)
{
    // An nth below 1 is treated as 1, the next call.
    injected().push_back({op, nth < 1 ? 1 : nth, errorNumber});
}

void clearInjectedFailures()
{
    injected().clear();
}

// ------------------------------------------------------------------ InFile

InFile::~InFile()
{
    close();
}

bool InFile::open(const QString &path)
{
    close();
    m_error = 0;
    // Opened with the system call directly rather than through the table, and no Create injection
    // is checked.
    m_fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        m_error = errno;
        close();
        return false;
    }
    // Opening a directory read-only succeeds, so it is rejected afterwards with EISDIR.
    if (S_ISDIR(st.st_mode)) {
        m_error = EISDIR;
        close();
        return false;
    }
    // The size is the one fstat reported at opening time.
    m_size = qint64(st.st_size);
    return true;
}

qint64 InFile::read(char *buffer, qint64 max)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return -1;
    }
    if (const int e = injectedError(Op::Read)) {
        m_error = e;
        return -1;
    }
    for (;;) {
        // A read interrupted by a signal is retried. Any other failure keeps errno and returns -1.
        const ssize_t n = ::read(m_fd, buffer, size_t(max));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

void InFile::close()
{
    closeQuietly(m_fd);
}

// --------------------------------------------------------------- AtomicFile

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(int error)
{
    // Every failure also discards, so the temporary file is gone and later calls report this
    // stored error instead of EBADF.
    m_error = error;
    discard();
    return false;
}

bool AtomicFile::open(const QString &folder, bool privateFile)
{
    discard();
    m_error = 0;
    m_written = 0;
    if (const int e = injectedError(Op::Create))
        return fail(e);
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Names carry 64 random bits as 16 zero-padded hex digits. O_EXCL means an existing file
        // is never taken over: EEXIST tries a new name, up to 100 times, and any other error stops
        // at once.
        const QString name =
            QStringLiteral(".qvrs-%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
        const QString path = base + name;
        const int fd = calls().open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    privateFile ? 0600 : 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = path;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    if (const int e = injectedError(Op::Write))
        return fail(e);
    // Partial writes continue from where they stopped. m_written counts the bytes the system
    // accepted.
    while (size > 0) {
        const ssize_t n = calls().write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += n;
        size -= n;
        m_written += n;
    }
    return true;
}

bool AtomicFile::setMode(unsigned mode)
{
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    if (calls().fchmod(m_fd, mode_t(mode)) != 0)
        return fail(errno);
    return true;
}

bool AtomicFile::commit(const QString &target, bool durable)
{
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    if (durable) {
        if (const int e = injectedError(Op::Sync))
            return fail(e);
        if (calls().fsync(m_fd) != 0)
            return fail(errno);
    }
    const int fd = m_fd;
    // The descriptor is cleared before close so that a failing close is not closed a second time
    // by discard(). fail() still unlinks the temporary file.
    m_fd = -1;
    if (calls().close(fd) != 0)  // a deferred write error (a full network share) shows here
        return fail(errno);
    if (const int e = injectedError(Op::Rename))
        return fail(e);
    // The rename into place is the step that makes the new content visible under the target name.
    if (calls().rename(nativePath(m_temp).constData(), nativePath(target).constData()) != 0)
        return fail(errno);
    // Once renamed, the temporary name is forgotten so that discard() and the destructor remove
    // nothing.
    m_temp.clear();
    if (durable)
        syncFolder(QFileInfo(target).absolutePath());  // the rename itself; the data is safe already
    return true;
}

void AtomicFile::discard()
{
    closeQuietly(m_fd);
    if (!m_temp.isEmpty()) {
        calls().unlink(nativePath(m_temp).constData());
        m_temp.clear();
    }
}

// ------------------------------------------------------------------ helpers

bool createEmpty(const QString &path, int *error)
{
    int e = injectedError(Op::Create);
    if (!e) {
        // O_EXCL makes a taken name fail with EEXIST rather than truncate the existing file.
        const int fd = calls().open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            calls().close(fd);
            return true;
        }
        e = errno;
    }
    if (error)
        *error = e;
    return false;
}

int exists(const QString &path, int *error)
{
    struct stat st;
    if (::stat(nativePath(path).constData(), &st) == 0)
        return 1;
    // A missing entry, or a part of the path that is not a folder, both mean the path does not
    // exist.
    if (errno == ENOENT || errno == ENOTDIR)
        return 0;
    if (error)
        *error = errno;
    return -1;
}

void removeIfExists(const QString &path)
{
    if (!path.isEmpty())
        calls().unlink(nativePath(path).constData());
}

bool remove(const QString &path, int *error)
{
    // A file that is already gone counts as removed.
    if (calls().unlink(nativePath(path).constData()) == 0 || errno == ENOENT)
        return true;
    return failWith(error, errno);
}

bool rename(const QString &from, const QString &to, int *error)
{
    if (calls().rename(nativePath(from).constData(), nativePath(to).constData()) == 0)
        return true;
    return failWith(error, errno);
}

bool link(const QString &from, const QString &to, int *error)
{
    if (calls().link(nativePath(from).constData(), nativePath(to).constData()) == 0)
        return true;
    return failWith(error, errno);
}

namespace {
bool syncOpened(const QString &path, int flags, int *error)
{
    const int fd = calls().open(nativePath(path).constData(), flags | O_CLOEXEC, 0);
    if (fd < 0)
        return failWith(error, errno);
    const bool ok = calls().fsync(fd) == 0;
    // errno is saved before close, because close may overwrite it.
    const int e = errno;
    calls().close(fd);
    return ok || failWith(error, e);
}
}  // namespace

bool syncFile(const QString &path, int *error)
{
    return syncOpened(path, O_RDONLY, error);
}

bool syncFolder(const QString &folder, int *error)
{
    return syncOpened(folder, O_RDONLY | O_DIRECTORY, error);
}

int openForChange(const QString &path, int *error)
{
    const int fd = calls().open(nativePath(path).constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && error)
        *error = errno;
    return fd;
}

bool writeAt(int fd, qint64 offset, const char *data, qint64 size, bool flush, int *error)
{
    if (size > 0) {
        const ssize_t n = calls().pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0)
            return failWith(error, errno);
        // A short write is reported as EIO and is not retried.
        if (n != size)
            return failWith(error, EIO);
    }
    if (flush && calls().fdatasync(fd) != 0)
        return failWith(error, errno);
    return true;
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        calls().close(fd);
}

qint64 fileSize(const QString &path)
{
    struct stat st;
    // Anything other than a regular file, such as a folder, also gives -1.
    if (::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

}  // namespace qvrs::fileio
