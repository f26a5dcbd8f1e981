// `murmelix presets`: the shipped presets, their parameters and how intelligible each leaves
// speech.
#pragma once

#include "host/shared/arguments.h"

namespace host {

// Lists every shipped preset: its name and description, the parameters it
// sets, the STOI reading stored with it and its file. A failure when there is none.
int runPresetsCommand(const Arguments& arguments);

}  // namespace host
