// Generator of broken and hostile audio files for the CLI host's bad-file sweep.
#pragma once

#include <string>
#include <vector>

namespace murmelix_test {

// What `murmelix process` must answer a file with.
enum class Expect {
    kError,          // exit 1 with a one-line error
    kResult,         // exit 0 and a correct result
    kNonFinite,      // exit 0, a correct result and a warning counting non-finite samples
    kErrorOrResult,  // either of the first two: the file is damaged but partly readable
};

struct BadFile {
    std::string name;  // file name, extension included
    std::string what;  // the damage, for failure messages
    Expect expect;
};

// Writes every case into `dir` (which must exist) and returns them in order.
std::vector<BadFile> writeBadFiles(const std::string& dir);

const char* expectName(Expect expect);

}  // namespace murmelix_test
