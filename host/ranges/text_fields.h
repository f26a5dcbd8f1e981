// Small text helpers of the range readers: blanks, digits, quotes, fields and lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::ranges {

// `text` without leading and trailing spaces and tabs.
inline std::string_view trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether `text` is one or more digits and nothing else.
inline bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// `text` in double quotes, as messages show what they quote.
inline std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The pieces of `text` between separators, blanks kept; one piece for a text without any.
inline std::vector<std::string_view> splitFields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (size_t begin = 0;;) {
        const size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) {
            fields.push_back(text.substr(begin));
            return fields;
        }
        fields.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

// The lines of a file's text, numbered from 1 by their index + 1: a UTF-8
// byte order mark at the start goes, and so does the CR of a CRLF line end.
inline std::vector<std::string_view> linesOf(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines = splitFields(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string_view& line : lines)
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return lines;
}

}  // namespace host::ranges
