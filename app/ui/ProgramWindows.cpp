#include "app/ui/ProgramWindows.h"

#include "declarations/ui/Sections.h"

namespace qvrs {

void registerProgramWindows()
{
    // The editors, the generation and the printed form register here as they join.
}

}  // namespace qvrs
