// murmelix.process_file: the command-line host's run of one file, from Python.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

#include "python/extension/settings.h"

namespace murmelix::python {

// What `murmelix process IN OUT` does, with its checks first; returns
// (frames, sample rate, peak, non-finite samples, [warnings and notes]).
// Without the interpreter lock while it runs; the host's signal handlers are
// not installed, so Python keeps its own.
pybind11::tuple processFile(const std::string& modulePath, const std::string& inputPath,
                            const std::string& outputPath, const std::string& presetPath,
                            const Keywords& keywords, int blockFrames,
                            std::optional<std::uint32_t> seed, double tailSeconds,
                            bool floatOutput);

}  // namespace murmelix::python
