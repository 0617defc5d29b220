#include "app/ui/ProgramWindows.h"

#include "declarations/ui/Sections.h"
#include "declarations/ui/frmDDJJ.h"
#include "presentation/ui/GenerationWindows.h"
#include "printing/ui/frmTimer.h"

namespace qvrs {

void registerProgramWindows()
{
    // The editors, the generation and the printed form register here as they join.

    // Generation: the register's command, its GenerarDiskette and the print
    // window of the return form. The generation windows reach the register's
    // own operations through the hooks.
    DeclarationSections::setGenerateCommand([](QWidget *owner) { GenerarCDDisqueteArchivo(owner); });
    DeclarationSections::setGenerateDiskette([](QWidget *owner) { GenerarDisketteDeclaracion(owner); });
    DeclarationSections::setPrintWindow([](QWidget *owner) { ImprimirFormularioVentana(owner); });
    GenerationHooks hooks;
    hooks.generarDiskette = [](QWidget *objPasar) {
        if (auto *r = qobject_cast<frmDDJJ *>(objPasar))
            r->GenerarDiskette();
        else
            GenerarDisketteDeclaracion(objPasar);
    };
    hooks.imprimirFormulario = [](QWidget *objPasar, const QStringList &names) {
        if (auto *r = qobject_cast<frmDDJJ *>(objPasar))
            r->ImprimirFormulario(names);
        else
            ImprimirFormularioSinRegistro(objPasar, names);
    };
    setGenerationHooks(std::move(hooks));
}

}  // namespace qvrs
