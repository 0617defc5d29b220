// Opening, closing, repairing and compacting the program's databases, and the
// links from the program's database to the reference tables.
#pragma once

#include "platform/Database.h"
#include "platform/Program.h"

#include <QString>

#include <memory>

namespace qvrs {

// Every tenth byte of the first 400 is combined with this mask on disk.
constexpr unsigned char kHeaderScrambleMask = 0xA5;
constexpr int kHeaderScramblePositions = 40;

// Opens pos_aran.mdb, QVRS.mdb, Kv010000.mdb (with recovery), links the
// reference tables and opens the host register, into the session. False when
// the program cannot go on: the message of the failure was shown and the end
// of the process requested (requestEnd). Engine errors of the plain opens are
// thrown (DbError).
bool OpenAllDatabases();

// Opens QVRS.mdb or Kv010000.mdb: unscrambles when asked, retries once with the
// header toggled back, then once after a repair. nullptr when it cannot be
// opened: the message was shown and the end of the process requested.
std::unique_ptr<Database> OpenProtectedDatabase(const QString &path, bool unscramble, const QString &connect);

enum class ToggleResult {
    Done,
    Locked,  // another process holds the file: the message was shown and the end requested
    Failed,  // the file could not be read or written; nothing was said
};
// Combines the 40 scrambled header bytes with the mask: applying it twice restores the file.
ToggleResult ToggleHeaderScramble(const QString &path);

// Checks a closed database file and rebuilds what is readable when the check
// fails. 0 on success, else the engine's error number.
int RepairDatabaseFile(const QString &path);

void CloseAllDatabases();
// Same, reporting failures; true when every database closed.
bool CloseAllDatabasesReporting();

// Compacts the file into SBaseAux.mdb beside it and puts the copy in place
// only after it was written and checked; a failure leaves the file intact.
// Returns 0 on success, else an error number.
int CompactOwnDatabase(const QString &path);

// Closes everything, repairs the file and scrambles its header again when the repair succeeded.
void ClosingMaintenance(const QString &path);

// Creates or re-points the 24 links to Kv010000.mdb in the program folder.
void LinkReferenceTables(Database &db);

// First column of the first row, or Null.
QVariant ScalarQuery(Database &db, const QString &sql, const Params &params = {});

// "Error inesperado: " + number + " " + description, as a Crítico message.
void ReportUnexpectedError(int number, const QString &description);

// Test hook: makes the compaction fail after writing its copy.
void setCompactionFailureForTests(bool fail);

}  // namespace qvrs
