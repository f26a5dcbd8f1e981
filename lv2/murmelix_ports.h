// The LV2 plugin's URI and port layout, shared by the plugin, its Turtle generator, the hosts
// that load it (`murmelix mic`) and the tests.
#pragma once

#include "include/murmelix_params.h"

#define MURMELIX_LV2_URI "urn:tarvolo:murmelix"

// Audio ports first, then one control input per parameter in the list's
// order: port kFirstControlPort + i is parameter i, its symbol the identifier.
enum MurmelixPort : unsigned {
    kInLeftPort = 0,
    kInRightPort = 1,
    kOutLeftPort = 2,
    kOutRightPort = 3,
    kFirstControlPort = 4,
    kPortCount = kFirstControlPort + murmelix::kParamCount,
};

// The audio ports' symbols, by MurmelixPort.
inline constexpr const char* kAudioPortSymbols[kFirstControlPort] = {"in_l", "in_r", "out_l",
                                                                     "out_r"};
