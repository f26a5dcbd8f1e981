// The host's two ways of making a sample safe for an integer file agree on every kind of float.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/integer_samples.h"
#include "tests/common/bits.h"

namespace {

int32_t bitsAsInt(uint32_t bits) {
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Bit patterns across every sign and exponent (a prime stride through all 2^32), and the edges:
// zeros, full scale and its neighbours, the largest floats, infinities, quiet and signalling NaNs.
TEST(IntegerSamples, BitOperationsGiveTheFloatResultBitForBit) {
    std::vector<uint32_t> patterns = {
        0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x3F7FFFFFu, 0xBF7FFFFFu,
        0x3F800001u, 0xBF800001u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u,
        0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x00000001u, 0x807FFFFFu};
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) patterns.push_back(bits);
    for (const uint32_t bits : patterns) {
        const float sample = murmelix_test::floatOf(bits);
        const uint32_t expected = murmelix_test::bitsOf(host::forIntegerFile(sample));
        const uint32_t actual = static_cast<uint32_t>(host::forIntegerFileBits(bitsAsInt(bits)));
        ASSERT_EQ(actual, expected) << std::hex << "input bits 0x" << bits;
    }
}
