// The command-line options: one table, read by the parser and written out as
// every command's --help and the manual page's option list.
#pragma once

#include <string>
#include <vector>

#include "host/shared/arguments.h"

namespace host {

// A set of commands, one bit each.
using CommandSet = unsigned;
constexpr CommandSet commandBit(Command command) { return 1u << static_cast<unsigned>(command); }
inline constexpr CommandSet kInfo = commandBit(Command::kInfo);
inline constexpr CommandSet kProcess = commandBit(Command::kProcess);
inline constexpr CommandSet kLive = commandBit(Command::kLive);
inline constexpr CommandSet kAssess = commandBit(Command::kAssess);
inline constexpr CommandSet kPresets = commandBit(Command::kPresets);
inline constexpr CommandSet kMic = commandBit(Command::kMic);

enum class OptionArgument {
    kNone,       // a flag: exactly as written, "--float"
    kOne,        // "--tail 2", "--tail=2", and for a short name "-j4" too
    kOneOrMore,  // "--connect-in A B": every following word up to the next option
};

// Where a command's help lists an option: process lists the options of a
// batch, and those that scramble only parts of IN, in paragraphs of their own.
enum class OptionGroup { kGeneral, kBatch, kRanges };

struct OptionSpec {
    const char* longName;   // "--jobs"
    const char* shortName;  // "-j", or nullptr
    OptionArgument argument;
    const char* argumentName;  // "N", "NAME=VALUE"; nullptr for a flag
    CommandSet takenBy;        // the commands that accept it
    CommandSet listedBy;       // the commands whose --help lists it
    OptionGroup group;
    std::string help;    // for --help; '\n' where it breaks its line
    std::string manual;  // the manual page's paragraph, in roff
    // Stores one value (a flag's is empty). `spelled` is the option as the user
    // wrote it, for messages; a usage error for a value it refuses.
    void (*store)(Arguments& arguments, const std::string& value, const std::string& spelled);
};

// Every option, in the manual page's order.
const std::vector<OptionSpec>& optionTable();

}  // namespace host
