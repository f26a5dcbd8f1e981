// The module's eight entry points, as looked up by name in a loaded Murmelix.so.
#pragma once

#include "include/murmelix.h"

namespace murmelix::instance {

struct ModuleFunctions {
    void (*getInfo)(ModuleInfo*) = nullptr;
    int (*init)(double) = nullptr;
    void (*process)(float*, int, int) = nullptr;
    void (*shutdown)() = nullptr;
    int (*getParamCount)() = nullptr;
    void (*getParamInfo)(int, ParamInfo*) = nullptr;
    void (*setParam)(int, float) = nullptr;
    float (*getParam)(int) = nullptr;
};

}  // namespace murmelix::instance
