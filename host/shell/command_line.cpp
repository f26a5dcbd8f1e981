// The command line read through the option and command tables.
#include "host/shell/command_line.h"

#include <string>
#include <vector>

#include "host/shared/host_error.h"
#include "host/shell/commands.h"
#include "host/shell/options.h"

namespace host {

namespace {

// Walks the words after the command.
class OptionReader {
public:
    OptionReader(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}

    bool done() const { return next_ >= argc_; }
    // Whether the next word is a value rather than an option.
    bool valueFollows() const {
        return !done() && argv_[next_][0] != '\0' && argv_[next_][0] != '-';
    }
    std::string take() { return argv_[next_++]; }

    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::string valueOf(const std::string& word, const std::string& option) {
        if (word.size() > option.size() && word.compare(0, option.size() + 1, option + "=") == 0)
            return word.substr(option.size() + 1);
        if (done()) throw usageError(option + " needs a value");
        return take();
    }

private:
    int argc_;
    char** argv_;
    int next_;
};

// An option word and the option it names: "--block", "--block=64", "-p",
// and a short name with its value joined to it, "-j4".
struct OptionWord {
    const OptionSpec* option = nullptr;
    std::string spelled;       // "--block", "-j"
    bool joinedValue = false;  // "-j4": the value is the rest of the word
};

OptionWord matchOption(const std::string& word) {
    for (const OptionSpec& option : optionTable()) {
        const std::string longName = option.longName;
        const bool takesValue = option.argument != OptionArgument::kNone;
        if (word == longName ||
            (takesValue && word.compare(0, longName.size() + 1, longName + "=") == 0))
            return {&option, longName, false};
        if (!option.shortName) continue;
        const std::string shortName = option.shortName;
        if (word == shortName) return {&option, shortName, false};
        if (takesValue && word.size() > 2 && word.compare(0, 2, shortName) == 0)
            return {&option, shortName, true};
    }
    return {};
}

// Reads one option's values from `word` and the words after it into `arguments`.
void readOption(const OptionWord& found, const std::string& word, OptionReader& reader,
                Arguments& arguments) {
    const OptionSpec& option = *found.option;
    switch (option.argument) {
    case OptionArgument::kNone: option.store(arguments, "", found.spelled); return;
    case OptionArgument::kOne:
        option.store(arguments,
                     found.joinedValue ? word.substr(2) : reader.valueOf(word, found.spelled),
                     found.spelled);
        return;
    case OptionArgument::kOneOrMore:
        if (word.size() > found.spelled.size()) {
            option.store(arguments, reader.valueOf(word, found.spelled), found.spelled);
            return;
        }
        if (!reader.valueFollows()) throw usageError(found.spelled + " needs a port name");
        while (reader.valueFollows()) option.store(arguments, reader.take(), found.spelled);
        return;
    }
}

// The command's options into `arguments`; the file names, in order.
std::vector<std::string> readWords(const CommandSpec& command, int argc, char** argv,
                                   Arguments& arguments) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    OptionReader reader(argc, argv, 2);
    while (!reader.done()) {
        const std::string word = reader.take();
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            files.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionWord found = matchOption(word);
        if (!found.option || !(found.option->takenBy & commandBit(command.command)))
            throw usageError("unknown option \"" + word + "\" for " + command.name +
                             " (try `murmelix " + command.name + " --help`)");
        readOption(found, word, reader, arguments);
    }
    return files;
}

}  // namespace

Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    if (argc < 2) throw usageError("no command given (try `murmelix --help`)");
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        arguments.command = Command::kHelp;
        return arguments;
    }
    if (word == "--version") {
        arguments.command = Command::kVersion;
        return arguments;
    }
    const CommandSpec* command = findCommand(word);
    if (!command) throw usageError("unknown command \"" + word + "\" (try `murmelix --help`)");
    if (command->notBuilt) throw failure(command->notBuilt);
    arguments.command = command->command;
    const std::vector<std::string> files = readWords(*command, argc, argv, arguments);
    if (!arguments.helpRequested) command->takeFiles(files, arguments);
    return arguments;
}

}  // namespace host
