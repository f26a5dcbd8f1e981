// The commands that `murmelix live` reads on standard input.
#include "host/live/control_line.h"

#include <vector>

#include "host/shared/presets.h"
#include "instance/errors.h"
#include "instance/preset_file.h"
#include "instance/text.h"

namespace host::live {

namespace instance = murmelix::instance;

const char* const kControlHelp =
    "commands:\n"
    "  NAME=VALUE ...  set parameters; several on one line are applied together\n"
    "  preset NAME     the defaults, then a shipped preset (or a preset file)\n"
    "  reset           every parameter to its default\n"
    "  show            every parameter's value\n"
    "  help            this list\n"
    "  quit            end the run (so does the end of input, or Ctrl-C)\n"
    "NAME is an identifier, a display name or an index, as for -p.\n"
    "On a terminal the status line shows, four times a second: the input and the\n"
    "output peaks since the last update (dB), JACK's DSP load, the period in frames,\n"
    "the xruns so far, and the parameters that differ from the defaults; what you\n"
    "type follows it after \" > \".";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "a=1 Grain Size=2": each value runs to the next blank, each name from the
// end of the previous value to its '=', so display names may hold blanks.
std::vector<instance::ParamAssignment> splitAssignments(const std::string& line,
                                                        const std::string& origin) {
    // For "a=1 Grain Size=2" the first pass finds '=' at 1 and takes "a=1", and start moves past
    // the blank to 4. The second finds '=' at 14 and takes "Grain Size=2".
    std::vector<instance::ParamAssignment> assignments;
    size_t start = 0;
    while (start < line.size()) {
        const size_t equals = line.find('=', start);
        // Text left without a '=', like the b in "a=1 b", is passed on alone, and the assignments
        // collected so far are dropped.
        if (equals == std::string::npos)
            return {instance::splitAssignment(line.substr(start), origin)};  // names the error
        // Blanks after '=' belong to no value, so "a= 1" still gives a its 1. With nothing after
        // the '=', valueStart and valueEnd both stop at the end of the line and the piece ends
        // with an empty value.
        size_t valueStart = equals + 1;
        while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < line.size() && !isBlank(line[valueEnd])) ++valueEnd;
        assignments.push_back(
            instance::splitAssignment(line.substr(start, valueEnd - start), origin));
        // valueEnd lies past the '=' just found, so start grows on every pass and the loop ends.
        start = valueEnd;
        while (start < line.size() && isBlank(line[start])) ++start;
    }
    return assignments;
}

// Every parameter: the defaults, then `assignments`.
instance::ParamValues defaultsThen(const std::vector<instance::ParamAssignment>& assignments) {
    // Resolving comes first and the loop fills only the entries still unset, so an assignment wins
    // over the default. With every entry set, the result replaces whatever earlier commands had
    // changed.
    instance::ParamValues values = instance::resolveAssignments(assignments);
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (!values[index]) values[index] = murmelix::kParamList[index].defaultValue;
    return values;
}

}  // namespace

ControlCommand parseControlLine(const std::string& text, const std::string& origin) {
    const std::string line = instance::trimBlanks(text);
    ControlCommand command;
    // The emptiness test must come first, since line[0] is looked at next. A '#' counts only at
    // the start of the trimmed line.
    if (line.empty() || line[0] == '#') return command;
    // The word also stops at '=', so "show=1" splits into "show" and "=1".
    size_t wordEnd = 0;
    while (wordEnd < line.size() && !isBlank(line[wordEnd]) && line[wordEnd] != '=') ++wordEnd;
    const std::string word = line.substr(0, wordEnd);
    const std::string rest = instance::trimBlanks(line.substr(wordEnd));
    // A '=' anywhere keeps the plain keywords from matching, so "show x=1" is read as an
    // assignment to a name with a blank in it.
    const bool hasEquals = line.find('=') != std::string::npos;

    if (!hasEquals &&
        (word == "quit" || word == "exit" || word == "show" || word == "help" || word == "reset")) {
        if (!rest.empty())
            throw instance::SettingError(origin + ": " + word + " takes nothing after it");
        // A reset is an ordinary kSet with every value filled in, so it takes the same path as
        // typed assignments.
        if (word == "reset") {
            command.kind = ControlKind::kSet;
            command.values = defaultsThen({});
            command.description = "reset";
        } else {
            command.kind = word == "show"   ? ControlKind::kShow
                           : word == "help" ? ControlKind::kHelp
                                            : ControlKind::kQuit;
        }
        return command;
    }
    // This test does not ask for hasEquals, so a preset file may have '=' in its name. "preset =
    // 1" is left to the assignments below, and "preset" alone ends as an unknown command.
    if (word == "preset" && !rest.empty() && rest[0] != '=') {
        command.kind = ControlKind::kSet;
        command.values = defaultsThen(instance::readPresetFile(findPreset(rest)).assignments);
        command.description = "preset " + rest;
        return command;
    }
    if (!hasEquals)
        throw instance::SettingError(origin + ": unknown command \"" + line +
                                     "\"; type help for the commands");
    command.kind = ControlKind::kSet;
    // The description stays empty here; the controller then reports the values by themselves.
    command.values = instance::resolveAssignments(splitAssignments(line, origin));
    return command;
}

}  // namespace host::live
