// murmelix: command-line host that runs audio files through Murmelix.so.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/file_processor.h"
#include "host/host_error.h"
#include "host/info_command.h"
#include "host/report.h"
#include "host/safe_output.h"
#include "instance/errors.h"
#include "instance/instance.h"
#include "instance/module_path.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"

using namespace host;
namespace instance = murmelix::instance;

namespace {

instance::Instance loadModule(const Arguments& arguments) {
    return instance::Instance(arguments.modulePath.empty() ? instance::defaultModulePath()
                                                           : arguments.modulePath);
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
        const instance::Instance module = loadModule(arguments);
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
        std::vector<instance::ParamAssignment> assignments;
        if (!arguments.presetPath.empty())
            assignments = instance::readPresetFile(arguments.presetPath).assignments;
        assignments.insert(assignments.end(), arguments.paramAssignments.begin(),
                           arguments.paramAssignments.end());
        const instance::ParamValues values = instance::resolveAssignments(assignments);
        checkOutputTarget(arguments);
        processFile(arguments, values, loadModule(arguments));
        return kExitSuccess;
    }
    }
    return kExitFailure;
}

// The exit status of each kind of error: what the user typed is a usage
// error, everything else a failure.
int report(const std::exception& error, int status) {
    // Every error is one line, whatever a library or the user put into it.
    std::fprintf(stderr, "murmelix: %s\n", asPrintableLine(error.what()).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int status = kExitFailure;
    try {
        status = run(argc, argv);
    } catch (const HostError& error) {
        status = report(error, error.exitStatus);
    } catch (const instance::SettingError& error) {
        status = report(error, kExitUsage);
    } catch (const std::exception& error) {
        status = report(error, kExitFailure);
    }
    // What went to standard output (the summary, `info`, the help) must have
    // arrived there: a full disk or a closed output is a failure, not a success.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "murmelix: cannot write to standard output%s%s\n",
                     flushError != 0 ? ": " : "", flushError != 0 ? std::strerror(flushError) : "");
        if (status == kExitSuccess) status = kExitFailure;
    }
    reraiseInterruptSignal();
    return status;
}
