// The block loop: capture, grain clock, scheduler, renderer and dry/wet mix per frame.
#include "engine/block_loop.h"

#include <math.h>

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

    s.sampleRateF = static_cast<float>(gSampleRate);
    // A NaN rate is not below the floor and stays NaN: the clock then stops.
    float rateHz = s.grainRateHz < 0.2f ? 0.2f : s.grainRateHz;
    s.phaseInc = rateHz / s.sampleRateF;
    s.densityLimit = densityLimitFor(s.density);
    s.wetNorm = 0.9f / sqrtf(static_cast<float>(s.densityLimit));
    s.dryGain = 1.0f - s.mix;
    return s;
}

// The ring always holds the dry input, captured before the overwrite.
inline void captureFrame(const float* io) {
    gCaptureBuf[gWritePos] = (io[0] + io[1]) * 0.5f;
    gWritePos = (gWritePos + 1) & kRingMask;
}

// Frames from now on, the first included and at most `limit`, before the
// clock, advanced once per frame after this one, next reaches 1. `phase` ends
// as the clock after the run's last frame.
inline int framesUntilNextTrigger(float phaseInc, int limit, float& phase) {
    phase = gGrainPhase;
    int frames = 1;
    while (frames < limit) {
        const float next = phase + phaseInc;
        if (next >= 1.0f) break;
        phase = next;
        ++frames;
    }
    return frames;
}

// Frame by frame this is: capture, clock, scheduler when due, render, mix.
// Frames between two events (a trigger, a grain's end) are run together: all
// captured first, then rendered one voice after the other, which gives the
// same bits whenever no voice reads ahead of the capture (checked per run).
void processBlock(float* samples, int frames) {
    const BlockSettings s = takeBlockSettings();
    if (frames <= 0) return;

    float wetL[kMaxRunFrames];
    float wetR[kMaxRunFrames];
    int frame = 0;
    while (frame < frames) {
        const int32_t firstWritePos = gWritePos;
        captureFrame(samples + 2 * frame);
        gGrainPhase = gGrainPhase + s.phaseInc;
        if (gGrainPhase >= 1.0f) runGrainScheduler(s);

        int run = frames - frame < kMaxRunFrames ? frames - frame : kMaxRunFrames;
        if (run > 1) run = framesUntilFirstGrainEnd(run);
        // Safe for a run implies safe for every shorter one.
        if (run > 1 && !runRendersLikeFrames(firstWritePos, run)) run = 1;
        if (run > 1) {
            float phase;
            run = framesUntilNextTrigger(s.phaseInc, run, phase);
            gGrainPhase = phase;
            for (int k = 1; k < run; ++k) captureFrame(samples + 2 * (frame + k));
        }

        renderVoiceRun(s, run, wetL, wetR);

        for (int k = 0; k < run; ++k) {
            float* io = samples + 2 * (frame + k);
            io[0] = ((s.wetNorm * wetL[k]) * s.mix) + (s.dryGain * io[0]);
            io[1] = ((s.wetNorm * wetR[k]) * s.mix) + (s.dryGain * io[1]);
        }
        frame += run;
    }
}

}  // namespace murmelix
