// `murmelix process IN... -o DIR`: many files at once, one private module per worker.
#pragma once

#include <optional>

#include "host/shared/arguments.h"
#include "host/shared/range_selection.h"
#include "instance/param_names.h"

namespace host {

// Runs every IN into DIR on arguments.jobs workers (default: the cores this
// process may use), each with a private copy of the module that starts every
// file from its initial state. A file's failure does not stop the others; at
// the end one line per failed file on standard error and the summary on
// standard output. Returns 1 when any file failed, else 0. On an ending
// signal every worker stops, no temporary file stays, finished outputs stay,
// and the caller ends by the signal. With ranges, every file's are scrambled
// as the one-file form scrambles them, and the summary adds them up.
int processBatch(const Arguments& arguments, const murmelix::instance::ParamValues& values,
                 const std::optional<RangeSelection>& ranges);

// `murmelix process IN... -o DIR`: the settings and ranges from the command
// line, then processBatch.
int runBatchCommand(const Arguments& arguments);

}  // namespace host
