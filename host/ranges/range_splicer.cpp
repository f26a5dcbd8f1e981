// OUT from IN and its whole-file scramble, block by block: IN outside the
// ranges, the scramble inside, crossfaded at each edge inside the range.
#include "host/ranges/range_splicer.h"

#include <algorithm>
#include <cstring>

#include "host/ranges/crossfade.h"

namespace host::ranges {

// Fade lengths are fixed once here; splice then walks each block, handing the gaps to copyInput
// and the ranges to spliceRange, with the result written over the scramble. Both helpers subtract
// position_, the file frame at which the current block begins, to turn file frames into buffer
// offsets. The cursor next_ only moves forward, so ranges must come in ascending order without
// overlap, and blocks in file order without gaps.
RangeSplicer::RangeSplicer(const std::vector<FrameRange>& ranges, int fadeFrames) {
    for (const FrameRange& range : ranges) {
        const bool fadesIn = range.start > 0;
        const bool fadesOut = range.end != kToTheEndFrame;
        const long long length = range.end - range.start;
        // Halving keeps two fades from overlapping: 5 frames with fadeFrames 480 give 2 and 2, and
        // the middle frame stays pure scramble. A single fade may take the whole range.
        const long long room = fadesIn && fadesOut ? length / 2 : length;
        const int fade = static_cast<int>(std::min<long long>(fadeFrames, room));
        ranges_.push_back({range.start, range.end, fadesIn ? fade : 0, fadesOut ? fade : 0});
    }
}

void RangeSplicer::copyInput(const float* input, float* output, long long from, long long to,
                             int channels) const {
    const long long offset = (from - position_) * channels;
    std::memcpy(output + offset, input + offset,
                static_cast<size_t>((to - from) * channels) * sizeof(float));
}

void RangeSplicer::spliceRange(const Edges& range, const float* input, float* scrambled,
                               long long from, long long to, int channels) const {
    // Weight of the scramble w at a frame, IN's the mirror image, as
    // crossfade.h defines: out = IN * (1 - w) + scramble * w.
    const auto mix = [&](long long frame, int k, int fadeFrames) {
        const float scrambleGain = scrambleWeight(k, fadeFrames);
        // k is 0 at the frame next to IN, so in a fade of 4 it pairs weight 0 with weight 3.
        const float inputGain = scrambleWeight(fadeFrames - 1 - k, fadeFrames);
        const long long offset = (frame - position_) * channels;
        for (int c = 0; c < channels; ++c)
            scrambled[offset + c] =
                inputGain * input[offset + c] + scrambleGain * scrambled[offset + c];
    };
    long long frame = from;
    const long long fadeInEnd = std::min(to, range.start + range.fadeInFrames);
    for (; frame < fadeInEnd; ++frame)
        mix(frame, static_cast<int>(frame - range.start), range.fadeInFrames);
    // Between the fades the scramble is OUT as it stands.
    frame = std::max(frame, std::min(to, range.end - range.fadeOutFrames));
    // A block that begins inside the fade-out starts right here, since the max above never moves
    // frame back. k counts down to the edge: for an end of 200 and a fade of 10, frame 190 gives 9
    // and frame 199 gives 0.
    for (; frame < to; ++frame)
        mix(frame, static_cast<int>(range.end - 1 - frame), range.fadeOutFrames);
}

void RangeSplicer::splice(const float* input, float* scrambled, long long frames, int channels) {
    const long long end = position_ + frames;
    for (long long frame = position_; frame < end;) {
        while (next_ < ranges_.size() && ranges_[next_].end <= frame) ++next_;
        if (next_ == ranges_.size() || ranges_[next_].start >= end) {
            copyInput(input, scrambled, frame, end, channels);
            break;
        }
        const Edges& range = ranges_[next_];
        if (frame < range.start) {
            copyInput(input, scrambled, frame, range.start, channels);
            frame = range.start;
        }
        // True only in the block that holds the range's first frame, so a range spread over
        // several blocks counts once.
        if (frame == range.start) ++rangesReached_;
        const long long to = std::min(end, range.end);
        spliceRange(range, input, scrambled, frame, to, channels);
        framesScrambled_ += to - frame;
        frame = to;
    }
    position_ = end;
}

}  // namespace host::ranges
