// The option table written out: a command's option list for --help, and the
// manual page's.
#pragma once

#include <string>

#include "host/shell/options.h"

namespace host {

// The options of `group` that `command`'s help lists, one per line: name and
// argument, then the help text from column 26.
std::string optionHelp(CommandSet command, OptionGroup group);

// The manual page's OPTIONS section, without its heading: every option in
// the table, in roff.
std::string manualOptions();

// The manual page's list of parameters, from the parameter list: identifier,
// index, display name, what it does, range, unit and default, in roff.
std::string manualParameters();

}  // namespace host
