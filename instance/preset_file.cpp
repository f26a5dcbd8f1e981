// Preset files: NAME=VALUE lines, '#' starts a comment, blank lines are skipped.
#include "instance/preset_file.h"

#include <fstream>

#include "instance/errors.h"
#include "instance/text.h"

namespace murmelix::instance {

namespace {

// Far past any real preset, near enough that a device or a stray binary
// named as one is refused at once.
constexpr size_t kLongestLine = 4096;
constexpr size_t kLargestFile = 1 << 20;

// The next line of `file` without its line end into `line`; false at the end.
// SettingError for a NUL byte, a line past kLongestLine or a file past
// kLargestFile, which no text preset holds.
bool readLine(std::streambuf& file, const std::string& origin, size_t& bytesRead,
              std::string& line) {
    line.clear();
    for (;;) {
        const int c = file.sbumpc();
        if (c == std::char_traits<char>::eof()) return !line.empty();
        if (++bytesRead > kLargestFile)
            throw SettingError(origin + ": the file goes on past " + std::to_string(kLargestFile) +
                               " bytes; a preset is a short text file");
        if (c == '\n') return true;
        if (c == '\0')
            throw SettingError(origin + ": holds a NUL byte; a preset is a text file");
        if (line.size() == kLongestLine)
            throw SettingError(origin + ": the line is longer than " +
                               std::to_string(kLongestLine) + " bytes; a preset line is NAME=VALUE");
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

PresetFile readPresetFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw PresetFileError(path + ": cannot open preset file");
    PresetFile preset;
    bool commentSeen = false;
    std::string line;
    size_t bytesRead = 0;
    for (int lineNumber = 1;; ++lineNumber) {
        const std::string origin = path + ":" + std::to_string(lineNumber);
        if (!readLine(*file.rdbuf(), origin, bytesRead, line)) break;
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
        preset.assignments.push_back(splitAssignment(trimBlanks(line), origin));
    }
    if (file.bad()) throw PresetFileError(path + ": cannot read preset file");
    return preset;
}

}  // namespace murmelix::instance
