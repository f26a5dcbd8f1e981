// murmelix: command-line host that runs audio files through Murmelix.so.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/batch_processor.h"
#include "host/file_processor.h"
#include "host/host_error.h"
#include "host/info_command.h"
#include "host/intelligibility.h"
#include "host/live/live_command.h"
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

// --preset, then every -p in order.
instance::ParamValues resolveSettings(const Arguments& arguments) {
    std::vector<instance::ParamAssignment> assignments;
    if (!arguments.presetPath.empty())
        assignments = instance::readPresetFile(arguments.presetPath).assignments;
    assignments.insert(assignments.end(), arguments.paramAssignments.begin(),
                       arguments.paramAssignments.end());
    return instance::resolveAssignments(assignments);
}

int run(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    switch (arguments.command) {
    case Command::kHelp: std::fputs(kMainHelp, stdout); return kExitSuccess;
    // The program's own version; `info` reports the loaded module's.
    case Command::kVersion: std::puts("murmelix " MURMELIX_VERSION); return kExitSuccess;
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
        const instance::ParamValues values = resolveSettings(arguments);
        if (!arguments.outputFolder.empty()) return processBatch(arguments, values);
        checkOutputTarget(arguments.inputPath, arguments.outputPath);
        processFile(arguments, values, loadModule(arguments));
        return kExitSuccess;
    }
    case Command::kAssess: {
        if (arguments.helpRequested) {
            std::fputs(assessHelp().c_str(), stdout);
            return kExitSuccess;
        }
        const FileAssessment assessed = assessFiles(arguments.inputPath, arguments.outputPath);
        if (!assessed.warning.empty()) printWarning(false, assessed.warning);
        std::printf("murmelix: %s against %s: %s\n", asPrintableLine(arguments.outputPath).c_str(),
                    asPrintableLine(arguments.inputPath).c_str(),
                    describeScore(assessed.score).c_str());
        return kExitSuccess;
    }
    case Command::kLive: {
        if (arguments.helpRequested) {
            std::fputs(liveHelp().c_str(), stdout);
            return kExitSuccess;
        }
        const instance::ParamValues values = resolveSettings(arguments);
        live::checkRecordingTargets(arguments.live);
        return live::runLive(arguments, values, loadModule(arguments));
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

// What happened after OUT was replaced is said with OUT named as written,
// never as "not written". A signal noted by then still ends the program by
// that signal: Ctrl-C is meant to stop a calling script too, and bash stops
// only when its child died by SIGINT; an exit status of 0 would let the
// script run on. A broken pipe ends it by SIGPIPE, as any pipeline member.
int finishRun(int status) {
    const std::string note = writtenNote();
    // What went to standard output (the summary, `info`, the help) must have
    // arrived there: a full disk or a closed output is a failure, not a
    // success. The cause is known when this flush is the one that fails, or
    // by its signal for a broken pipe.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = interruptSignal() == SIGPIPE ? EPIPE : errno;
    if (!flushed || std::ferror(stdout)) {
        const std::string cause =
            flushError != 0 ? std::string(": ") + std::strerror(flushError) : "";
        std::fprintf(stderr, "murmelix: cannot write to standard output%s%s\n", cause.c_str(),
                     note.c_str());
        status = kExitFailure;
    } else if (interruptSignal() != 0 && !note.empty()) {
        std::fprintf(stderr, "murmelix: interrupted%s\n", note.c_str());
    }
    reraiseInterruptSignal();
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
    return finishRun(status);
}
