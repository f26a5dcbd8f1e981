// The parts of a signal that frame ranges cover: what --assess measures,
// laid end to end, when only the ranges were scrambled.
#pragma once

#include <vector>

#include "host/ranges/frame_ranges.h"

namespace host::ranges {

// A span of samples [begin, end) of a signal.
struct SampleSpan {
    long long begin;
    long long end;
};

// The spans of a signal `length` samples long (at signalRateHz, e.g. the
// 10 kHz mono signal STOI takes) that the ranges (frames at fileRateHz)
// cover, in order, the empty ones left out. A range [s, e) is
// [floor(s * signalRate / fileRate), ceil(e * signalRate / fileRate)), cut
// to the signal's length.
std::vector<SampleSpan> rangeSpans(long long length, int signalRateHz,
                                   const std::vector<FrameRange>& ranges, int fileRateHz);

}  // namespace host::ranges
