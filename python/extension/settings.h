// Parameter settings from Python: a preset file and keyword arguments, resolved as the command line
// resolves them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "instance/param_names.h"
#include "instance/preset_file.h"

namespace murmelix::python {

// NAME=VALUE pairs from keyword arguments, the values as decimal text.
using Keywords = std::vector<std::pair<std::string, std::string>>;

// readPresetFile, with a file that is not there reported as MissingFile.
instance::PresetFile readPreset(const std::string& path);

// The preset file's lines (none for an empty path), then the keywords in
// order: a later one wins, as -p wins over --preset.
instance::ParamValues resolveSettings(const std::string& presetPath, const Keywords& keywords);

}  // namespace murmelix::python
