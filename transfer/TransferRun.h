// What the import and the export of text files share: how a run talks to
// whoever drives it (the import window, the command-line front, a test), how
// it ends, and how the errors of the files it reads and writes are told.
//
// A run works on the one thread it is called on. Between records it calls
// TransferMonitor::yield(), where a window lets waiting input and timer events
// run; a "Cancelar" pressed meanwhile calls the run's requestCancel(), and the
// run acts on it before the next record. Messages and questions go through the
// message service (platform/Messages.h): the windows show boxes, the
// command-line front writes them to standard error and answers No.
#pragma once

#include "platform/Database.h"

#include <QIODevice>
#include <QString>

#include <memory>

namespace qvrs {

namespace fileio {
class InFile;
}

// How a run ended.
enum class TransferOutcome {
    Completed,  // every line read / every record written
    Cancelled,  // cancelled by the user or a question; what was stored or written stays
    Failed,     // a missing layout, a file or engine error ended it (the message was shown)
    NotRun,     // the table type has no import or export in this system: nothing happened
};

// What a run tells its driver while it goes. Every member has a default that
// does nothing, so a driver overrides only what it shows.
class TransferMonitor {
public:
    virtual ~TransferMonitor() = default;
    // The loop starts; `total` is what progress is measured against: the
    // estimated line count of an import, the record count of an export.
    virtual void started(qint64 total) { (void)total; }
    // Between records: lets waiting user-interface events run. Called for every
    // record, so it must be cheap when there is nothing to do.
    virtual void yield() {}
    // `done` lines read (import) or records taken (export) so far.
    virtual void progress(qint64 done, qint64 total)
    {
        (void)done;
        (void)total;
    }
    // The run has ended as `outcome` (the window shows its status text and
    // returns to its normal state). Called where the status line has always
    // changed: for an import, after the closing message of a completed run and
    // between the cancel message and the errors message of a cancelled one;
    // for an export, before the closing message of a completed run and after
    // the cancel message.
    virtual void ended(TransferOutcome outcome) { (void)outcome; }
    // Shows the error file of an import (frmErrores), modally.
    virtual void showErrorLog(const QString &path) { (void)path; }
};

// An error of a run with the number and description the messages show
// ("Se ha producido el Error N° 53 - ..."). Engine errors keep their DbError
// numbers; file errors take the numbers below.
class TransferError : public DbError {
public:
    using DbError::DbError;
};

// Errors of the files of a run, numbered as the program has always numbered
// them, from the system's error number (errno).
namespace FileErr {
constexpr int FileNotFound = 53;       // ENOENT
constexpr int DeviceIo = 57;           // EIO: the device could not be read
constexpr int DiskFull = 61;           // ENOSPC
constexpr int TooManyFiles = 67;       // EMFILE, ENFILE
constexpr int DeviceUnavailable = 68;  // ENODEV, ENXIO
constexpr int DiskNotReady = 71;       // ENOMEDIUM, EAGAIN
constexpr int PathAccess = 75;         // EACCES, EPERM, EISDIR, EROFS and any other
}  // namespace FileErr

// The number and the Spanish description of a system error number.
TransferError fileError(int systemError, const QString &path = QString());

// A file read from start to end through fileio::InFile, so that its errors
// keep the system's error number (and tests can inject them). Reading after
// a failed read tries again from where the file stood.
class InFileDevice : public QIODevice {
public:
    InFileDevice();
    ~InFileDevice() override;
    // Opens the file for reading; false with systemError() set.
    bool openFile(const QString &path);
    int systemError() const { return m_error; }
    bool isSequential() const override { return true; }
    qint64 size() const override;
    void close() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    std::unique_ptr<fileio::InFile> m_file;
    int m_error = 0;
};

}  // namespace qvrs
