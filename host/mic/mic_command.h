// `murmelix mic on|off|status`: a scrambled microphone on PipeWire.
#pragma once

#include "host/shared/arguments.h"

namespace host::mic {

// `on` starts the filter-chain in a pw-cli of its own (replacing one that runs) and returns once
// PipeWire shows its source; `off` stops it; `status` reports it. Returns the exit status.
int runMicCommand(const Arguments& arguments);

}  // namespace host::mic
