// The engine's cosine and power of two against MPFR's correctly rounded results:
// edge cases, the arguments closest to a rounding midpoint, and a dense sample
// hashed against the hash of MPFR's results, on every build and emulated CPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/correctly_rounded_math.h"
#include "tests/common/bits.h"
#include "tests/common/rounding_sample.h"

namespace {

using murmelix::correctlyRoundedCos;
using murmelix::correctlyRoundedExp2;
using murmelix_test::bitsOf;
using murmelix_test::floatOf;

enum class Function { Cos, Exp2 };

uint32_t resultBits(Function f, uint32_t argumentBits) {
    const float x = floatOf(argumentBits);
    return bitsOf(f == Function::Cos ? correctlyRoundedCos(x) : correctlyRoundedExp2(x));
}

// The accurate evaluation alone, without the fast path that answers almost
// every argument: for finite arguments that the function does not answer
// directly (an exponent must not be whole, the cosine's below 2^19).
uint32_t accurateResultBits(Function f, uint32_t argumentBits) {
    namespace rm = murmelix::rounded_math;
    const float x = floatOf(argumentBits);
    if (f == Function::Cos) return bitsOf(rm::accurateCosToFloat(x));
    const rm::SplitExponent e = rm::splitExponent(x);
    return bitsOf(rm::accurateExp2ToFloat(e.f, rm::powerOfTwo(e.n)));
}

struct Case {
    const char* name;
    Function function;
    uint32_t argument;
    uint32_t expected;  // MPFR's result rounded to binary32; 0x7FC00000 for NaN
};

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class KnownArgument : public testing::TestWithParam<Case> {};

TEST_P(KnownArgument, GivesTheCorrectlyRoundedBits) {
    const Case& c = GetParam();
    EXPECT_EQ(resultBits(c.function, c.argument), c.expected)
        << std::hex << "argument 0x" << c.argument;
}

constexpr Function kCos = Function::Cos;
constexpr Function kExp2 = Function::Exp2;

INSTANTIATE_TEST_SUITE_P(
    Cos, KnownArgument,
    testing::Values(Case{"zero", kCos, 0x00000000u, 0x3F800000u},
                    Case{"negative_zero", kCos, 0x80000000u, 0x3F800000u},
                    Case{"smallest_subnormal", kCos, 0x00000001u, 0x3F800000u},
                    // cos(2^-12) = 1 - 2^-25 + 2^-48/24: just above the midpoint below 1.
                    Case{"two_to_minus_12_just_above_a_midpoint", kCos, 0x39800000u, 0x3F800000u},
                    Case{"next_float_below_that_midpoint", kCos, 0x39800001u, 0x3F7FFFFFu},
                    Case{"quarter_pi", kCos, 0x3F490FDBu, 0x3F3504F3u},
                    Case{"half_pi_rounded_up", kCos, 0x3FC90FDBu, 0xB33BBD2Eu},
                    Case{"pi_rounded_up", kCos, 0x40490FDBu, 0xBF800000u},
                    Case{"three_halves_pi_nearest", kCos, 0x4096CBE4u, 0x324CDE2Eu},
                    Case{"window_end_two_pi_rounded_up", kCos, 0x40C90FDBu, 0x3F800000u},
                    Case{"negative_one", kCos, 0xBF800000u, 0x3F0A5140u},
                    Case{"largest_float_below_2_to_19", kCos, 0x48FFFFFFu, 0x3F7D987Bu},
                    // Outside what the cosine is made for: NaN, never a poorly reduced value.
                    Case{"two_to_19_is_outside", kCos, 0x49000000u, 0x7FC00000u},
                    Case{"infinity", kCos, 0x7F800000u, 0x7FC00000u},
                    Case{"signalling_nan", kCos, 0x7F800001u, 0x7FC00000u},
                    Case{"negative_nan_with_payload", kCos, 0xFFC01234u, 0x7FC00000u}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Exp2, KnownArgument,
    testing::Values(Case{"zero", kExp2, 0x00000000u, 0x3F800000u},
                    Case{"negative_zero", kExp2, 0x80000000u, 0x3F800000u},
                    Case{"one", kExp2, 0x3F800000u, 0x40000000u},
                    Case{"minus_one", kExp2, 0xBF800000u, 0x3F000000u},
                    Case{"one_half", kExp2, 0x3F000000u, 0x3FB504F3u},
                    Case{"tiny_positive_is_one", kExp2, 0x30800000u, 0x3F800000u},
                    Case{"minus_2_to_25_is_one", kExp2, 0xB3000000u, 0x3F800000u},
                    Case{"minus_2_to_24_is_below_one", kExp2, 0xB3800000u, 0x3F7FFFFFu},
                    Case{"127", kExp2, 0x42FE0000u, 0x7F000000u},
                    Case{"largest_float_below_128", kExp2, 0x42FFFFFFu, 0x7F7FFFA7u},
                    Case{"128_overflows", kExp2, 0x43000000u, 0x7F800000u},
                    Case{"1e30_overflows", kExp2, 0x7149F2CAu, 0x7F800000u},
                    Case{"infinity", kExp2, 0x7F800000u, 0x7F800000u},
                    Case{"minus_infinity", kExp2, 0xFF800000u, 0x00000000u},
                    Case{"smallest_normal", kExp2, 0xC2FC0000u, 0x00800000u},
                    Case{"subnormal_rounded_at_its_precision", kExp2, 0xC3028000u, 0x0005A828u},
                    Case{"smallest_subnormal", kExp2, 0xC3150000u, 0x00000001u},
                    Case{"minus_149_5_rounds_up", kExp2, 0xC3158000u, 0x00000001u},
                    Case{"just_above_minus_150", kExp2, 0xC315FFFFu, 0x00000001u},
                    // 2^-150 lies half-way between 0 and 2^-149: the tie goes to 0.
                    Case{"minus_150_is_a_tie_to_zero", kExp2, 0xC3160000u, 0x00000000u},
                    Case{"just_below_minus_150", kExp2, 0xC3160001u, 0x00000000u},
                    Case{"quiet_nan", kExp2, 0x7FC00000u, 0x7FC00000u},
                    Case{"negative_nan_with_payload", kExp2, 0xFFC01234u, 0x7FC00000u}),
    caseName);

// The arguments whose values lie closest to a point half-way between two
// floats, found by bench/rounding_proof.cpp over every argument, closest
// first, with MPFR's results and the distance in ulps of the result: where a
// double alone would round either way, and the accurate evaluation decides.
class ClosestToMidpoint : public testing::TestWithParam<Case> {};

TEST_P(ClosestToMidpoint, GivesTheCorrectlyRoundedBits) {
    const Case& c = GetParam();
    EXPECT_EQ(resultBits(c.function, c.argument), c.expected)
        << std::hex << "argument 0x" << c.argument;
}

TEST_P(ClosestToMidpoint, TheAccurateEvaluationAloneRoundsThemCorrectly) {
    const Case& c = GetParam();
    EXPECT_EQ(accurateResultBits(c.function, c.argument), c.expected)
        << std::hex << "argument 0x" << c.argument;
}

INSTANTIATE_TEST_SUITE_P(
    Cos, ClosestToMidpoint,
    testing::Values(
        Case{"closest_01", kCos, 0x3C107FE6u, 0x3F7FFD74u},   // 0x1.20ffccp-7, 2^-29.1 ulp
        Case{"closest_02", kCos, 0x39800000u, 0x3F800000u},   // 0x1p-12, 2^-28.6 ulp
        Case{"closest_03", kCos, 0x3A544395u, 0x3F7FFFFBu},   // 0x1.a8872ap-11, 2^-28.0 ulp
        Case{"closest_04", kCos, 0x3A0F1BBDu, 0x3F7FFFFDu},   // 0x1.1e377ap-11, 2^-26.4 ulp
        Case{"closest_05", kCos, 0x3E5FA70Eu, 0x3F79EB10u},   // 0x1.bf4e1cp-3, 2^-26.1 ulp
        Case{"closest_06", kCos, 0x4010A4BFu, 0xBF22CEA3u},   // 0x1.21497ep+1, 2^-25.8 ulp
        Case{"closest_07", kCos, 0x3FDB3C0Eu, 0xBE10E4B3u},   // 0x1.b6781cp+0, 2^-25.8 ulp
        Case{"closest_08", kCos, 0x3FAA2672u, 0x3E74E5B3u},   // 0x1.544ce4p+0, 2^-25.7 ulp
        Case{"closest_09", kCos, 0x3B434E12u, 0x3F7FFFB5u},   // 0x1.869c24p-9, 2^-25.2 ulp
        Case{"closest_10", kCos, 0x3F8626A5u, 0x3EFF9EB8u},   // 0x1.0c4d4ap+0, 2^-25.1 ulp
        Case{"closest_11", kCos, 0x3DAC4FC0u, 0x3F7F182Du},   // 0x1.589f8p-4, 2^-25.1 ulp
        Case{"closest_12", kCos, 0x40259F7Cu, 0xBF59BEC4u},   // 0x1.4b3ef8p+1, 2^-25.1 ulp
        Case{"closest_13", kCos, 0x3D58A0EAu, 0x3F7FA45Eu},   // 0x1.b141d4p-5, 2^-24.7 ulp
        Case{"closest_14", kCos, 0x3CFCFBFFu, 0x3F7FE0C1u},   // 0x1.f9f7fep-6, 2^-24.6 ulp
        Case{"closest_15", kCos, 0x3EA0E6EFu, 0x3F73765Cu},   // 0x1.41cddep-2, 2^-24.5 ulp
        Case{"closest_16", kCos, 0x3EFEC12Eu, 0x3F60F582u}),  // 0x1.fd825cp-2, 2^-24.3 ulp
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Exp2, ClosestToMidpoint,
    testing::Values(
        Case{"closest_01", kExp2, 0xB52D1F9Au, 0x3F7FFFF8u},   // -0x1.5a3f34p-21, 2^-34.9 ulp
        Case{"closest_02", kExp2, 0xBCF3A937u, 0x3F7AC6B1u},   // -0x1.e7526ep-6, 2^-32.9 ulp
        Case{"closest_03", kExp2, 0x3B429D37u, 0x3F804385u},   // 0x1.853a6ep-9, 2^-30.2 ulp
        Case{"closest_04", kExp2, 0xB8D3D026u, 0x3F7FFB69u},   // -0x1.a7a04cp-14, 2^-29.5 ulp
        Case{"closest_05", kExp2, 0xBAEC2B40u, 0x3F7FAE34u},   // -0x1.d8568p-10, 2^-29.0 ulp
        Case{"closest_06", kExp2, 0x3A07857Cu, 0x3F800BBEu},   // 0x1.0f0af8p-11, 2^-28.7 ulp
        Case{"closest_07", kExp2, 0x3C02A9ADu, 0x3F80B5A3u},   // 0x1.05535ap-7, 2^-27.9 ulp
        Case{"closest_08", kExp2, 0x36879CF7u, 0x3F800018u},   // 0x1.0f39eep-18, 2^-27.4 ulp
        Case{"closest_09", kExp2, 0xBE1F29DEu, 0x3F65DA56u},   // -0x1.3e53bcp-3, 2^-27.3 ulp
        Case{"closest_10", kExp2, 0x33B8AA3Bu, 0x3F800001u},   // 0x1.715476p-24, 2^-26.9 ulp
        Case{"closest_11", kExp2, 0x3DC9ABE2u, 0x3F890AB5u},   // 0x1.9357c4p-4, 2^-26.7 ulp
        Case{"closest_12", kExp2, 0xB466D4CBu, 0x3F7FFFFEu},   // -0x1.cda996p-23, 2^-26.2 ulp
        Case{"closest_13", kExp2, 0xB338AA3Bu, 0x3F800000u},   // -0x1.715476p-25, 2^-26.1 ulp
        Case{"closest_14", kExp2, 0xB8BBD3A2u, 0x3F7FFBEEu},   // -0x1.77a744p-14, 2^-25.9 ulp
        Case{"closest_15", kExp2, 0xB5160A52u, 0x3F7FFFF9u},   // -0x1.2c14a4p-21, 2^-25.8 ulp
        Case{"closest_16", kExp2, 0xBCAF4D02u, 0x3F7C3B19u},   // -0x1.5e9a04p-6, 2^-25.7 ulp
        Case{"closest_17", kExp2, 0x3D036455u, 0x3F82E0C0u},   // 0x1.06c8aap-5, 2^-25.7 ulp
        Case{"closest_18", kExp2, 0xBAE36F38u, 0x3F7FB13Au},   // -0x1.c6de7p-10, 2^-25.6 ulp
        Case{"closest_19", kExp2, 0x3B53AA14u, 0x3F804971u},   // 0x1.a75428p-9, 2^-25.6 ulp
        Case{"closest_20", kExp2, 0x37E338EBu, 0x3F80009Du},   // 0x1.c671d6p-16, 2^-25.6 ulp
        Case{"closest_21", kExp2, 0x3A0B4316u, 0x3F800C11u},   // 0x1.16862cp-11, 2^-25.5 ulp
        Case{"closest_22", kExp2, 0xB8ACAD70u, 0x3F7FFC42u},   // -0x1.595aep-14, 2^-25.4 ulp
        Case{"closest_23", kExp2, 0xB63B8CF0u, 0x3F7FFFDFu},   // -0x1.7719ep-19, 2^-25.3 ulp
        Case{"closest_24", kExp2, 0x3DEB2F8Eu, 0x3F8A9AEAu}),  // 0x1.d65f1cp-4, 2^-25.3 ulp
    caseName);

// The stored hashes are of MPFR's results over the sample, as the proof prints them.
struct SampleCase {
    const char* name;
    Function function;
    uint64_t mpfrHash;
};

class DenseSample : public testing::TestWithParam<SampleCase> {};

TEST_P(DenseSample, HashesAsMpfrsResults) {
    const SampleCase& c = GetParam();
    murmelix_test::ResultHash hash;
    const auto visit = [&](uint32_t bits) { hash.add(resultBits(c.function, bits)); };
    if (c.function == Function::Cos) {
        murmelix_test::forEachCosSample(visit);
    } else {
        murmelix_test::forEachExp2Sample(visit);
    }
    EXPECT_EQ(hash.value(), c.mpfrHash) << std::hex << "hash 0x" << hash.value();
}

INSTANTIATE_TEST_SUITE_P(Functions, DenseSample,
                         testing::Values(SampleCase{"cos", kCos, 0x8bb98a08cfdbe170ull},
                                         SampleCase{"exp2", kExp2, 0x13b43fb9ab7c8383ull}),
                         [](const testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
