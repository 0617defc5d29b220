#include "app/ui/ProgramWindows.h"

#include "declarations/ui/Sections.h"
#include "transfer/ui/frmimpformatos.h"

#include <QWidget>

namespace qvrs {

void registerProgramWindows()
{
    // The editors, the generation and the printed form register here as they join.

    // "Importar" of the foreign subjects and "Importar / Exportar" of the operations.
    DeclarationSections::registerEditor(DeclarationSections::FormatosImportacion, [](QWidget *owner) {
        frmimpformatos window(owner ? owner->window() : nullptr);
        window.exec();
    });
}

}  // namespace qvrs
