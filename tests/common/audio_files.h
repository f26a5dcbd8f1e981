// Audio files for the tests, written and read back through libsndfile.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace murmelix_test {

// Writes interleaved floats in the given format; throws std::runtime_error
// when libsndfile cannot open the file or writes less.
void writeAudioFile(const std::string& path, int format, int sampleRateHz, int channels,
                    const std::vector<float>& samples);

struct AudioFile {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

// The whole file as floats; throws std::runtime_error when it cannot be
// opened or reads short.
AudioFile readAudioFile(const std::string& path);

}  // namespace murmelix_test
