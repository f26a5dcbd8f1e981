// The block loop that drives capture, scheduler, renderer and mix.
#pragma once

#include "engine/block_settings.h"

namespace murmelix {

// Audio thread, real-time safe: runs `frames` interleaved stereo frames in
// place with one block's parameter values.
void processBlock(float* samples, int frames, const EngineParams& params);

}  // namespace murmelix
