// Parameter names as the user types them, values, and preset files.
#include "host/param_names.h"

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "host/host_error.h"

namespace host {

namespace {

// The carriage return is in the set so that preset lines ending in CR LF read like others.
std::string trim(const std::string& text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    // For blank text there is no first character, and substr from npos would throw.
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string validNamesText() {
    std::string text;
    for (const HostParamName& name : kHostParamNames) {
        if (!text.empty()) text += ", ";
        text += name.identifier;
    }
    return text + " (or a display name as `murmelix info` shows it, or an index 0.." +
           std::to_string(kHostParamCount - 1) + ")";
}

std::string prefixed(const std::string& origin, const std::string& message) {
    return origin.empty() ? message : origin + ": " + message;
}

}  // namespace

ParamAssignment splitAssignment(const std::string& text, const std::string& origin) {
    // The first '=' splits, so "mix=a=b" has the value "a=b". An empty value passes here and is
    // refused by parseParamValue.
    size_t equals = text.find('=');
    if (equals == std::string::npos || trim(text.substr(0, equals)).empty())
        throw usageError(prefixed(origin, "expected NAME=VALUE, got \"" + text + "\""));
    return {origin, trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

int resolveParamName(const std::string& name, const std::string& origin) {
    for (int index = 0; index < kHostParamCount; ++index) {
        if (strcasecmp(name.c_str(), kHostParamNames[index].identifier) == 0 ||
            strcasecmp(name.c_str(), kHostParamNames[index].displayName) == 0)
            return index;
    }
    // Names are tried before indices. Two digits at most keep atoi far from overflow: "9" and "09"
    // both give 9, while "10" is not below the count of 10 and falls through to the error, as does
    // "-1".
    if (!name.empty() && name.size() <= 2 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
        int index = std::atoi(name.c_str());
        if (index < kHostParamCount) return index;
    }
    throw usageError(
        prefixed(origin, "unknown parameter \"" + name + "\"; valid: " + validNamesText()));
}

float parseParamValue(const std::string& text, const std::string& what) {
    const std::string value = trim(text);
    char* end = nullptr;
    errno = 0;
    // strtof rounds the decimal text once, straight to float; going through
    // double would round twice and could miss the nearest float.
    float parsed = value.empty() ? 0.0f : std::strtof(value.c_str(), &end);
    // `end` is set only when strtof ran, so the empty test must come first. "0.5x" leaves "x"
    // unread and is refused; "1e50" overflows to infinity and is refused with "inf" and "nan".
    if (value.empty() || *end != '\0' || !std::isfinite(parsed))
        throw usageError(what + ": \"" + text + "\" is not a finite number");
    return parsed;
}

std::vector<ParamAssignment> readPresetFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw failure(path + ": cannot open preset file");
    std::vector<ParamAssignment> assignments;
    std::string line;
    // Skipped lines are counted too, so the origin "FILE:LINE" matches what an editor shows.
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        size_t hash = line.find('#');
        // The comment is cut before splitting: "mix=0.5 # soft" becomes "mix=0.5", and no name or
        // value can contain '#'.
        if (hash != std::string::npos) line.erase(hash);
        if (trim(line).empty()) continue;
        assignments.push_back(splitAssignment(trim(line), path + ":" + std::to_string(lineNumber)));
    }
    // getline stops at the end of the file and on a read error alike; bad() tells the error apart,
    // so a partly read preset is not returned.
    if (file.bad()) throw failure(path + ": cannot read preset file");
    return assignments;
}

ParamValues resolveAssignments(const std::vector<ParamAssignment>& assignments) {
    ParamValues values;
    for (const ParamAssignment& assignment : assignments) {
        int index = resolveParamName(assignment.name, assignment.origin);
        // Errors name the identifier even if the user typed an index: "-p 9=x" reports "-p: mix".
        // Repeated names write to the same slot, so the last value stays.
        values[index] = parseParamValue(
            assignment.value, prefixed(assignment.origin, kHostParamNames[index].identifier));
    }
    return values;
}

}  // namespace host
