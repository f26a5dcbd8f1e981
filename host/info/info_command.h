// `murmelix info`: the module's description and its parameter table, aligned for a terminal.
#pragma once

#include "host/shared/arguments.h"
#include "instance/instance.h"

namespace host {

// Prints name, version, author and the module's path, then one row per
// parameter: index, identifier, display name, min, max, default.
void printInfo(const murmelix::instance::Instance& module);

// `murmelix info`: loads the module (--module), prints it, ends its use.
int runInfoCommand(const Arguments& arguments);

}  // namespace host
