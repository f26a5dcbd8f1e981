// Static storage of the parameter store, and the per-block snapshot of it.
#include "module/param_store.h"

#include <utility>

namespace murmelix {

namespace {

// Built from the list by position, so every row gets its own default.
template <std::size_t... Index>
constexpr ParamStore storeOfDefaults(std::index_sequence<Index...>) {
    return ParamStore{{kParamList[Index].defaultValue...}};
}

}  // namespace

// Constant-initialised: the defaults are in force from load.
ParamStore gParams = storeOfDefaults(std::make_index_sequence<kParamCount>{});

EngineParams takeParamSnapshot() {
    float values[kParamCount];
    for (int index = 0; index < kParamCount; ++index) values[index] = gParams[index].load();
    EngineParams params;
    params.grainSizeMs = values[kGrainSizeMs];
    params.grainRateHz = values[kGrainRateHz];
    params.rateJitter = values[kRateJitter];
    params.scrambleDepthMs = values[kScrambleDepthMs];
    params.reverseChance = values[kReverseChance];
    params.pitchScramble = values[kPitchScramble];
    params.repeatChance = values[kRepeatChance];
    params.panScramble = values[kPanScramble];
    params.density = values[kDensity];
    params.mix = values[kMix];
    return params;
}

}  // namespace murmelix
