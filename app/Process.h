// The program's own work around its windows: the command line, the single
// instance, the barcode font, the welcome-message settings, the marker of the
// one-time update and the start-up settings. The windows and the command-line
// front share it.
#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qvrs {

// The whole command line is the CUIT: arguments joined by single blanks.
QString commandLineText(int argc, char **argv);

// The program's database path.
QString ownDatabasePath();

// The process-wide single-instance lock, the file QVRs.lck in the program
// folder. A lock left by a process that died is taken over.
enum class InstanceLock {
    Acquired,
    HeldByAnother,  // another instance runs: `reason` names it ("proceso 1234 (qvrs)")
    Failed,         // the lock file cannot be made: `reason` says why
};
struct InstanceLockResult {
    InstanceLock state = InstanceLock::Failed;
    QString reason;
};
InstanceLockResult acquireInstanceLock();
void releaseInstanceLock();
// The message of a lock that could not be made, with its reason.
QString instanceLockFailureText(const InstanceLockResult &result);
// Test seam: the lock file's creation fails as with this system error (EACCES,
// EROFS, ENOSPC...), where the test cannot take the permission away (tests run
// as root). 0 lets the system answer again.
void setInstanceLockFailureForTests(int systemError);

// Copies the barcode font beside the program into the user's fonts and
// registers it. Failures are ignored. Returns the number of fonts registered.
int InstallBarcodeFont(const QString &fileName);

// The welcome-message settings row, read through its own connection.
class CMsgIni {
public:
    CMsgIni();  // throws DbError
    ~CMsgIni();
    bool Activo = false;
    QString Mensaje;
    QString NombreAplicativo;
    void NoMostrarMas();
    // Stores whether the welcome message shows at start (NoMostrarMas stores false).
    void setActivo(bool activo);

private:
    std::unique_ptr<Database> m_db;
};

// The content of proceso.log, Windows-1252 bytes.
QByteArray processLogContent();
// Writes proceso.log in one piece; false when it could not be written.
bool writeProcessLog(const QString &path);

// SELECCION_DJ.Mostrar as start-up reads it: the menu's check mark (only a
// stored false clears it) and whether the selector opens (only a stored true).
struct SelectorSetting {
    bool rowFound = false;
    bool checked = false;
    bool open = false;
};
SelectorSetting readSelectorSetting(Database &own);  // throws DbError

}  // namespace qvrs
