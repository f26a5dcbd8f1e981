// `murmelix live`: the module as a JACK client, controlled from standard input.
#pragma once

#include "host/shared/arguments.h"
#include "instance/instance.h"
#include "instance/param_names.h"

namespace host::live {

// Runs until `quit`, the end of input (without --duration), the duration, a
// signal or the server's going away; returns the exit status. The settings
// are applied after the defaults.
int runLive(const Arguments& arguments, const murmelix::instance::ParamValues& settings,
            const murmelix::instance::Instance& module);

// `murmelix live`: the settings from the command line and the recording
// targets checked, the module loaded, then runLive.
int runLiveCommand(const Arguments& arguments);

// Refuses, before anything starts, recording targets whose extension names
// no format libsndfile writes.
void checkRecordingTargets(const LiveOptions& options);

}  // namespace host::live
