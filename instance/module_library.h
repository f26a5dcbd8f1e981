// Loading Murmelix.so with dlopen (Murmelix.dll with LoadLibrary on Windows):
// the file itself, or a private copy of it.
#pragma once

#include <string>

#include "instance/module_functions.h"

namespace murmelix::instance {

enum class ModuleCopy {
    // The file itself. dlopen hands every caller in the process the same
    // copy, so they all drive one and the same effect instance.
    kShared,
    // A fresh copy of the file in an anonymous memory file (on Windows, a
    // temporary file, removed once unloaded): its own static state, starting
    // exactly as at load, and nothing left on disk.
    kPrivate,
};

// A loaded module and its functions. Instantiation thread: loading and
// unloading read files and allocate. Throws ModuleError when the file does
// not load or lacks one of the eight functions.
class ModuleLibrary {
public:
    ModuleLibrary(const std::string& path, ModuleCopy copy);
    ~ModuleLibrary();
    ModuleLibrary(ModuleLibrary&& other) noexcept;
    ModuleLibrary& operator=(ModuleLibrary&&) = delete;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::string& path() const { return path_; }
    const ModuleFunctions& functions() const { return functions_; }

private:
    std::string path_;
    void* handle_ = nullptr;
#if defined(_WIN32)
    std::wstring privateCopy_;  // the temporary file, empty for the file itself
#else
    // A private copy's memory file stays open while the copy is loaded: glibc
    // also knows a library by the name it was opened under, and a reused
    // descriptor number would hand out a copy that is already in use.
    int memoryFile_ = -1;
#endif
    ModuleFunctions functions_;
};

}  // namespace murmelix::instance
