// `murmelix process IN OUT`: one audio file through the module into another.
#include "host/process/process_command.h"

#include <optional>
#include <string>

#include "host/shared/file_run.h"
#include "host/shared/host_error.h"
#include "host/shared/module_settings.h"
#include "host/shared/range_selection.h"
#include "host/shared/report.h"
#include "host/shared/safe_output.h"
#include "instance/instance.h"

namespace host {

namespace {

// The one-file form's listener: everything at once, on standard error.
class TerminalListener : public FileRunListener {
public:
    explicit TerminalListener(bool quiet) : quiet_(quiet) {}
    void note(const std::string& message) override { printNote(quiet_, message); }
    void warning(const std::string& message) override { printWarning(quiet_, message); }
    void started(long long expectedFrames, int) override {
        bar_ = startProgressBar(quiet_, expectedFrames);
    }
    void progressed(long long framesWritten) override { updateProgressBar(bar_, framesWritten); }
    void stopped() override { clearProgressBar(bar_); }

private:
    bool quiet_;
    ProgressBar bar_;
};

// The module's use ends with qulm_mod_shutdown, however the run ends.
struct ShutdownAtEnd {
    const murmelix::instance::Instance& module;
    ~ShutdownAtEnd() { module.shutdown(); }
};

}  // namespace

int runProcessCommand(const Arguments& arguments) {
    // Everything the user can get wrong on the command line is answered
    // before the module is loaded or a file is opened.
    const murmelix::instance::ParamValues values = resolveSettings(arguments);
    const std::optional<RangeSelection> ranges =
        selectRanges(arguments.ranges,
                     [&](const std::string& warning) { printWarning(arguments.quiet, warning); });
    checkOutputTarget(arguments.inputPath, arguments.outputPath);
    const murmelix::instance::Instance module = loadModule(arguments);
    const ShutdownAtEnd shutdownAtEnd{module};
    TerminalListener listener(arguments.quiet);
    const FileRunResult result = runFile(arguments.inputPath, arguments.outputPath, arguments,
                                         values, ranges, module, listener, WrittenNote::kListed);
    printSummary(arguments.quiet, arguments.outputPath, result.figures, result.floatOutput);
    return kExitSuccess;
}

}  // namespace host
