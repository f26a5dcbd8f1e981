// Finding Murmelix.so, loading it with dlopen and looking up its eight functions.
#include "host/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include "host/host_error.h"
#include "host/param_names.h"

namespace host {

namespace {

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the one written below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string text(path);
    size_t slash = text.rfind('/');
    // "/usr/bin/murmelix" gives "/usr/bin"; for "/murmelix" the slash is at 0 and one character is
    // kept, giving "/" instead of an empty text.
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// `Function` is deduced from the LoadedModule field passed in, so the field's declared type
// decides how the symbol is called. Nothing can compare it with the module's real signature, so
// the two must be kept in step by hand.
template <typename Function>
void lookUp(void* library, const std::string& path, const char* symbol, Function& function) {
    void* address = dlsym(library, symbol);
    if (address == nullptr)
        throw failure(path + ": not a Murmelix module: function " + symbol + " is missing");
    function = reinterpret_cast<Function>(address);
}

void checkParamNames(const LoadedModule& module) {
    // The count is compared first, so the loop asks the module only for indices it has.
    int count = module.getParamCount();
    if (count != kHostParamCount)
        throw failure(module.path + ": module has " + std::to_string(count) +
                      " parameters, this host knows " + std::to_string(kHostParamCount));
    for (int index = 0; index < kHostParamCount; ++index) {
        ParamInfo info{};
        module.getParamInfo(index, &info);
        std::string name = paramDisplayName(info);
        // Names are compared exactly and by position: two swapped parameters fail as surely as a
        // renamed one, because values are later set by index.
        if (name != kHostParamNames[index].displayName)
            throw failure(module.path + ": module's parameter " + std::to_string(index) + " is \"" +
                          name + "\", this host expects \"" + kHostParamNames[index].displayName +
                          "\"");
    }
}

}  // namespace

std::string defaultModulePath() {
    const std::string folder = executableFolder();
    const std::string candidates[] = {folder + "/Murmelix.so",
                                      folder + "/../lib/murmelix/Murmelix.so"};
    for (const std::string& candidate : candidates)
        if (fileExists(candidate)) return candidate;
    // With neither file present the first path is still returned, so that a load error has a file
    // to name.
    return candidates[0];
}

std::string recordText(const char* field, size_t fieldSize) {
    // strnlen stops at the field's size, so a text with no terminator is not read past its end.
    return std::string(field, strnlen(field, fieldSize));
}

std::string paramDisplayName(const ParamInfo& info) {
    return recordText(info.name, sizeof info.name);
}

LoadedModule loadModule(const std::string& path) {
    // A bare file name would make dlopen search the library path instead of
    // loading the file the user named.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, which must not reach the string concatenation.
        const char* reason = dlerror();
        throw failure(path + ": cannot load module: " + (reason ? reason : "unknown error"));
    }
    LoadedModule module;
    module.path = path;
    lookUp(library, path, "qulm_mod_get_info", module.getInfo);
    lookUp(library, path, "qulm_mod_init", module.init);
    lookUp(library, path, "qulm_mod_process", module.process);
    lookUp(library, path, "qulm_mod_shutdown", module.shutdown);
    lookUp(library, path, "qulm_mod_get_param_count", module.getParamCount);
    lookUp(library, path, "qulm_mod_get_param_info", module.getParamInfo);
    lookUp(library, path, "qulm_mod_set_param", module.setParam);
    lookUp(library, path, "qulm_mod_get_param", module.getParam);
    // This calls getParamCount and getParamInfo, so it has to follow the lookups. The module's
    // init is not called here; that is left to the caller.
    checkParamNames(module);
    return module;
}

}  // namespace host
