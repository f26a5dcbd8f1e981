// The libsndfile format of the output file: container from OUT's extension, samples from IN.
#pragma once

#include <string>

namespace host {

// How OUT is written.
struct OutputFormat {
    int format = 0;  // major format | sample format
    // RF64 that libsndfile rewrites as plain WAV at close when it stayed
    // small enough, so only output past 4 GiB needs an RF64 reader.
    bool downgradeToWav = false;
    // The largest file the container's header describes; 0: no limit.
    long long byteLimit = 0;
};

// The major format that OUT's extension names; a usage error when libsndfile
// writes no such format.
int majorFormatForPath(const std::string& outputPath);

// The format to write: `major` with the input's sample format when the
// container holds it (32-bit float with `floatOutput`), else the best one it
// holds, with a note saying so. A usage error when --float cannot be honoured.
// `expectedFrames` is the output's length, 0 when unknown: a .wav that may
// grow past 4 GiB is written as RF64 (plain WAV again at close if it stayed
// small), one that surely fits as plain WAV.
OutputFormat chooseOutputFormat(const std::string& outputPath, int major, int inputFormat,
                                bool floatOutput, long long expectedFrames, std::string& note);

// True when libsndfile writes floats of this format as they are, without
// conversion, so the host must not clip them.
bool isFloatFormat(int format);

// Bytes of sample data per frame of `channels`, or 0 for a compressed format.
int bytesPerFrame(int format, int channels);

// Refuses, before anything is written, output of `expectedFrames` (0:
// unknown) that the container cannot describe.
void checkOutputFits(const std::string& outputPath, const OutputFormat& format,
                     long long expectedFrames);

// The error for output that needs `neededBytes` (0: unknown, the limit was
// reached while writing) in a container that cannot describe that much.
std::string tooLargeForContainer(const std::string& outputPath, const OutputFormat& format,
                                 long long neededBytes);

}  // namespace host
