// A second, deliberately plain implementation of the effect, used only to check the module bit for
// bit.
#pragma once

#include <cstdint>

namespace refmodel {

constexpr int kRing = 262144;
constexpr int kVoices = 6;

struct Grain {
    bool sounding;
    float readAt;
    float rewindTo;
    float advance;
    int32_t frames;
    int32_t done;
    float left;
    float right;
};

// Everything the effect keeps, in one place. About 1 MiB: allocate it.
struct Model {
    double rateHz;
    float history[kRing];
    int32_t head;
    float clock;
    uint32_t noise;
    Grain grains[kVoices];
    float knob[10];
};

// Puts `m` in the state of a freshly loaded module: parameters at their defaults.
void loadModel(Model& m);

// The host's init call: new rate, everything but the parameters back to the start.
void initModel(Model& m, double rateHz);

// The host's process call, same contract as the module's.
void processModel(Model& m, float* interleaved, int frames, int channels);

// The seed the model assumes the module uses after load and after init.
extern const uint32_t kSeed;

}  // namespace refmodel
