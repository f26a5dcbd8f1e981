// The libsndfile format of the output file: container from OUT's extension, samples from IN.
#pragma once

#include <string>

namespace host {

// The major format that OUT's extension names; a usage error when libsndfile
// writes no such format.
int majorFormatForPath(const std::string& outputPath);

// The full format to write: `major` with the input's sample format when the
// container holds it (32-bit float with `floatOutput`), else the best one it
// holds, with a note saying so. A usage error when --float cannot be honoured.
int chooseOutputFormat(const std::string& outputPath, int major, int inputFormat, bool floatOutput,
                       std::string& note);

// True when libsndfile writes floats of this format as they are, without
// conversion, so the host must not clip them.
bool isFloatFormat(int format);

}  // namespace host
