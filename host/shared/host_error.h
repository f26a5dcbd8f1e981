// The one error type of the command-line host: a message and the exit status it ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2,
};

// Thrown wherever a command cannot go on; main() prints the message as one
// line on standard error and exits with the status.
struct HostError : std::runtime_error {
    HostError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), exitStatus(status) {}
    ExitStatus exitStatus;
};

inline HostError usageError(const std::string& message) { return HostError(kExitUsage, message); }
inline HostError failure(const std::string& message) { return HostError(kExitFailure, message); }

}  // namespace host
