// Times and range lists as the command line writes them: what each reads as, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ranges/range_error.h"
#include "host/ranges/range_list.h"
#include "host/ranges/time_text.h"

namespace {

using host::ranges::DecimalMark;
using host::ranges::kToTheEnd;
using host::ranges::Nanoseconds;

// Runs tables of input texts through parseTime and parseRangeList and compares nanosecond counts
// for exact equality, with no tolerance. A row either carries the expected value or marks a
// refusal, and a refused row also names a fragment that the reason must contain. The two loops
// differ because parseTime reports a refusal through an empty result and a problem string, while
// parseRangeList throws RangeError. formatSeconds is checked on its own against exact strings.
constexpr Nanoseconds kSecond = 1000000000;

struct TimeCase {
    const char* text;
    DecimalMark mark;
    Nanoseconds expected;  // -1: refused
    const char* problem;   // part of the reason, when refused
};

TEST(TimeText, ReadsEachFormExactlyAndRefusesTheRest) {
    const DecimalMark point = DecimalMark::kPoint;
    const DecimalMark either = DecimalMark::kPointOrComma;
    // Expected values are worked out by field: 01:02:03.250 is 3600 + 120 + 3 = 3723 s plus
    // 250000000 ns. The leading field may pass 59, as in 75:00, but a later one may not, as in
    // 1:60. The hours row 277778:00:00 comes to 1000000800 s, so it is too long just as 1000000001
    // is.
    const std::vector<TimeCase> cases = {
        {"0", point, 0, ""},
        {"12.5", point, 12 * kSecond + 500000000, ""},
        {"0.1", point, 100000000, ""},
        {"007", point, 7 * kSecond, ""},
        {"1:02.5", point, 62 * kSecond + 500000000, ""},
        {"75:00", point, 4500 * kSecond, ""},
        {"01:02:03.250", point, 3723 * kSecond + 250000000, ""},
        {"100:00:00", point, 360000 * kSecond, ""},
        {"00:00:01,500", either, kSecond + 500000000, ""},
        {"1.123456789", point, kSecond + 123456789, ""},
        {"1.1234567891", point, kSecond + 123456789, ""},  // the tenth digit is dropped
        {"00:00:01,500", point, -1, "not a time"},
        {"-3", point, -1, "negative"},
        {"nan", point, -1, "not a time"},
        {"inf", point, -1, "not a time"},
        {"1e3", point, -1, "not a time"},
        {"+1", point, -1, "not a time"},
        {"", point, -1, "not a time"},
        {"1.", point, -1, "not a time"},
        {".5", point, -1, "not a time"},
        {"1:2:3:4", point, -1, "not a time"},
        {"1::2", point, -1, "not a time"},
        {"1:60", point, -1, "60 seconds"},
        {"1:60:00", point, -1, "60 minutes"},
        {"12 .5", point, -1, "not a time"},
        {"1000000001", point, -1, "longer than"},
        {"99999999999999999999999", point, -1, "longer than"},
        {"277778:00:00", point, -1, "longer than"},
    };
    for (const TimeCase& c : cases) {
        // Fresh for each row, so a reason left by an earlier refusal cannot satisfy this row's
        // checks.
        std::string problem;
        const auto time = host::ranges::parseTime(c.text, c.mark, problem);
        // Zero is a valid time, so the test is for a negative value, not for a falsy one.
        if (c.expected >= 0) {
            // Must be an ASSERT: the next line dereferences the result.
            ASSERT_TRUE(time.has_value()) << c.text << ": " << problem;
            EXPECT_EQ(*time, c.expected) << c.text;
        } else {
            EXPECT_FALSE(time.has_value()) << c.text;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
            // The reason has to quote the refused text in double quotes, so a user can tell which
            // item was wrong.
            EXPECT_NE(problem.find(std::string("\"") + c.text + "\""), std::string::npos)
                << problem;
        }
    }
}

// Trailing zeros are dropped and leading ones in the fraction kept: 1000 ns gives 0.000001, and 1
// ns past 3 s needs all nine digits.
TEST(TimeText, FormatsSecondsWithTheDecimalsTheyNeed) {
    EXPECT_EQ(host::ranges::formatSeconds(0), "0");
    EXPECT_EQ(host::ranges::formatSeconds(12 * kSecond + 500000000), "12.5");
    EXPECT_EQ(host::ranges::formatSeconds(1000), "0.000001");
    EXPECT_EQ(host::ranges::formatSeconds(3 * kSecond + 1), "3.000000001");
}

// An empty list can mark a refusal because no accepted row yields zero ranges: even blank input is
// refused.
struct SpecCase {
    const char* text;
    std::vector<std::pair<Nanoseconds, Nanoseconds>> expected;  // empty: refused
    const char* problem;
};

TEST(RangeList, ReadsListsAndRefusesWhatIsNotARange) {
    const Nanoseconds half = kSecond / 2;
    // A comma here always parts items, so "1,5-2" fails on the item "1" and is not read as 1.5.
    // "-10" has no dash left to part two times, while "-5-10" does and is refused for its sign.
    // Equal ends are accepted, reversed ones are not.
    const std::vector<SpecCase> cases = {
        {"12.5-14.2,30-31.25",
         {{12 * kSecond + half, 14 * kSecond + 200000000},
          {30 * kSecond, 31 * kSecond + 250000000}},
         ""},
        {" 1 - 2 , 3-4 ", {{kSecond, 2 * kSecond}, {3 * kSecond, 4 * kSecond}}, ""},
        {"1:00-1:02.5", {{60 * kSecond, 62 * kSecond + half}}, ""},
        {"30-", {{30 * kSecond, kToTheEnd}}, ""},
        {"5-5", {{5 * kSecond, 5 * kSecond}}, ""},
        {"", {}, "no ranges"},
        {"1-2,,3-4", {}, "empty item"},
        {"1-2,", {}, "empty item"},
        {"12", {}, "not a range"},
        {"-10", {}, "not a range"},
        {"-5-10", {}, "negative"},
        {"5--3", {}, "negative"},
        {"4-2", {}, "after its end"},
        {"1-x", {}, "not a time"},
        {"nan-2", {}, "not a time"},
        {"1,5-2", {}, "not a range"},
    };
    for (const SpecCase& c : cases) {
        const bool refused = c.expected.empty();
        try {
            const std::vector<host::ranges::TimeRange> ranges =
                host::ranges::parseRangeList(c.text);
            ASSERT_FALSE(refused) << c.text;
            // Stops before the loop could index past the end of the expected list.
            ASSERT_EQ(ranges.size(), c.expected.size()) << c.text;
            for (size_t i = 0; i < ranges.size(); ++i) {
                EXPECT_EQ(ranges[i].start, c.expected[i].first) << c.text;
                EXPECT_EQ(ranges[i].end, c.expected[i].second) << c.text;
            }
        } catch (const host::ranges::RangeError& error) {
            EXPECT_TRUE(refused) << c.text << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos)
                << c.text << ": " << error.what();
        }
    }
}

}  // namespace
