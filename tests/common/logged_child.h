// A program started for a test with its output in a log file, ended with the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace murmelix_test {

// Starts `argv` (its first word a path, or a program found in PATH) with standard input
// /dev/null, standard output and error in `logPath`, every signal at its default and none
// blocked. The child gets `parentDeathSignal` when the test's process ends first, so a test
// killed by its timeout takes its daemons with it. Throws when fork fails.
pid_t startLoggedChild(const std::vector<std::string>& argv, const std::string& logPath,
                       int parentDeathSignal);

}  // namespace murmelix_test
