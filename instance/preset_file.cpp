// Preset files: NAME=VALUE lines, '#' starts a comment, blank lines are skipped.
#include "instance/preset_file.h"

#include <fstream>

#include "instance/errors.h"
#include "instance/text.h"

namespace murmelix::instance {

PresetFile readPresetFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw PresetFileError(path + ": cannot open preset file");
    PresetFile preset;
    bool commentSeen = false;
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            if (!commentSeen) {
                commentSeen = true;
                const std::string comment = trimBlanks(line.substr(hash + 1));
                const size_t colon = comment.find(':');
                preset.label = trimBlanks(comment.substr(0, colon));
                if (colon != std::string::npos)
                    preset.description = trimBlanks(comment.substr(colon + 1));
            }
            line.erase(hash);
        }
        if (trimBlanks(line).empty()) continue;
        preset.assignments.push_back(
            splitAssignment(trimBlanks(line), path + ":" + std::to_string(lineNumber)));
    }
    if (file.bad()) throw PresetFileError(path + ": cannot read preset file");
    return preset;
}

}  // namespace murmelix::instance
