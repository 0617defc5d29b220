// Opening, closing, repairing and compacting the program's databases, and the
// links from the program's database to the reference tables.
#pragma once

#include "platform/Database.h"
#include "platform/Program.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// A database file that is missing or empty (an empty file holds no database).
bool databaseFileMissing(const QString &path);

// Creates QVRS.mdb in the program folder when it is missing or empty. The
// reference database it links to is first opened as every start opens it
// (unscrambled, recovered), so that a scrambled one can be linked. False when
// the program cannot go on (the message was shown and the end requested);
// errors of the creation itself are thrown (DbError).
bool CreateOwnDatabaseWhenMissing();

// Opens QVRS.mdb or Kv010000.mdb: unscrambles when asked, retries once with the
// header toggled back, then recovers a header change that was cut short, then
// repairs. A file with a journal beside it (a change cut short) is first opened
// as it lies. nullptr when it cannot be opened: the message was shown and the
// end of the process requested.
std::unique_ptr<Database> OpenProtectedDatabase(const QString &path, bool unscramble, const QString &connect);

// "La base de datos se recuperó de un cierre interrumpido." (Aviso)
extern const QString kRecoveredFromInterruption;

enum class ToggleResult {
    Done,
    Locked,  // another process holds the file: the message was shown and the end requested
    Failed,  // the file could not be read or written; nothing was said
};
// Combines the 40 scrambled header bytes with the mask: applying it twice
// restores the file. The changed bytes are written in one write and synced.
ToggleResult ToggleHeaderScramble(const QString &path);

// What the repair saved of one table.
struct TableSalvage {
    QString table;
    qint64 saved = 0;
    std::optional<qint64> lost;  // known when the table had no damage or its key index could be read
};
struct RepairOutcome {
    int error = 0;  // 0 on success, else the engine's error number
    QString description;
    bool rebuilt = false;  // the file was damaged and was rebuilt from what could be read
    std::vector<TableSalvage> tables;
};
// Checks a closed database file; when the check fails, rebuilds it table by
// table from the rows that can still be read, skipping damaged pages, and puts
// the rebuilt file in place. Shows nothing.
RepairOutcome repairDatabase(const QString &path, const QString &connect);
// The message of a rebuild: per table the rows saved and, where known, lost.
QString repairReportText(const RepairOutcome &outcome);

// Runs the repair with the session's password and shows the report of a
// rebuild (Aviso). 0 on success, else the engine's error number.
int RepairDatabaseFile(const QString &path);

void CloseAllDatabases();
// Same, reporting failures (a database another process is using, an error);
// true when every database closed.
bool CloseAllDatabasesReporting();

// Compacts the file into SBaseAux.mdb beside it and puts the copy in place
// only after it was written and checked; a failure leaves the file intact.
// The file is held exclusively from the export until the copy is in place, so
// that no other process writes to it meanwhile. Returns 0 on success, else an
// error number (the reason in *description).
int CompactOwnDatabase(const QString &path, QString *description = nullptr);
// "No se pudo compactar la base de datos: ..." (Error).
void ReportCompactionFailure(int number, const QString &description);

// Closes everything, repairs the file and scrambles its header again when the
// repair succeeded. A failed repair is reported (Crítico); false then.
bool ClosingMaintenance(const QString &path);

// Creates or re-points the 24 links to Kv010000.mdb in the program folder.
void LinkReferenceTables(Database &db);

// First column of the first row, or Null.
QVariant ScalarQuery(Database &db, const QString &sql, const Params &params = {});

// "Error inesperado: " + number + " " + description, as a Crítico message.
void ReportUnexpectedError(int number, const QString &description);

// Test hooks: makes the compaction fail after writing its copy; runs
// `hook` between the compaction's export and the rename (the source held).
void setCompactionFailureForTests(bool fail);
void setCompactionHookForTests(std::function<void()> hook);

}  // namespace qvrs
