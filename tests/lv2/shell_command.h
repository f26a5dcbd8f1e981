// Running Debian's tools from the LV2 tests: a command through the shell, its output captured.
#pragma once

#include <string>
#include <vector>

namespace lv2test {

// The text as one shell word.
std::string shellQuoted(const std::string& text);

// Runs `command` (each word quoted) after `environment` (NAME=VALUE words, as written) through
// the shell, standard error joined to standard output; returns the exit status, or -1 when the
// command died by a signal, and what it printed in `output`.
int runCommand(const std::vector<std::string>& command, std::string* output,
               const std::string& environment = "");

}  // namespace lv2test
