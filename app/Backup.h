// Backing up and restoring the program's own database.
//
// A backup is a copy written by the engine from the open database (never a
// raw copy of a file in use), encrypted with the same password, checked (it
// opens, passes the integrity check and holds the same rows as its source)
// and put in place in one step. It lies unscrambled: an ordinary encrypted
// database file.
//
// A restore checks a copy of the candidate (it opens with the password, also
// when its header lies scrambled as QVRS.mdb rests; it passes the integrity
// check; it holds the program's five tables), keeps the file it replaces as
// QVRS.mdb.bak and puts the checked copy in place in one step, scrambled as
// the program leaves its database at rest. Both run under the folder's lock.
#pragma once

#include <QString>

namespace qvrs {

class Database;

struct BackupOutcome {
    enum Kind {
        Done,
        Refused,  // the input or the target is not acceptable; nothing was changed
        Failed,   // the work could not be done; nothing was changed
    };
    Kind kind = Failed;
    QString message;  // why, when not Done
    QString keptAs;   // restore: where the replaced file was kept ("" when there was none)
};

// The path is one of the program's databases (QVRS.mdb, Kv010000.mdb,
// pos_aran.mdb, the compaction's scratch file, the host register, the open
// databases of the session): never the target of a file the program writes.
bool isProgramDatabase(const QString &path);

// Writes a checked copy of `own` (the program's open database) to `target`.
// An existing target is refused unless `replace`; the program's database
// files themselves are always refused as targets.
BackupOutcome backupOwnDatabase(Database &own, const QString &target, bool replace);

// Replaces the closed database at `ownPath` with a checked copy of `source`,
// keeping the replaced file as ownPath + ".bak".
BackupOutcome restoreOwnDatabase(const QString &source, const QString &ownPath, const QString &connect);

}  // namespace qvrs
