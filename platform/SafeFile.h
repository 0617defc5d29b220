// Replacing a file so that a crash, a full disk or a failure half-way leaves
// either the old file or the complete new one, never a mixture, and never a
// stray temporary file. Every file the program replaces goes through here:
// database copies, installer outputs, reports, logs.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

class QIODevice;

namespace qvrs {

// Writes through `write` into a temporary file beside `path`, syncs it, and
// renames it over `path` in one step. When `write` answers false or anything
// fails, `path` is left as it was and the temporary file is removed; false with
// the reason in *error. `permissions` (when not 0) are set before the rename.
bool writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error = nullptr,
                         QFileDevice::Permissions permissions = {});
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         QFileDevice::Permissions permissions = {});

// Copies `from` to `to` the same way (the copy keeps the source's permissions).
bool copyFileAtomically(const QString &from, const QString &to, QString *error = nullptr);

// Puts a finished file (`from`, in the same folder) in place of `to` in one
// step, after syncing it, and syncs the folder so the rename survives a power
// cut. On failure `to` is untouched and `from` is left for the caller.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);

// A path beside `path` for a temporary file built by other means (a database
// copy): same folder, a name no other run uses.
QString temporaryPathBeside(const QString &path);

// Flushes a written file to the disk.
bool syncFile(const QString &path, QString *error = nullptr);

// Changes bytes of a file in place: all of `bytes` at `offset` of the open
// descriptor in one write, then (unless `flush` is false) flushed to the disk.
// One write cannot be cut in two by the end of the process, so a change made
// this way is all there or not at all. False with the reason in *error.
bool writeInPlace(int fd, qint64 offset, const QByteArray &bytes, QString *error = nullptr, bool flush = true);

// Fault injection for tests: the end of the process in the middle of the
// in-place writes. The next `completeWrites` writes go through whole; the one
// after puts only its first `partialBytes` bytes on the file and fails, and so
// does every later write (nothing more is written) until the kill point is
// cleared.
void setKillPointForTests(int completeWrites, qint64 partialBytes = 0);
void clearKillPointForTests();

}  // namespace qvrs
