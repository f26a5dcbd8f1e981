// Parameters as users name them (identifier, display name or index) and their values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "include/murmelix_params.h"

namespace murmelix::instance {

// The index for an identifier or a display name, both in any case, or for a
// decimal index; nothing when no parameter has that name.
std::optional<int> findParam(const std::string& name);

// Every identifier, for an error message that lists the valid names.
std::string validParamNames();

// A finite float, correctly rounded from the decimal text (surrounding
// blanks allowed); SettingError naming `what` otherwise.
float parseParamValue(const std::string& text, const std::string& what);

// One NAME=VALUE as given, with where it came from for error messages.
struct ParamAssignment {
    std::string origin;  // "-p", "FILE:LINE", ... or empty
    std::string name;
    std::string value;
};

// Splits "NAME=VALUE"; SettingError when there is no '=' or no name.
ParamAssignment splitAssignment(const std::string& text, const std::string& origin);

// Values to set, by index; an empty slot keeps the module's value.
using ParamValues = std::array<std::optional<float>, kParamCount>;

// Resolves every assignment in order, so a later one wins over an earlier
// one; SettingError for an unknown name or a bad value, with its origin.
ParamValues resolveAssignments(const std::vector<ParamAssignment>& assignments);

}  // namespace murmelix::instance
