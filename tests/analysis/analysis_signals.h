// Real speech at 10 kHz and what the analysis tests do to it: noise, delays, a granular scramble.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace analysis_test {

using murmelix_test::TempFolder;

// An audio file read with libsndfile and brought to 10 kHz mono by
// MonoDownsampler, pushed `blockFrames` frames at a time.
std::vector<float> readAt10kHz(const std::string& path, long long blockFrames = 4096);

// The shipped speech clip (examples/speech.wav, 8.3 s), at 10 kHz.
const std::vector<float>& shippedSpeech();

// A second voice: espeak-ng speaking a few sentences into a file in `folder`, at 10 kHz.
std::vector<float> espeakSpeech(const TempFolder& folder);

// A 10 kHz signal as a 32-bit float WAV file.
void writeFloatWav(const std::string& path, const std::vector<float>& samples);

double meanPower(const std::vector<float>& x);

// White noise (a fixed xorshift sequence), as long as x, at `powerRatioDb`
// relative to x's mean power over the whole signal.
std::vector<float> whiteNoise(const std::vector<float>& x, double powerRatioDb, uint32_t seed);

// x plus white noise at that signal-to-noise ratio.
std::vector<float> withNoise(const std::vector<float>& x, double snrDb, uint32_t seed);

// x delayed by `samples` (zeros first), as long as x was.
std::vector<float> delayed(const std::vector<float>& x, long long samples);

// A murmelix-like scramble made here: 60 ms Hann grains at 30 ms steps, each
// replaying the input from up to 150 ms in the past, a third of them
// backwards, over a fifth of the dry signal.
std::vector<float> granularScramble(const std::vector<float>& x, uint32_t seed);

// Runs a program (found on PATH) and returns its standard output; fails the
// test when it cannot be started or does not exit with 0.
std::string runProgram(const std::vector<std::string>& arguments);

}  // namespace analysis_test
