// The command line read through the option and command tables.
#pragma once

#include "host/shared/arguments.h"

namespace host {

// Parses argv; a usage error for anything it does not understand. Options
// may stand before, between and after the file names, and "--" ends them.
Arguments parseArguments(int argc, char** argv);

}  // namespace host
