// Running Debian's tools from the LV2 tests: a command through the shell, its output captured.
#include "tests/lv2/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace lv2test {

// Quotes each word so the shell passes it on unchanged, and drains the command's whole output
// before collecting its exit status; an apostrophe closes the quotes, is added escaped and reopens
// them, so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int runCommand(const std::vector<std::string>& command, std::string* output,
               const std::string& environment) {
    std::string line = environment;
    for (const std::string& word : command) line += " " + shellQuoted(word);
    line += " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t got;
    output->clear();
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, got);
    // Reading to the end first keeps pclose from waiting on a command blocked by a full pipe.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lv2test
