// The parts of a signal that frame ranges cover, laid end to end: what
// --assess measures when only the ranges were scrambled.
#pragma once

#include <vector>

#include "host/ranges/frame_ranges.h"

namespace host::ranges {

// The spans of `signal` (at signalRateHz, e.g. the 10 kHz mono signal STOI
// takes) that the ranges (frames at fileRateHz) cover, one after another.
// A range [s, e) is signal[floor(s * signalRate / fileRate),
// ceil(e * signalRate / fileRate)), cut to the signal's length.
std::vector<float> rangeSpans(const std::vector<float>& signal, int signalRateHz,
                              const std::vector<FrameRange>& ranges, int fileRateHz);

}  // namespace host::ranges
