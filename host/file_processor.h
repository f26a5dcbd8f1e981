// `murmelix process`: one audio file through the module into another.
#pragma once

#include "host/arguments.h"
#include "instance/instance.h"
#include "instance/param_names.h"

namespace host {

// Checks the files, sets the parameters, runs IN through the module in
// blocks and writes OUT; throws HostError on any failure, leaving no OUT.
void processFile(const Arguments& arguments, const murmelix::instance::ParamValues& values,
                 const murmelix::instance::Instance& module);

// The usage errors about OUT that must stop the run before anything is
// loaded or written: no known format, a folder, the same file as IN.
void checkOutputTarget(const Arguments& arguments);

}  // namespace host
