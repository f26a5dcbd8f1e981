// Parameter settings from Python: a preset file and keyword arguments, resolved as the command line
// resolves them.
#include "python/extension/settings.h"

#include "instance/errors.h"
#include "python/extension/errors.h"

namespace murmelix::python {

instance::PresetFile readPreset(const std::string& path) {
    try {
        return instance::readPresetFile(path);
    } catch (const instance::PresetFileError& error) {
        if (isMissing(path)) throw MissingFile(error.what());
        throw;
    }
}

instance::ParamValues resolveSettings(const std::string& presetPath, const Keywords& keywords) {
    std::vector<instance::ParamAssignment> assignments;
    if (!presetPath.empty()) assignments = readPreset(presetPath).assignments;
    for (const auto& [name, value] : keywords) assignments.push_back({"", name, value});
    return instance::resolveAssignments(assignments);
}

}  // namespace murmelix::python
