// A list of time ranges as the command line gives it: "12.5-14.2,30-31.25".
#pragma once

#include <string>
#include <vector>

#include "host/ranges/time_text.h"

namespace host::ranges {

// Comma-separated START-END items, each time as parseTime reads it with a
// decimal point; blanks around items and times are allowed, and an END left
// out ("30-") runs to the end of the file. The ranges in the order given, as
// given, at least one; throws RangeError for a text without items, and naming
// the item for an item that is not a range, a time that is not one, or a
// start after its end.
std::vector<TimeRange> parseRangeList(const std::string& text);

// Whether a range is well-formed; otherwise RangeError "<where>starts at X, after its end Y".
void checkRangeOrder(const TimeRange& range, const std::string& where);

}  // namespace host::ranges
