// Checks on recordings and captures: where the fed signal is in them, and where one is in another.
#pragma once

#include <gtest/gtest.h>
#include <vector>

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

}  // namespace livetest
