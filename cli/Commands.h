// The commands of qvrs-cli, one factory per command (registered in
// allCommands(), Commands.cpp).
#pragma once

#include "cli/Command.h"

#include <memory>

namespace qvrs::cli {

std::unique_ptr<Command> makeBackupCommand();
std::unique_ptr<Command> makeRestoreCommand();
std::unique_ptr<Command> makeVerifyCommand();
std::unique_ptr<Command> makeListCommand();
std::unique_ptr<Command> makeReturnExportCommand();
std::unique_ptr<Command> makeReturnImportCommand();
std::unique_ptr<Command> makeGenerateCommand();
std::unique_ptr<Command> makePrintFormCommand();
std::unique_ptr<Command> makeImportTextCommand();
std::unique_ptr<Command> makeExportTextCommand();

}  // namespace qvrs::cli
