// What the commands that run the module share: loading it, and the settings
// from --preset and -p.
#include "host/shared/module_settings.h"

#include <vector>

#include "host/shared/presets.h"
#include "instance/module_path.h"
#include "instance/preset_file.h"

namespace host {

namespace instance = murmelix::instance;

std::string modulePathOf(const Arguments& arguments) {
    return arguments.modulePath.empty() ? instance::defaultModulePath() : arguments.modulePath;
}

instance::Instance loadModule(const Arguments& arguments) {
    return instance::Instance(modulePathOf(arguments));
}

instance::ParamValues resolveSettings(const Arguments& arguments) {
    std::vector<instance::ParamAssignment> assignments;
    if (!arguments.preset.empty())
        assignments = instance::readPresetFile(findPreset(arguments.preset)).assignments;
    assignments.insert(assignments.end(), arguments.paramAssignments.begin(),
                       arguments.paramAssignments.end());
    return instance::resolveAssignments(assignments);
}

}  // namespace host
