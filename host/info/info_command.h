// `murmelix info`: the module's description and its parameter table, aligned for a terminal.
#pragma once

#include "host/shared/arguments.h"

namespace host {

// `murmelix info`: loads the module (--module), prints it, ends its use.
int runInfoCommand(const Arguments& arguments);

}  // namespace host
