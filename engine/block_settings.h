// The settings of one block: the parameter values it was given and what derives from them.
#pragma once

namespace murmelix {

// The parameter values for one block, read once at its start by the caller
// and used as read; only the derived settings below clamp.
struct EngineParams {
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
};

// Constant over one block.
struct BlockSettings {
    EngineParams params;
    float sampleRateF;
    float phaseInc;    // grain clock increment per frame
    int densityLimit;  // 1..6: a grain starts only while fewer voices sound
    float wetNorm;     // 0.9 / sqrt(densityLimit)
    float dryGain;     // 1 - mix
};

// Audio thread: the block's settings at the current sample rate.
BlockSettings deriveBlockSettings(const EngineParams& params);

}  // namespace murmelix
