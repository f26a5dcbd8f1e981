// Other programs run from `murmelix mic`: PipeWire's tools, waited for or left running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host::mic {

struct ProgramResult {
    bool started = false;  // false: the program is not installed (or cannot be run)
    int exitStatus = -1;   // its exit status, or -1 when a signal ended it
    std::string out;
    std::string err;
};

// Runs `argv` (looked up on PATH) with standard input from /dev/null and waits for it.
ProgramResult runProgram(const std::vector<std::string>& argv);

// Starts `argv` in a session of its own, so that it outlives this program and its terminal,
// with `input` as all it ever reads on standard input (its input never ends), `environment`
// added to this program's, and standard error written to `errorLogPath`. Its standard output
// goes nowhere: a program that runs for a whole session may write there without end (pw-cli
// reports every object that comes and goes). Returns its process id; a failure when it cannot
// be started.
pid_t startDetached(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::string& input, const std::string& errorLogPath);

// Whether `pid` is a running program of this user called `name` (its /proc comm).
bool isProgram(pid_t pid, const std::string& name);

}  // namespace host::mic
