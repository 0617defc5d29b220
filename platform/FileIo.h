// The file layer under every writer of the program: the presentation output,
// the copies to the user's folders, the files replaced through SafeFile.h.
//
// Each failure keeps the system's error number (errno), which the messages of
// the output pipeline are chosen by. A file is written beside its final name
// and renamed over it only when complete, so a failure half-way leaves the old
// file as it was and nothing else behind. Tests make any operation fail
// through injectFailure().
#pragma once

#include <QString>

namespace qvrs::fileio {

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
// The size of a file, -1 when it cannot be read.
qint64 fileSize(const QString &path);

}  // namespace qvrs::fileio
