// The one error of the ranges library: a range list or file that cannot be used, in one line.
#pragma once

#include <stdexcept>
#include <string>

namespace host::ranges {

// The message names what was wrong and, for a file, where ("labels.txt:3: ...").
struct RangeError : std::runtime_error {
    explicit RangeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace host::ranges
