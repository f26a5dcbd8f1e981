// The command line: which command, its files and options.
#include "host/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "host/host_error.h"
#include "host/intelligibility.h"

namespace host {

// A new command has to be added both here and in parseArguments, which matches the command names
// itself; nothing links the two lists.
const char* const kMainHelp =
    "usage: murmelix COMMAND [options]\n"
    "\n"
    "Runs audio files through the Murmelix granular speech scrambler (Murmelix.so).\n"
    "\n"
    "commands:\n"
    "  info                   the module's name, version and parameter table\n"
    "  process IN OUT [...]   scramble audio file IN into OUT\n"
    "  process IN... -o DIR   scramble many files into folder DIR, on every core\n"
    "  live [...]             scramble live audio through a JACK server\n"
    "  assess REF PROCESSED   how intelligible PROCESSED still is (STOI against REF)\n"
    "\n"
    "`murmelix COMMAND --help` describes a command; `murmelix --version` prints\n"
    "the program's version. Exit status: 0 on success, 2 for a usage error, 1 for\n"
    "any other failure.\n";

// The default module locations are spelled out again in the --module entries of processHelp and
// liveHelp, so a change to them belongs in all three texts.
const char* const kInfoHelp =
    "usage: murmelix info [--module PATH]\n"
    "\n"
    "Prints the module's name, author and version, where it was loaded from, the\n"
    "program's version, and the module's parameters: index, identifier, display\n"
    "name, minimum, maximum and default.\n"
    "\n"
    "  --module PATH   the module to load (default: Murmelix.so beside this\n"
    "                  program, or ../lib/murmelix/Murmelix.so from it)\n";

namespace {

// The names a NAME may be, for the help of the commands that take -p.
std::string paramNamesHelp() {
    std::string text = "NAME is an identifier, a display name (any case) or an index:\n";
    // The loop index is printed as the index a user may type, so the order of kParamList is part
    // of the command line's interface.
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        std::string line =
            "  " + std::to_string(index) + "  " + murmelix::kParamList[index].identifier;
        // Pads the line so that the display names line up in column 22. resize also cuts: two
        // spaces, a one-digit index and two more spaces take 5 characters, so an identifier may
        // have 16 and still leave a space before the quote, or 15 after a two-digit index.
        line.resize(22, ' ');
        text += line + "\"" + murmelix::kParamList[index].displayName + "\"\n";
    }
    return text +
           "`murmelix info` shows ranges and defaults. Values outside a range are used as given.\n";
}

}  // namespace

std::string assessHelp() {
    char limits[400];
    // The limits come from the constants of the analysis code, so the help follows them when they
    // change. %g prints no trailing zeros, so 0.50 appears as 0.5. snprintf stops at 399
    // characters; a longer wording needs a larger buffer, or the end of the text is lost.
    std::snprintf(limits, sizeof limits,
                  "from 0 to 1, and the best STOI over delays of PROCESSED of 0 to %g s,\n"
                  "since grains replay the past. Any rate from %g Hz, mono or stereo (the\n"
                  "mono sum); non-finite samples count as silence. No verdict where less\n"
                  "than %g s of speech is compared, or where the best delay may lie past\n"
                  "the search. The reading of the best STOI:\n",
                  murmelix::analysis::kDefaultSearchSeconds,
                  murmelix::analysis::kLowestMeasuredRateHz,
                  murmelix::analysis::kReliableSpeechSeconds);
    return "usage: murmelix assess REFERENCE PROCESSED\n"
           "\n"
           "Measures how intelligible the speech of REFERENCE remains in PROCESSED:\n"
           "STOI, the short-time objective intelligibility measure (Taal et al., 2011),\n" +
           std::string(limits) + intelligibilityScale() + ".\n";
}

std::string processHelp() {
    // The --block range and default are built from the constants, and parseArguments passes the
    // same kMaxBlockFrames to parseCount, so the help and the check agree. The option names have
    // no such link and must be kept in step with parseArguments by hand.
    std::string text =
        "usage: murmelix process IN OUT [options]\n"
        "       murmelix process IN... -o DIR [-j N] [--skip-existing] [--format EXT] [options]\n"
        "\n"
        "Reads IN (WAV, FLAC, Ogg, AIFF, ... whatever libsndfile reads; mono or stereo),\n"
        "scrambles it and writes stereo OUT in the format its extension names, with\n"
        "IN's sample format. OUT appears only when it is complete.\n"
        "\n"
        "With -o, every IN goes to DIR under its own name; each output is what the\n"
        "one-file form gives for it. A file that fails does not stop the others.\n"
        "  -o, --output-dir DIR    the folder for the outputs (made if missing)\n"
        "  -j, --jobs N            files processed at once (default: the usable cores)\n"
        "  --skip-existing         leave outputs that exist alone (resumes a batch)\n"
        "  --format EXT            write EXT files (wav, flac, ...) instead of IN's kind\n"
        "\n"
        "  -p, --param NAME=VALUE  set a parameter (repeatable; wins over --preset)\n"
        "  --preset FILE           parameters from a file of NAME=VALUE lines, # comments\n"
        "  --block N               frames per module call, 1.." +
        std::to_string(kMaxBlockFrames) + " (default " + std::to_string(kDefaultBlockFrames) +
        ");\n"
        "                          the output is the same for every N\n"
        "  --tail SECONDS          append that much silence so grains ring out (default 0)\n"
        "  --float                 write 32-bit float samples\n"
        "  --assess                add STOI of OUT against IN to the summary (see\n"
        "                          `murmelix assess --help`)\n"
        "  --module PATH           the module to load (default: Murmelix.so beside this\n"
        "                          program, or ../lib/murmelix/Murmelix.so from it)\n"
        "  -q, --quiet             print errors only\n"
        "\n";
    return text + paramNamesHelp();
}

std::string liveHelp() {
    const std::string text =
        "usage: murmelix live [options]\n"
        "\n"
        "Runs as a JACK client (also on PipeWire's JACK support): scrambles what reaches\n"
        "its ports in_left and in_right and plays it on out_left and out_right. It needs\n"
        "a running server; it never starts one.\n"
        "\n"
        "  -p, --param NAME=VALUE  set a parameter (repeatable; wins over --preset)\n"
        "  --preset FILE           parameters from a file of NAME=VALUE lines\n"
        "  --name NAME             the JACK client name (default murmelix)\n"
        "  --server NAME           the JACK server to use (default: JACK's default)\n"
        "  --connect-in PORT...    connect these ports to the inputs (one port feeds\n"
        "                          both; default: the first two capture ports)\n"
        "  --connect-out PORT...   connect the outputs to these ports (default: the\n"
        "                          first two playback ports)\n"
        "  --no-connect            connect nothing\n"
        "  --record FILE           record the output (32-bit float where FILE's\n"
        "                          container holds it)\n"
        "  --record-input FILE     record the input as the module received it\n"
        "  --duration SECONDS      stop after that much audio\n"
        "  --module PATH           the module to load (default: Murmelix.so beside this\n"
        "                          program, or ../lib/murmelix/Murmelix.so from it)\n"
        "  -q, --quiet             print errors only\n"
        "\n"
        "Commands on standard input, one a line: NAME=VALUE (several on one line are\n"
        "applied together), preset FILE, reset, show, help, quit. A change is applied\n"
        "from the next period on. The end of standard input ends the run, unless\n"
        "--duration is given.\n"
        "\n";
    return text + paramNamesHelp();
}

namespace {

// A whole number from 1 to `largest`, the value of `option`.
int parseCount(const std::string& text, const char* option, int largest) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look out of range.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // *end catches trailing text: for "8x" strtol returns 8 and leaves end at the x. The range is
    // tested while the value is still a long, so the cast to int below cannot change it. Zero is
    // refused, which lets parseArguments use jobs == 0 for "not given".
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > largest)
        throw usageError(std::string(option) + ": \"" + text +
                         "\" is not a whole number from 1 to " + std::to_string(largest));
    return static_cast<int>(value);
}

// "flac" or ".flac"; whether libsndfile writes it is checked with the plan.
std::string parseFormatExtension(const std::string& text) {
    // Only one leading dot is dropped: ".flac" gives "flac", while "..flac" gives ".flac" and is
    // refused below for its remaining dot. A slash is refused because the extension becomes part
    // of an output path.
    const std::string extension = !text.empty() && text[0] == '.' ? text.substr(1) : text;
    if (extension.empty() || extension.find('/') != std::string::npos ||
        extension.find('.') != std::string::npos)
        throw usageError("--format: \"" + text + "\" is not a file extension (wav, flac, ...)");
    return extension;
}

// Unlike a tail, a duration of zero is refused. No errno test is needed: a number too large for a
// double, such as 1e999, comes back as infinity and fails isfinite.
double parseDurationSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0.0 ||
        value > kMaxDurationSeconds)
        throw usageError("--duration: \"" + text + "\" is not a number of seconds above 0, up to " +
                         std::to_string(static_cast<int>(kMaxDurationSeconds)));
    return value;
}

double parseTailSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The test for empty text matters here, since strtod turns "" into 0, which is a valid tail.
    // isfinite is needed for "nan", which strtod accepts and which would pass both range
    // comparisons, as each is false for it.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 ||
        value > kMaxTailSeconds)
        throw usageError("--tail: \"" + text + "\" is not a number of seconds from 0 to " +
                         std::to_string(static_cast<int>(kMaxTailSeconds)));
    return value;
}

// Walks the words after the command; options may stand before, between and
// after the file names, and "--" ends them.
class OptionReader {
public:
    // Keeps the pointer to argv without copying the words, so argv must outlive the reader.
    // parseArguments passes 2 as the first index, past the program name and the command.
    OptionReader(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}

    bool done() const { return next_ >= argc_; }
    // Whether the next word is a value rather than an option.
    bool valueFollows() const {
        // An empty word does not count as a value, so it ends a list of ports and is then read by
        // the main loop as a file name. A lone "-" ends the list too.
        return !done() && argv_[next_][0] != '\0' && argv_[next_][0] != '-';
    }
    // Has no bounds check of its own: call it only after done() has returned false or
    // valueFollows() true.
    std::string take() { return argv_[next_++]; }

    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::string valueOf(const std::string& word, const std::string& option) {
        // Takes the text after "=" even if it is empty, as in "--tail=", and leaves refusing it to
        // the caller's check.
        if (word.size() > option.size() && word.compare(0, option.size() + 1, option + "=") == 0)
            return word.substr(option.size() + 1);
        if (done()) throw usageError(option + " needs a value");
        // The next word is taken even when it starts with a dash, so "--tail -1" reaches
        // parseTailSeconds and gets the message about the range, not one about a missing value.
        return take();
    }

private:
    int argc_;
    char** argv_;
    // Index of the next unread word; only take() moves it, and only forward.
    int next_;
};

// An empty file name would silently mean "no preset" or "the default module".
std::string fileNameValue(const std::string& value, const std::string& option) {
    if (value.empty()) throw usageError(option + " needs a file name, got an empty one");
    return value;
}

// The twin of fileNameValue for JACK names, with a message that asks for a name. It checks the
// client name, the server name and a port given with "=".
std::string nonEmptyValue(const std::string& value, const std::string& option) {
    if (value.empty()) throw usageError(option + " needs a name, got an empty one");
    return value;
}

bool isOption(const std::string& word, const std::string& option) {
    // The "=" in the comparison keeps options with a common beginning apart: "--record-input=x"
    // starts with "--record-", not "--record=", so it is no match for --record. The order in which
    // parseArguments tests such pairs therefore does not matter.
    return word == option || word.compare(0, option.size() + 1, option + "=") == 0;
}

}  // namespace

// Works in two passes: the loop reads the words into the options and a list of file names, then
// the checks below it judge the combination, since options may come in any order. Bad input leaves
// by a thrown usageError. Only the text is checked here; no file is opened.
Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    if (argc < 2) throw usageError("no command given (try `murmelix --help`)");
    const std::string command = argv[1];
    // Help and version return at once, so words after them are neither read nor checked.
    if (command == "--help" || command == "-h" || command == "help") {
        arguments.command = Command::kHelp;
        return arguments;
    }
    if (command == "--version") {
        arguments.command = Command::kVersion;
        return arguments;
    }
    if (command == "info") {
        arguments.command = Command::kInfo;
    } else if (command == "process") {
        arguments.command = Command::kProcess;
    } else if (command == "live") {
        arguments.command = Command::kLive;
    } else if (command == "assess") {
        arguments.command = Command::kAssess;
    } else {
        throw usageError("unknown command \"" + command + "\" (try `murmelix --help`)");
    }
    // These flags decide which options the loop accepts. An option of another command fails its
    // flag and ends in the last branch as unknown for this command. --module and --help are tested
    // without a flag, so every command that reaches the loop takes them.
    const bool processing = arguments.command == Command::kProcess;
    const bool live = arguments.command == Command::kLive;
    const bool takesParams = processing || live;
    LiveOptions& liveOptions = arguments.live;

    std::vector<std::string> files;
    bool optionsEnded = false;
    OptionReader reader(argc, argv, 2);
    // Parameters, ports and file names pile up in the order given. Any other option that takes a
    // value keeps the last one if it is repeated.
    while (!reader.done()) {
        const std::string word = reader.take();
        // A lone "-" and an empty word count as file names. optionsEnded is tested first, so after
        // "--" a name such as "-take.wav" can be given, and a second "--" is itself a file name.
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            // The loop goes on after --help, so an unknown option or a bad value later on the line
            // is still an error.
            arguments.helpRequested = true;
        } else if (isOption(word, "--module")) {
            arguments.modulePath = fileNameValue(reader.valueOf(word, "--module"), "--module");
        } else if (takesParams && (word == "-p" || isOption(word, "--param"))) {
            std::string text =
                word == "-p" ? reader.valueOf(word, "-p") : reader.valueOf(word, "--param");
            arguments.paramAssignments.push_back(murmelix::instance::splitAssignment(text, ""));
        } else if (takesParams && word.size() > 2 && word.compare(0, 2, "-p") == 0) {
            // The attached form: "-pNAME=0.5" passes on "NAME=0.5". A bare "-p" was handled above,
            // and a word with two dashes cannot match because its second character is a dash.
            arguments.paramAssignments.push_back(
                murmelix::instance::splitAssignment(word.substr(2), ""));
        } else if (takesParams && isOption(word, "--preset")) {
            arguments.presetPath = fileNameValue(reader.valueOf(word, "--preset"), "--preset");
        } else if (processing && isOption(word, "--block")) {
            arguments.blockFrames =
                parseCount(reader.valueOf(word, "--block"), "--block", kMaxBlockFrames);
        } else if (processing && isOption(word, "--tail")) {
            arguments.tailSeconds = parseTailSeconds(reader.valueOf(word, "--tail"));
        } else if (processing && word == "--float") {
            arguments.floatOutput = true;
        } else if (processing && word == "--assess") {
            arguments.assess = true;
        } else if (processing && (word == "-o" || isOption(word, "--output-dir"))) {
            // The spelling that was typed is passed on, so that an error about a missing value
            // names the option the user wrote.
            const std::string option = word == "-o" ? "-o" : "--output-dir";
            arguments.outputFolder = fileNameValue(reader.valueOf(word, option), option);
        } else if (processing && word.size() > 2 && word.compare(0, 2, "-o") == 0) {
            // Needs no check for an empty name, because a word longer than 2 characters leaves at
            // least one. planBatch relies on the folder name not being empty.
            arguments.outputFolder = word.substr(2);
        } else if (processing && (word == "-j" || isOption(word, "--jobs"))) {
            arguments.jobs = parseCount(reader.valueOf(word, word == "-j" ? "-j" : "--jobs"),
                                        "--jobs", kMaxJobs);
        } else if (processing && word.size() > 2 && word.compare(0, 2, "-j") == 0) {
            arguments.jobs = parseCount(word.substr(2), "--jobs", kMaxJobs);
        } else if (processing && word == "--skip-existing") {
            arguments.skipExisting = true;
        } else if (processing && isOption(word, "--format")) {
            arguments.outputExtension = parseFormatExtension(reader.valueOf(word, "--format"));
        } else if (takesParams && (word == "--quiet" || word == "-q")) {
            arguments.quiet = true;
        } else if (live && isOption(word, "--name")) {
            liveOptions.clientName = nonEmptyValue(reader.valueOf(word, "--name"), "--name");
        } else if (live && isOption(word, "--server")) {
            liveOptions.serverName = nonEmptyValue(reader.valueOf(word, "--server"), "--server");
        } else if (live && (isOption(word, "--connect-in") || isOption(word, "--connect-out"))) {
            const bool inputs = isOption(word, "--connect-in");
            const std::string option = inputs ? "--connect-in" : "--connect-out";
            std::vector<std::string>& ports =
                inputs ? liveOptions.connectIn : liveOptions.connectOut;
            // The "=" form gives exactly one port, and is the way to name a port that begins with
            // a dash. In "--connect-in=a b" the b is left over as a file name, which live refuses
            // below.
            if (word.size() > option.size()) {
                ports.push_back(nonEmptyValue(reader.valueOf(word, option), option));
            } else {
                // The spaced form needs at least one port and then takes words up to the next one
                // that starts with a dash. Repeating the option adds to the list.
                if (!reader.valueFollows()) throw usageError(option + " needs a port name");
                while (reader.valueFollows()) ports.push_back(reader.take());
            }
        } else if (live && word == "--no-connect") {
            liveOptions.noConnect = true;
        } else if (live && isOption(word, "--record")) {
            liveOptions.recordPath = fileNameValue(reader.valueOf(word, "--record"), "--record");
        } else if (live && isOption(word, "--record-input")) {
            liveOptions.recordInputPath =
                fileNameValue(reader.valueOf(word, "--record-input"), "--record-input");
        } else if (live && isOption(word, "--duration")) {
            liveOptions.durationSeconds = parseDurationSeconds(reader.valueOf(word, "--duration"));
        } else {
            // Switches without a value are compared whole, so "--float=1" ends here as well.
            throw usageError("unknown option \"" + word + "\" for " + command + " (try `murmelix " +
                             command + " --help`)");
        }
    }
    // Returns before the checks on file names and combinations, so `murmelix process --help` works
    // without IN and OUT.
    if (arguments.helpRequested) return arguments;

    // Each of these differs from its default only if it was given: parseCount refuses 0 and
    // parseFormatExtension refuses an empty extension.
    const bool batchOption =
        arguments.jobs != 0 || arguments.skipExisting || !arguments.outputExtension.empty();
    // A folder name selects the batch form, which fills inputPaths; the one-file form below fills
    // inputPath and outputPath instead.
    if (processing && !arguments.outputFolder.empty()) {
        if (files.empty())
            throw usageError("process -o needs at least one IN (try `murmelix process --help`)");
        for (const std::string& file : files)
            if (file == "-") throw usageError("process -o takes files, not standard input (\"-\")");
        if (arguments.assess)
            throw usageError(
                "--assess takes one file; measure a batch's files with `murmelix "
                "assess`");
        arguments.inputPaths = files;
    } else if (processing) {
        // Tested before the number of names, so "process -j 4 a b c" is told that -o is missing,
        // not that it gave three names.
        if (batchOption)
            throw usageError(
                "-j, --skip-existing and --format need -o DIR (try `murmelix "
                "process --help`)");
        if (files.size() != 2)
            throw usageError("process needs IN and OUT, got " + std::to_string(files.size()) +
                             " file names (try `murmelix process --help`)");
        arguments.inputPath = files[0];
        arguments.outputPath = files[1];
    } else if (arguments.command == Command::kAssess) {
        if (files.size() != 2)
            throw usageError("assess needs REFERENCE and PROCESSED, got " +
                             std::to_string(files.size()) +
                             " file names (try `murmelix assess --help`)");
        // assess borrows the two path fields: the reference is the input and the processed file
        // the output, although assess reads both. runAssessCommand relies on this order.
        arguments.inputPath = files[0];
        arguments.outputPath = files[1];
    } else if (live) {
        if (!files.empty())
            throw usageError(
                "live takes no file names; record with --record FILE (try "
                "`murmelix live --help`)");
        const LiveOptions& o = liveOptions;
        if (o.noConnect && (!o.connectIn.empty() || !o.connectOut.empty()))
            throw usageError("--no-connect and --connect-in/--connect-out contradict each other");
        // The test for an empty path is needed because two options that were not given are both
        // empty and would compare as equal.
        if (!o.recordPath.empty() && o.recordPath == o.recordInputPath)
            throw usageError("--record and --record-input name the same file " + o.recordPath);
    } else if (!files.empty()) {
        // Only info can get here, since help and version returned early and the other commands
        // have their own branches.
        throw usageError("info takes no file names (try `murmelix info --help`)");
    }
    return arguments;
}

}  // namespace host
