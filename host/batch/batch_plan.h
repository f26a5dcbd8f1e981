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
    double seconds = -1.0;   // of audio, as IN's header says; -1 when it does not say
};

// The outputs of every input, in the order given. Usage errors, before
// anything is written: an input that is not a regular file (a batch reads
// each twice: its header here, then the whole of it); two inputs for one
// output name, as DIR compares names (a case-insensitive DIR, such as FAT,
// exFAT, SMB or a case-folding ext4 folder, takes Talk.wav and talk.wav for
// one); an output name longer than DIR takes; an output format libsndfile
// does not write, or not for a file's samples and rate, as the one-file form
// refuses it; DIR or an output that is not a file, or a DIR that is a
// symbolic link to nothing; an output that is its own input. Makes DIR when
// it does not exist. Each input's header is read once, here.
std::vector<BatchFile> planBatch(const Arguments& arguments);

}  // namespace host
