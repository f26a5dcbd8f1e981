// What goes wrong in a measurement, as a front end reports it to its user.
#pragma once

#include <stdexcept>
#include <string>

namespace murmelix::analysis {

// The signals cannot be measured (too short, a silent reference, a resampler
// failure). The message says why in words a user understands.
struct AnalysisError : std::runtime_error {
    explicit AnalysisError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace murmelix::analysis
