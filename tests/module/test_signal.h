// Deterministic test input and bit-level comparison of rendered buffers.
#pragma once

#include <cstdint>
#include <vector>

namespace modtest {

// Deterministic stereo test input: white noise on both sides plus a rising
// sweep, made without the math library so it is the same on every machine.
std::vector<float> makeNoiseAndSweep(int frames, uint32_t seed);

// True when both buffers hold the same bits.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b);

// Index of the first frame whose bits differ, or -1.
long firstDifferentFrame(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace modtest
