// Pictures of the buttons, looked up by key as the windows name them
// ("agregar", "eliminar", "aceptar", "cancelar", "salir", "GenerarDisquete", ...).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qvrs {

QIcon buttonIcon(const QString &key);
// Background of button columns and of the start-up window.
QPixmap backgroundPicture();
// The program's icon.
QIcon programIcon();

}  // namespace qvrs
