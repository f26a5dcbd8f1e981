// murmelix: command-line host that runs audio files through Murmelix.so.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/file_processor.h"
#include "host/host_error.h"
#include "host/info_command.h"
#include "host/module_loader.h"
#include "host/param_names.h"
#include "host/safe_output.h"

using namespace host;

namespace {

// Every error is one line, whatever a library put into its message.
std::string asOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string modulePathOf(const Arguments& arguments) {
    return arguments.modulePath.empty() ? defaultModulePath() : arguments.modulePath;
}

int run(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    switch (arguments.command) {
    case Command::kHelp: std::fputs(kMainHelp, stdout); return kExitSuccess;
    case Command::kInfo: {
        if (arguments.helpRequested) {
            std::fputs(kInfoHelp, stdout);
            return kExitSuccess;
        }
        const LoadedModule module = loadModule(modulePathOf(arguments));
        printInfo(module);
        module.shutdown();
        return kExitSuccess;
    }
    case Command::kProcess: {
        if (arguments.helpRequested) {
            std::fputs(processHelp().c_str(), stdout);
            return kExitSuccess;
        }
        // Everything the user can get wrong on the command line is answered
        // before the module is loaded or a file is opened.
        std::vector<ParamAssignment> assignments;
        if (!arguments.presetPath.empty()) assignments = readPresetFile(arguments.presetPath);
        assignments.insert(assignments.end(), arguments.paramAssignments.begin(),
                           arguments.paramAssignments.end());
        const ParamValues values = resolveAssignments(assignments);
        checkOutputTarget(arguments);
        processFile(arguments, values, loadModule(modulePathOf(arguments)));
        return kExitSuccess;
    }
    }
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    int status = kExitFailure;
    try {
        status = run(argc, argv);
    } catch (const HostError& error) {
        std::fprintf(stderr, "murmelix: %s\n", asOneLine(error.what()).c_str());
        status = error.exitStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murmelix: %s\n", asOneLine(error.what()).c_str());
        status = kExitFailure;
    }
    reraiseInterruptSignal();
    return status;
}
