// Shipped presets: found by name in the build's or the installed presets folder.
#pragma once

#include <string>
#include <vector>

namespace host {

// Where shipped presets are looked for, in order: presets/ beside the program
// (a build tree), then ../share/murmelix/presets from it (an installed tree).
std::vector<std::string> presetFolders();

struct ShippedPreset {
    std::string name;  // the file's name without ".preset"
    std::string path;
};

// Every NAME.preset of the preset folders, by name; where two folders hold
// the same name, the first folder's.
std::vector<ShippedPreset> shippedPresets();
// The same in other folders, for a front end that ships its presets elsewhere.
std::vector<ShippedPreset> shippedPresets(const std::vector<std::string>& folders);

// The file that --preset or live's `preset` means: `nameOrPath` itself when
// that file exists, else the shipped preset of that name. A SettingError
// listing the shipped names for a name that is neither; a path that names no
// file is returned as it is, for the reader to say why it cannot be opened.
std::string findPreset(const std::string& nameOrPath);
std::string findPreset(const std::string& nameOrPath, const std::vector<std::string>& folders);

}  // namespace host
