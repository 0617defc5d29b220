// The options that name one return of the taxpayer (--dj, --year, --month,
// --sequence, --irregular) and selecting that return in the session, as the
// register does when the user picks its row.
#pragma once

#include "cli/Command.h"
#include "store/DeclarationKey.h"

#include <optional>
#include <vector>

namespace qvrs::cli {

// The five options, for a command's options().
const std::vector<CommandOption> &returnKeyOptions();
// "--dj N --year AAAA --month MM --sequence S [--irregular]", for synopses.
QString returnKeySynopsis();

// The key the options name, with the CUIT of --cuit. Throws UsageError for a
// missing option or a value out of its range (kind 1 to 3, year of four
// digits, month 1 to 12, sequence 0 to 9).
DeclarationKey returnKeyOf(const Invocation &call);

// Finds the return in QVRS.mdb and selects it in the session: its key, its
// closing month and its "Sin Movimientos" mark. An unknown return is written
// to standard error and gives nothing (the command ends with ExitRefused).
std::optional<DeclarationKey> selectReturn(Invocation &call, const DeclarationKey &key);

// "DJ 1 2026/03 secuencia 0" (plus " irregular"), for messages.
QString describeReturn(const DeclarationKey &key);

}  // namespace qvrs::cli
