// Parameter values from resolved assignments and preset files, over the list's defaults.
#include "tests/common/param_sets.h"

#include "instance/preset_file.h"

namespace murmelix_test {

ParamArray defaultsWithValues(const murmelix::instance::ParamValues& values) {
    ParamArray params = defaultParams();
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) params[index] = *values[index];
    return params;
}

ParamArray readPresetParams(const std::string& path) {
    return defaultsWithValues(murmelix::instance::resolveAssignments(
        murmelix::instance::readPresetFile(path).assignments));
}

}  // namespace murmelix_test
