// The commands: what each is called, its --help and the file names it takes.
#pragma once

#include <string>
#include <vector>

#include "host/shared/arguments.h"
#include "host/shell/options.h"

namespace host {

struct CommandSpec {
    Command command;
    const char* name;  // as typed
    // Its lines in `murmelix --help`: "NAME ARGS", then what it does.
    std::vector<std::pair<const char*, const char*>> summaries;
    std::string (*help)();
    // Takes the file names from the command line into `arguments` after
    // checking them and the options against each other; a usage error otherwise.
    void (*takeFiles)(const std::vector<std::string>& files, Arguments& arguments);
    // What the command says in a build that leaves it out; nullptr when it is built.
    const char* notBuilt;
};

// Every command, in the order `murmelix --help` lists them.
const std::vector<CommandSpec>& commandTable();

// The command of that name, or nullptr.
const CommandSpec* findCommand(const std::string& name);

// The row of that command, or nullptr.
const CommandSpec* findCommand(Command command);

// `murmelix --help`.
std::string mainHelp();

}  // namespace host
