// The register's command "Generar CD/ Disquete / Archivo" and what it leads
// through: the completeness check, the wait window that runs the register's
// GenerarDiskette, and the generation window. One output pipeline serves the
// whole program; it is created on first use.
//
// The register's own operations (GenerarDiskette, ImprimirFormulario) are
// called through hooks that app/ui/ProgramWindows.cpp sets, so that this
// library does not reach into the register's window.
#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace qvrs {

class ClsFileDisk;
class GenerationRun;

struct GenerationHooks {
    // The register's GenerarDiskette, called by the wait window with the
    // window that ordered the generation (ObjPasar).
    std::function<void(QWidget *objPasar)> generarDiskette;
    // The register's ImprimirFormulario with the packed file names.
    std::function<void(QWidget *objPasar, const QStringList &packedNames)> imprimirFormulario;
};
void setGenerationHooks(GenerationHooks hooks);

// The pipeline shared by the register and the generation window.
ClsFileDisk &sharedFileDisk();

// "Generar CD/ Disquete / Archivo" for the declaration selected in the session.
void GenerarCDDisqueteArchivo(QWidget *owner);
// The register's GenerarDiskette: the verification number, the name of the
// text and the text itself, with the wait window's progress.
void GenerarDisketteDeclaracion(QWidget *owner);
// What the register's ImprimirFormulario does, for an opener that is not the
// register: the barcode text of the first name, print option 3, the print window.
void ImprimirFormularioSinRegistro(QWidget *owner, const QStringList &packedNames);
// Shows the generation window for the run modally (MostrarPantalla).
int MostrarPantalla(GenerationRun &run, QWidget *parent, int helpTopic);

}  // namespace qvrs
