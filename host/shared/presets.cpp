// Shipped presets: found by name in the build's or the installed presets folder.
#include "host/shared/presets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>

#include "instance/errors.h"
#include "instance/module_path.h"

namespace host {

namespace {

// sizeof counts the terminating null too, so the code below subtracts 1 to get the 7 characters of
// the extension.
constexpr char kPresetExtension[] = ".preset";

// stat follows symbolic links, so a link to a regular file counts. A folder, a missing path and
// one that cannot be examined all give false.
bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A bare word names a shipped preset; anything with a folder or the extension
// in it is a file name.
bool looksLikeName(const std::string& text) {
    const size_t extension = sizeof kPresetExtension - 1;
    const bool hasExtension =
        text.size() >= extension &&
        text.compare(text.size() - extension, extension, kPresetExtension) == 0;
    return !text.empty() && text.find('/') == std::string::npos && !hasExtension && text != "." &&
           text != "..";
}

// Names come in the order readdir gives them, which is unspecified; shippedPresets sorts them. A
// folder that cannot be opened counts as empty, so one of the two preset folders may be absent.
std::vector<std::string> presetNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return names;
    const size_t extension = sizeof kPresetExtension - 1;
    while (const struct dirent* entry = readdir(entries)) {
        const std::string file = entry->d_name;
        // The size test comes first: for a shorter name the subtraction in compare would wrap
        // around and compare would throw.
        if (file.size() <= extension || file[0] == '.' ||
            file.compare(file.size() - extension, extension, kPresetExtension) != 0)
            continue;
        if (isFile(folder + "/" + file)) names.push_back(file.substr(0, file.size() - extension));
    }
    closedir(entries);
    return names;
}

// The tail of findPreset's error: "a, b" for the presets found, or else the folders searched,
// joined as "x or y" for two and "x, y or z" for three.
std::string shippedNames(const std::vector<std::string>& folders) {
    std::string names;
    for (const ShippedPreset& preset : shippedPresets(folders))
        names += (names.empty() ? "" : ", ") + preset.name;
    if (!names.empty()) return names;
    std::string searched;
    for (size_t i = 0; i < folders.size(); ++i)
        searched += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
    return "none was found in " + searched;
}

}  // namespace

std::vector<std::string> presetFolders() {
    const std::string folder = murmelix::instance::executableFolder();
    return {folder + "/presets", folder + "/../share/murmelix/presets"};
}

std::vector<ShippedPreset> shippedPresets() { return shippedPresets(presetFolders()); }

std::vector<ShippedPreset> shippedPresets(const std::vector<std::string>& folders) {
    std::vector<ShippedPreset> presets;
    for (const std::string& folder : folders) {
        for (const std::string& name : presetNamesIn(folder)) {
            // Folders are visited in order, so a name already in the list came from an earlier
            // folder and keeps its path. Sorting has to wait until this is settled.
            const bool known = std::any_of(presets.begin(), presets.end(),
                                           [&](const ShippedPreset& p) { return p.name == name; });
            if (!known) presets.push_back({name, folder + "/" + name + kPresetExtension});
        }
    }
    std::sort(presets.begin(), presets.end(),
              [](const ShippedPreset& a, const ShippedPreset& b) { return a.name < b.name; });
    return presets;
}

std::string findPreset(const std::string& nameOrPath) {
    return findPreset(nameOrPath, presetFolders());
}

std::string findPreset(const std::string& nameOrPath, const std::vector<std::string>& folders) {
    // An existing file wins even when its name is a bare word that a shipped preset also has. Text
    // that cannot be a preset name, such as "my/warm" or "warm.preset", goes back unchanged
    // whether or not it exists.
    if (isFile(nameOrPath) || !looksLikeName(nameOrPath)) return nameOrPath;
    for (const ShippedPreset& preset : shippedPresets(folders))
        if (preset.name == nameOrPath) return preset.path;
    throw murmelix::instance::SettingError(
        "no preset file \"" + nameOrPath +
        "\" and no shipped preset of that name; shipped: " + shippedNames(folders));
}

}  // namespace host
