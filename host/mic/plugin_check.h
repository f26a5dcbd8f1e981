// Whether the bundle's plugin runs, checked in this process before PipeWire is asked to run it.
#pragma once

#include <string>

namespace host::mic {

// Loads BUNDLE/murmelix_lv2.so, finds the plugin and instantiates it once, as PipeWire's
// filter-chain will. PipeWire makes the source before it instantiates the plugin, and a
// source whose plugin failed would pass the microphone through unscrambled, so a failure
// here is thrown (host::failure) naming the cause. A build without the LV2 headers checks
// only that the module loads.
void checkPluginRuns(const std::string& bundle);

}  // namespace host::mic
