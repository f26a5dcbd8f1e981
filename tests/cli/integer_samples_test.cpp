// The host's ways of measuring output samples and making them safe for an integer file agree
// with the plain definitions on every kind of float.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/shared/integer_samples.h"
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

namespace {

struct BlockCase {
    const char* name;
    std::vector<float> samples;
};

// Blocks of the kinds the fast pass must tell apart from the rest, at lengths
// that leave 0 to 3 samples past the last group of four.
std::vector<BlockCase> blockCases() {
    const float nan = murmelix_test::floatOf(0x7FC00000u);
    const float inf = murmelix_test::floatOf(0x7F800000u);
    const float subnormal = murmelix_test::floatOf(0x00000001u);
    return {
        {"within_full_scale", {0.5f, -0.25f, 0.0f, -0.0f, 1.0f, -1.0f, subnormal, 0.125f, -0.75f}},
        {"over_full_scale", {0.5f, 1.0000001f, -0.25f, -3.0f, 0.0f, 0.25f, 2.0f}},
        {"over_in_the_tail", {0.5f, -0.25f, 0.0f, 0.1f, -1.5f}},
        {"nan", {0.5f, nan, -0.9f, 0.0f, 0.25f, 0.3f}},
        {"signalling_and_negative_nan",
         {murmelix_test::floatOf(0x7F800001u), 0.5f, murmelix_test::floatOf(0xFFC00000u), 0.2f}},
        {"infinities", {inf, 0.5f, -inf, -0.75f, 0.0f, 0.0f, 0.0f, 0.125f}},
        {"non_finite_in_the_tail", {0.5f, -0.25f, 0.0f, 0.1f, 0.2f, 0.3f, inf}},
        {"largest_finite", {murmelix_test::floatOf(0x7F7FFFFFu), -0.5f, 0.0f}},
        {"empty", {}},
    };
}

}  // namespace

// The block pass gives what the plain definition gives sample by sample: the
// peak of the finite magnitudes, the count of the others, and for an integer
// file forIntegerFile of each sample, bit for bit.
TEST(IntegerSamples, BlockPassEqualsThePlainDefinition) {
    for (const BlockCase& block : blockCases()) {
        for (const bool floatOutput : {true, false}) {
            SCOPED_TRACE(std::string(block.name) + (floatOutput ? ", float" : ", integer"));
            const float startPeak = 0.0625f;
            float expectedPeak = startPeak;
            long long expectedNonFinite = 3;
            std::vector<float> expected = block.samples;
            for (float& sample : expected) {
                if (std::isfinite(sample))
                    expectedPeak = std::max(expectedPeak, std::fabs(sample));
                else
                    ++expectedNonFinite;
                if (!floatOutput) sample = host::forIntegerFile(sample);
            }
            std::vector<float> samples = block.samples;
            float peak = startPeak;
            long long nonFinite = 3;
            host::measureAndCondition(samples.data(), static_cast<int>(samples.size()), floatOutput,
                                      peak, nonFinite);
            EXPECT_EQ(murmelix_test::bitsOf(peak), murmelix_test::bitsOf(expectedPeak));
            EXPECT_EQ(nonFinite, expectedNonFinite);
            ASSERT_EQ(samples.size(), expected.size());
            for (size_t i = 0; i < samples.size(); ++i)
                EXPECT_EQ(murmelix_test::bitsOf(samples[i]), murmelix_test::bitsOf(expected[i]))
                    << "sample " << i;
        }
    }
}
