#include "app/ui/ProgramWindows.h"

#include "content/ui/frmOpAnual969.h"
#include "declarations/ui/Sections.h"

namespace qvrs {

void registerProgramWindows()
{
    // The editors, the generation and the printed form register here as they join.
    DeclarationSections::registerEditor(DeclarationSections::Operaciones,
                                        [](QWidget *owner) { frmOpAnual969::Abrir(owner); });
}

}  // namespace qvrs
