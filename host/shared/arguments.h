// The command line as read: which command, its files and options, plain data for every command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/shared/range_selection.h"
#include "instance/param_names.h"

namespace host {

inline constexpr int kDefaultBlockFrames = 512;
// The module indexes a block with int arithmetic on 2 * frames; this keeps
// blocks far inside that and the buffer at 8 MiB.
inline constexpr int kMaxBlockFrames = 1 << 20;
inline constexpr double kMaxTailSeconds = 86400.0;
inline constexpr double kMaxDurationSeconds = 31.0 * 86400.0;
// Each worker holds a private copy of the module: a descriptor, about 1 MiB
// and five mappings.
inline constexpr int kMaxJobs = 1024;

enum class Command { kHelp, kVersion, kInfo, kProcess, kLive, kAssess, kPresets, kMic };

// What only `murmelix live` takes.
struct LiveOptions {
    std::string serverName;  // empty: JACK's default server
    std::string clientName = "murmelix";
    std::vector<std::string> connectIn;   // empty: the first physical capture ports
    std::vector<std::string> connectOut;  // empty: the first physical playback ports
    bool noConnect = false;
    std::string recordPath;        // the output; empty: none
    std::string recordInputPath;   // the input as the module got it; empty: none
    double durationSeconds = 0.0;  // 0: until `quit`, the end of input or a signal
};

// What only `murmelix mic` takes.
enum class MicAction { kOn, kOff, kStatus };
struct MicOptions {
    MicAction action = MicAction::kStatus;
    std::string sourceName;  // empty: the default source
    bool force = false;      // off or replace it even while programs record from it
};

struct Arguments {
    Command command = Command::kHelp;
    bool helpRequested = false;  // --help after a command: that command's help
    std::string modulePath;      // empty: defaultModulePath()
    std::string inputPath;       // for assess: REFERENCE
    std::string outputPath;      // for assess: PROCESSED
    std::string preset;          // --preset: a shipped preset's name or a file
    std::vector<murmelix::instance::ParamAssignment> paramAssignments;  // from -p, in order
    int blockFrames = kDefaultBlockFrames;
    double tailSeconds = 0.0;
    bool quiet = false;
    bool floatOutput = false;
    bool assess = false;                // process --assess
    std::optional<std::uint32_t> seed;  // --seed; none: the module's own random sequence
    RangeOptions ranges;                // process --ranges and the options that go with it
    // process IN... -o DIR: a batch. Empty outputFolder: one file, IN OUT.
    std::vector<std::string> inputPaths;
    std::string outputFolder;
    int jobs = 0;  // 0: the cores this process may use
    bool skipExisting = false;
    std::string outputExtension;  // --format, without the dot; empty: each IN's own
    LiveOptions live;
    MicOptions mic;
};

}  // namespace host
