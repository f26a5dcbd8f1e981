// What the module gives offline for a recorded input, with settings changed at given frames.
#pragma once

#include <vector>

#include "tests/common/param_sets.h"

namespace livetest {

// From `frame` on, every parameter has the values in `params`.
struct ParamChange {
    long long frame;
    murmelix_test::ParamArray params;
};

// Interleaved stereo `input` through the real Murmelix.so (dlopened as a host loads it),
// initialised at `rateHz` with `initial`, each change made before its frame is processed.
std::vector<float> renderOffline(const std::vector<float>& input, int rateHz,
                                 const murmelix_test::ParamArray& initial,
                                 const std::vector<ParamChange>& changes = {});

}  // namespace livetest
