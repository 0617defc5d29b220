// The file layer under every writer of the program: the presentation output,
// the copies to the user's folders, the files replaced through SafeFile.h.
//
// Each failure keeps the system's error number (errno), which the messages of
// the output pipeline are chosen by. A file is written beside its final name
// and renamed over it only when complete, so a failure half-way leaves the old
// file as it was and nothing else behind. Tests make any operation fail
// through injectFailure().
//
// Every change the program itself makes to a file (the engine's go through
// its own file layer) passes through the system calls of systemCalls(): a
// test puts others in their place to watch what reaches the disk, and when.
#pragma once

#include <QString>

#include <sys/types.h>

namespace qvrs::fileio {

// The system calls under the program's own file changes, with their meaning
// and their error convention (-1 and errno).
struct SystemCalls {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*write)(int fd, const void *data, size_t size);
    ssize_t (*pwrite)(int fd, const void *data, size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*fdatasync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*rename)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    int (*unlink)(const char *path);
};
// The table in use; a test replaces entries before the work starts.
SystemCalls &systemCalls();

enum class Op { Create, Read, Write, Sync, Rename };

// Test seam: the nth call of `op` from now on (1 = the next one) fails with the
// system error number `errorNumber` instead of running. One failure per call
// of this function; clearInjectedFailures() drops what has not fired.
void injectFailure(Op op, int nth, int errorNumber);
void clearInjectedFailures();

// A file read from start to end.
class InFile {
public:
    InFile() = default;
    ~InFile();
    InFile(const InFile &) = delete;
    InFile &operator=(const InFile &) = delete;

    bool open(const QString &path);
    qint64 size() const { return m_size; }
    // Bytes read, 0 at the end, -1 on an error.
    qint64 read(char *buffer, qint64 max);
    void close();
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
    qint64 m_size = 0;
};

// A new file written under a temporary name in the folder of its final name
// and renamed over that name by commit(). Until then the final name is not
// touched; discard() (or the destructor) removes the temporary file.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file (".qvrs-<random>.tmp") in `folder`. A private
    // file is readable by its owner alone from its first byte.
    bool open(const QString &folder, bool privateFile = false);
    bool write(const char *data, qint64 size);
    // Closes the file and renames it to `target` (in the same folder),
    // replacing a file of that name. With `durable` the data and the folder
    // entry are synced to the disk first (a copy to the user's folder, perhaps
    // removable media); files of our own temporary folder skip that.
    bool commit(const QString &target, bool durable);
    void discard();
    int error() const { return m_error; }
    QString tempPath() const { return m_temp; }
    // The file's permissions before it is committed (chmod); false on failure.
    bool setMode(unsigned mode);
    qint64 written() const { return m_written; }

private:
    bool fail(int error);

    int m_fd = -1;
    int m_error = 0;
    qint64 m_written = 0;
    QString m_temp;
};

// Creates an empty file, replacing nothing: false when the name is taken or
// the file cannot be made (*error set).
bool createEmpty(const QString &path, int *error);
// Whether a path exists: 1 yes, 0 no, -1 could not be told (*error set).
int exists(const QString &path, int *error);
// Removes a file when it is there; every error is ignored.
void removeIfExists(const QString &path);
// Removes a file; true when it is gone (also when it was not there).
bool remove(const QString &path, int *error = nullptr);
// Renames a file, replacing a file of the new name; false with *error set.
bool rename(const QString &from, const QString &to, int *error = nullptr);
// A second name for a file (a hard link); false with *error set.
bool link(const QString &from, const QString &to, int *error = nullptr);
// Flushes a file's data to the disk; false with *error set.
bool syncFile(const QString &path, int *error = nullptr);
// Flushes a folder's entries (the names made, renamed or removed in it) to the
// disk, so they survive a power cut; false with *error set.
bool syncFolder(const QString &folder, int *error = nullptr);
// Opens an existing file for reading and writing in place; -1 with *error set.
int openForChange(const QString &path, int *error = nullptr);
// Writes all of `size` bytes at `offset` of an open file in one call, then
// (with `flush`) flushes its data; false with *error set.
bool writeAt(int fd, qint64 offset, const char *data, qint64 size, bool flush, int *error = nullptr);
// Closes a descriptor of openForChange().
void closeDescriptor(int fd);
// The size of a file, -1 when it cannot be read.
qint64 fileSize(const QString &path);

}  // namespace qvrs::fileio
