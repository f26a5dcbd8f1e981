// `murmelix assess REFERENCE PROCESSED`: how intelligible the processed speech still is.
#pragma once

#include "host/shared/arguments.h"

namespace host {

// Measures PROCESSED (the output path) against REFERENCE (the input path) and
// prints one line with the score and its reading.
int runAssessCommand(const Arguments& arguments);

}  // namespace host
