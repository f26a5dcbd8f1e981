// The commands that `murmelix live` reads on standard input, one a line.
#pragma once

#include <string>

#include "instance/param_names.h"

namespace host::live {

enum class ControlKind { kNothing, kSet, kShow, kHelp, kQuit };

struct ControlCommand {
    ControlKind kind = ControlKind::kNothing;
    // For kSet: the values to apply together; a preset or `reset` sets every
    // parameter (those it does not name to their defaults).
    murmelix::instance::ParamValues values;
    std::string description;  // for kSet: what was asked, e.g. "preset privacy"
};

// Parses one line: NAME=VALUE ... (names may be display names with blanks),
// `preset NAME` (a shipped preset, or a file), `reset`, `show`, `help`, `quit` (or `exit`); blank
// lines and lines starting with '#' are kNothing. `origin` prefixes error messages. SettingError or
// PresetFileError when the line is wrong; nothing is applied then.
ControlCommand parseControlLine(const std::string& line, const std::string& origin);

extern const char* const kControlHelp;

}  // namespace host::live
