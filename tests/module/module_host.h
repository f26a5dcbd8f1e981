// Loads Murmelix.so the way a host does: dlopen, then the eight functions by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "test_signal.h"

namespace modtest {

// One loaded, private copy of the module. Each instance is loaded from its own
// copy of the file, so its static state starts exactly as at load, whatever
// other tests in the same process did.
class LoadedModule {
public:
    LoadedModule();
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
    void setParams(const float (&values)[10]);
    // Runs `buffer` (interleaved stereo) through the module in blocks of
    // `blockFrames`, the last block taking what is left.
    void processInBlocks(std::vector<float>& buffer, int blockFrames);

private:
    void* handle_ = nullptr;
};

// The table's defaults, in index order.
extern const float kDefaultParams[10];

}  // namespace modtest
