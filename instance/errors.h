// What can go wrong in the instance layer, as a front end reports it to its user.
#pragma once

#include <stdexcept>
#include <string>

namespace murmelix::instance {

// The module file cannot be loaded, or it is not the module the parameter
// list describes. The message names the file and the cause.
struct ModuleError : std::runtime_error {
    explicit ModuleError(const std::string& message) : std::runtime_error(message) {}
};

// A parameter name, a value or a preset line that the user got wrong.
struct SettingError : std::runtime_error {
    explicit SettingError(const std::string& message) : std::runtime_error(message) {}
};

// A preset file that cannot be opened or read.
struct PresetFileError : std::runtime_error {
    explicit PresetFileError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace murmelix::instance
