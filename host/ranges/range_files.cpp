// Range files in the formats people already have: Audacity label tracks,
// SubRip and WebVTT subtitles, and tables of start and end.
#include "host/ranges/range_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/ranges/range_error.h"
#include "host/ranges/range_list.h"
#include "host/ranges/text_fields.h"

namespace host::ranges {

namespace {

using Lines = std::vector<std::string_view>;

// Where a problem is: "<name>:<line>: ".
class Place {
public:
    explicit Place(const std::string& name) : name_(name) {}
    // Never returns, which is why callers can use a value right after the check that leads here.
    [[noreturn]] void fail(size_t lineIndex, const std::string& what) const {
        throw RangeError(at(lineIndex) + what);
    }
    // Blanks around the time are allowed; parseTime's own account of the problem becomes the
    // message, behind the place.
    Nanoseconds time(std::string_view text, DecimalMark mark, size_t lineIndex) const {
        std::string problem;
        const std::optional<Nanoseconds> time = parseTime(trimBlanks(text), mark, problem);
        if (!time) fail(lineIndex, problem);
        return *time;
    }
    TimeRange range(std::string_view start, std::string_view end, DecimalMark mark,
                    size_t lineIndex) const {
        // Braces evaluate left to right, so when both times are bad the start is the one reported.
        // Equal times pass the order check, which lets point labels through.
        const TimeRange range{time(start, mark, lineIndex), time(end, mark, lineIndex)};
        checkRangeOrder(range, at(lineIndex));
        return range;
    }

private:
    std::string at(size_t lineIndex) const {
        // Indexes count from 0, reported lines from 1.
        return name_ + ":" + std::to_string(lineIndex + 1) + ": ";
    }

    // A reference, not a copy: the name must outlive the Place. parseRangeFile keeps to this by
    // using its own parameter for a local Place.
    const std::string& name_;
};

bool isBlank(std::string_view line) { return trimBlanks(line).empty(); }

bool startsWithDigit(std::string_view text) {
    text = trimBlanks(text);
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// Whether `line` is `word` alone or followed by a space or tab.
bool startsWithWord(std::string_view line, std::string_view word) {
    // The size test comes before the character after the word is read, so a line that is just the
    // word is not read past its end. "NOTE x" matches NOTE, "NOTES" does not.
    return line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

// ---- Audacity label tracks

std::vector<LabelledRange> parseLabels(const Lines& lines, const Place& place) {
    std::vector<LabelledRange> ranges;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A label's frequency range, on the line after it, begins with a backslash.
        if (isBlank(line) || line[0] == '\\') continue;
        const std::vector<std::string_view> fields = splitFields(line, '\t');
        if (fields.size() < 2)
            place.fail(i, "not a label (START<tab>END<tab>LABEL): " + quoted(line));
        // The label is everything after the second tab, further tabs included, so it is cut from
        // the line and not taken from fields[2]. In "1.0<tab>2.5<tab>hi" it starts at 3 + 1 + 3 +
        // 1 = 8. Without a second tab the sum is one past the line's size, where substr would
        // throw; the size test below gives an empty text instead.
        const size_t textStart = fields[0].size() + 1 + fields[1].size() + 1;
        ranges.push_back({place.range(fields[0], fields[1], DecimalMark::kPointOrComma, i),
                          textStart < line.size() ? std::string(line.substr(textStart)) : "",
                          static_cast<int>(i + 1)});
    }
    return ranges;
}

// ---- SubRip and WebVTT

// A cue's text as read: tags out, the usual entities in.
std::string readableCueText(std::string_view raw) {
    static const std::pair<std::string_view, const char*> kEntities[] = {{"&amp;", "&"},
                                                                         {"&lt;", "<"},
                                                                         {"&gt;", ">"},
                                                                         {"&quot;", "\""},
                                                                         {"&apos;", "'"},
                                                                         {"&nbsp;", "\xC2\xA0"},
                                                                         {"&lrm;", "\xE2\x80\x8E"},
                                                                         {"&rlm;", "\xE2\x80\x8F"}};
    // One pass from left to right, and what has been written is not read again: "&amp;lt;" becomes
    // "&lt;" and stays so.
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] == '<') {
            const size_t close = raw.find('>', i);
            // A '<' with no '>' after it is no tag and is kept as a character.
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        bool replaced = false;
        if (raw[i] == '&')
            for (const auto& [entity, character] : kEntities)
                if (raw.substr(i, entity.size()) == entity) {
                    text += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        // Takes ordinary characters, and also the '&' of an entity that is not in the table, which
        // so stays as written.
        if (!replaced) text += raw[i++];
    }
    return text;
}

// Looks at the raw line, before entities are read, so "--&gt;" in a cue's text is not taken for a
// timing line.
bool isTimingLine(std::string_view line) { return line.find("-->") != std::string_view::npos; }

// "START --> END [settings]".
TimeRange parseTimingLine(std::string_view line, DecimalMark mark, const Place& place,
                          size_t lineIndex) {
    // The caller has checked isTimingLine, so the arrow is there.
    const size_t arrow = line.find("-->");
    // Trimmed first, so that the next blank is the one after the end time. "00:01.000 -->
    // 00:02.500 align:start" leaves "00:02.500" as the end and ignores the setting; with no blank,
    // substr takes all that is left.
    const std::string_view after = trimBlanks(line.substr(arrow + 3));
    const std::string_view end = after.substr(0, after.find_first_of(" \t"));
    if (trimBlanks(line.substr(0, arrow)).empty() || end.empty())
        place.fail(lineIndex, "not a cue's times (START --> END): " + quoted(line));
    return place.range(line.substr(0, arrow), end, mark, lineIndex);
}

// Each pass of the main loop starts at line i and consumes a blank line, a WebVTT block or a whole
// cue. The inner loops stop on the line that ended them without consuming it, so the main loop
// decides what that line is.
std::vector<LabelledRange> parseSubtitles(const Lines& lines, bool webVtt, const Place& place) {
    // WebVTT times take a point only; for SubRip a comma or a point will do.
    const DecimalMark mark = webVtt ? DecimalMark::kPoint : DecimalMark::kPointOrComma;
    std::vector<LabelledRange> cues;
    size_t i = 0;
    if (webVtt) {
        if (lines.empty() || !startsWithWord(lines[0], "WEBVTT"))
            place.fail(0, "a WebVTT file begins with the line WEBVTT");
        // The header ends at a blank line, or where a cue's times show that
        // the blank line is missing: a cue is never taken for a header.
        for (i = 1; i < lines.size() && !isBlank(lines[i]) && !isTimingLine(lines[i]);) ++i;
    }
    while (i < lines.size()) {
        if (isBlank(lines[i])) {
            ++i;
            continue;
        }
        // Tested before identifiers, so an identifier that begins with one of these words is
        // skipped as a block. Its cue is still read, since the skip stops at the times and
        // identifiers are not kept anyway.
        if (webVtt && (startsWithWord(lines[i], "NOTE") || startsWithWord(lines[i], "STYLE") ||
                       startsWithWord(lines[i], "REGION"))) {
            // As the header: a line of times in it starts a cue (or fails as one).
            for (++i; i < lines.size() && !isBlank(lines[i]) && !isTimingLine(lines[i]);) ++i;
            continue;
        }
        if (!isTimingLine(lines[i])) {
            // A cue number (SubRip) or identifier (WebVTT) stands before the times.
            if (!webVtt && !allDigits(trimBlanks(lines[i])))
                place.fail(i, "expected a cue number or START --> END, got " + quoted(lines[i]));
            // The times must follow directly. The error points at the line found in their place,
            // or at the number or identifier itself when the file ends there.
            if (i + 1 >= lines.size() || !isTimingLine(lines[i + 1]))
                place.fail(i + 1 < lines.size() ? i + 1 : i,
                           std::string("expected START --> END after the cue ") +
                               (webVtt ? "identifier " : "number ") + quoted(lines[i]));
            // From here on i is at the times, whether or not a number or identifier came first.
            ++i;
        }
        // The cue's line is that of its times, not of its number.
        LabelledRange cue{parseTimingLine(lines[i], mark, place, i), "", static_cast<int>(i + 1)};
        std::vector<std::string_view> textLines;
        // The text ends at a blank line, at the end of the file or, in SubRip, at the next cue's
        // times.
        for (++i; i < lines.size() && !isBlank(lines[i]); ++i) {
            if (isTimingLine(lines[i])) {
                if (webVtt)
                    place.fail(i, "\"-->\" in a cue's text (a blank line missing before a cue?)");
                // SubRip files without the blank line between cues are common;
                // a number just before the times is the next cue's.
                if (!textLines.empty() && allDigits(trimBlanks(textLines.back())))
                    textLines.pop_back();
                // Leaves i at the next cue's times. With the lines "Hello", "2" and then times,
                // textLines holds both, "2" is removed and the text is "Hello"; the removed number
                // is not needed again, as a cue may start with its times.
                break;
            }
            textLines.push_back(lines[i]);
        }
        for (const std::string_view line : textLines)
            cue.text += (cue.text.empty() ? "" : " ") + readableCueText(trimBlanks(line));
        cues.push_back(std::move(cue));
    }
    return cues;
}

// ---- tables of start and end

// The fields of a table line; in CSV, a field in double quotes may hold the
// separator, and "" stands for a quote.
std::vector<std::string> tableFields(std::string_view line, char separator, const Place& place,
                                     size_t lineIndex) {
    // `1,2,"a, ""b"""` gives three fields: 1, 2 and a, "b". The comma inside the quotes is kept,
    // each doubled quote becomes one, and the last quote closes the field.
    std::vector<std::string> fields;
    std::string field;
    // Stays set after the closing quote, until the separator, while inQuotes covers only the part
    // between the quotes. It tells the end of the field not to trim.
    bool quotedField = false;
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                // Steps over the second quote of the pair, which would otherwise close the field.
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == separator) {
            // Blanks inside quotes are part of the text; around an unquoted field they are
            // dropped.
            fields.push_back(quotedField ? field : std::string(trimBlanks(field)));
            field.clear();
            // A quote opens a field only in CSV and only with nothing but blanks before it; those
            // blanks are cleared. Elsewhere, as in `5" disk` or in a tab table, it is an ordinary
            // character.
            quotedField = false;
        } else if (c == '"' && separator == ',' && !quotedField && isBlank(field)) {
            field.clear();
            inQuotes = quotedField = true;
        } else {
            field += c;
        }
    }
    // Lines are parsed one at a time, so a quoted field cannot continue on the next.
    if (inQuotes) place.fail(lineIndex, "a quoted field is not closed on its line");
    // The last field has no separator after it. Adding it here also means there is at least one
    // field, so parseTable can read fields[0] unchecked.
    fields.push_back(quotedField ? field : std::string(trimBlanks(field)));
    return fields;
}

std::vector<LabelledRange> parseTable(const Lines& lines, char separator, const Place& place) {
    // In CSV the comma already separates the fields, so it cannot also be a decimal mark.
    const DecimalMark mark = separator == ',' ? DecimalMark::kPoint : DecimalMark::kPointOrComma;
    std::vector<LabelledRange> ranges;
    bool firstLine = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i])) continue;
        const std::vector<std::string> fields = tableFields(lines[i], separator, place, i);
        // A header names its columns; a line that starts with a number is a
        // row, and a malformed first row is reported, not passed over.
        const bool header = firstLine && !startsWithDigit(fields[0]) &&
                            (fields.size() < 2 || !startsWithDigit(fields[1])) &&
                            fields[0].substr(0, 1) != "-";
        // Cleared by the first line that is not blank, so blank lines may stand before a header
        // but a second header is an error.
        firstLine = false;
        if (header) continue;
        if (fields.size() < 2)
            place.fail(i, std::string("not a row START") + separator + "END: " + quoted(lines[i]));
        std::string text;
        // Columns after the second are joined again with the separator: 1,2,a,b has the text
        // "a,b".
        for (size_t k = 2; k < fields.size(); ++k)
            text += (k > 2 ? std::string(1, separator) : "") + fields[k];
        ranges.push_back(
            {place.range(fields[0], fields[1], mark, i), text, static_cast<int>(i + 1)});
    }
    return ranges;
}

// The whole file, read as bytes; a folder or a failing disk is an error.
std::string fileText(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw RangeError(path + ": cannot open: " + std::strerror(errno));
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    // errno is saved before fclose, which may change it. EIO stands in when the stream reports an
    // error but errno is 0, so that the failure is not lost.
    const int readError = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    // Thrown only after the file is closed; a partly read file is never returned.
    if (readError != 0) throw RangeError(path + ": cannot read: " + std::strerror(readError));
    return content;
}

std::string lowerCase(std::string text) {
    // Changes ASCII letters only, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::optional<RangeFileFormat> rangeFileFormatFor(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a folder: "takes.v2/labels" has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    const std::string extension = lowerCase(path.substr(dot + 1));
    if (extension == "txt") return RangeFileFormat::kAudacityLabels;
    if (extension == "srt") return RangeFileFormat::kSubRip;
    if (extension == "vtt") return RangeFileFormat::kWebVtt;
    if (extension == "csv") return RangeFileFormat::kCsv;
    if (extension == "tsv") return RangeFileFormat::kTsv;
    return std::nullopt;
}

std::vector<LabelledRange> parseRangeFile(std::string_view content, RangeFileFormat format,
                                          const std::string& name) {
    const Place place(name);
    // Checked ahead of the line parsing, which works on single bytes and would report UTF-16 as
    // some other mistake.
    if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF")
        place.fail(0, "the text is UTF-16; convert it to UTF-8 (iconv -f UTF-16 -t UTF-8)");
    // Lines are views, so content must stay alive while they are parsed. The results hold their
    // own strings and do not depend on it.
    const Lines lines = linesOf(content);
    switch (format) {
    case RangeFileFormat::kAudacityLabels: return parseLabels(lines, place);
    case RangeFileFormat::kSubRip: return parseSubtitles(lines, false, place);
    case RangeFileFormat::kWebVtt: return parseSubtitles(lines, true, place);
    case RangeFileFormat::kCsv: return parseTable(lines, ',', place);
    case RangeFileFormat::kTsv: return parseTable(lines, '\t', place);
    }
    // Reached only by a value outside the enum, since each format returns above.
    return {};
}

std::vector<TimeRange> readRangeFile(const std::string& path, const std::regex* match) {
    // Settled before the file is opened, so an unsuitable name is reported even if there is no
    // such file.
    const std::optional<RangeFileFormat> format = rangeFileFormatFor(path);
    if (!format)
        throw RangeError(path +
                         ": the extension names no range file format (.txt for Audacity labels, "
                         ".srt, .vtt, .csv or .tsv)");
    const std::string content = fileText(path);
    std::vector<TimeRange> ranges;
    for (const LabelledRange& entry : parseRangeFile(content, *format, path)) {
        // std::regex_search can itself throw, for instance when a match grows too complex. It is
        // turned into a RangeError with the entry's line, so callers have one error type to
        // handle.
        try {
            // Without a pattern each range is kept; with one, a match anywhere in the text is
            // enough.
            if (match == nullptr || std::regex_search(entry.text, *match))
                ranges.push_back(entry.range);
        } catch (const std::regex_error& error) {
            throw RangeError(path + ":" + std::to_string(entry.line) +
                             ": the pattern cannot be matched against this text: " + error.what());
        }
    }
    return ranges;
}

}  // namespace host::ranges
