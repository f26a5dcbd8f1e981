// The commands: what each is called, its --help and the file names it takes.
#include "host/shell/commands.h"

#include <cstdio>
#include <string>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "host/shared/host_error.h"
#include "host/shared/intelligibility.h"
#include "host/shared/range_selection.h"
#include "host/shell/usage.h"

#ifndef MURMELIX_HAVE_LIVE
#error "the build says whether `live` is built: MURMELIX_HAVE_LIVE=0 or 1"
#endif

namespace host {

namespace {

// Null when `live` is built, else the message that stands in for the command. It goes into the
// notBuilt field of the `live` row: parseArguments throws it as soon as the command is found,
// before it reads an option, so even `live --help` ends with this message. It is a failure rather
// than a usage error, as the command line itself was right.
const char* const kLiveNotBuilt =
    MURMELIX_HAVE_LIVE ? nullptr
                       : "this murmelix was built without `live` (JACK): build it with "
                         "-DMURMELIX_BUILD_LIVE=ON (needs libjack), or install the murmelix "
                         "package";

// The names a NAME may be, for the help of the commands that take -p.
std::string paramNamesHelp() {
    std::string text = "NAME is an identifier, a display name (any case) or an index:\n";
    // The number printed is the position in kParamList, the same index that applySettings hands to
    // the module's setParam, so the order of that list is part of what users may type.
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        std::string line =
            "  " + std::to_string(index) + "  " + murmelix::kParamList[index].identifier;
        // Pads to a fixed column so the display names line up. With a one-digit index,
        // repeatChance takes 5 + 12 = 17 characters and gets 5 blanks. resize also cuts: with such
        // an index, an identifier of more than 17 characters would lose its end here.
        line.resize(22, ' ');
        text += line + "\"" + murmelix::kParamList[index].displayName + "\"\n";
    }
    return text +
           "`murmelix info` shows ranges and defaults. Values outside a range are used as given.\n";
}

// Like the other help functions below, this one is stored in its row of commandTable() as a
// function, so the text is put together only when it is called.
std::string infoHelp() {
    return "usage: murmelix info [--module PATH]\n"
           "\n"
           "Prints the module's name, author and version, where it was loaded from, the\n"
           "program's version, and the module's parameters: index, identifier, display\n"
           "name, minimum, maximum and default.\n"
           "\n" +
           optionHelp(kInfo, OptionGroup::kGeneral);
}

// The batch options, the general ones and those for ranges are separate groups of the same
// command, each fetched on its own so that prose can stand between them. An option filed under
// another group would not show up here.
std::string processHelp() {
    return "usage: murmelix process IN OUT [options]\n"
           "       murmelix process IN... -o DIR [-j N] [--skip-existing] [--format EXT] "
           "[options]\n"
           "\n"
           "Reads IN (WAV, FLAC, Ogg, AIFF, ... whatever libsndfile reads; mono or stereo),\n"
           "scrambles it and writes stereo OUT in the format its extension names, with\n"
           "IN's sample format. OUT appears only when it is complete.\n"
           "\n"
           "With -o, every IN goes to DIR under its own name; each output is what the\n"
           "one-file form gives for it. A file that fails does not stop the others.\n" +
           optionHelp(kProcess, OptionGroup::kBatch) + "\n" +
           optionHelp(kProcess, OptionGroup::kGeneral) +
           "\n"
           "Only parts of IN, the rest left as it is, bit for bit:\n" +
           optionHelp(kProcess, OptionGroup::kRanges) + "\n" + paramNamesHelp();
}

std::string liveHelp() {
    return "usage: murmelix live [options]\n"
           "\n"
           "Runs as a JACK client (also on PipeWire's JACK support): scrambles what reaches\n"
           "its ports in_left and in_right and plays it on out_left and out_right. It needs\n"
           "a running server; it never starts one.\n"
           "\n" +
           optionHelp(kLive, OptionGroup::kGeneral) +
           "\n"
           "Commands on standard input, one a line: NAME=VALUE (several on one line are\n"
           "applied together), preset PRESET, reset, show, help, quit. A change is applied\n"
           "from the next period on. The end of standard input ends the run, unless\n"
           "--duration is given.\n"
           "\n" +
           paramNamesHelp();
}

std::string assessHelp() {
    // The figures come from the constants of the analysis code, so the help follows when one of
    // them changes. snprintf stops at the size of the buffer: text grown past 399 characters would
    // lose its end without an error, so enlarge the buffer along with the text.
    char limits[400];
    std::snprintf(limits, sizeof limits,
                  "from 0 to 1, and the best STOI over delays of PROCESSED of 0 to %g s,\n"
                  "since grains replay the past. Any rate from %g Hz, mono or stereo (the\n"
                  "mono sum); non-finite samples count as silence. No verdict where less\n"
                  "than %g s of speech is compared, or where the best delay may lie past\n"
                  "the search. The reading of the best STOI:\n",
                  murmelix::analysis::kDefaultSearchSeconds,
                  murmelix::analysis::kLowestMeasuredRateHz,
                  murmelix::analysis::kReliableSpeechSeconds);
    // The literal before `limits` needs a std::string on its right, because two character pointers
    // cannot be added.
    return "usage: murmelix assess REFERENCE PROCESSED\n"
           "\n"
           "Measures how intelligible the speech of REFERENCE remains in PROCESSED:\n"
           "STOI, the short-time objective intelligibility measure (Taal et al., 2011),\n" +
           std::string(limits) + intelligibilityScale() + ".\n";
}

std::string presetsHelp() {
    return "usage: murmelix presets\n"
           "\n"
           "Lists the shipped presets, which --preset and live's `preset` take by name:\n"
           "what each does, the parameters it sets, and the STOI reading (see `murmelix\n"
           "assess --help`) of examples/speech.wav processed with it. They are found in\n"
           "presets/ beside this program, or ../share/murmelix/presets from it.\n";
}

std::string micHelp() {
    return "usage: murmelix mic on [--preset PRESET] [-p NAME=VALUE...] [--source NAME]\n"
           "                       [--force]\n"
           "       murmelix mic off [--force]\n"
           "       murmelix mic status\n"
           "\n"
           "A scrambled microphone on PipeWire: `on` adds a source \"Murmelix microphone\"\n"
           "(node murmelix_mic) that scrambles the default source, or --source NAME, with\n"
           "the preset (default privacy) and -p values, through the LV2 plugin in\n"
           "PipeWire's filter-chain. Programs list it among their microphones. It runs\n"
           "until `off` or until PipeWire stops; `on` again replaces it. `status` says\n"
           "whether it is there, which source it listens to and with what settings.\n"
           "While programs record from it, `off` and `on` refuse without --force: PipeWire\n"
           "would move those programs to the unscrambled microphone.\n"
           "\n"
           "Record only from a source that exists: pw-record --target NAME records the\n"
           "unscrambled default source when there is no NAME. `murmelix mic status` or\n"
           "`pw-cli ls Node` shows it first; with -P '{ node.dont-reconnect = true }'\n"
           "pw-record waits instead.\n"
           "\n" +
           optionHelp(kMic, OptionGroup::kGeneral) + "\n" + paramNamesHelp();
}

std::string fileCount(size_t count) { return std::to_string(count) + " file names"; }

// Chooses between the two forms of `process` by whether an output folder was given. parseArguments
// calls it after every word has been read, so options count wherever they stood among the names,
// and skips it when help was requested, so `process --help` needs no files. The batch form fills
// inputPaths, the one-file form inputPath and outputPath; neither touches the other's fields.
void takeProcessFiles(const std::vector<std::string>& files, Arguments& arguments) {
    // Range options apply to both forms, so they are checked before the forms part.
    checkRangeOptions(arguments.ranges);
    if (!arguments.outputFolder.empty()) {
        if (files.empty())
            throw usageError("process -o needs at least one IN (try `murmelix process --help`)");
        // readWords passes a lone "-" on as a file name, so it has to be refused here. A file
        // really called "-" can still be given as "./-".
        for (const std::string& file : files)
            if (file == "-") throw usageError("process -o takes files, not standard input (\"-\")");
        if (arguments.assess)
            throw usageError(
                "--assess takes one file; measure a batch's files with `murmelix assess`");
        arguments.inputPaths = files;
        return;
    }
    // Refused rather than ignored, since they mean nothing for a single file; 0 jobs and an empty
    // extension stand for "not given". This comes before the count of names, so `process a.wav
    // b.wav c.wav -j 2` is told about the missing -o DIR and not about having three names.
    if (arguments.jobs != 0 || arguments.skipExisting || !arguments.outputExtension.empty())
        throw usageError(
            "-j, --skip-existing and --format need -o DIR (try `murmelix process --help`)");
    if (files.size() != 2)
        throw usageError("process needs IN and OUT, got " + fileCount(files.size()) +
                         " (try `murmelix process --help`)");
    arguments.inputPath = files[0];
    arguments.outputPath = files[1];
}

// Uses the path fields of `process` for another purpose: inputPath holds REFERENCE and outputPath
// holds PROCESSED, which here is a file to be measured and not one to be written.
void takeAssessFiles(const std::vector<std::string>& files, Arguments& arguments) {
    if (files.size() != 2)
        throw usageError("assess needs REFERENCE and PROCESSED, got " + fileCount(files.size()) +
                         " (try `murmelix assess --help`)");
    arguments.inputPath = files[0];
    arguments.outputPath = files[1];
}

// The checks on pairs of options stand here because neither option can tell, while it is being
// read, whether the other will follow.
void takeLiveFiles(const std::vector<std::string>& files, Arguments& arguments) {
    if (!files.empty())
        throw usageError(
            "live takes no file names; record with --record FILE (try `murmelix live --help`)");
    const LiveOptions& live = arguments.live;
    if (live.noConnect && (!live.connectIn.empty() || !live.connectOut.empty()))
        throw usageError("--no-connect and --connect-in/--connect-out contradict each other");
    // Without the first test, a run with neither option would fail, as two empty paths are equal.
    // The paths are compared as they were typed.
    if (!live.recordPath.empty() && live.recordPath == live.recordInputPath)
        throw usageError("--record and --record-input name the same file " + live.recordPath);
}

// The word after `mic` arrives in `files` like a file name, since readWords sorts words only into
// options and the rest. The action has to be settled first, because the checks after it depend on
// it.
void takeMicFiles(const std::vector<std::string>& files, Arguments& arguments) {
    const std::vector<std::pair<const char*, MicAction>> actions = {
        {"on", MicAction::kOn}, {"off", MicAction::kOff}, {"status", MicAction::kStatus}};
    bool known = false;
    // Exactly one word is accepted: none, two (`mic on off`) or an unknown one all leave `known`
    // false and end in the same usage error.
    if (files.size() == 1)
        for (const auto& [name, action] : actions)
            if (files[0] == name) {
                arguments.mic.action = action;
                known = true;
            }
    if (!known) throw usageError("mic needs one of on, off and status (try `murmelix mic --help`)");
    const bool setsSomething = !arguments.preset.empty() || !arguments.paramAssignments.empty() ||
                               !arguments.mic.sourceName.empty();
    // Only `on` starts something that settings could apply to, so `mic off -p NAME=VALUE` is an
    // error instead of a value silently dropped.
    if (arguments.mic.action != MicAction::kOn && setsSomething)
        throw usageError("--preset, -p and --source go with `mic on`");
    // `status` only reports, so there is no refusal for --force to override.
    if (arguments.mic.action == MicAction::kStatus && arguments.mic.force)
        throw usageError("--force goes with `mic on` and `mic off`");
}

// Shared by the commands without file names. It finds the name for its message through
// arguments.command, which parseArguments must therefore set before it calls takeFiles.
void takeNoFiles(const std::vector<std::string>& files, Arguments& arguments) {
    if (files.empty()) return;
    const CommandSpec* command = findCommand(arguments.command);
    const std::string name = command ? command->name : "";
    throw usageError(name + " takes no file names (try `murmelix " + name + " --help`)");
}

}  // namespace

// One row for each command that can be run; parsing, the lookups below and mainHelp all work from
// it. The table is built on the first call and lives until the program ends, so the pointers that
// findCommand returns stay valid. Row order is the order in the main help, and a command with two
// forms, such as `process`, has two summaries in one row.
const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> table = {
        {Command::kInfo,
         "info",
         {{"info", "the module's name, version and parameter table"}},
         infoHelp,
         takeNoFiles,
         nullptr},
        {Command::kProcess,
         "process",
         {{"process IN OUT [...]", "scramble audio file IN into OUT"},
          {"process IN... -o DIR", "scramble many files into folder DIR, on every core"}},
         processHelp,
         takeProcessFiles,
         nullptr},
        {Command::kLive,
         "live",
         {{"live [...]", "scramble live audio through a JACK server"}},
         liveHelp,
         takeLiveFiles,
         kLiveNotBuilt},
        {Command::kAssess,
         "assess",
         {{"assess REF PROCESSED", "how intelligible PROCESSED still is (STOI against REF)"}},
         assessHelp,
         takeAssessFiles,
         nullptr},
        {Command::kMic,
         "mic",
         {{"mic on|off|status", "a scrambled microphone on PipeWire"}},
         micHelp,
         takeMicFiles,
         nullptr},
        {Command::kPresets,
         "presets",
         {{"presets", "the shipped presets and the STOI reading of each"}},
         presetsHelp,
         takeNoFiles,
         nullptr},
    };
    return table;
}

// Matches the whole word, case included, and returns null for an unknown one, which parseArguments
// turns into a usage error. The words for help and version have no row; parseArguments handles
// them before it looks here.
const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& command : commandTable())
        if (name == command.name) return &command;
    return nullptr;
}

// Null for kHelp and kVersion, which have no row, so callers must test the result.
const CommandSpec* findCommand(Command which) {
    for (const CommandSpec& command : commandTable())
        if (which == command.command) return &command;
    return nullptr;
}

std::string mainHelp() {
    std::string text =
        "usage: murmelix COMMAND [options]\n"
        "\n"
        "Runs audio files through the Murmelix granular speech scrambler (Murmelix.so).\n"
        "\n"
        "commands:\n";
    for (const CommandSpec& command : commandTable()) {
        for (const auto& [synopsis, summary] : command.summaries) {
            std::string line = std::string("  ") + synopsis;
            // Lines up the summaries in column 25. The longest synopses have 20 characters, 22
            // with the indent, which leaves 3 blanks; one of more than 23 would be cut.
            line.resize(25, ' ');
            // A command that was not built stays in the list, marked, so that users learn it
            // exists.
            text += line + summary + (command.notBuilt ? " (not in this build)" : "") + "\n";
        }
    }
    return text +
           "\n"
           "`murmelix COMMAND --help` describes a command; `murmelix --version` prints\n"
           "the program's version. Exit status: 0 on success, 2 for a usage error, 1 for\n"
           "any other failure.\n";
}

}  // namespace host
