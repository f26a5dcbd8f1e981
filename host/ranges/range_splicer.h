// OUT from IN and its whole-file scramble, block by block: IN outside the
// ranges, the scramble inside, crossfaded at each edge inside the range.
#pragma once

#include <vector>

#include "host/ranges/frame_ranges.h"

namespace host::ranges {

inline constexpr double kDefaultFadeMs = 10.0;

class RangeSplicer {
public:
    // `ranges` as framesToScramble gives them. Each edge that has IN on its
    // other side (not frame 0, not the end of the file) fades over
    // fadeFrames frames inside the range; a range too short for its fades
    // shares its length between them, so it reaches the full scramble only
    // at its middle. Not real-time: it copies the ranges.
    RangeSplicer(const std::vector<FrameRange>& ranges, int fadeFrames);

    // The next `frames` frames of the file: `input` and `scrambled` hold the
    // same frames of IN and of its scramble, interleaved, `channels` to a
    // frame; `scrambled` becomes OUT. Frames outside the ranges are copied
    // from IN, frames inside away from the fades are left as they are.
    // Allocates nothing.
    void splice(const float* input, float* scrambled, long long frames, int channels);

    long long framesDone() const { return position_; }
    // Frames inside the ranges so far, the fades included.
    long long framesScrambled() const { return framesScrambled_; }
    // Ranges begun so far.
    int rangesReached() const { return rangesReached_; }

private:
    struct Edges {
        long long start;
        long long end;  // kToTheEndFrame has fadeOutFrames 0, so no fade out
        int fadeInFrames;
        int fadeOutFrames;
    };

    void copyInput(const float* input, float* output, long long from, long long to,
                   int channels) const;
    void spliceRange(const Edges& range, const float* input, float* scrambled, long long from,
                     long long to, int channels) const;

    std::vector<Edges> ranges_;
    size_t next_ = 0;  // the first range that does not end before position_
    long long position_ = 0;
    long long framesScrambled_ = 0;
    int rangesReached_ = 0;
};

}  // namespace host::ranges
