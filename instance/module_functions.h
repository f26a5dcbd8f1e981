// The module's eight entry points, as looked up by name in a loaded Murmelix.so.
#pragma once

#include <string>
#include <type_traits>

#include "include/murmelix.h"
#include "instance/errors.h"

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

// Each function by its name from `find(name)`, the platform's lookup (dlsym,
// GetProcAddress), which gives null for a name the module lacks: ModuleError
// naming `path` and the first function missing.
template <typename Find>
ModuleFunctions lookUpModuleFunctions(const std::string& path, Find find) {
    ModuleFunctions functions;
    const auto lookUp = [&](const char* symbol, auto& function) {
        void* address = find(symbol);
        if (address == nullptr)
            throw ModuleError(path + ": not a Murmelix module: function " + symbol + " is missing");
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    lookUp("qulm_mod_get_info", functions.getInfo);
    lookUp("qulm_mod_init", functions.init);
    lookUp("qulm_mod_process", functions.process);
    lookUp("qulm_mod_shutdown", functions.shutdown);
    lookUp("qulm_mod_get_param_count", functions.getParamCount);
    lookUp("qulm_mod_get_param_info", functions.getParamInfo);
    lookUp("qulm_mod_set_param", functions.setParam);
    lookUp("qulm_mod_get_param", functions.getParam);
    return functions;
}

}  // namespace murmelix::instance
