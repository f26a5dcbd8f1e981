// One audio file through the module into another: the run that `process` and a batch share.
#pragma once

#include <optional>
#include <string>

#include "host/shared/arguments.h"
#include "host/shared/range_selection.h"
#include "host/shared/report.h"
#include "host/shared/safe_output.h"
#include "instance/instance.h"
#include "instance/param_names.h"

namespace host {

// What a file's run says while it runs, and to whom: the one-file form
// prints and draws at once, a batch gathers it for its own report.
class FileRunListener {
public:
    virtual ~FileRunListener() = default;
    virtual void note(const std::string& message) = 0;
    virtual void warning(const std::string& message) = 0;
    // Once before the first block; expectedFrames 0 when the length is not known.
    virtual void started(long long expectedFrames, int sampleRateHz) = 0;
    // After every block: frames written so far.
    virtual void progressed(long long framesWritten) = 0;
    // Once writing has ended, however it ended.
    virtual void stopped() = 0;
};

// What a finished run reports.
struct FileRunResult {
    RunFigures figures;
    bool floatOutput = false;
};

// Checks the files, sets the parameters, runs IN through the module in
// blocks and writes OUT through a temporary file; throws HostError on any
// failure, leaving no OUT. The module is initialised for IN's rate; values
// are set over what the module holds, so a module that ran before needs its
// defaults set first. Only arguments' options are read, not its file names.
// An ending signal ends it (interruption.h): the caller has installed the handlers.
// With ranges, the module still runs over all of IN, and OUT is IN outside
// them and the scramble inside them.
FileRunResult runFile(const std::string& inputPath, const std::string& outputPath,
                      const Arguments& arguments, const murmelix::instance::ParamValues& values,
                      const std::optional<RangeSelection>& ranges,
                      const murmelix::instance::Instance& module, FileRunListener& listener,
                      WrittenNote written);

// The usage errors about OUT that must stop the run before anything is
// loaded or written: no known format, a folder, the same file as IN.
void checkOutputTarget(const std::string& inputPath, const std::string& outputPath);

}  // namespace host
