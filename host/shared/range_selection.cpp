// The ranges a run scrambles, from --ranges, --ranges-file and their options.
#include "host/shared/range_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "host/ranges/range_error.h"
#include "host/ranges/range_files.h"
#include "host/ranges/range_list.h"
#include "host/shared/host_error.h"

namespace host {

namespace {

// Runs twice for a good pattern: checkRangeOptions calls it only for the error, selectRanges to
// get the expression it matches with.
std::regex compiledPattern(const std::string& pattern) {
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        throw usageError("--ranges-match: \"" + pattern +
                         "\" is not a regular expression (ECMAScript): " + error.what());
    }
}

std::string plural(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<ranges::TimeRange> parseRangesValue(const std::string& text) {
    try {
        return ranges::parseRangeList(text);
    } catch (const ranges::RangeError& error) {
        throw usageError(std::string("--ranges: ") + error.what());
    }
}

ranges::Nanoseconds parsePadValue(const std::string& text) {
    std::string problem;
    // The text is read with a point as the decimal mark. An empty result means it was refused, and
    // problem then holds the reason for the message.
    const std::optional<ranges::Nanoseconds> padding =
        ranges::parseTime(text, ranges::DecimalMark::kPoint, problem);
    if (!padding) throw usageError("--pad: " + problem);
    return *padding;
}

double parseFadeValue(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so anything but the terminator there
    // means trailing text, as in "5ms". Empty text needs its own test because it also ends at the
    // terminator. "nan" parses and is neither below 0 nor above the maximum, so only isfinite
    // rejects it.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > kMaxFadeMs)
        throw usageError("--fade: \"" + text + "\" is not a number of milliseconds from 0 to " +
                         std::to_string(static_cast<int>(kMaxFadeMs)));
    return value;
}

void checkRangeOptions(const RangeOptions& options) {
    if (options.matchPattern && options.files.empty())
        throw usageError("--ranges-match needs --ranges-file: it selects a file's cues or labels");
    if (!options.selectsRanges()) {
        // When several of these options are given without ranges, the error names just the first
        // in this order.
        const char* alone = options.padGiven    ? "--pad"
                            : options.invert    ? "--invert"
                            : options.fadeGiven ? "--fade"
                                                : nullptr;
        if (alone != nullptr)
            throw usageError(std::string(alone) + " needs --ranges or --ranges-file");
    }
    // The compiled expression is dropped; the call is here so that a bad pattern fails before any
    // range file is opened.
    if (options.matchPattern) compiledPattern(*options.matchPattern);
}

std::optional<RangeSelection> selectRanges(const RangeOptions& options,
                                           const std::function<void(const std::string&)>& warn) {
    if (!options.selectsRanges()) return std::nullopt;
    // The ranges from the command line go first, and those of each file are appended below in the
    // order the files were given.
    RangeSelection selection{options.listed, {options.padding, options.invert}, options.fadeMs};
    std::optional<std::regex> pattern;
    if (options.matchPattern) pattern = compiledPattern(*options.matchPattern);
    for (const std::string& path : options.files) {
        std::vector<ranges::TimeRange> read;
        try {
            // A null pattern stands for no --ranges-match, and the warning below words an empty
            // result accordingly.
            read = ranges::readRangeFile(path, pattern ? &*pattern : nullptr);
        } catch (const ranges::RangeError& error) {
            throw usageError(error.what());
        }
        if (read.empty())
            warn(path + (pattern ? ": no range's text matches --ranges-match \"" +
                                       *options.matchPattern + "\""
                                 : ": holds no ranges"));
        selection.ranges.insert(selection.ranges.end(), read.begin(), read.end());
    }
    // A range whose start equals its end covers no frames by itself. Padding would widen it, so
    // the warning applies only when there is none.
    if (options.padding == 0) {
        const long long empty =
            std::count_if(selection.ranges.begin(), selection.ranges.end(),
                          [](const ranges::TimeRange& range) { return range.start == range.end; });
        if (empty > 0)
            warn(plural(empty, "range") + " with the same start and end (point labels) " +
                 (empty == 1 ? "scrambles" : "scramble") +
                 " nothing; --pad SECONDS makes a range around each");
    }
    // The list of ranges may be empty here. That differs from nullopt, which means that no range
    // option was given at all.
    return selection;
}

FileRanges planFileRanges(const RangeSelection& selection, int sampleRateHz, long long frameCount) {
    std::vector<ranges::FrameRange> frames =
        ranges::framesToScramble(selection.ranges, selection.shaping, sampleRateHz, frameCount);
    // Rounds to the nearest frame, halves upward: 5 ms at 44100 Hz is 220.5 frames and becomes
    // 221.
    const int fadeFrames = static_cast<int>(std::llround(selection.fadeMs * sampleRateHz / 1000.0));
    // The splicer has to be built before the return statement moves frames out, or it would be
    // given an emptied list.
    ranges::RangeSplicer splicer(frames, fadeFrames);
    return {std::move(frames), std::move(splicer)};
}

std::string describeScrambled(long long rangeCount, double secondsScrambled) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", secondsScrambled);
    return plural(rangeCount, "range") + ", " + seconds + " scrambled";
}

std::string pastTheEndWarning(const RangeSelection& selection, int sampleRateHz,
                              long long frameCount, const std::string& inputPath) {
    // The padding is passed along because it shifts where a range starts and ends, and so whether
    // it still reaches into the file.
    const std::vector<ranges::TimeRange> past = ranges::rangesPastTheEnd(
        selection.ranges, selection.shaping.padding, sampleRateHz, frameCount);
    if (past.empty()) return "";
    std::string list;
    for (const ranges::TimeRange& range : past) {
        if (!list.empty()) list += ", ";
        // A range that runs to the end of the file has no end time to print, so it appears open,
        // as in "12-".
        list += ranges::formatSeconds(range.start) + "-" +
                (range.end == ranges::kToTheEnd ? "" : ranges::formatSeconds(range.end));
    }
    char length[32];
    std::snprintf(length, sizeof length, "%.2f s", static_cast<double>(frameCount) / sampleRateHz);
    // With invert the listed ranges are the parts left unscrambled, so one past the end "keeps"
    // nothing instead of scrambling nothing. Verb and noun follow the number of ranges.
    return std::string(past.size() == 1 ? "the range " : "the ranges ") + list + " s " +
           (past.size() == 1 ? "lies" : "lie") + " past the end of " + inputPath + " (" + length +
           ") and " + (selection.shaping.invert ? "keeps" : "scrambles") + " nothing";
}

}  // namespace host
