// A different, reproducible random sequence per seed, made with the module's eight functions.
#include "instance/seeded_start.h"

#include <algorithm>
#include <array>

#include "instance/block_helpers.h"

namespace murmelix::instance {

std::uint32_t seedCycles(std::uint32_t seed) { return 1u + (seed * 2654435761u) % kSeedCycles; }

void warmUpForSeed(const Instance& instance, double sampleRateHz, std::uint32_t seed) {
    std::array<float, kParamCount> held;
    for (int index = 0; index < kParamCount; ++index) held[index] = instance.param(index);
    // grainRateHz / sampleRateF is exactly 1 when both are the same float: the
    // clock reaches 1 in every frame, and with no jitter it drops back to 0.
    instance.setParam(kGrainRateHz, static_cast<float>(sampleRateHz));
    instance.setParam(kRateJitter, 0.0f);
    instance.setParam(kGrainSizeMs, 0.0f);
    instance.setParam(kDensity, 1.0f);
    instance.setParam(kRepeatChance, 0.0f);

    constexpr int kChunkFrames = 32 * kSeedCycleFrames;
    std::array<float, 2 * kChunkFrames> silence;
    const long long frames = static_cast<long long>(seedCycles(seed)) * kSeedCycleFrames;
    // The module captures each block before overwriting it with its output,
    // so every block must be silence again.
    forEachChunk(frames, kChunkFrames, [&](long long, int chunk) {
        std::fill(silence.begin(), silence.begin() + 2 * chunk, 0.0f);
        instance.process(silence.data(), chunk);
    });

    for (int index = 0; index < kParamCount; ++index) instance.setParam(index, held[index]);
}

}  // namespace murmelix::instance
