// `murmelix assess REFERENCE PROCESSED`: how intelligible the processed speech still is.
#include "host/assess/assess_command.h"

#include <cstdio>

#include "host/shared/host_error.h"
#include "host/shared/intelligibility.h"
#include "host/shared/report.h"

namespace host {

int runAssessCommand(const Arguments& arguments) {
    const murmelix::analysis::StoiScore score =
        assessFiles(arguments.inputPath, arguments.outputPath);
    std::printf("murmelix: %s against %s: %s\n", asPrintableLine(arguments.outputPath).c_str(),
                asPrintableLine(arguments.inputPath).c_str(), describeScore(score).c_str());
    return kExitSuccess;
}

}  // namespace host
