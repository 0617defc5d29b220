// Start-up of the program from the host's command line, and the pieces of it
// other windows call again.
#pragma once

#include <QString>

#include <memory>

namespace qvrs {

class frmMDI;

// The whole command line is the CUIT: arguments joined by single blanks.
QString commandLineText(int argc, char **argv);

// Steps of start-up up to the shown main window. Ends the process
// (ProcessEnded) on an empty command line, a second instance or a missing or
// unopenable database, after its message.
std::unique_ptr<frmMDI> startProgram(const QString &commandLine);

// The process-wide single-instance lock; false when another process holds it.
// A lock left by a process that died is taken over.
bool acquireInstanceLock();
void releaseInstanceLock();

// Copies the barcode font beside the program into the user's fonts and
// registers it. Failures are ignored. Returns the number of fonts registered.
int InstallBarcodeFont(const QString &fileName);

// Sets the selector item's check mark from SELECCION_DJ.Mostrar and, when it
// is true and `open` is set, opens the selector.
void applySelectorSetting(bool open);

// The program's database path.
QString ownDatabasePath();

}  // namespace qvrs
