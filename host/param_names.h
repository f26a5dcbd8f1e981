// Parameter names as the user types them, values, and preset files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/param_identifiers.h"

namespace host {

inline constexpr int kHostParamCount = MURMELIX_PARAM_COUNT;

// Users type identifiers; loadModule() checks the shared list against the
// module's own count and display names before anything uses it.
using HostParamName = MurmelixParamName;
inline constexpr const HostParamName (&kHostParamNames)[kHostParamCount] = kMurmelixParamNames;

// One NAME=VALUE as given, with where it came from for error messages.
struct ParamAssignment {
    std::string origin;  // "-p" or "FILE:LINE"
    std::string name;
    std::string value;
};

// Parameter values to set; an empty slot keeps the module's value.
using ParamValues = std::array<std::optional<float>, kHostParamCount>;

// Splits "NAME=VALUE"; a usage error when there is no '=' or no name.
ParamAssignment splitAssignment(const std::string& text, const std::string& origin);

// The index for an identifier or display name (both case-insensitive) or a
// decimal index; a usage error listing the valid names otherwise.
int resolveParamName(const std::string& name, const std::string& origin);

// A finite float, correctly rounded from the decimal text; a usage error otherwise.
float parseParamValue(const std::string& text, const std::string& what);

// The assignments of a preset file: NAME=VALUE lines, '#' starts a comment,
// blank lines are skipped. An unreadable file is a failure, a bad line a usage error.
std::vector<ParamAssignment> readPresetFile(const std::string& path);

// Resolves every assignment in order, so a later one wins over an earlier one.
ParamValues resolveAssignments(const std::vector<ParamAssignment>& assignments);

}  // namespace host
