// The command-line options: one table, read by the parser and written out as
// every command's --help and the manual page's option list.
#include "host/shell/options.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "host/shared/host_error.h"

namespace host {

namespace {

// A whole number from 1 to `largest`, the value of `option`.
int parseCount(const std::string& text, const char* option, int largest) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use: "12x" gives 12 with end at the x, and the
    // test on *end refuses it. "-3" parses whole and falls to the lower bound.
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > largest)
        throw usageError(std::string(option) + ": \"" + text +
                         "\" is not a whole number from 1 to " + std::to_string(largest));
    // Nothing is lost in the cast: the value lies between 1 and `largest`, itself an int.
    return static_cast<int>(value);
}

// "flac" or ".flac"; whether libsndfile writes it is checked with the plan.
std::string parseFormatExtension(const std::string& text) {
    // One leading dot is dropped, so ".flac" and "flac" both give "flac". The test for an empty
    // text comes first because the next one looks at its first character.
    const std::string extension = !text.empty() && text[0] == '.' ? text.substr(1) : text;
    // Checked after the dot is gone: "." has become empty, "..flac" still holds a dot, and
    // "tar.gz" has one inside, so all three are refused. What is stored therefore has neither a
    // dot nor a slash, and code that builds a file name from it has to add the dot.
    if (extension.empty() || extension.find('/') != std::string::npos ||
        extension.find('.') != std::string::npos)
        throw usageError("--format: \"" + text + "\" is not a file extension (wav, flac, ...)");
    return extension;
}

// A whole number from 0 to 2^32 - 1.
std::uint32_t parseSeed(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    // Read into at least 64 bits, so that 4294967296 arrives as itself and fails the range test
    // instead of wrapping to 0.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The first character must be a digit because strtoull accepts a minus sign and negates in
    // unsigned arithmetic: with 64 bits, "-18446744073709551615" would come out as 1 and pass the
    // range test. The digit test also refuses leading blanks and a plus sign.
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 ||
        value > 0xFFFFFFFFull)
        throw usageError("--seed: \"" + text + "\" is not a whole number from 0 to 4294967295");
    return static_cast<std::uint32_t>(value);
}

// Reads --duration as seconds, fractions and exponents included ("1.5", "1e2"). Zero is refused
// here, unlike in parseTailSeconds, since a run of no length is not a useful request.
double parseDurationSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "nan" and "inf". NaN compares false with both limits and would slip
    // through them, so isfinite has to be asked. It catches overflow as well, which strtod returns
    // as infinity; that is why errno is not consulted here. The message prints the limit through
    // int because std::to_string of a double adds six decimals.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0.0 ||
        value > kMaxDurationSeconds)
        throw usageError("--duration: \"" + text + "\" is not a number of seconds above 0, up to " +
                         std::to_string(static_cast<int>(kMaxDurationSeconds)));
    return value;
}

// Reads --tail as seconds. It differs from parseDurationSeconds in its lower bound: 0 is allowed
// and means no added silence, the same as the default the help gives.
double parseTailSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The test for an empty text matters here: strtod turns "" into 0 with end at the terminator,
    // which every other condition would let through as a valid tail of 0.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 ||
        value > kMaxTailSeconds)
        throw usageError("--tail: \"" + text + "\" is not a number of seconds from 0 to " +
                         std::to_string(static_cast<int>(kMaxTailSeconds)));
    return value;
}

// An empty file name would silently mean "no preset" or "the default module".
std::string fileNameValue(const std::string& value, const std::string& option) {
    // An unset shell variable in quotes, as in --module "$M", arrives as such an empty value. Only
    // emptiness is tested; whether the file exists or can be opened is not looked at here.
    if (value.empty()) throw usageError(option + " needs a file name, got an empty one");
    return value;
}

// The same test as fileNameValue for values that name something other than a file: JACK clients,
// servers and ports, and PipeWire sources. The two are separate so that the error says what kind
// of value was expected.
std::string nonEmptyValue(const std::string& value, const std::string& option) {
    if (value.empty()) throw usageError(option + " needs a name, got an empty one");
    return value;
}

// With all bits set, a command given a new bit is covered without a change here. The --help row
// uses it.
constexpr CommandSet kEvery = ~0u;  // every command, those added later too
// Rows with kNone have nullptr where the others name their value, and their setters ignore the
// value they are passed.
constexpr auto kNone = OptionArgument::kNone;
constexpr auto kOne = OptionArgument::kOne;
// For --connect-in and --connect-out, whose setters take a single port per call and append it.
constexpr auto kOneOrMore = OptionArgument::kOneOrMore;
constexpr auto kGeneral = OptionGroup::kGeneral;
constexpr auto kBatch = OptionGroup::kBatch;
constexpr auto kRanges = OptionGroup::kRanges;
using A = Arguments;
using S = const std::string&;

// The line break is part of the text and splits the help into two lines. This string is
// constructed during static initialization and makeOptionTable() reads it, so optionTable() must
// not be called from the initializer of a global in another source file, which might run earlier.
const std::string kModuleHelp =
    "the module to load (default: Murmelix.so beside this\n"
    "program, or ../lib/murmelix/Murmelix.so from it)";

// Builds the rows. Each gives the long name, the short one or nullptr, the argument kind, the name
// of the value, two command sets, the group, the --help text, the manual text and a setter. The
// two sets differ only for --module, which assess accepts without using, and for --help. A setter
// writes straight into Arguments and does not compare options with each other;
// CommandSpec::takeFiles is the place for that.
std::vector<OptionSpec> makeOptionTable() {
    // The manual texts are roff source: a request such as .BR or .I counts only at the start of a
    // line, so the "\n" before and after it must stay, and "\\-" reaches the page as \-, a real
    // minus sign. Setters that assign keep the last value when an option is repeated; those that
    // append, as for --param and --ranges-file, keep them all.
    return {
        {"--output-dir", "-o", kOne, "DIR", kProcess, kProcess, kBatch,
         "the folder for the outputs (made if missing)",
         "The folder for the outputs of a batch, made if missing (process).",
         [](A& a, S value, S spelled) { a.outputFolder = fileNameValue(value, spelled); }},
        {"--jobs", "-j", kOne, "N", kProcess, kProcess, kBatch,
         "files processed at once (default: the usable cores)",
         "Files processed at once (default: the cores the process may use; process with\n"
         ".BR \\-o ).",
         [](A& a, S value, S) { a.jobs = parseCount(value, "--jobs", kMaxJobs); }},
        {"--skip-existing", nullptr, kNone, nullptr, kProcess, kProcess, kBatch,
         "leave outputs that exist alone (resumes a batch)",
         "Leave outputs that exist alone, so that an interrupted batch can be resumed\n"
         "(process with\n"
         ".BR \\-o ).",
         [](A& a, S, S) { a.skipExisting = true; }},
        {"--format", nullptr, kOne, "EXT", kProcess, kProcess, kBatch,
         "write EXT files (wav, flac, ...) instead of IN's kind",
         "Write\n"
         ".I EXT\n"
         "files (wav, flac, ...) instead of each input's kind (process with\n"
         ".BR \\-o ).",
         [](A& a, S value, S) { a.outputExtension = parseFormatExtension(value); }},
        {"--param", "-p", kOne, "NAME=VALUE", kProcess | kLive | kMic, kProcess | kLive | kMic,
         kGeneral, "set a parameter (repeatable; wins over --preset)",
         "Set a parameter (process, live and mic; repeatable; wins over\n"
         ".BR \\-\\-preset ).",
         [](A& a, S value, S) {
             // Appended in the order typed and not applied yet. The preset goes into a field of
             // its own, so it makes no difference here whether --param or --preset comes first on
             // the command line.
             a.paramAssignments.push_back(murmelix::instance::splitAssignment(value, ""));
         }},
        {"--preset", nullptr, kOne, "PRESET", kProcess | kLive | kMic, kProcess | kLive | kMic,
         kGeneral,
         "a shipped preset by name (see `murmelix presets`), or\n"
         "a file of NAME=VALUE lines, # comments (mic: default\n"
         "privacy)",
         "A shipped preset by name (see\n"
         ".BR \"murmelix presets\" ),\n"
         "or a file of\n"
         ".IR NAME = VALUE\n"
         "lines, in which\n"
         ".B #\n"
         "starts a comment (process, live and mic; mic's default is\n"
         ".BR privacy ).\n"
         "A file that exists wins over a shipped preset of the same name.",
         [](A& a, S value, S) { a.preset = fileNameValue(value, "--preset"); }},
        {"--block", nullptr, kOne, "N", kProcess, kProcess, kGeneral,
         "frames per module call, 1.." + std::to_string(kMaxBlockFrames) + " (default " +
             std::to_string(kDefaultBlockFrames) + ");\nthe output is the same for every N",
         "Frames per module call, 1 to " + std::to_string(kMaxBlockFrames) + " (default " +
             std::to_string(kDefaultBlockFrames) +
             "); the output is the same for\n"
             "every\n"
             ".I N\n"
             "(process).",
         [](A& a, S value, S) { a.blockFrames = parseCount(value, "--block", kMaxBlockFrames); }},
        {"--tail", nullptr, kOne, "SECONDS", kProcess, kProcess, kGeneral,
         "append that much silence so grains ring out (default 0)",
         "Append that much silence so grains ring out (default 0; process).",
         [](A& a, S value, S) { a.tailSeconds = parseTailSeconds(value); }},
        {"--seed", nullptr, kOne, "N", kProcess, kProcess, kGeneral,
         "another random sequence, the same for the same N\n(0..4294967295; default: the module's "
         "own)",
         "Start the module's random sequence elsewhere, the same way for the same\n"
         ".I N\n"
         "(0 to 4294967295): after each reset, 32 to 131072 frames of silence (their\n"
         "number set by\n"
         ".IR N )\n"
         "run through the module with one grain trigger per frame and are discarded;\n"
         "without it, the module's own sequence (process).",
         [](A& a, S value, S) { a.seed = parseSeed(value); }},
        {"--float", nullptr, kNone, nullptr, kProcess, kProcess, kGeneral,
         "write 32-bit float samples", "Write 32-bit float samples (process).",
         [](A& a, S, S) { a.floatOutput = true; }},
        {"--assess", nullptr, kNone, nullptr, kProcess, kProcess, kGeneral,
         "add STOI of OUT against IN to the summary (see\n"
         "`murmelix assess --help`); with ranges, of the ranges",
         "Add STOI of\n"
         ".I OUT\n"
         "against\n"
         ".I IN\n"
         "to the summary (process); with ranges, of the ranges alone.",
         [](A& a, S, S) { a.assess = true; }},
        {"--ranges", nullptr, kOne, "LIST", kProcess, kProcess, kRanges,
         "scramble these times: START-END,... in seconds or\n"
         "mm:ss.sss or hh:mm:ss.sss (\"12.5-14.2,1:30-1:31.25\");\n"
         "START- runs to the end (repeatable)",
         "Scramble only these times and leave the rest of\n"
         ".I IN\n"
         "as it is, bit for bit:\n"
         ".IR START \\- END\n"
         "items separated by commas, each time in seconds, mm:ss.sss or hh:mm:ss.sss;\n"
         ".IR START \\-\n"
         "runs to the end (repeatable; process).",
         [](A& a, S value, S) {
             // One value can hold several ranges: "12.5-14.2,1:30-1:31.25" gives two, 12.5 to 14.2
             // s and 90 to 91.25 s. They are added behind those of earlier --ranges options,
             // neither sorted nor merged at this point.
             const std::vector<ranges::TimeRange> listed = parseRangesValue(value);
             a.ranges.listed.insert(a.ranges.listed.end(), listed.begin(), listed.end());
         }},
        {"--ranges-file", nullptr, kOne, "FILE", kProcess, kProcess, kRanges,
         "and these: an Audacity label track (.txt), SubRip (.srt)\n"
         "or WebVTT (.vtt) cues, a .csv or .tsv of START,END",
         "Scramble the ranges of an Audacity label track (.txt), SubRip (.srt) or WebVTT\n"
         "(.vtt) cues, or a .csv or .tsv of\n"
         ".IR START , END\n"
         "rows (repeatable; process).",
         [](A& a, S value, S) { a.ranges.files.push_back(fileNameValue(value, "--ranges-file")); }},
        {"--ranges-match", nullptr, kOne, "REGEX", kProcess, kProcess, kRanges,
         "only the labels or cues whose text REGEX finds\n"
         "(ECMAScript, case-sensitive)",
         "Only the labels, cues or rows of\n"
         ".B \\-\\-ranges\\-file\n"
         "whose text\n"
         ".I REGEX\n"
         "finds (ECMAScript, case-sensitive; process).",
         [](A& a, S value, S) { a.ranges.matchPattern = value; }},
        {"--pad", nullptr, kOne, "SECONDS", kProcess, kProcess, kRanges,
         "widen every range by that much on each side",
         "Widen every range by that much on each side (process).",
         [](A& a, S value, S) {
             // The flag beside the value records that the option was typed, which the number alone
             // cannot show: --pad 0 may equal the value left when there is no --pad.
             a.ranges.padding = parsePadValue(value);
             a.ranges.padGiven = true;
         }},
        {"--fade", nullptr, kOne, "MS", kProcess, kProcess, kRanges,
         "crossfade inside each edge of a range (default 10)",
         "The crossfade inside each edge of a range, in milliseconds (default 10, up to\n"
         "1000; process).",
         [](A& a, S value, S) {
             // As with --pad, the flag tells a typed --fade 10 from the default of 10. The value
             // stays in milliseconds, whereas the padding is given in seconds.
             a.ranges.fadeMs = parseFadeValue(value);
             a.ranges.fadeGiven = true;
         }},
        {"--invert", nullptr, kNone, nullptr, kProcess, kProcess, kRanges,
         "scramble everything except the ranges",
         "Scramble everything except the ranges (process).",
         [](A& a, S, S) { a.ranges.invert = true; }},
        {"--name", nullptr, kOne, "NAME", kLive, kLive, kGeneral,
         "the JACK client name (default murmelix)",
         "The JACK client name (default murmelix; live).",
         [](A& a, S value, S) { a.live.clientName = nonEmptyValue(value, "--name"); }},
        {"--server", nullptr, kOne, "NAME", kLive, kLive, kGeneral,
         "the JACK server to use (default: JACK's default)",
         "The JACK server to use (default: JACK's default; live).",
         [](A& a, S value, S) { a.live.serverName = nonEmptyValue(value, "--server"); }},
        {"--connect-in", nullptr, kOneOrMore, "PORT...", kLive, kLive, kGeneral,
         "connect these ports to the inputs (one port feeds\n"
         "both; default: the first two capture ports)",
         "Connect these ports to the inputs; one port feeds both (default: the first two\n"
         "capture ports; live).",
         [](A& a, S value, S) {
             // Ports keep the order in which they were typed. An empty name is refused before it
             // is added, so the list never holds one from here.
             a.live.connectIn.push_back(nonEmptyValue(value, "--connect-in"));
         }},
        {"--connect-out", nullptr, kOneOrMore, "PORT...", kLive, kLive, kGeneral,
         "connect the outputs to these ports (default: the\n"
         "first two playback ports)",
         "Connect the outputs to these ports (default: the first two playback ports;\n"
         "live).",
         [](A& a, S value, S) {
             // A list separate from the inputs. --no-connect only sets its own flag and does not
             // clear either list, so code that reads the ports has to look at that flag too.
             a.live.connectOut.push_back(nonEmptyValue(value, "--connect-out"));
         }},
        {"--no-connect", nullptr, kNone, nullptr, kLive, kLive, kGeneral, "connect nothing",
         "Connect nothing (live).", [](A& a, S, S) { a.live.noConnect = true; }},
        {"--record", nullptr, kOne, "FILE", kLive, kLive, kGeneral,
         "record the output (32-bit float where FILE's\n"
         "container holds it)",
         "Record the output, with 32-bit float samples where\n"
         ".IR FILE 's\n"
         "container holds them (live).",
         [](A& a, S value, S) { a.live.recordPath = fileNameValue(value, "--record"); }},
        {"--record-input", nullptr, kOne, "FILE", kLive, kLive, kGeneral,
         "record the input as the module received it",
         "Record the input as the module received it (live).",
         [](A& a, S value, S) { a.live.recordInputPath = fileNameValue(value, "--record-input"); }},
        {"--duration", nullptr, kOne, "SECONDS", kLive, kLive, kGeneral,
         "stop after that much audio", "Stop after that much audio (live).",
         [](A& a, S value, S) { a.live.durationSeconds = parseDurationSeconds(value); }},
        {"--source", nullptr, kOne, "NAME", kMic, kMic, kGeneral,
         "the PipeWire source to scramble, by node name (default:\n"
         "the default source; a NAME there is not is answered\n"
         "with the names there are)",
         "The PipeWire source to scramble, by its node name (default: the default source;\n"
         "mic on).",
         [](A& a, S value, S) { a.mic.sourceName = nonEmptyValue(value, "--source"); }},
        {"--force", nullptr, kNone, nullptr, kMic, kMic, kGeneral,
         "turn it off or replace it even while programs record\n"
         "from it; PipeWire then moves them to the unscrambled\n"
         "microphone",
         "Turn the microphone off, or replace it, even while programs record from it\n"
         "(mic on and off). PipeWire then moves those programs to the default source: the\n"
         "unscrambled microphone.",
         [](A& a, S, S) { a.mic.force = true; }},
        // assess loads no module; it has always let --module pass.
        {"--module", nullptr, kOne, "PATH", kInfo | kProcess | kLive | kAssess,
         kInfo | kProcess | kLive, kGeneral, kModuleHelp,
         "The module to load (default:\n"
         ".I Murmelix.so\n"
         "beside this program, or\n"
         ".I ../lib/murmelix/Murmelix.so\n"
         "from it).",
         [](A& a, S value, S) { a.modulePath = fileNameValue(value, "--module"); }},
        {"--quiet", "-q", kNone, nullptr, kProcess | kLive | kMic, kProcess | kLive | kMic,
         kGeneral, "print errors only", "Print errors only.", [](A& a, S, S) { a.quiet = true; }},
        {"--help", "-h", kNone, nullptr, kEvery, 0, kGeneral, "",
         "Help for murmelix, or for the command it follows.",
         [](A& a, S, S) { a.helpRequested = true; }},
        // Only as the first word; the parser takes it there.
        {"--version", nullptr, kNone, nullptr, 0, 0, kGeneral, "", "Print the program's version.",
         [](A&, S, S) {}},
    };
}

}  // namespace

// The one way to the table from outside this file's unnamed namespace. Callers get a reference to
// the same vector each time, not a copy.
const std::vector<OptionSpec>& optionTable() {
    // Built on the first call, and only once even if several threads arrive together, as the
    // language guarantees for a local static. Being const, the vector never grows or moves its
    // rows, so pointers to them stay valid until the program's statics are destroyed.
    static const std::vector<OptionSpec> table = makeOptionTable();
    return table;
}

}  // namespace host
