// Murmelix.so loaded through the instance layer, its functions laid out for the tests.
#include "tests/common/loaded_module.h"

#include "instance/block_helpers.h"

namespace murmelix_test {

// A failed load throws out of instance_'s construction, before any pointer is copied, so no
// half-filled object reaches a test.
LoadedModule::LoadedModule(const std::string& path, ModuleCopy copy)
    : instance_(path, copy),
      getInfo(instance_.functions().getInfo),
      init(instance_.functions().init),
      process(instance_.functions().process),
      shutdown(instance_.functions().shutdown),
      getParamCount(instance_.functions().getParamCount),
      getParamInfo(instance_.functions().getParamInfo),
      setParam(instance_.functions().setParam),
      getParam(instance_.functions().getParam) {}

void LoadedModule::setParams(const ParamArray& values) const {
    // ParamArray has exactly kParamCount elements, so one bound keeps both the index and the array
    // access in range.
    for (int index = 0; index < murmelix::kParamCount; ++index) setParam(index, values[index]);
}

void LoadedModule::processInBlocks(std::vector<float>& buffer, int blockFrames) const {
    // The full qualification is needed: inside this member the bare name would find the member
    // itself, not the instance layer's function.
    murmelix::instance::processInBlocks(instance_, buffer, blockFrames);
}

}  // namespace murmelix_test
