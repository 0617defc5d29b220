// Wires the windows of the subsystems to the windows that open them (the
// register's tree and commands, the subjects editor's tree): each subsystem's
// window library registers its windows here. The program calls it once at
// start, and so do the window tests.
#pragma once

namespace qvrs {

void registerProgramWindows();

}  // namespace qvrs
