// The settings of one block, derived once from its parameter values.
#include "engine/block_settings.h"

#include <math.h>

#include "engine/engine_state.h"

namespace murmelix {

namespace {

// 6 for anything above 6 (infinity too), 1 for NaN, otherwise rounded with
// halves away from zero and raised to at least 1. Values below 0.5 would round
// to 0 or less, so they are answered before lroundf, which keeps the rounding
// away from inputs it cannot represent.
int densityLimitFor(float density) {
    if (density > 6.0f) return kVoiceCount;
    if (!(density >= 0.5f)) return 1;  // NaN fails every comparison
    return static_cast<int>(lroundf(density));
}

// The rate as a float. Beyond float's range IEEE conversion gives an
// infinity; it is spelled out because C++ leaves that conversion undefined.
// 0x1.ffffffp127 is half-way between FLT_MAX and 2^128: from there on, round to
// nearest (ties to even) gives infinity.
float sampleRateAsFloat(double sampleRateHz) {
    if (sampleRateHz >= 0x1.ffffffp127) return HUGE_VALF;
    if (sampleRateHz <= -0x1.ffffffp127) return -HUGE_VALF;
    return static_cast<float>(sampleRateHz);
}

}  // namespace

BlockSettings deriveBlockSettings(const EngineParams& params) {
    BlockSettings s;
    s.params = params;
    s.sampleRateF = sampleRateAsFloat(gSampleRate);
    // A NaN rate is not below the floor and stays NaN: the clock then stops.
    const float rateHz = params.grainRateHz < 0.2f ? 0.2f : params.grainRateHz;
    s.phaseInc = rateHz / s.sampleRateF;
    s.densityLimit = densityLimitFor(params.density);
    s.wetNorm = 0.9f / sqrtf(static_cast<float>(s.densityLimit));
    s.dryGain = 1.0f - params.mix;
    return s;
}

}  // namespace murmelix
