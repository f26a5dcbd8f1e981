// `murmelix presets`: the shipped presets, their parameters and how intelligible each leaves
// speech.
#include "host/presets/presets_command.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "host/shared/host_error.h"
#include "host/shared/presets.h"
#include "host/shared/report.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"
#include "instance/text.h"

namespace host {

namespace {

namespace instance = murmelix::instance;

// Each preset file carries the reading of its output on the example speech in
// a comment line of its own, "# Reading: STOI ...".
constexpr char kReadingMark[] = "Reading:";
constexpr size_t kLineWidth = 80;

std::string storedReading(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = instance::trimBlanks(line);
        if (text.empty() || text[0] != '#') continue;
        const std::string comment = instance::trimBlanks(text.substr(1));
        if (comment.compare(0, sizeof kReadingMark - 1, kReadingMark) == 0)
            return instance::trimBlanks(comment.substr(sizeof kReadingMark - 1));
    }
    return "no reading stored";
}

// NAME=VALUE for every parameter the preset sets, in the parameter list's
// order, on lines indented by two and no wider than the terminal's usual 80.
std::string parameterLines(const instance::ParamValues& values) {
    std::string lines, line;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        if (!values[index]) continue;
        const std::string setting =
            std::string(murmelix::kParamList[index].identifier) + "=" + formatFloat(*values[index]);
        if (!line.empty() && line.size() + 1 + setting.size() > kLineWidth) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "  " : " ") + setting;
    }
    return line.empty() ? lines : lines + line + "\n";
}

void printPreset(const ShippedPreset& preset) {
    const instance::PresetFile file = instance::readPresetFile(preset.path);
    const instance::ParamValues values = instance::resolveAssignments(file.assignments);
    const std::string heading =
        file.description.empty() ? preset.name : preset.name + ": " + file.description;
    std::printf("%s\n%s  %s\n  %s\n", asPrintableLine(heading).c_str(),
                parameterLines(values).c_str(), asPrintableLine(storedReading(preset.path)).c_str(),
                asPrintableLine(preset.path).c_str());
}

}  // namespace

int runPresetsCommand(const Arguments&) {
    const std::vector<ShippedPreset> presets = shippedPresets();
    if (presets.empty())
        throw failure("no shipped presets in " + presetFolders()[0] + " or " + presetFolders()[1]);
    for (size_t index = 0; index < presets.size(); ++index) {
        if (index > 0) std::printf("\n");
        printPreset(presets[index]);
    }
    std::printf(
        "\nEach is used by name: --preset NAME (process, live), or `preset NAME` in live.\n"
        "Each reading is that of `murmelix process examples/speech.wav OUT --preset NAME\n"
        "--assess` (see `murmelix assess --help`).\n");
    return kExitSuccess;
}

}  // namespace host
