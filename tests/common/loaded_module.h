// Murmelix.so loaded as a host loads it, with the eight qulm_mod_* functions in reach.
#pragma once

#include <string>
#include <vector>

#include "include/murmelix.h"
#include "instance/instance.h"
#include "tests/common/param_sets.h"

namespace murmelix_test {

using murmelix::instance::ModuleCopy;

// The instance layer's loaded module with its raw functions as members, so a
// test reads as a host's calls, odd channel counts and bad indices included.
// Throws murmelix::instance::ModuleError when the file does not load, lacks
// one of the functions, or is not the module the parameter list describes.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path, ModuleCopy copy = ModuleCopy::kShared);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // For the instance layer's helpers (block loops, planar buffers).
    const murmelix::instance::Instance& instance() const { return instance_; }

private:
    // Declared first: the members below are copied from it.
    murmelix::instance::Instance instance_;

public:
    void (*const getInfo)(ModuleInfo*);
    int (*const init)(double);
    void (*const process)(float*, int, int);
    void (*const shutdown)();
    int (*const getParamCount)();
    void (*const getParamInfo)(int, ParamInfo*);
    void (*const setParam)(int, float);
    float (*const getParam)(int);

    // Sets every parameter at once, in index order.
    void setParams(const ParamArray& values) const;
    // Sets every parameter to the default the module reports; the store keeps
    // values across init, so a run that expects defaults must set them.
    void setDefaultParams() const { instance_.setDefaultParams(); }
    // Runs `buffer` (interleaved stereo) through the module in blocks of
    // `blockFrames`, the last block taking what is left.
    void processInBlocks(std::vector<float>& buffer, int blockFrames) const;
};

}  // namespace murmelix_test
