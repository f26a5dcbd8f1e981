// Murmelix.so loaded as a host loads it: dlopen, then the eight qulm_mod_* functions by name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "include/murmelix.h"

namespace murmelix_test {

constexpr int kModuleParamCount = 10;

enum class ModuleCopy {
    kShared,   // the file itself: dlopen hands back a copy already loaded from that path
    kPrivate,  // a fresh copy of the file, so static state starts exactly as at load
};

// Throws std::runtime_error when the file does not load or lacks one of the
// functions; the message names the missing function.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path, ModuleCopy copy = ModuleCopy::kShared);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void (*getInfo)(ModuleInfo*) = nullptr;
    int (*init)(double) = nullptr;
    void (*process)(float*, int, int) = nullptr;
    void (*shutdown)() = nullptr;
    int (*getParamCount)() = nullptr;
    void (*getParamInfo)(int, ParamInfo*) = nullptr;
    void (*setParam)(int, float) = nullptr;
    float (*getParam)(int) = nullptr;

    // Sets all ten parameters at once.
    void setParams(const float (&values)[kModuleParamCount]) const;
    // Sets every parameter to the default the module reports; the store keeps
    // values across init, so a run that expects defaults must set them.
    void setDefaultParams() const;
    // Runs `buffer` (interleaved stereo) through the module in blocks of
    // `blockFrames`, the last block taking what is left.
    void processInBlocks(std::vector<float>& buffer, int blockFrames) const;

private:
    void* handle_ = nullptr;
};

}  // namespace murmelix_test
