/*
 * Builds the command list once, on the first call, in a function-local static. The order of the
 * pushes is the order shown in the help, and the returned reference stays valid for the rest of
 * the program.
 */
#include "cli/Commands.h"

namespace qvrs::cli {

const std::vector<std::unique_ptr<Command>> &allCommands()
{
    static const std::vector<std::unique_ptr<Command>> commands = [] {
        std::vector<std::unique_ptr<Command>> list;
        list.push_back(makeListCommand());
        list.push_back(makeReturnExportCommand());
        list.push_back(makeReturnImportCommand());
        list.push_back(makeGenerateCommand());
        list.push_back(makePrintFormCommand());
        list.push_back(makeImportTextCommand());
        list.push_back(makeExportTextCommand());
        list.push_back(makeBackupCommand());
        list.push_back(makeRestoreCommand());
        list.push_back(makeVerifyCommand());
        return list;
    }();
    return commands;
}

}  // namespace qvrs::cli
