// Range files on disk in each format, well-formed and malformed: the ranges
// read, the cues a pattern selects, and the one-line error naming file and line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/ranges/range_error.h"
#include "host/ranges/range_files.h"
#include "tests/common/temp_folder.h"

namespace {

using host::ranges::Nanoseconds;

// Writes small range files in each format to a temporary folder, reads them back and compares
// either the ranges or the error message. The tables give times in milliseconds, and kMs turns
// them into the nanoseconds the reader returns. Most of the work is one table-driven test, where a
// row either reads to its expected ranges or must throw a RangeError that begins with the path and
// the row's message. Two smaller tests cover paths that cannot be read and the text a cue keeps
// after its tags and entities are resolved.
constexpr Nanoseconds kMs = 1000000;

// The `error` field decides which outcome a row expects; `expected` is compared only when the file
// reads, and stays empty in the failing rows.
struct FileCase {
    const char* name;  // the file's name: its extension says the format
    // A std::string because the content may hold zero bytes, as the UTF-16 row does.
    std::string content;
    // Searched for inside the text, not matched against all of it: "Smith, J" selects the row with
    // "Smith, John".
    const char* match;                                          // --ranges-match, or nullptr
    std::vector<std::pair<Nanoseconds, Nanoseconds>> expected;  // in ms
    const char* error;  // the message after "<path>", or nullptr when it reads
};

std::vector<FileCase> fileCases() {
    // The UTF-8 byte order mark. Left in place it would become part of the first number or of the
    // WEBVTT line.
    const std::string bom = "\xEF\xBB\xBF";
    // The second cue has coordinates after its times, tags, an entity and two lines of text, which
    // join with a space to "Please call Stella & Bob"; that is why "call Stella" finds it across
    // the line break. The third has points where the others have commas, and 00:01:00.250 is 60250
    // ms.
    const std::string srt =
        "1\n00:00:01,000 --> 00:00:02,500\nThe quick brown fox\n\n"
        "2\n00:00:03,000 --> 00:00:04,000 X1:100 X2:200 Y1:10 Y2:20\n<i>Please call</i>\n"
        "Stella &amp; Bob\n\n"
        "3\n00:01:00.250 --> 00:01:01.000\nthe store\n";
    // The header lines and the NOTE, STYLE and REGION blocks must give no cues, while NOTE inside
    // the last cue is ordinary text. Hours may be left out, so 00:01.000 is 1000 ms and
    // 01:00:00.000 is 3600000 ms.
    const std::string vtt =
        "WEBVTT - a header text\nKind: captions\nLanguage: en\n\n"
        "NOTE a note\nthat runs over two lines\n\n"
        "STYLE\n::cue { color: yellow }\n\n"
        "REGION\nid:left width:40%\n\n"
        "intro\n00:01.000 --> 00:02.500 align:start position:10%\n<v Roger>The quick brown fox\n\n"
        "00:00:03.000 --> 00:00:04.000\n<c.name>Stella</c> and <00:00:03.500>Bob\n\n"
        "01:00:00.000 --> 01:00:00.500\nNOTE is text here\n";
    return {
        {"labels.txt",
         "1.000000\t2.500000\tfox\n3.5\t3.5\tpoint\n10,25\t11,5\t\n",
         nullptr,
         {{1000, 2500}, {3500, 3500}, {10250, 11500}},
         nullptr},
        {"spectral.txt",
         bom + "1.000000\t2.000000\tname\r\n\\\t100.000000\t5000.000000\r\n\r\n"
               "4.0\t5.0\tcard number 1234\r\n",
         "^card",
         {{4000, 5000}},
         nullptr},
        {"labels_with_tabs.txt", "1\t2\ta\tb\n", "a\tb", {{1000, 2000}}, nullptr},
        {"cues.srt", srt, nullptr, {{1000, 2500}, {3000, 4000}, {60250, 61000}}, nullptr},
        {"crlf_bom.srt",
         bom + "1\r\n00:00:01,000 --> 00:00:02,000\r\nhello\r\n\r\n",
         nullptr,
         {{1000, 2000}},
         nullptr},
        {"matched.srt", srt, "Stella & Bob", {{3000, 4000}}, nullptr},
        {"across_lines.srt", srt, "call Stella", {{3000, 4000}}, nullptr},
        {"no_blank_lines.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nfirst\n2\n00:00:03,000 --> 00:00:04,000\nsecond 2\n",
         "^(first|second 2)$",
         {{1000, 2000}, {3000, 4000}},
         nullptr},
        {"cues.vtt", vtt, nullptr, {{1000, 2500}, {3000, 4000}, {3600000, 3600500}}, nullptr},
        {"matched.vtt", vtt, "^Stella and Bob$", {{3000, 4000}}, nullptr},
        {"nothing_matches.vtt", vtt, "Zebra", {}, nullptr},
        // A missing blank line never hides a cue in a header or a note.
        {"no_blank_after_header.vtt",
         "WEBVTT\nKind: captions\n00:01.000 --> 00:02.000\nx\n",
         nullptr,
         {{1000, 2000}},
         nullptr},
        {"no_blank_after_note.vtt",
         "WEBVTT\n\nNOTE\nedited\n00:03.000 --> 00:04.000\nx\n\n00:05.000 --> 00:06.000\ny\n",
         nullptr,
         {{3000, 4000}, {5000, 6000}},
         nullptr},
        {"arrow_in_note.vtt",
         "WEBVTT\n\nNOTE this --> that\n\n00:01.000 --> 00:02.000\nx\n",
         nullptr,
         {{1000, 2000}},
         nullptr},
        {"bom.vtt",
         bom + "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nx\r\n",
         nullptr,
         {{1000, 2000}},
         nullptr},
        {"header.csv",
         "start,end,text\n1.5,2,\"Smith, John\"\n3, 4 ,x\n",
         "Smith, J",
         {{1500, 2000}},
         nullptr},
        {"plain.csv", "\n0,0.5\n1:00,1:01.5\n", nullptr, {{0, 500}, {60000, 61500}}, nullptr},
        {"quoted.csv", "\"1\",\"2\",\"say \"\"hi\"\"\"\n", "say \"hi\"", {{1000, 2000}}, nullptr},
        {"header.tsv", "from\tto\n1,5\t2\n", nullptr, {{1500, 2000}}, nullptr},
        {"empty.csv", "", nullptr, {}, nullptr},
        {"UPPER.SRT", "1\n00:00:01,000 --> 00:00:02,000\nx\n", nullptr, {{1000, 2000}}, nullptr},

        {"bad_time.txt", "1\t2\tok\n1.5\tabc\tbad\n", nullptr, {}, ":2: \"abc\" is not a time"},
        {"one_field.txt", "1\t2\tok\n\n3.0 4.0 spaces\n", nullptr, {}, ":3: not a label"},
        {"negative.txt", "-1\t2\tx\n", nullptr, {}, ":1: \"-1\" is negative"},
        {"nan.txt", "nan\t2\tx\n", nullptr, {}, ":1: \"nan\" is not a time"},
        {"backwards.txt", "5\t3\tx\n", nullptr, {}, ":1: starts at 5 s, after its end 3 s"},
        {"backwards.srt",
         "1\n00:00:05,000 --> 00:00:03,000\nx\n",
         nullptr,
         {},
         ":2: starts at 5 s, after its end 3 s"},
        {"no_arrow.srt",
         "1\n00:00:01,000 - 00:00:02,000\nx\n",
         nullptr,
         {},
         ":2: expected START --> END after the cue number \"1\""},
        {"text_first.srt",
         "hello\n00:00:01,000 --> 00:00:02,000\n",
         nullptr,
         {},
         ":1: expected a cue number or START --> END"},
        {"bad_minutes.srt",
         "1\n00:75:01,000 --> 00:76:00,000\nx\n",
         nullptr,
         {},
         ":2: \"00:75:01,000\" has 75 minutes"},
        {"no_end.srt", "1\n00:00:01,000 -->\nx\n", nullptr, {}, ":2: not a cue's times"},
        {"no_header.vtt",
         "00:01.000 --> 00:02.000\nx\n",
         nullptr,
         {},
         ":1: a WebVTT file begins with the line WEBVTT"},
        {"comma.vtt",
         "WEBVTT\n\n00:01,000 --> 00:02.000\nx\n",
         nullptr,
         {},
         ":3: \"00:01,000\" is not a time"},
        {"missing_blank.vtt",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nx\n00:03.000 --> 00:04.000\n",
         nullptr,
         {},
         ":5: \"-->\" in a cue's text"},
        {"id_no_times.vtt",
         "WEBVTT\n\nintro\nhello\n",
         nullptr,
         {},
         ":4: expected START --> END after the cue identifier \"intro\""},
        {"bad_row.csv", "start,end\n1,2\n3;4\n", nullptr, {}, ":3: not a row START,END"},
        {"bad_first_row.csv", "1.5s,2\n", nullptr, {}, ":1: \"1.5s\" is not a time"},
        {"negative_first_row.csv", "-1.5,2\n", nullptr, {}, ":1: \"-1.5\" is negative"},
        {"unclosed.csv", "1,2,\"open\n", nullptr, {}, ":1: a quoted field is not closed"},
        {"utf16.srt",
         std::string("\xFF\xFE"
                     "1\0\n\0",
                     6),
         nullptr,
         {},
         ":1: the text is UTF-16"},
        {"labels.wav", "1\t2\tx\n", nullptr, {}, ": the extension names no range file format"},
    };
}

void writeFile(const std::string& path, const std::string& content) {
    // Binary mode writes the line ends exactly as the row gives them. The temporary stream closes
    // at the end of the statement, so the content is on disk before the file is read.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(RangeFiles, ReadEachFormatAndNameTheLineOfTheFirstProblem) {
    const murmelix_test::TempFolder folder;
    for (const FileCase& c : fileCases()) {
        // The row's name is the file's real name, because the extension picks the format:
        // UPPER.SRT reads and labels.wav is refused.
        const std::string path = folder / c.name;
        writeFile(path, c.content);
        const std::regex match(c.match != nullptr ? c.match : "");
        try {
            // A null pattern selects every range; an empty regex would only stand in for it here,
            // so the pointer is passed only when the row has a pattern.
            const std::vector<host::ranges::TimeRange> ranges =
                host::ranges::readRangeFile(path, c.match != nullptr ? &match : nullptr);
            ASSERT_EQ(c.error, nullptr) << c.name << " read, expected: " << c.error;
            ASSERT_EQ(ranges.size(), c.expected.size()) << c.name;
            for (size_t i = 0; i < ranges.size(); ++i) {
                EXPECT_EQ(ranges[i].start, c.expected[i].first * kMs) << c.name << " range " << i;
                EXPECT_EQ(ranges[i].end, c.expected[i].second * kMs) << c.name << " range " << i;
            }
        } catch (const host::ranges::RangeError& error) {
            // Fails a row that should have read, and keeps the null pointer out of the
            // concatenation below.
            ASSERT_NE(c.error, nullptr) << c.name << ": " << error.what();
            // rfind from position 0 can only match at the very start, so the message may go on
            // after the expected part.
            EXPECT_EQ(std::string(error.what()).rfind(path + c.error, 0), 0u)
                << c.name << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
        }
    }
}

TEST(RangeFiles, AFileThatCannotBeReadIsNamedWithTheCause) {
    const murmelix_test::TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder / "missing.srt", ": cannot open: No such file or directory"},
        {folder / "folder.srt", ": cannot read: Is a directory"},
    };
    // The / binds before the +, so this makes a folder whose name has a valid extension. Linux
    // opens a folder for reading and refuses only the read itself, hence "cannot read" here and
    // "cannot open" for the missing file.
    ASSERT_EQ(system(("mkdir " + folder / "folder.srt").c_str()), 0);
    for (const auto& [path, message] : cases) {
        try {
            host::ranges::readRangeFile(path, nullptr);
            // Returning without an exception is itself the failure.
            ADD_FAILURE() << path << " read";
        } catch (const host::ranges::RangeError& error) {
            EXPECT_EQ(std::string(error.what()), path + message);
        }
    }
}

// A cue's text is what a pattern sees; its tags and entities are not.
TEST(RangeFiles, CueTextIsReadWithoutTagsAndWithEntities) {
    const std::string vtt =
        "WEBVTT\n\n00:01.000 --> 00:02.000\n<v.loud Ann>Tom &lt;3 <b>Jerry</b>&nbsp;&amp;co\n"
        "second line\n";
    const auto cues =
        host::ranges::parseRangeFile(vtt, host::ranges::RangeFileFormat::kWebVtt, "x.vtt");
    ASSERT_EQ(cues.size(), 1u);
    // The < that comes from &lt; must stay text and not open a tag, &nbsp; becomes the two UTF-8
    // bytes C2 A0, and the line break becomes a space.
    EXPECT_EQ(cues[0].text, "Tom <3 Jerry\xC2\xA0&co second line");
    EXPECT_EQ(cues[0].line, 3);
}

}  // namespace
