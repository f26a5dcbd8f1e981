// A different, reproducible random sequence per seed, made with the module's eight functions:
// silence run through the module after a reset, its output discarded.
#pragma once

#include <cstdint>

#include "instance/instance.h"

namespace murmelix::instance {

// One warm-up cycle: a grain of the shortest length, from its start to its end.
inline constexpr int kSeedCycleFrames = 32;
// Random draws the module takes in one cycle: five when the grain starts, one
// trigger in each of the other 31 frames, one when the grain ends.
inline constexpr int kSeedCycleDraws = 37;
// A power of two, so that seeds 0 .. kSeedCycles - 1 give different cycle counts.
inline constexpr std::uint32_t kSeedCycles = 4096;

// The cycles a seed runs: 1 + ((seed * 2654435761) mod 4096), in 32-bit
// unsigned arithmetic. The odd factor keeps seeds apart from their neighbours.
std::uint32_t seedCycles(std::uint32_t seed);

// Not concurrently with process; right after init(sampleRateHz) and before
// the first block. Runs seedCycles(seed) cycles of silence through the module
// with one trigger per frame (grainRateHz = the sample rate, rateJitter 0),
// grains of the shortest length (grainSizeMs 0), one at a time (density 1)
// and never repeated (repeatChance 0), then sets every parameter back to the
// value it held. The engine is then as after a reset, except that its random
// source stands kSeedCycleDraws draws per cycle further on: the clock is at
// 0, no grain sounds, the capture ring holds only silence (so the output stays
// aligned with the input that follows).
void warmUpForSeed(const Instance& instance, double sampleRateHz, std::uint32_t seed);

}  // namespace murmelix::instance
