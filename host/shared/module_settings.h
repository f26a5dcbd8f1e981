// What the commands that run the module share: loading it, and the settings
// from --preset and -p.
#pragma once

#include <string>

#include "host/shared/arguments.h"
#include "instance/instance.h"
#include "instance/param_names.h"

namespace host {

// --module, else the default module's path.
std::string modulePathOf(const Arguments& arguments);

// The module at modulePathOf(arguments).
murmelix::instance::Instance loadModule(const Arguments& arguments);

// --preset (a shipped preset's name or a file), then every -p in order.
murmelix::instance::ParamValues resolveSettings(const Arguments& arguments);

}  // namespace host
