// The package's errors as Python sees them: the front ends' messages in Python's exception types.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

namespace murmelix::python {

// A file that is not there: FileNotFoundError with the front end's message,
// which names the file.
struct MissingFile : std::runtime_error {
    explicit MissingFile(const std::string& message) : std::runtime_error(message) {}
};

// Whether `path` names nothing, so that an error about it is a MissingFile.
bool isMissing(const std::string& path);

// Registers murmelix.ModuleError and the translation of every C++ error the
// package throws: settings, measurements that cannot be made and what the
// command line calls a usage error are ValueError, missing files
// FileNotFoundError, the other failures of a file's run OSError.
void registerErrors(pybind11::module_& module);

}  // namespace murmelix::python
