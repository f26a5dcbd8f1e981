// Checks on recordings and captures: where the fed signal is in them, and where one is in another.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

namespace livetest {

// Each side of interleaved stereo `recorded` is silence up to some frame and from there on
// that side of the fed signal (feedSignal()), both sides in step, without a frame missing or
// changed, to its end; `firstFedFrame` is the first frame fed on both sides. Fails when the
// right side holds no fed frame at all.
::testing::AssertionResult holdsFeedFromSomeFrame(const std::vector<float>& recorded,
                                                  long& firstFedFrame);

// Interleaved stereo `captured` is silence up to some frame and from there on `source` from
// some frame of it to its end, bit for bit. Fails when nothing but silence was captured.
::testing::AssertionResult holdsTailOf(const std::vector<float>& captured,
                                       const std::vector<float>& source);

// A live run's two recordings.
struct Recordings {
    clitest::AudioFile output, input;
    long frames() const { return static_cast<long>(output.info.frames); }
};

// Reads both files; fails unless both are stereo 32-bit float at `rateHz`, of one length.
::testing::AssertionResult readRecordings(const std::string& outputPath,
                                          const std::string& inputPath, int rateHz,
                                          Recordings& recordings);

}  // namespace livetest
