// Range files in the formats people already have: Audacity label tracks,
// SubRip and WebVTT subtitles, and tables of start and end.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "host/ranges/time_text.h"

namespace host::ranges {

enum class RangeFileFormat {
    kAudacityLabels,  // .txt: START<tab>END<tab>LABEL lines, point labels with START = END
    kSubRip,          // .srt
    kWebVtt,          // .vtt
    kCsv,             // .csv: START,END[,TEXT...], a header line or none
    kTsv,             // .tsv: the same with tabs
};

// A range, the text that goes with it (a label, a cue's words, a table's third
// column; may be empty), and the line it was read from.
struct LabelledRange {
    TimeRange range;
    std::string text;
    int line;
};

// The format the file name's extension (any case) says; nullopt for none of them.
std::optional<RangeFileFormat> rangeFileFormatFor(const std::string& path);

// Every range in a file's text, in file order. Throws RangeError
// "<name>:<line>: <what was wrong>" at the first line that cannot be read:
// a time that is not one (see parseTime) or a start after its end, a line
// that is not of the format. A cue's text is its lines joined by spaces,
// with tags (<i>, <v Name>) taken out and &amp;, &lt;, &gt;, &quot;, &apos;,
// &nbsp;, &lrm;, &rlm; read as their characters, so that it reads as said.
std::vector<LabelledRange> parseRangeFile(std::string_view content, RangeFileFormat format,
                                          const std::string& name);

// The file's ranges; with `match`, those whose text it finds (std::regex_search).
// Throws RangeError "<path>: ..." for a file that cannot be read or whose
// extension names no format, and as parseRangeFile does.
std::vector<TimeRange> readRangeFile(const std::string& path, const std::regex* match);

}  // namespace host::ranges
