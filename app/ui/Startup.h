// Start-up of the program from the host's command line, and the pieces of it
// other windows call again.
#pragma once

#include "app/Process.h"

#include <QRect>
#include <QString>

#include <memory>

namespace qvrs {

class frmMDI;

// Steps of start-up up to the shown main window. nullptr when the program
// cannot go on (an empty command line, a second instance, a missing or
// unopenable database): the message was shown and the end of the process
// requested (endCode()).
std::unique_ptr<frmMDI> startProgram(const QString &commandLine);

// Where the main window goes when it is restored from maximised: the preferred
// size within the work area, with room above it for its title bar.
QRect normalPlace(const QRect &workArea, const QSize &preferred);

// Sets the selector item's check mark from SELECCION_DJ.Mostrar and, when it
// is true and `open` is set, opens the selector.
void applySelectorSetting(bool open);

}  // namespace qvrs
