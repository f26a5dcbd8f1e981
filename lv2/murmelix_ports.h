// The LV2 plugin's URI and port layout, shared by the plugin, its Turtle generator and the tests.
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
