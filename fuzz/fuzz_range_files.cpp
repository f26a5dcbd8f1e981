// libFuzzer target over the range readers: every file format and the list
// syntax on any bytes, and the frames and splice made from what they accept.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/ranges/frame_ranges.h"
#include "host/ranges/range_error.h"
#include "host/ranges/range_files.h"
#include "host/ranges/range_list.h"
#include "host/ranges/range_splicer.h"

namespace {

using namespace host::ranges;

constexpr int kRateHz = 1000;
constexpr long long kFileFrames = 3000;

void require(bool condition) {
    if (!condition) std::abort();
}

// The first byte chooses the reader (its low three bits: the five file
// formats, then the list), the inversion (8), whether the length is known
// (16) and the padding (the top three bits, in tenths of a second); the rest is text.
std::vector<TimeRange> readRanges(uint8_t choice, std::string_view text) {
    const int reader = (choice & 7) % 6;
    if (reader == 5) return parseRangeList(std::string(text));
    std::vector<TimeRange> ranges;
    for (const LabelledRange& entry :
         parseRangeFile(text, static_cast<RangeFileFormat>(reader), "fuzz"))
        ranges.push_back(entry.range);
    return ranges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<TimeRange> ranges;
    try {
        ranges = readRanges(data[0],
                            std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const RangeError&) {
        return 0;
    }
    for (const TimeRange& range : ranges) {
        require(range.start >= 0 && range.start <= range.end);
        require(range.end <= kLongestTime || range.end == kToTheEnd);
    }
    const RangeShaping shaping{static_cast<Nanoseconds>(data[0] >> 5) * kNanosecondsPerSecond / 10,
                               (data[0] & 8) != 0};
    const long long frameCount = (data[0] & 16) != 0 ? kFileFrames : -1;
    const std::vector<FrameRange> frames = framesToScramble(ranges, shaping, kRateHz, frameCount);
    for (size_t i = 0; i < frames.size(); ++i) {
        require(frames[i].start >= 0 && frames[i].start < frames[i].end);
        require(i == 0 || frames[i - 1].end < frames[i].start);
        require(frameCount < 0 || frames[i].start < frameCount);
        require(frameCount < 0 || frames[i].end == kToTheEndFrame || frames[i].end < frameCount);
    }
    // OUT is IN outside and the scramble inside, whatever the ranges.
    std::vector<float> input(static_cast<size_t>(kFileFrames), 0.25f);
    std::vector<float> out(input.size(), -0.5f);
    RangeSplicer splicer(frames, 50);
    for (long long at = 0; at < kFileFrames; at += 777)
        splicer.splice(input.data() + at, out.data() + at, std::min(777LL, kFileFrames - at), 1);
    long long scrambled = 0;
    for (const float sample : out) {
        require(sample >= -0.5f && sample <= 0.25f);
        scrambled += sample != 0.25f;
    }
    require(splicer.framesScrambled() == framesWithin(frames, kFileFrames));
    require(scrambled <= splicer.framesScrambled());
    return 0;
}
