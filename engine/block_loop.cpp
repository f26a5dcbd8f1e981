// The block loop: capture, grain clock, scheduler, renderer and dry/wet mix per frame.
#include "engine/block_loop.h"

#include <math.h>
#include <stddef.h>

#include "engine/engine_state.h"
#include "engine/grain_scheduler.h"
#include "engine/voice_renderer.h"
#include "module/param_table.h"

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

BlockSettings takeBlockSettings() {
    BlockSettings s;
    s.grainSizeMs = gParams[kGrainSizeMs].load();
    s.grainRateHz = gParams[kGrainRateHz].load();
    s.rateJitter = gParams[kRateJitter].load();
    s.scrambleDepthMs = gParams[kScrambleDepthMs].load();
    s.reverseChance = gParams[kReverseChance].load();
    s.pitchScramble = gParams[kPitchScramble].load();
    s.repeatChance = gParams[kRepeatChance].load();
    s.panScramble = gParams[kPanScramble].load();
    s.density = gParams[kDensity].load();
    s.mix = gParams[kMix].load();

    s.sampleRateF = sampleRateAsFloat(gSampleRate);
    // A NaN rate is not below the floor and stays NaN: the clock then stops.
    float rateHz = s.grainRateHz < 0.2f ? 0.2f : s.grainRateHz;
    s.phaseInc = rateHz / s.sampleRateF;
    s.densityLimit = densityLimitFor(s.density);
    s.wetNorm = 0.9f / sqrtf(static_cast<float>(s.densityLimit));
    s.dryGain = 1.0f - s.mix;
    return s;
}

void processBlock(float* samples, int frames) {
    const BlockSettings s = takeBlockSettings();
    if (frames <= 0) return;

    for (int frame = 0; frame < frames; ++frame) {
        float* io = samples + 2 * static_cast<size_t>(frame);
        const float inL = io[0];
        const float inR = io[1];

        // The ring always holds the dry input, captured before the overwrite.
        gCaptureBuf[gWritePos] = (inL + inR) * 0.5f;
        gWritePos = (gWritePos + 1) & kRingMask;

        gGrainPhase = gGrainPhase + s.phaseInc;
        if (gGrainPhase >= 1.0f) runGrainScheduler(s);

        const WetPair wet = renderVoices(s);

        io[0] = ((s.wetNorm * wet.left) * s.mix) + (s.dryGain * inL);
        io[1] = ((s.wetNorm * wet.right) * s.mix) + (s.dryGain * inR);
    }
}

}  // namespace murmelix
