// `murmelix process IN OUT`: one audio file through the module into another.
#pragma once

#include "host/shared/arguments.h"

namespace host {

// The settings and OUT are checked before the module is loaded; then IN is
// run into OUT with the bar on a terminal and the summary line. Returns the
// exit status; throws HostError on a failure, leaving no OUT.
int runProcessCommand(const Arguments& arguments);

}  // namespace host
