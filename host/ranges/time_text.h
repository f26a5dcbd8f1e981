// Times as the range lists and files write them, read exactly into whole nanoseconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::ranges {

using Nanoseconds = long long;
inline constexpr Nanoseconds kNanosecondsPerSecond = 1000000000;
// About 31 years: a time, a padding and their sum stay far inside 64 bits.
inline constexpr Nanoseconds kLongestTime = 1000000000 * kNanosecondsPerSecond;
// The end of a range that runs to the end of the file.
inline constexpr Nanoseconds kToTheEnd = 0x7FFFFFFFFFFFFFFF;

struct TimeRange {
    Nanoseconds start;
    Nanoseconds end;  // kToTheEnd: to the end of the file
};

// Which characters may stand between the seconds and their fraction.
enum class DecimalMark { kPoint, kPointOrComma };

// Reads seconds ("12.5", "75"), mm:ss ("1:02.5") or hh:mm:ss ("01:02:03.250"),
// minutes and seconds after the first field below 60. Decimals are taken
// exactly; digits past the ninth are dropped. Nothing else is a time: no sign,
// exponent, blank or "nan". On failure, nullopt and `problem` says why, with
// the text quoted ("\"-3\" is negative").
std::optional<Nanoseconds> parseTime(std::string_view text, DecimalMark mark, std::string& problem);

// Seconds with as few decimals as the value needs ("12.5", "3", "0.000001").
std::string formatSeconds(Nanoseconds time);

}  // namespace host::ranges
