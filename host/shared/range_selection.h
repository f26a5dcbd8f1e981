// The ranges a run scrambles, from --ranges, --ranges-file and their options:
// read before anything is loaded, made into frames for each file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/ranges/frame_ranges.h"
#include "host/ranges/range_splicer.h"
#include "host/ranges/time_text.h"

namespace host {

inline constexpr double kMaxFadeMs = 1000.0;

// The range options as the command line gives them; each checked as it is read.
struct RangeOptions {
    std::vector<ranges::TimeRange> listed;  // from every --ranges, in order
    std::vector<std::string> files;         // every --ranges-file
    std::optional<std::string> matchPattern;
    ranges::Nanoseconds padding = 0;
    bool padGiven = false;
    double fadeMs = ranges::kDefaultFadeMs;
    bool fadeGiven = false;
    bool invert = false;

    bool selectsRanges() const { return !listed.empty() || !files.empty(); }
};

// The values of the options; usage errors naming the option.
std::vector<ranges::TimeRange> parseRangesValue(const std::string& text);
ranges::Nanoseconds parsePadValue(const std::string& text);
double parseFadeValue(const std::string& text);
// The options that need --ranges or --ranges-file, and a pattern that is not one.
void checkRangeOptions(const RangeOptions& options);

// The ranges every file of the run scrambles, all of them, unshaped.
struct RangeSelection {
    std::vector<ranges::TimeRange> ranges;
    ranges::RangeShaping shaping;
    double fadeMs;
};

// Reads the range files (usage errors "<file>:<line>: ..."); nullopt when no
// ranges were asked for. A file that holds no ranges, or none that the
// pattern matches, is a warning: OUT is then IN.
std::optional<RangeSelection> selectRanges(const RangeOptions& options,
                                           const std::function<void(const std::string&)>& warn);

// One file's splice: its frames to scramble and what scrambles them.
struct FileRanges {
    std::vector<ranges::FrameRange> frames;
    ranges::RangeSplicer splicer;
};

// frameCount < 0 when the file's length is not known before it is read.
FileRanges planFileRanges(const RangeSelection& selection, int sampleRateHz, long long frameCount);

// "3 ranges, 2.25 s scrambled": one file's, or a batch's added up.
std::string describeScrambled(long long rangeCount, double secondsScrambled);

// The warning for ranges that lie past the end of a file of frameCount
// frames, or "" when there are none.
std::string pastTheEndWarning(const RangeSelection& selection, int sampleRateHz,
                              long long frameCount, const std::string& inputPath);

}  // namespace host
