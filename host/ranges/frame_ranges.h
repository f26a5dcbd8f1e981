// Time ranges made into the frames to scramble: padded, rounded out to
// whole frames, merged, cut to the file and, if asked, inverted.
#pragma once

#include <vector>

#include "host/ranges/time_text.h"

namespace host::ranges {

// Frames [start, end) at the file's rate.
struct FrameRange {
    long long start;
    long long end;  // kToTheEndFrame: to the end of the file, however long it is
};
inline constexpr long long kToTheEndFrame = 0x7FFFFFFFFFFFFFFF;

// Frame n lasts from n / rate to (n + 1) / rate. A range takes every frame
// whose time it touches, so rounding never lets an edge of speech through:
// its first frame is floor(start * rate), its end ceil(end * rate), computed
// exactly from the whole nanoseconds.
long long firstFrameAt(Nanoseconds time, int sampleRateHz);
long long endFrameAt(Nanoseconds time, int sampleRateHz);

struct RangeShaping {
    Nanoseconds padding = 0;  // added before each start (down to 0) and after each end
    bool invert = false;      // scramble everything but the ranges
};

// The frames to scramble, sorted, each nonempty, none overlapping or touching
// another. In this order: each range is padded; a range empty after that
// (start = end, as a point label without padding) is dropped; the rest are
// rounded out to frames, and the overlapping and touching ones merged into
// one; with invert, the gaps between them are taken instead, from 0 to the
// end. With frameCount known (>= 0), ranges from frameCount on are dropped,
// and an end at or past it becomes kToTheEndFrame.
std::vector<FrameRange> framesToScramble(const std::vector<TimeRange>& ranges,
                                         const RangeShaping& shaping, int sampleRateHz,
                                         long long frameCount);

// The ranges, as padded, that lie entirely at or past frameCount: those that
// scramble nothing in a file of that length.
std::vector<TimeRange> rangesPastTheEnd(const std::vector<TimeRange>& ranges, Nanoseconds padding,
                                        int sampleRateHz, long long frameCount);

// How many frames the ranges hold in a file of frameCount frames.
long long framesWithin(const std::vector<FrameRange>& ranges, long long frameCount);

}  // namespace host::ranges
