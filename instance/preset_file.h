// Preset files: NAME=VALUE lines, '#' starts a comment, blank lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "instance/param_names.h"

namespace murmelix::instance {

struct PresetFile {
    // From the file's first comment, "Label: what it does"; empty without one.
    std::string label;
    std::string description;
    // In file order; each origin is "FILE:LINE".
    std::vector<ParamAssignment> assignments;
};

// Reads and splits every line; names and values are resolved by the caller
// (resolveAssignments). PresetFileError when the file cannot be read,
// SettingError for a line that is not NAME=VALUE, a NUL byte, a line of more
// than 4096 bytes or a file of more than 1 MiB.
PresetFile readPresetFile(const std::string& path);

}  // namespace murmelix::instance
