// The per-block settings and the block loop that drives scheduler and renderer.
#pragma once

namespace murmelix {

// Derived once per block from one snapshot of the parameters; constant over it.
struct BlockSettings {
    float grainSizeMs;
    float grainRateHz;
    float rateJitter;
    float scrambleDepthMs;
    float reverseChance;
    float pitchScramble;
    float repeatChance;
    float panScramble;
    float density;
    float mix;
    float sampleRateF;
    float phaseInc;    // grain clock increment per frame
    int densityLimit;  // 1..6: a grain starts only while fewer voices sound
    float wetNorm;     // 0.9 / sqrt(densityLimit)
    float dryGain;     // 1 - mix
};

// Audio thread: takes the snapshot (ten atomic loads) and derives the rest.
BlockSettings takeBlockSettings();

// Audio thread, real-time safe: runs `frames` interleaved stereo frames in place.
void processBlock(float* samples, int frames);

}  // namespace murmelix
