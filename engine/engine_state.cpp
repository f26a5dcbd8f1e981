// Static storage of the grain engine and its reset.
#include "engine/engine_state.h"

#include <cstring>

namespace murmelix {

namespace {
constexpr Voice kIdleVoice = {0, 0.0f, 0.0f, 1.0f, 0, 0, 0.7f, 0.7f};
}

double gSampleRate = kDefaultSampleRateHz;
float gCaptureBuf[kRingFrames];  // zero at load (static storage)
int32_t gWritePos = 0;
float gGrainPhase = 0.0f;
uint32_t gRngState = kRandomSeed;
Voice gVoices[kVoiceCount] = {kIdleVoice, kIdleVoice, kIdleVoice,
                              kIdleVoice, kIdleVoice, kIdleVoice};
WindowCache gWindowCache;  // empty at load (static storage)

void resetEngine() {
    std::memset(gCaptureBuf, 0, sizeof gCaptureBuf);
    gWritePos = 0;
    gGrainPhase = 0.0f;
    gRngState = kRandomSeed;
    for (Voice& voice : gVoices) voice = kIdleVoice;
    gWindowCache.length = 0;
    gWindowCache.filledFrames = 0;
}

}  // namespace murmelix
