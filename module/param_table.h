// The ten parameters: their fixed descriptions and the lock-free store.
#pragma once

#include <atomic>

namespace murmelix {

// Index of each parameter towards the host; the engine uses the same order.
enum ParamIndex : int {
    kGrainSizeMs = 0,
    kGrainRateHz,
    kRateJitter,
    kScrambleDepthMs,
    kReverseChance,
    kPitchScramble,
    kRepeatChance,
    kPanScramble,
    kDensity,
    kMix,
    kParamCount
};

struct ParamDescription {
    const char* identifier;   // name inside the engine, e.g. "grainSizeMs"
    const char* displayName;  // what the host shows, unit included
    float minValue;
    float maxValue;
    float defaultValue;
};

inline constexpr ParamDescription kParamTable[kParamCount] = {
    {"grainSizeMs", "Grain Size ms", 20.0f, 400.0f, 90.0f},
    {"grainRateHz", "Grain Rate Hz", 1.0f, 40.0f, 12.0f},
    {"rateJitter", "Rate Jitter", 0.0f, 1.0f, 0.4f},
    {"scrambleDepthMs", "Scramble Depth ms", 0.0f, 500.0f, 150.0f},
    {"reverseChance", "Reverse Chance", 0.0f, 1.0f, 0.3f},
    {"pitchScramble", "Pitch Scramble", 0.0f, 24.0f, 7.0f},
    {"repeatChance", "Repeat Chance", 0.0f, 1.0f, 0.25f},
    {"panScramble", "Pan Scramble", 0.0f, 1.0f, 0.6f},
    {"density", "Density", 1.0f, 6.0f, 3.0f},
    {"mix", "Mix", 0.0f, 1.0f, 0.8f},
};

// The display name must fit the host record's 32-byte field with its NUL.
constexpr bool displayNamesFit() {
    for (const ParamDescription& entry : kParamTable) {
        int length = 0;
        while (entry.displayName[length] != '\0') ++length;
        if (length > 31) return false;
    }
    return true;
}
static_assert(displayNamesFit(), "display names fit ParamInfo.name");

// A reader on another thread must never see a torn value and never wait.
static_assert(std::atomic<float>::is_always_lock_free, "std::atomic<float> must be lock-free");

// Shared between the control threads and the audio thread; defaults at load,
// never reset afterwards.
extern std::atomic<float> gParams[kParamCount];

// An index is valid in 0..9, tested unsigned so that every negative one fails.
inline bool isValidParamIndex(int index) {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kParamCount);
}

}  // namespace murmelix
