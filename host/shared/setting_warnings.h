// Setting the values a user gave, with warnings about those the module takes but a user may
// not mean.
#pragma once

#include <string>
#include <vector>

#include "instance/instance.h"
#include "instance/param_names.h"

namespace host {

// One line for each value outside its parameter's range (used as given), and
// one for a repeatChance of 1 or more.
std::vector<std::string> settingWarnings(const murmelix::instance::ParamValues& values,
                                         const murmelix::instance::Instance& module);

// Sets each value that `values` holds and returns the warnings above about them.
std::vector<std::string> applySettings(const murmelix::instance::ParamValues& values,
                                       const murmelix::instance::Instance& module);

}  // namespace host
