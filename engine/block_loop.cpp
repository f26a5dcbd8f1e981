// The block loop: capture, grain clock, scheduler, renderer and dry/wet mix per frame.
#include "engine/block_loop.h"

#include <stddef.h>

#include "engine/capture_ring.h"
#include "engine/engine_state.h"
#include "engine/grain_scheduler.h"
#include "engine/simd.h"
#include "engine/voice_renderer.h"
#include "engine/voice_run_renderer.h"

namespace murmelix {

// The dry/wet mix of one frame, written over its input; a NaN sample is
// written as 0x7FC00000 on every CPU (simd::canonicalNaN says why).
inline void mixFrame(const BlockSettings& s, float* io, float wetL, float wetR) {
    io[0] = simd::canonicalNaN(((s.wetNorm * wetL) * s.params.mix) + (s.dryGain * io[0]));
    io[1] = simd::canonicalNaN(((s.wetNorm * wetR) * s.params.mix) + (s.dryGain * io[1]));
}

// The dry/wet mix of a run, written over its input, four frames at a time:
// lane for lane the operations of mixFrame. Left to itself the compiler also
// vectorises mixFrame's loop, but splits and rejoins the stereo pairs of the
// input, which measured slower than pairing the wet values once. NaN output
// is rare, so instead of a select on every sample the run's output is summed
// into a probe, which a NaN anywhere turns NaN (and so may infinities of both
// signs, for nothing worse than a pass that finds no NaN); only then are the
// NaNs of the run rewritten.
inline void mixRun(const BlockSettings& s, float* io, const float* wetL, const float* wetR,
                   int frames) {
    const simd::Float4 wetNorm = simd::splat(s.wetNorm);
    const simd::Float4 mix = simd::splat(s.params.mix);
    const simd::Float4 dryGain = simd::splat(s.dryGain);
    simd::Float4 probeFirst = simd::splat(0.0f);
    simd::Float4 probeSecond = simd::splat(0.0f);
    int k = 0;
    for (; k + 4 <= frames; k += 4) {
        const simd::Float4 l = simd::load(wetL + k);
        const simd::Float4 r = simd::load(wetR + k);
        const simd::Float4 wetFirst = simd::interleaveLow(l, r);
        const simd::Float4 wetSecond = simd::interleaveHigh(l, r);
        const simd::Float4 inFirst = simd::load(io + 2 * k);
        const simd::Float4 inSecond = simd::load(io + 2 * k + 4);
        simd::Float4 first = simd::mul(simd::mul(wetNorm, wetFirst), mix);
        simd::Float4 second = simd::mul(simd::mul(wetNorm, wetSecond), mix);
        first = simd::add(first, simd::mul(dryGain, inFirst));
        second = simd::add(second, simd::mul(dryGain, inSecond));
        simd::store(io + 2 * k, first);
        simd::store(io + 2 * k + 4, second);
        probeFirst = simd::add(probeFirst, first);
        probeSecond = simd::add(probeSecond, second);
    }
    if (simd::anyNaN(simd::add(probeFirst, probeSecond))) {
        for (int sample = 0; sample < 2 * k; ++sample) io[sample] = simd::canonicalNaN(io[sample]);
    }
    for (; k < frames; ++k) mixFrame(s, io + 2 * k, wetL[k], wetR[k]);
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
void processBlock(float* samples, int frames, const EngineParams& params) {
    const BlockSettings s = deriveBlockSettings(params);
    if (frames <= 0) return;

    float wetL[kMaxRunFrames];
    float wetR[kMaxRunFrames];
    int frame = 0;
    while (frame < frames) {
        const int32_t firstWritePos = gWritePos;
        captureFrame(samples + 2 * static_cast<size_t>(frame));
        gGrainPhase = gGrainPhase + s.phaseInc;
        if (gGrainPhase >= 1.0f) runGrainScheduler(s);

        // The run ends at the next grain end or trigger, whichever comes first,
        // and is checked at the length it will have.
        int run = frames - frame < kMaxRunFrames ? frames - frame : kMaxRunFrames;
        if (run > 1) run = framesUntilFirstGrainEnd(run);
        float phase = gGrainPhase;
        if (run > 1) run = framesUntilNextTrigger(s.phaseInc, run, phase);
        if (run > 1 && !runRendersLikeFrames(firstWritePos, run)) run = 1;
        float* io = samples + 2 * static_cast<size_t>(frame);
        if (run == 1) {
            const WetPair wet = renderVoices(s);
            mixFrame(s, io, wet.left, wet.right);
            frame += 1;
            continue;
        }
        gGrainPhase = phase;
        captureFrames(io + 2, run - 1);  // the first frame went in before the scheduler
        renderVoiceRun(s, run, wetL, wetR);
        mixRun(s, io, wetL, wetR, run);
        frame += run;
    }
}

}  // namespace murmelix
