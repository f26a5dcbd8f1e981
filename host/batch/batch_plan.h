// A batch's files: where each input goes under -o DIR, checked before anything starts.
#pragma once

#include <string>
#include <vector>

#include "host/shared/arguments.h"

namespace host {

struct BatchFile {
    std::string inputPath;
    std::string outputPath;  // DIR/ and IN's base name, its extension the --format one if given
    bool skipped = false;    // --skip-existing and the output exists
};

// The outputs of every input, in the order given. Usage errors, before
// anything is written: two inputs for one output name, an output format
// libsndfile does not write, DIR or an output that is not a file, an output
// that is its own input. Makes DIR when it does not exist.
std::vector<BatchFile> planBatch(const Arguments& arguments);

}  // namespace host
