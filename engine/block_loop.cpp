// The block loop: capture, grain clock, scheduler, renderer and dry/wet mix per frame.
#include "engine/block_loop.h"

#include <stddef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/capture_ring.h"
#include "engine/engine_state.h"
#include "engine/grain_scheduler.h"
#include "engine/voice_renderer.h"
#include "engine/voice_run_renderer.h"

namespace murmelix {

// The dry/wet mix of one frame, written over its input.
inline void mixFrame(const BlockSettings& s, float* io, float wetL, float wetR) {
    io[0] = ((s.wetNorm * wetL) * s.params.mix) + (s.dryGain * io[0]);
    io[1] = ((s.wetNorm * wetR) * s.params.mix) + (s.dryGain * io[1]);
}

// The dry/wet mix of a run, written over its input.
inline void mixRun(const BlockSettings& s, float* io, const float* wetL, const float* wetR,
                   int frames) {
    int k = 0;
#if defined(__SSE2__)
    const __m128 wetNorm = _mm_set1_ps(s.wetNorm);
    const __m128 mix = _mm_set1_ps(s.params.mix);
    const __m128 dryGain = _mm_set1_ps(s.dryGain);
    for (; k + 4 <= frames; k += 4) {
        const __m128 l = _mm_loadu_ps(wetL + k);
        const __m128 r = _mm_loadu_ps(wetR + k);
        const __m128 wetFirst = _mm_unpacklo_ps(l, r);
        const __m128 wetSecond = _mm_unpackhi_ps(l, r);
        const __m128 inFirst = _mm_loadu_ps(io + 2 * k);
        const __m128 inSecond = _mm_loadu_ps(io + 2 * k + 4);
        // The wet term stays the first operand of the sum, as in the scalar form
        // below: on x86 the first operand's NaN survives when both are NaN.
        __m128 first = _mm_mul_ps(_mm_mul_ps(wetNorm, wetFirst), mix);
        __m128 second = _mm_mul_ps(_mm_mul_ps(wetNorm, wetSecond), mix);
        first = _mm_add_ps(first, _mm_mul_ps(dryGain, inFirst));
        second = _mm_add_ps(second, _mm_mul_ps(dryGain, inSecond));
        _mm_storeu_ps(io + 2 * k, first);
        _mm_storeu_ps(io + 2 * k + 4, second);
    }
#endif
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
