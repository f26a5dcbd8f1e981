// A list of time ranges as the command line gives it: "12.5-14.2,30-31.25".
#include "host/ranges/range_list.h"

#include "host/ranges/range_error.h"
#include "host/ranges/text_fields.h"

namespace host::ranges {

namespace {

// The error quotes the whole item, not just the time, so the user can find it in a long list.
Nanoseconds timeOf(std::string_view text, const std::string& item) {
    std::string problem;
    const std::optional<Nanoseconds> time =
        parseTime(trimBlanks(text), DecimalMark::kPoint, problem);
    if (!time) throw RangeError(quoted(item) + ": " + problem);
    return *time;
}

}  // namespace

void checkRangeOrder(const TimeRange& range, const std::string& where) {
    // Equal times pass. `where` is put directly before the message and must bring its own
    // separator.
    if (range.start > range.end)
        throw RangeError(where + "starts at " + formatSeconds(range.start) + " s, after its end " +
                         formatSeconds(range.end) + " s");
}

std::vector<TimeRange> parseRangeList(const std::string& text) {
    std::vector<TimeRange> ranges;
    if (trimBlanks(text).empty()) throw RangeError("no ranges given");
    for (const std::string_view field : splitFields(text, ',')) {
        const std::string item(trimBlanks(field));
        // Catches "1-2,,3-4" and a trailing comma, and makes item[0] below valid.
        if (item.empty()) throw RangeError("an empty item in " + quoted(text));
        // Times hold no '-', so the first one separates them; one at the
        // start is a negative start, and timeOf says so.
        const size_t dash = item.find('-', 1);
        if (item[0] == '-' || dash == std::string::npos) {
            // "-5-10" has its dash at 2, so "-5" goes to timeOf for a message about the time
            // itself. The general message covers the rest, such as "12.5" or "-5".
            if (item[0] == '-' && dash != std::string::npos) timeOf(item.substr(0, dash), item);
            throw RangeError(quoted(item) + " is not a range START-END (or START- to the end)");
        }
        // Trimmed before the empty test, so "30-" and "30 - " both run to the end.
        const std::string_view endText = trimBlanks(std::string_view(item).substr(dash + 1));
        const TimeRange range{timeOf(std::string_view(item).substr(0, dash), item),
                              endText.empty() ? kToTheEnd : timeOf(endText, item)};
        checkRangeOrder(range, quoted(item) + " ");
        ranges.push_back(range);
    }
    return ranges;
}

}  // namespace host::ranges
