// The scrambled microphone as PipeWire's filter-chain module takes it: the LV2 plugin between
// a capture stream from a source and a new source of its own.
#pragma once

#include <array>
#include <string>

#include "include/murmelix_params.h"

namespace host::mic {

inline constexpr char kMicNodeName[] = "murmelix_mic";
inline constexpr char kMicCaptureNodeName[] = "murmelix_mic.capture";
inline constexpr char kMicDescription[] = "Murmelix microphone";
// Properties of the source node, for `mic status` to read back from PipeWire.
inline constexpr char kPresetProperty[] = "murmelix.preset";
inline constexpr char kSettingsProperty[] = "murmelix.settings";
inline constexpr char kSourceProperty[] = "murmelix.source";

struct MicSettings {
    std::string presetName;                           // as given to --preset
    std::array<float, murmelix::kParamCount> values;  // every parameter
    std::string sourceName;                           // empty: the default source
};

// "grainSizeMs=90 grainRateHz=30 ...": every parameter, in the list's order.
std::string describeValues(const std::array<float, murmelix::kParamCount>& values);

// The module's arguments, on one line (pw-cli reads one command a line).
std::string filterChainArguments(const MicSettings& settings);

// A PipeWire configuration that runs the same chain in a process of its own:
// `pipewire -c FILE`.
std::string pipewireConfig(const MicSettings& settings);

}  // namespace host::mic
