// Where a program finds Murmelix.so when it is not told.
#pragma once

#include <string>

namespace murmelix::instance {

// Murmelix.so beside the running program (a build tree), else
// ../lib/murmelix/Murmelix.so from it (an installed tree); the first of them
// that exists, or the first when neither does. On Windows: Murmelix.dll
// beside the running program.
std::string defaultModulePath();

// The folder of the running program, or "." when it cannot be told.
std::string executableFolder();

}  // namespace murmelix::instance
