// Parameters as users name them (identifier, display name or index) and their values.
#include "instance/param_names.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>

#include "instance/errors.h"
#include "instance/text.h"

namespace murmelix::instance {

namespace {

std::string prefixed(const std::string& origin, const std::string& message) {
    return origin.empty() ? message : origin + ": " + message;
}

}  // namespace

std::optional<int> findParam(const std::string& name) {
    // Names go first, over the whole list, so a name made of digits would win over the index it
    // spells.
    for (int index = 0; index < kParamCount; ++index) {
        if (strcasecmp(name.c_str(), kParamList[index].identifier) == 0 ||
            strcasecmp(name.c_str(), kParamList[index].displayName) == 0)
            return index;
    }
    // At most a few digits, so the number cannot overflow.
    if (!name.empty() && name.size() <= 4 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
        // Leading zeros are accepted, so "007" means index 7; a sign or a blank has already failed
        // the digit test.
        const int index = std::atoi(name.c_str());
        if (isValidParamIndex(index)) return index;
    }
    return std::nullopt;
}

std::string validParamNames() {
    std::string text;
    for (const ParamSpec& row : kParamList) {
        if (!text.empty()) text += ", ";
        text += row.identifier;
    }
    return text + " (or a display name as `murmelix info` shows it, or an index 0.." +
           std::to_string(kParamCount - 1) + ")";
}

float parseParamValue(const std::string& text, const std::string& what) {
    const std::string value = trimBlanks(text);
    char* end = nullptr;
    // strtof rounds the decimal text once, straight to float; going through
    // double would round twice and could miss the nearest float.
    const float parsed = value.empty() ? 0.0f : std::strtof(value.c_str(), &end);
    // The empty test must stay first: strtof is not called for empty text, so end is still null
    // then. Trailing characters, as in "0.5x", leave end short of the terminator; "nan", "inf" and
    // an overflowing "1e99" parse completely and are refused by isfinite.
    if (value.empty() || *end != '\0' || !std::isfinite(parsed))
        throw SettingError(what + ": \"" + text + "\" is not a finite number");
    return parsed;
}

ParamAssignment splitAssignment(const std::string& text, const std::string& origin) {
    // Only the first '=' separates: "a=b=c" gives the name "a" and the value "b=c". An empty value
    // passes here and is refused later by parseParamValue.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || trimBlanks(text.substr(0, equals)).empty())
        throw SettingError(prefixed(origin, "expected NAME=VALUE, got \"" + text + "\""));
    return {origin, trimBlanks(text.substr(0, equals)), trimBlanks(text.substr(equals + 1))};
}

ParamValues resolveAssignments(const std::vector<ParamAssignment>& assignments) {
    ParamValues values;
    for (const ParamAssignment& assignment : assignments) {
        // Different spellings of one parameter, such as its identifier and its index, resolve to
        // the same slot, so the later one replaces the earlier.
        const std::optional<int> index = findParam(assignment.name);
        if (!index)
            throw SettingError(prefixed(
                assignment.origin,
                "unknown parameter \"" + assignment.name + "\"; valid: " + validParamNames()));
        // The error names the parameter by its identifier, even when the user gave an index or a
        // display name. A throw here discards the values gathered so far, so callers get either
        // every assignment or none.
        values[*index] = parseParamValue(
            assignment.value, prefixed(assignment.origin, kParamList[*index].identifier));
    }
    return values;
}

}  // namespace murmelix::instance
