// Times as the range lists and files write them, read exactly into whole nanoseconds.
#include "host/ranges/time_text.h"

#include <vector>

#include "host/ranges/text_fields.h"

namespace host::ranges {

namespace {

// A whole number of digits, or nullopt when it is past `largest`.
std::optional<long long> wholeNumber(std::string_view digits, long long largest) {
    // Checking after each digit keeps value at or below largest before the next multiplication, so
    // even a very long run of digits cannot overflow.
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > largest) return std::nullopt;
    }
    return value;
}

// A second's fraction from its decimals, the tenth and later dropped.
Nanoseconds fractionNanoseconds(std::string_view digits) {
    Nanoseconds nanoseconds = 0;
    Nanoseconds digitWeight = kNanosecondsPerSecond / 10;
    // "25" gives 2 * 100000000 + 5 * 10000000 = 250000000. The weight reaches 0 after nine digits,
    // which ends the loop; an empty fraction gives 0.
    for (size_t i = 0; i < digits.size() && digitWeight > 0; ++i, digitWeight /= 10)
        nanoseconds += (digits[i] - '0') * digitWeight;
    return nanoseconds;
}

const char* const kTimeForms = "seconds, mm:ss.sss or hh:mm:ss.sss";

}  // namespace

// The shape of every field is checked before any is converted, so wholeNumber and
// fractionNanoseconds see digits only. problem is written only on failure.
std::optional<Nanoseconds> parseTime(std::string_view text, DecimalMark mark,
                                     std::string& problem) {
    if (!text.empty() && text[0] == '-') {
        problem = quoted(text) + " is negative; times count from the start of the file";
        return std::nullopt;
    }
    std::vector<std::string_view> fields = splitFields(text, ':');
    std::string_view seconds = fields.back();
    std::string_view fraction;
    // Only the last field may carry a mark. A second one stays in the fraction and fails
    // allDigits, as do the empty halves of "12." and ".5".
    const size_t markAt = seconds.find_first_of(mark == DecimalMark::kPoint ? "." : ".,");
    if (markAt != std::string_view::npos) {
        fraction = seconds.substr(markAt + 1);
        seconds = seconds.substr(0, markAt);
    }
    bool wellFormed = fields.size() <= 3 && allDigits(seconds) &&
                      (markAt == std::string_view::npos || allDigits(fraction));
    for (size_t i = 0; i + 1 < fields.size(); ++i) wellFormed = wellFormed && allDigits(fields[i]);
    if (!wellFormed) {
        problem = quoted(text) + " is not a time (" + kTimeForms + ")";
        return std::nullopt;
    }

    constexpr long long kLongestSeconds = kLongestTime / kNanosecondsPerSecond;
    const std::string tooLong =
        quoted(text) + " is longer than " + std::to_string(kLongestSeconds) + " seconds";
    // The last field loses its mark and decimals here, so the loop below can convert all fields
    // alike.
    fields.back() = seconds;
    std::vector<long long> values;  // hours, minutes, seconds: as many as given
    for (const std::string_view field : fields) {
        const std::optional<long long> value = wholeNumber(field, kLongestSeconds);
        if (!value) {
            problem = tooLong;
            return std::nullopt;
        }
        values.push_back(*value);
    }
    const char* const units[] = {"seconds", "minutes"};
    // Counts from the last field and leaves out the first: "75" and "75:10" pass, while "1:75" is
    // refused for its seconds and "1:60:00" for its minutes.
    for (size_t after = 1; after < values.size(); ++after) {
        const long long value = values[values.size() - after];
        if (value >= 60) {
            problem = quoted(text) + " has " + std::to_string(value) + " " + units[after - 1] +
                      "; below 60 are taken";
            return std::nullopt;
        }
    }
    // Each field is at most the longest time, so the sums stay far inside 64 bits.
    long long wholeSeconds = 0;
    // 01:02:03 runs 1, 62, 3723.
    for (const long long value : values) wholeSeconds = wholeSeconds * 60 + value;
    const Nanoseconds nanoseconds = fractionNanoseconds(fraction);
    // The first test must come before the multiplication: a first field of 1000000000 hours passes
    // wholeNumber, but its nanoseconds would overflow 64 bits. The second refuses a fraction on
    // top of the longest time, which itself is accepted.
    if (wholeSeconds > kLongestSeconds ||
        wholeSeconds * kNanosecondsPerSecond + nanoseconds > kLongestTime) {
        problem = tooLong;
        return std::nullopt;
    }
    return wholeSeconds * kNanosecondsPerSecond + nanoseconds;
}

std::string formatSeconds(Nanoseconds time) {
    std::string text = std::to_string(time / kNanosecondsPerSecond);
    Nanoseconds fraction = time % kNanosecondsPerSecond;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    // to_string drops leading zeros, so 1000 ns must be padded from "1000" to "000001000" before
    // trimming leaves "000001"; unpadded, it would read as 0.1 seconds.
    digits.insert(0, 9 - digits.size(), '0');
    // The early return for a zero fraction guarantees a nonzero digit to find here.
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

}  // namespace host::ranges
