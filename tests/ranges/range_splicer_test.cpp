// The splice of IN and its scramble: IN's bits outside the ranges, the
// scramble's inside, the fades inside the ranges, the same for any blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/ranges/crossfade.h"
#include "host/ranges/range_splicer.h"
#include "tests/common/bits.h"

namespace {

using host::ranges::FrameRange;
using host::ranges::kToTheEndFrame;
using host::ranges::RangeSplicer;

// Splices two synthetic stereo signals and checks each output sample against a second, simpler
// statement of the rules. The output buffer holds the scramble on entry and the splicer writes the
// input, or a mix, over it in place. One splicer takes all the blocks of a signal in order, since
// it carries its position from call to call. The tests compare block sizes bit for bit, read the
// counters, and measure the fade curve by splicing constant signals.
constexpr int kChannels = 2;

// Two signals whose every sample differs from the other's, and from its neighbours.
std::vector<float> signal(long long frames, float scale) {
    std::vector<float> samples(static_cast<size_t>(frames * kChannels));
    // The remainder keeps the sine's argument at about 100 or below, where a float still tells
    // neighbouring samples apart.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = scale * std::sin(0.001f * static_cast<float>(i * i % 100003) + scale);
    return samples;
}

std::vector<float> spliced(const std::vector<FrameRange>& ranges, int fadeFrames,
                           const std::vector<float>& input, const std::vector<float>& scrambled,
                           long long blockFrames, RangeSplicer* finished = nullptr) {
    RangeSplicer splicer(ranges, fadeFrames);
    std::vector<float> out = scrambled;
    const long long frames = static_cast<long long>(input.size()) / kChannels;
    for (long long at = 0; at < frames; at += blockFrames) {
        // The last block may be short: 20000 frames in blocks of 8192 leave 3616.
        const long long n = std::min(blockFrames, frames - at);
        splicer.splice(input.data() + at * kChannels, out.data() + at * kChannels, n, kChannels);
    }
    // Copied after the last block, so that the caller sees the final counts.
    if (finished != nullptr) *finished = splicer;
    return out;
}

enum class Expect { kInput, kScramble, kFade };

// What frame n must be: IN outside, the scramble inside, a mix within the
// fades; the fades' lengths as the splicer's rules give them.
Expect expectedAt(const std::vector<FrameRange>& ranges, int fadeFrames, long long n) {
    // The ranges must not overlap, since the first one that holds the frame decides.
    for (const FrameRange& r : ranges) {
        if (n < r.start || n >= r.end) continue;
        // A fade needs input on its far side, so a range that starts at 0 has no fade in and one
        // that runs to the end has no fade out.
        const bool in = r.start > 0;
        const bool out = r.end != kToTheEndFrame;
        // Two fades share the range, at most half each. {3000, 3003} has room for one frame, so
        // 3000 and 3002 are mixed and 3001 is pure scramble; {5000, 5001} has room for none and is
        // scrambled outright.
        const long long room = in && out ? (r.end - r.start) / 2 : r.end - r.start;
        const long long fade = std::min<long long>(fadeFrames, room);
        // Both distances are 0 at the range's outermost frames, so each fade covers exactly `fade`
        // frames.
        if ((in && n - r.start < fade) || (out && r.end - 1 - n < fade)) return Expect::kFade;
        return Expect::kScramble;
    }
    return Expect::kInput;
}

struct SpliceCase {
    const char* name;
    std::vector<FrameRange> ranges;
    int fadeFrames;
};

TEST(RangeSplicer, OutsideIsInputInsideIsScrambleForAnyBlocks) {
    const long long frames = 20000;
    const std::vector<float> input = signal(frames, 0.5f);
    const std::vector<float> scrambled = signal(frames, -0.7f);
    const std::vector<SpliceCase> cases = {
        {"none", {}, 441},
        {"one", {{1000, 3000}}, 441},
        {"several", {{100, 900}, {5000, 5001}, {8191, 8193}, {12000, 16385}}, 441},
        {"at_0", {{0, 4000}}, 441},
        {"to_the_end", {{15000, kToTheEndFrame}}, 441},
        {"whole_file", {{0, kToTheEndFrame}}, 441},
        {"inverted_shape", {{0, 1000}, {3000, 9000}, {19000, kToTheEndFrame}}, 441},
        {"shorter_than_two_fades", {{1000, 1500}, {2000, 2001}, {3000, 3003}}, 441},
        {"no_fade", {{1000, 3000}, {8000, 8100}}, 0},
        {"long_fade", {{2000, 12000}}, 4410},
    };
    for (const SpliceCase& c : cases) {
        // The splice in a single block is checked against the rules first and then serves as the
        // reference for the other block sizes.
        const std::vector<float> whole = spliced(c.ranges, c.fadeFrames, input, scrambled, frames);
        ASSERT_EQ(whole.size(), input.size()) << c.name;
        long long fadeFramesSeen = 0;
        for (long long n = 0; n < frames; ++n) {
            const Expect expect = expectedAt(c.ranges, c.fadeFrames, n);
            for (int ch = 0; ch < kChannels; ++ch) {
                const size_t i = static_cast<size_t>(n * kChannels + ch);
                if (expect == Expect::kInput)
                    ASSERT_TRUE(murmelix_test::sameFloatBits(whole[i], input[i]))
                        << c.name << " frame " << n;
                else if (expect == Expect::kScramble)
                    ASSERT_TRUE(murmelix_test::sameFloatBits(whole[i], scrambled[i]))
                        << c.name << " frame " << n;
                else  // a mix: between the two
                    ASSERT_TRUE(whole[i] >= std::min(input[i], scrambled[i]) - 1e-6f &&
                                whole[i] <= std::max(input[i], scrambled[i]) + 1e-6f)
                        << c.name << " frame " << n;
            }
            fadeFramesSeen += expect == Expect::kFade;
        }
        // Blocks of 8192 put a boundary inside {8191, 8193} and another just before the end of
        // {12000, 16385}, where a splicer that lost its place would show.
        for (const long long block : {1LL, 7LL, 512LL, 8192LL})
            ASSERT_TRUE(murmelix_test::sameBits(
                spliced(c.ranges, c.fadeFrames, input, scrambled, block), whole))
                << c.name << " in blocks of " << block;
        // Makes sure the mixed branch was really reached. The whole file is left out because it
        // has no inner edge to fade at.
        if (c.fadeFrames > 0 && !c.ranges.empty() && std::string(c.name) != "whole_file") {
            EXPECT_GT(fadeFramesSeen, 0) << c.name;
        }
    }
}

TEST(RangeSplicer, CountsTheRangesAndFramesItScrambled) {
    const long long frames = 10000;
    const std::vector<float> input = signal(frames, 0.5f);
    // A placeholder, replaced by a copy of the splicer that did the work.
    RangeSplicer splicer({}, 0);
    spliced({{0, 100}, {500, 700}, {9900, kToTheEndFrame}}, 10, input, input, 333, &splicer);
    EXPECT_EQ(splicer.rangesReached(), 3);
    // Faded frames count as scrambled, and the open range counts only the 100 frames that were
    // there, 9900 to 9999.
    EXPECT_EQ(splicer.framesScrambled(), 100 + 200 + 100);
    EXPECT_EQ(splicer.framesDone(), frames);
}

// The fade is IN * (1 - w) + scramble * w, w rising from near 0 to near 1
// in a raised cosine; on the way out the same backwards.
TEST(RangeSplicer, FadesAreRaisedCosinesInsideTheRange) {
    const int fade = 100;
    const long long frames = 1000;
    const std::vector<float> ones(static_cast<size_t>(frames * kChannels), 1.0f);
    const std::vector<float> zeros(ones.size(), 0.0f);
    // With IN 0 and the scramble 1, OUT is the scramble's weight itself.
    const std::vector<float> weight = spliced({{200, 600}}, fade, zeros, ones, frames);
    for (int k = 0; k < fade; ++k) {
        // Dividing by fade + 1 keeps the weight off 0 and 1 within the fade: x runs from 1/101 to
        // 100/101. The squared sine is the raised cosine (1 - cos(pi x)) / 2.
        const double x = (k + 1.0) / (fade + 1.0);
        const double expected = std::pow(std::sin(M_PI / 2 * x), 2);
        EXPECT_NEAR(weight[(200 + k) * kChannels], expected, 5e-7) << k;
        EXPECT_NEAR(weight[(599 - k) * kChannels], expected, 5e-7) << k;
        // The way out must mirror the way in bit for bit, not just within the tolerance.
        EXPECT_TRUE(murmelix_test::sameFloatBits(weight[(200 + k) * kChannels],
                                                 weight[(599 - k) * kChannels]));
    }
    EXPECT_EQ(weight[199 * kChannels], 0.0f);
    // Frame 300 is the first after the fade in, which covers 200 to 299, and has the full weight.
    EXPECT_EQ(weight[300 * kChannels], 1.0f);
    EXPECT_EQ(weight[600 * kChannels], 0.0f);
    // IN's weight is the mirror image: the two sum to 1.
    const std::vector<float> inputWeight = spliced({{200, 600}}, fade, ones, zeros, frames);
    for (int k = 0; k < fade; ++k)
        EXPECT_NEAR(weight[(200 + k) * kChannels] + inputWeight[(200 + k) * kChannels], 1.0f, 5e-7);
}

TEST(RangeSplicer, QuarterSineFollowsTheSine) {
    // Covers 0 to 1 with both ends included; the tolerance is under two float steps above 1.
    for (int i = 0; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        EXPECT_NEAR(host::ranges::quarterSine(x), std::sin(M_PI / 2 * x), 2e-7) << x;
    }
}

}  // namespace
