// The renderer's one-truncation ring split against the plain definition
// (index: guarded truncation, masked; fraction: pos - floorf(pos)), for every float.
#include <math.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/capture_ring.h"
#include "engine/safe_convert.h"
#include "tests/common/bits.h"

namespace {

using murmelix_test::bitsOf;
using murmelix_test::floatOf;

// Opaque to the optimiser, so both sides are computed as the engine does at run time.
__attribute__((noinline)) float plainFraction(float pos) { return pos - floorf(pos); }

TEST(RingPoint, MatchesTruncationAndFloorForEveryFloat) {
    long mismatches = 0;
    uint32_t firstBad = 0;
    uint32_t bits = 0;
    do {
        const float pos = floatOf(bits);
        const murmelix::RingPoint at = murmelix::locateInRing(pos);
        const uint32_t index =
            static_cast<uint32_t>(murmelix::truncateToInt32OrZero(pos)) & murmelix::kRingMask;
        if (at.index != index || bitsOf(at.frac) != bitsOf(plainFraction(pos))) {
            if (mismatches++ == 0) firstBad = bits;
        }
    } while (++bits != 0);
    EXPECT_EQ(mismatches, 0) << "first mismatch at float bits 0x" << std::hex << firstBad;
}

}  // namespace
