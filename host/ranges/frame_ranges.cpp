// Time ranges made into the frames to scramble: padded, rounded out to
// whole frames, merged, cut to the file and, if asked, inverted.
#include "host/ranges/frame_ranges.h"

#include <algorithm>

namespace host::ranges {

namespace {

// Seconds and their fraction apart keep every product inside 64 bits for
// times up to twice kLongestTime and rates up to 2^31.
struct FrameTime {
    long long wholeFrames;
    long long leftOver;  // the fraction of a frame, in units of 1 / kNanosecondsPerSecond
};

// The time is split before multiplying, so only the part under a second is multiplied at
// nanosecond scale. At 44100 Hz, 100000 ns gives the product 4410000000: 4 whole frames and
// 410000000 left over, so firstFrameAt answers 4 and endFrameAt 5.
FrameTime frameTimeOf(Nanoseconds time, int sampleRateHz) {
    const long long fractionProduct = (time % kNanosecondsPerSecond) * sampleRateHz;
    return {(time / kNanosecondsPerSecond) * sampleRateHz + fractionProduct / kNanosecondsPerSecond,
            fractionProduct % kNanosecondsPerSecond};
}

TimeRange padded(const TimeRange& range, Nanoseconds padding) {
    // Comparing before subtracting stops the start at 0. kToTheEnd is passed on unpadded because
    // endFrameAt knows it only by equality.
    return {range.start > padding ? range.start - padding : 0,
            range.end == kToTheEnd ? kToTheEnd : range.end + padding};
}

std::vector<FrameRange> mergedFrames(const std::vector<TimeRange>& ranges, Nanoseconds padding,
                                     int sampleRateHz) {
    std::vector<FrameRange> frames;
    for (const TimeRange& range : ranges) {
        const TimeRange widened = padded(range, padding);
        // Tested on the times, before rounding: a point at 100000 ns would otherwise become frames
        // [4, 5) at 44100 Hz and scramble one frame.
        if (widened.start == widened.end) continue;
        frames.push_back(
            {firstFrameAt(widened.start, sampleRateHz), endFrameAt(widened.end, sampleRateHz)});
    }
    // The merge looks back only at the last merged range, which is enough because the starts
    // ascend.
    std::sort(frames.begin(), frames.end(),
              [](const FrameRange& a, const FrameRange& b) { return a.start < b.start; });
    std::vector<FrameRange> merged;
    for (const FrameRange& range : frames) {
        // The larger end is kept since a range can lie inside the one before: [0, 100) and [10,
        // 20) stay [0, 100).
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

void cutToLength(std::vector<FrameRange>& ranges, long long frameCount) {
    // A negative count means the length is not known, so nothing can be cut.
    if (frameCount < 0) return;
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&](const FrameRange& range) { return range.start >= frameCount; }),
                 ranges.end());
    // gapsBetween relies on this: a range that reaches the file's end must carry kToTheEndFrame,
    // or a gap would be added behind it.
    for (FrameRange& range : ranges)
        if (range.end >= frameCount) range.end = kToTheEndFrame;
}

// Needs sorted, merged ranges. [10, 20) and [30, kToTheEndFrame) give [0, 10) and [20, 30); no
// ranges give the whole file.
std::vector<FrameRange> gapsBetween(const std::vector<FrameRange>& ranges) {
    std::vector<FrameRange> gaps;
    long long from = 0;
    for (const FrameRange& range : ranges) {
        if (range.start > from) gaps.push_back({from, range.start});
        from = range.end;
    }
    if (from != kToTheEndFrame) gaps.push_back({from, kToTheEndFrame});
    return gaps;
}

}  // namespace

long long firstFrameAt(Nanoseconds time, int sampleRateHz) {
    if (time == kToTheEnd) return kToTheEndFrame;
    return frameTimeOf(time, sampleRateHz).wholeFrames;
}

long long endFrameAt(Nanoseconds time, int sampleRateHz) {
    if (time == kToTheEnd) return kToTheEndFrame;
    const FrameTime frames = frameTimeOf(time, sampleRateHz);
    return frames.wholeFrames + (frames.leftOver != 0 ? 1 : 0);
}

std::vector<FrameRange> framesToScramble(const std::vector<TimeRange>& ranges,
                                         const RangeShaping& shaping, int sampleRateHz,
                                         long long frameCount) {
    std::vector<FrameRange> frames = mergedFrames(ranges, shaping.padding, sampleRateHz);
    cutToLength(frames, frameCount);
    if (shaping.invert) {
        frames = gapsBetween(frames);
        // After the first cut the gaps already start inside the file, except when frameCount is 0:
        // then the gap from 0 has to be dropped here.
        cutToLength(frames, frameCount);
    }
    return frames;
}

std::vector<TimeRange> rangesPastTheEnd(const std::vector<TimeRange>& ranges, Nanoseconds padding,
                                        int sampleRateHz, long long frameCount) {
    std::vector<TimeRange> past;
    for (const TimeRange& range : ranges) {
        const TimeRange widened = padded(range, padding);
        if (widened.start != widened.end && firstFrameAt(widened.start, sampleRateHz) >= frameCount)
            past.push_back(widened);
    }
    return past;
}

long long framesWithin(const std::vector<FrameRange>& ranges, long long frameCount) {
    long long frames = 0;
    // The minimum turns kToTheEndFrame into the real length, and the test keeps a range past the
    // end from counting negatively. Overlapping ranges would count twice, so pass merged ones.
    for (const FrameRange& range : ranges)
        if (range.start < frameCount) frames += std::min(range.end, frameCount) - range.start;
    return frames;
}

}  // namespace host::ranges
