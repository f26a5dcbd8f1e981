// Finding Murmelix.so, loading it with dlopen and looking up its eight functions.
#pragma once

#include <string>

#include "include/murmelix.h"

namespace host {

// The module's entry points; the library stays loaded for the life of the program.
struct LoadedModule {
    std::string path;
    void (*getInfo)(ModuleInfo*) = nullptr;
    int (*init)(double) = nullptr;
    void (*process)(float*, int, int) = nullptr;
    void (*shutdown)() = nullptr;
    int (*getParamCount)() = nullptr;
    void (*getParamInfo)(int, ParamInfo*) = nullptr;
    void (*setParam)(int, float) = nullptr;
    float (*getParam)(int) = nullptr;
};

// Murmelix.so beside the program (build tree), else ../lib/murmelix/ from it
// (installed); the first of them that exists, or the first when neither does.
std::string defaultModulePath();

// Loads the module and checks that its parameters are the ones this host
// knows by identifier; a failure names the file and the cause.
LoadedModule loadModule(const std::string& path);

// The display name of a parameter, safe against a name that fills its field.
std::string paramDisplayName(const ParamInfo& info);

// A text field of a record, safe against a text that fills it.
std::string recordText(const char* field, size_t fieldSize);

}  // namespace host
