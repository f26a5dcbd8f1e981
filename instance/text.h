// Small text helpers of the instance layer.
#pragma once

#include <string>

namespace murmelix::instance {

// `text` without leading and trailing blanks (spaces, tabs, CR, LF).
inline std::string trimBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace murmelix::instance
