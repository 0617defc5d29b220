// The program formats and reads numbers with "," and "." while it runs. The
// user's own separators are kept and put back at every ending; the user's
// settings themselves are never changed.
#pragma once

namespace qvrs {

void SwitchNumberFormat();
void RestoreNumberFormat();

}  // namespace qvrs
