// Time ranges into frames: padding, rounding out, merging, cutting to the
// file and inverting, for each kind of range a user gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ranges/frame_ranges.h"
#include "host/ranges/range_list.h"

namespace {

using host::ranges::FrameRange;
using host::ranges::kToTheEndFrame;

// Turns lists of time ranges into frame ranges and compares them with tables worked out by hand.
// Frame ranges are half-open, so 1-2 s at 1000 Hz is {1000, 2000} and holds 1000 frames, and kEnd
// marks a range that runs on to the end, however long the file is. The first test takes each list
// through parsing, shaping and the report of ranges past the end; the others check the rounding at
// extreme values and the count of frames inside a file.
constexpr long long kEnd = kToTheEndFrame;

struct FramesCase {
    const char* name;
    const char* list;  // "" for no ranges
    const char* pad;   // seconds
    bool invert;
    int rateHz;
    long long frameCount;  // -1: not known
    std::vector<FrameRange> expected;
    std::vector<int> pastTheEnd;  // indices into the list's ranges
};

std::vector<host::ranges::TimeRange> rangesOf(const char* list) {
    return *list == '\0' ? std::vector<host::ranges::TimeRange>{}
                         : host::ranges::parseRangeList(list);
}

// The text must be a valid time, since the result is dereferenced unchecked; the paddings in the
// table all are.
host::ranges::Nanoseconds secondsOf(const char* text) {
    std::string problem;
    return *host::ranges::parseTime(text, host::ranges::DecimalMark::kPoint, problem);
}

TEST(FrameRanges, EachKindOfRangeBecomesTheFramesToScramble) {
    // Starts round down and ends round up: 1.0015-1.0025 at 1000 Hz is 1001.5 to 1002.5 and
    // becomes {1001, 1003}. Merging follows rounding, so an end at 2.0004 (2001) and a start at
    // 2.0006 (2000) join, while 2000 and 2001 stay apart. A range that reaches the last frame gets
    // kEnd, as 9-10 does in 10000 frames; with the length unknown, 9-12 keeps its end at 12000.
    const std::vector<FramesCase> cases = {
        {"none", "", "0", false, 1000, 10000, {}, {}},
        {"one", "1-2", "0", false, 1000, 10000, {{1000, 2000}}, {}},
        {"several_out_of_order",
         "5-6,1-2,3-3.5",
         "0",
         false,
         1000,
         10000,
         {{1000, 2000}, {3000, 3500}, {5000, 6000}},
         {}},
        {"overlapping", "1-3,2-4,3.5-3.6", "0", false, 1000, 10000, {{1000, 4000}}, {}},
        {"touching", "1-2,2-3", "0", false, 1000, 10000, {{1000, 3000}}, {}},
        {"touching_after_rounding",
         "1-2.0004,2.0006-3",
         "0",
         false,
         1000,
         10000,
         {{1000, 3000}},
         {}},
        {"one_frame_apart",
         "1-2,2.001-3",
         "0",
         false,
         1000,
         10000,
         {{1000, 2000}, {2001, 3000}},
         {}},
        {"at_0", "0-1", "0", false, 1000, 10000, {{0, 1000}}, {}},
        {"empty_dropped", "1-1,2-3", "0", false, 1000, 10000, {{2000, 3000}}, {}},
        {"rounded_out", "1.0015-1.0025", "0", false, 1000, 10000, {{1001, 1003}}, {}},
        {"rounded_out_44100", "0.1-0.2", "0", false, 44100, 441000, {{4410, 8820}}, {}},
        {"tenth_of_a_frame", "1.00001-1.00002", "0", false, 44100, 441000, {{44100, 44101}}, {}},
        {"partly_past_the_end", "9-12", "0", false, 1000, 10000, {{9000, kEnd}}, {}},
        {"ending_at_the_end", "9-10", "0", false, 1000, 10000, {{9000, kEnd}}, {}},
        {"entirely_past_the_end",
         "1-2,10-11,20-30",
         "0",
         false,
         1000,
         10000,
         {{1000, 2000}},
         {1, 2}},
        {"to_the_end", "9-", "0", false, 1000, 10000, {{9000, kEnd}}, {}},
        {"whole_file", "0-10", "0", false, 1000, 10000, {{0, kEnd}}, {}},
        {"inverted",
         "1-2,5-6",
         "0",
         true,
         1000,
         10000,
         {{0, 1000}, {2000, 5000}, {6000, kEnd}},
         {}},
        {"inverted_at_0_and_end", "0-1,9-10", "0", true, 1000, 10000, {{1000, 9000}}, {}},
        {"inverted_none", "", "0", true, 1000, 10000, {{0, kEnd}}, {}},
        {"inverted_whole_file", "0-", "0", true, 1000, 10000, {}, {}},
        {"padded", "1-2,5-6", "0.25", false, 1000, 10000, {{750, 2250}, {4750, 6250}}, {}},
        {"padded_into_each_other", "1-2,2.4-3", "0.25", false, 1000, 10000, {{750, 3250}}, {}},
        {"padded_below_0_and_past_the_end",
         "0.1-0.2,9.9-9.95",
         "0.3",
         false,
         1000,
         10000,
         {{0, 500}, {9600, kEnd}},
         {}},
        {"point_label_padded", "3-3", "0.1", false, 1000, 10000, {{2900, 3100}}, {}},
        {"padded_then_inverted", "1-2", "0.5", true, 1000, 10000, {{0, 500}, {2500, kEnd}}, {}},
        {"length_not_known",
         "1-2,9-12,20-30",
         "0",
         false,
         1000,
         -1,
         {{1000, 2000}, {9000, 12000}, {20000, 30000}},
         {}},
        {"length_not_known_inverted", "1-2", "0", true, 1000, -1, {{0, 1000}, {2000, kEnd}}, {}},
        {"empty_file", "0-1", "0", false, 1000, 0, {}, {0}},
    };
    for (const FramesCase& c : cases) {
        const std::vector<host::ranges::TimeRange> ranges = rangesOf(c.list);
        const host::ranges::RangeShaping shaping{secondsOf(c.pad), c.invert};
        const std::vector<FrameRange> frames =
            host::ranges::framesToScramble(ranges, shaping, c.rateHz, c.frameCount);
        // Stops the test on a size mismatch, since the loop below indexes both vectors.
        ASSERT_EQ(frames.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].start, c.expected[i].start) << c.name << " range " << i;
            EXPECT_EQ(frames[i].end, c.expected[i].end) << c.name << " range " << i;
        }
        // Without a known length no range can be called past the end.
        if (c.frameCount < 0) continue;
        const std::vector<host::ranges::TimeRange> past =
            host::ranges::rangesPastTheEnd(ranges, shaping.padding, c.rateHz, c.frameCount);
        ASSERT_EQ(past.size(), c.pastTheEnd.size()) << c.name;
        // Ranges are recognised by their start: in 1-2,10-11,20-30 over 10 s, indices 1 and 2
        // stand for the starts at 10 s and 20 s. A start exactly at the end already counts as past
        // it.
        for (size_t i = 0; i < past.size(); ++i)
            EXPECT_EQ(past[i].start, ranges[c.pastTheEnd[i]].start) << c.name;
    }
}

// Rounding stays exact at the longest times and odd rates that 64 bits hold.
TEST(FrameRanges, FramesOfLongTimesAreExact) {
    const host::ranges::Nanoseconds longest = host::ranges::kLongestTime;
    // The expected value puts the longest time at 10^18 ns. Times 192000 that is 1.92 * 10^23, far
    // beyond 64 bits, so a plain 64-bit product would overflow.
    EXPECT_EQ(host::ranges::firstFrameAt(longest, 192000), 192000LL * 1000000000LL);
    // One more nanosecond is only 0.000192 of a frame, yet the end must round up by a whole one.
    EXPECT_EQ(host::ranges::endFrameAt(longest + 1, 192000), 192000LL * 1000000000LL + 1);
    // The exact quotient ends in 997.85 and rounds down to 997; a double could not hold that many
    // digits.
    EXPECT_EQ(host::ranges::firstFrameAt(2 * longest - 1, 2147483647), 4294967293999999997LL);
    EXPECT_EQ(host::ranges::firstFrameAt(1, 44100), 0);
    EXPECT_EQ(host::ranges::endFrameAt(1, 44100), 1);
}

TEST(FrameRanges, FramesWithinCountsWhatTheFileHolds) {
    const std::vector<FrameRange> ranges = {{0, 10}, {20, 25}, {90, kEnd}};
    EXPECT_EQ(host::ranges::framesWithin(ranges, 100), 10 + 5 + 10);
    // With 22 frames, {20, 25} is cut to two and the range from 90 adds nothing.
    EXPECT_EQ(host::ranges::framesWithin(ranges, 22), 10 + 2);
}

}  // namespace
