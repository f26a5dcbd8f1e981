// murmelix: command-line host that runs audio files through Murmelix.so.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/assess/assess_command.h"
#include "host/batch/batch_processor.h"
#include "host/info/info_command.h"
#include "host/mic/mic_command.h"
#include "host/presets/presets_command.h"
#include "host/process/process_command.h"
#include "host/shared/host_error.h"
#include "host/shared/interruption.h"
#include "host/shared/report.h"
#include "host/shared/safe_output.h"
#include "host/shell/command_line.h"
#include "host/shell/commands.h"
#include "instance/errors.h"
#if MURMELIX_HAVE_LIVE
#include "host/live/live_command.h"
#endif

using namespace host;

namespace {

// The commands that write files or play audio note the ending signals and
// clean up before they end by one; the others end at once, as any program.
int runCommand(const Arguments& arguments) {
    switch (arguments.command) {
    case Command::kInfo: return runInfoCommand(arguments);
    case Command::kAssess: return runAssessCommand(arguments);
    case Command::kPresets: return runPresetsCommand(arguments);
    case Command::kMic: return mic::runMicCommand(arguments);
    case Command::kProcess:
        installInterruptHandlers();
        return arguments.outputFolder.empty() ? runProcessCommand(arguments)
                                              : runBatchCommand(arguments);
    case Command::kLive:
#if MURMELIX_HAVE_LIVE
        installInterruptHandlers();
        return live::runLiveCommand(arguments);
#else
        break;  // refused by the parser
#endif
    case Command::kHelp:
    case Command::kVersion: break;
    }
    return kExitFailure;
}

int run(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    if (arguments.command == Command::kHelp) {
        std::fputs(mainHelp().c_str(), stdout);
        return kExitSuccess;
    }
    // The program's own version; `info` reports the loaded module's.
    if (arguments.command == Command::kVersion) {
        std::puts("murmelix " MURMELIX_VERSION);
        return kExitSuccess;
    }
    if (arguments.helpRequested) {
        if (const CommandSpec* command = findCommand(arguments.command))
            std::fputs(command->help().c_str(), stdout);
        return kExitSuccess;
    }
    return runCommand(arguments);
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
    } catch (const murmelix::instance::SettingError& error) {
        status = report(error, kExitUsage);
    } catch (const std::exception& error) {
        status = report(error, kExitFailure);
    }
    return finishRun(status);
}
