// Cosine and power of two, correctly rounded to single precision from IEEE double arithmetic.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// Every step below is one IEEE operation in double precision, rounded to
// nearest: the results are the same bits on every C library and CPU only if
// nothing fuses, reorders or widens them.
#if defined(__FAST_MATH__)
#error "the correctly rounded functions must not be built with -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "the correctly rounded functions need double arithmetic without excess precision"
#endif

namespace murmelix {

// The pieces are exposed for the exhaustive proof and the tests; the engine
// calls only correctlyRoundedCos and correctlyRoundedExp2 at the end.
namespace rounded_math {

inline uint64_t bitsOfDouble(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double doubleOfBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline float floatOfBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The one NaN both functions return, whatever NaN they are given.
constexpr uint32_t kQuietNaNBits = 0x7FC00000u;

// 2^n as a double, for -1022 <= n <= 1023.
inline double powerOfTwo(int n) { return doubleOfBits(static_cast<uint64_t>(n + 1023) << 52); }

// The unevaluated sum hi + lo, |lo| at most half an ulp of hi: about 106 bits.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, for |a| >= |b| (or a == 0).
inline DoubleDouble fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly, whatever their sizes.
inline DoubleDouble twoSum(double a, double b) {
    const double s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    return {s, (a - aPart) + (b - bPart)};
}

// a * b exactly, by splitting each factor into two halves of 26 bits whose
// products are exact: no fused multiply-add needed. |a|, |b| below 2^995.
inline DoubleDouble twoProduct(double a, double b) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double aScaled = kSplitter * a;
    const double aHigh = aScaled - (aScaled - a);
    const double aLow = a - aHigh;
    const double bScaled = kSplitter * b;
    const double bHigh = bScaled - (bScaled - b);
    const double bLow = b - bHigh;
    const double p = a * b;
    return {p, (((aHigh * bHigh - p) + aHigh * bLow) + aLow * bHigh) + aLow * bLow};
}

inline DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = twoSum(a.hi, b.hi);
    const DoubleDouble t = twoSum(a.lo, b.lo);
    s = fastTwoSum(s.hi, s.lo + t.hi);
    return fastTwoSum(s.hi, s.lo + t.lo);
}

inline DoubleDouble oneMinus(DoubleDouble a) { return add({1.0, 0.0}, {-a.hi, -a.lo}); }

inline DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + ((a.hi * b.lo) + (a.lo * b.hi)));
}

// a / d for a small exact integer d: the remainder of the first quotient is
// exact, and its quotient is the low part.
inline DoubleDouble divide(DoubleDouble a, double d) {
    const double q = a.hi / d;
    const DoubleDouble qd = twoProduct(q, d);
    const double remainder = ((a.hi - qd.hi) - qd.lo) + a.lo;
    return fastTwoSum(q, remainder / d);
}

// How far y lies from the nearest value half-way between two floats, in units
// of y's last place: 0 for a zero or subnormal double, whose rounding the fast
// paths do not judge.
inline uint64_t ulpsFromFloatMidpoint(double y) {
    const uint64_t bits = bitsOfDouble(y) & 0x7FFFFFFFFFFFFFFFull;
    const int exponent = static_cast<int>(bits >> 52);
    if (exponent == 0) return 0;
    const uint64_t significand = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
    // Rounding to float keeps 24 of the 53 bits, and fewer below 2^-126,
    // where the floats are subnormal.
    constexpr int kFloatNormalExponent = 1023 - 126;
    int dropped = 29;
    if (exponent < kFloatNormalExponent) dropped += kFloatNormalExponent - exponent;
    if (dropped > 53) return 0;
    const uint64_t low = significand & ((1ull << dropped) - 1);
    const uint64_t half = 1ull << (dropped - 1);
    return low > half ? low - half : half - low;
}

// The fast paths' doubles lie within 2 ulps of the exact value (the proof
// tool measures at most 0.89 for the cosine, 1.81 for the power); farther
// than this from a midpoint, rounding the double to float rounds the exact value.
constexpr uint64_t kFastPathAllowanceUlps = 16;

inline bool roundsLikeExactValue(double y) {
    return ulpsFromFloatMidpoint(y) > kFastPathAllowanceUlps;
}

// hi + lo rounded to float with one rounding: first to 53 bits with the last
// bit made odd where anything was dropped, which keeps the information that
// decides a tie, then to float.
inline float roundToFloat(DoubleDouble v) {
    if (v.lo == 0.0 || v.hi == 0.0) return static_cast<float>(v.hi + v.lo);
    uint64_t bits = bitsOfDouble(v.hi);
    if ((bits & 1) == 0) bits = ((v.lo > 0.0) == (v.hi > 0.0)) ? bits + 1 : bits - 1;
    return static_cast<float>(doubleOfBits(bits));
}

// ---- Cosine ----

// pi/2 in four pieces: the first three of 33 bits, so that k times each is
// exact for k < 2^20, the last rounded. Together they hold about 160 bits.
constexpr double kPiOver2Part1 = 0x1.921fb544p+0;
constexpr double kPiOver2Part2 = 0x1.0b4611a6p-34;
constexpr double kPiOver2Part3 = 0x1.3198a2ep-69;
constexpr double kPiOver2Part4 = 0x1.b839a252049c1p-104;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Beyond this (and for infinities and NaN) the reduction's products are no
// longer exact: the cosine answers NaN there, far outside any window's argument.
constexpr double kCosLimit = 524288.0;  // 2^19

// Adding 1.5 * 2^52 to a double below 2^51 in size rounds it to a whole
// number (ties to even); subtracting it again gives that number exactly.
constexpr double kRoundingShift = 0x1.8p52;

inline double nearestWhole(double x) { return (x + kRoundingShift) - kRoundingShift; }

// k in x = k * pi/2 + r, |r| <= pi/4 (a little more where x * 2/pi rounds),
// for 0 <= x < kCosLimit.
inline double quarterTurns(double x) { return nearestWhole(x * kTwoOverPi); }

// x - k * pi/2 to about 100 bits, however close x lies to a multiple of pi/2.
// x - k * part1 is exact: below 1 in size, it is a multiple of 2^-32 (for
// k >= 1, x >= 0.78 is a multiple of 2^-24 and k * part1 of 2^-32).
inline DoubleDouble accurateRemainder(double x, double kd) {
    DoubleDouble r = twoSum(x - kd * kPiOver2Part1, -(kd * kPiOver2Part2));
    r = add(r, {-(kd * kPiOver2Part3), 0.0});
    return fastTwoSum(r.hi, r.lo - kd * kPiOver2Part4);
}

// The same to about 80 bits, for the fast path.
inline DoubleDouble fastRemainder(double x, double kd) {
    const DoubleDouble r = twoSum(x - kd * kPiOver2Part1, -(kd * kPiOver2Part2));
    return fastTwoSum(r.hi, r.lo - kd * kPiOver2Part3);
}

// Taylor coefficients of cos, (-1)^(n/2) / n!, and of sin, rounded to double.
constexpr double kCos4 = 0x1.5555555555555p-5;
constexpr double kCos6 = -0x1.6c16c16c16c17p-10;
constexpr double kCos8 = 0x1.a01a01a01a01ap-16;
constexpr double kCos10 = -0x1.27e4fb7789f5cp-22;
constexpr double kCos12 = 0x1.1eed8eff8d898p-29;
constexpr double kCos14 = -0x1.93974a8c07c9dp-37;
constexpr double kCos16 = 0x1.ae7f3e733b81fp-45;
constexpr double kCos18 = -0x1.6827863b97d97p-53;
constexpr double kSin3 = -0x1.5555555555555p-3;
constexpr double kSin5 = 0x1.1111111111111p-7;
constexpr double kSin7 = -0x1.a01a01a01a01ap-13;
constexpr double kSin9 = 0x1.71de3a556c734p-19;
constexpr double kSin11 = -0x1.ae64567f544e4p-26;
constexpr double kSin13 = 0x1.6124613a86d09p-33;
constexpr double kSin15 = -0x1.ae7f3e733b81fp-41;
constexpr double kSin17 = 0x1.952c77030ad4ap-49;

// The polynomials are summed in pairs of pairs (Estrin's scheme) rather than
// term by term: the same accuracy with a third of the dependent steps.

// cos(r.hi + r.lo) for |r| <= 0.8: Taylor terms up to r^18, whose remainder
// is below 2^-60; the leading 1 - r^2/2 is summed exactly.
inline double cosNearZero(DoubleDouble r) {
    const double z = r.hi * r.hi;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p = ((kCos4 + z * kCos6) + z2 * (kCos8 + z * kCos10)) +
                     z4 * ((kCos12 + z * kCos14) + z2 * (kCos16 + z * kCos18));
    const double half = 0.5 * z;
    const double s = 1.0 - half;
    const double sError = (1.0 - s) - half;
    return s + (sError + (z2 * p - r.hi * r.lo));
}

// sin(r.hi + r.lo) for |r| <= 0.8: Taylor terms up to r^17.
inline double sinNearZero(DoubleDouble r) {
    const double z = r.hi * r.hi;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p = ((kSin3 + z * kSin5) + z2 * (kSin7 + z * kSin9)) +
                     z4 * ((kSin11 + z * kSin13) + z2 * (kSin15 + z * kSin17));
    return r.hi + ((r.lo - (0.5 * z) * r.lo) + (r.hi * z) * p);
}

// cos(r) to about 100 bits for |r| <= 0.8, from the Taylor series in Horner
// form, 1 - r^2/(1*2) * (1 - r^2/(3*4) * (...)): 13 terms, remainder below 2^-105.
inline DoubleDouble accurateCosNearZero(DoubleDouble r) {
    const DoubleDouble z = multiply(r, r);
    DoubleDouble s = {1.0, 0.0};
    for (int j = 13; j >= 1; --j) {
        s = oneMinus(divide(multiply(z, s), static_cast<double>((2 * j - 1) * (2 * j))));
    }
    return s;
}

// sin(r) likewise: r * (1 - r^2/(2*3) * (1 - r^2/(4*5) * (...))).
inline DoubleDouble accurateSinNearZero(DoubleDouble r) {
    const DoubleDouble z = multiply(r, r);
    DoubleDouble s = {1.0, 0.0};
    for (int j = 13; j >= 1; --j) {
        s = oneMinus(divide(multiply(z, s), static_cast<double>((2 * j) * (2 * j + 1))));
    }
    return multiply(r, s);
}

// cos of k quarter turns plus r, from the remainder's sine or cosine.
inline double cosOfQuadrant(double kd, DoubleDouble r) {
    switch (static_cast<int>(kd) & 3) {
    case 0: return cosNearZero(r);
    case 1: return -sinNearZero(r);
    case 2: return -cosNearZero(r);
    default: return sinNearZero(r);
    }
}

inline DoubleDouble accurateCosOfQuadrant(double kd, DoubleDouble r) {
    DoubleDouble c;
    switch (static_cast<int>(kd) & 3) {
    case 0: return accurateCosNearZero(r);
    case 1: c = accurateSinNearZero(r); return {-c.hi, -c.lo};
    case 2: c = accurateCosNearZero(r); return {-c.hi, -c.lo};
    default: return accurateSinNearZero(r);
    }
}

// The fast path's double for cos(x), |x| < kCosLimit.
inline double fastCos(double x) {
    const double a = x < 0.0 ? -x : x;
    const double k = quarterTurns(a);
    return cosOfQuadrant(k, fastRemainder(a, k));
}

// cos(x) to about 100 bits, |x| < kCosLimit.
inline DoubleDouble accurateCos(double x) {
    const double a = x < 0.0 ? -x : x;
    const double k = quarterTurns(a);
    return accurateCosOfQuadrant(k, accurateRemainder(a, k));
}

// ---- Power of two ----

// ln 2 in two pieces, about 107 bits.
constexpr double kLn2High = 0x1.62e42fefa39efp-1;
constexpr double kLn2Low = 0x1.abc9e3b39803fp-56;

// Taylor coefficients of 2^f = e^(f ln 2), (ln 2)^n / n!, rounded to double.
constexpr double kExp2Term1 = 0x1.62e42fefa39efp-1;
constexpr double kExp2Term2 = 0x1.ebfbdff82c58fp-3;
constexpr double kExp2Term3 = 0x1.c6b08d704a0cp-5;
constexpr double kExp2Term4 = 0x1.3b2ab6fba4e77p-7;
constexpr double kExp2Term5 = 0x1.5d87fe78a6731p-10;
constexpr double kExp2Term6 = 0x1.430912f86c787p-13;
constexpr double kExp2Term7 = 0x1.ffcbfc588b0c7p-17;
constexpr double kExp2Term8 = 0x1.62c0223a5c824p-20;
constexpr double kExp2Term9 = 0x1.b5253d395e7c4p-24;
constexpr double kExp2Term10 = 0x1.e4cf5158b8ecap-28;
constexpr double kExp2Term11 = 0x1.e8cac7351bb25p-32;
constexpr double kExp2Term12 = 0x1.c3bd650fc2986p-36;
constexpr double kExp2Term13 = 0x1.816193166d0f9p-40;
constexpr double kExp2Term14 = 0x1.314964d5878a9p-44;

// 2^f for |f| <= 1/2: Taylor terms up to f^14, remainder below 2^-63.
inline double fastExp2Fraction(double f) {
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double f8 = f4 * f4;
    const double low = ((kExp2Term1 + f * kExp2Term2) + f2 * (kExp2Term3 + f * kExp2Term4)) +
                       f4 * ((kExp2Term5 + f * kExp2Term6) + f2 * (kExp2Term7 + f * kExp2Term8));
    const double high = ((kExp2Term9 + f * kExp2Term10) + f2 * (kExp2Term11 + f * kExp2Term12)) +
                        f4 * (kExp2Term13 + f * kExp2Term14);
    return 1.0 + f * (low + f8 * high);
}

// 2^f = e^t, t = f ln 2, to about 100 bits, from the series in Horner form,
// 1 + t/1 * (1 + t/2 * (1 + ...)): 22 terms, remainder below 2^-108.
inline DoubleDouble accurateExp2Fraction(double f) {
    DoubleDouble t = twoProduct(f, kLn2High);
    t = fastTwoSum(t.hi, t.lo + f * kLn2Low);
    DoubleDouble s = {1.0, 0.0};
    for (int k = 22; k >= 1; --k) {
        s = add({1.0, 0.0}, divide(multiply(t, s), static_cast<double>(k)));
    }
    return s;
}

// x = n + f with n whole and |f| <= 1/2, both exact, for |x| < 2^30.
struct SplitExponent {
    int n;
    double f;
};

inline SplitExponent splitExponent(float x) {
    const double n = nearestWhole(x);
    return {static_cast<int>(n), static_cast<double>(x) - n};
}

// The slow paths, taken for about one argument in a hundred million: out of
// line, so that the fast paths stay small where they are inlined.
__attribute__((noinline)) inline float accurateCosToFloat(double x) {
    return roundToFloat(accurateCos(x));
}

__attribute__((noinline)) inline float accurateExp2ToFloat(double f, double scale) {
    const DoubleDouble p = accurateExp2Fraction(f);
    return roundToFloat({p.hi * scale, p.lo * scale});
}

}  // namespace rounded_math

// cos(x) rounded to the nearest float (ties to even) for |x| < 2^19, the
// window's arguments 0..6.2831855 among them; NaN beyond and for infinities and NaN.
inline float correctlyRoundedCos(float x) {
    using namespace rounded_math;
    const double xd = x;
    if (!(xd > -kCosLimit && xd < kCosLimit)) return floatOfBits(kQuietNaNBits);
    const double y = fastCos(xd);
    if (__builtin_expect(roundsLikeExactValue(y), 1)) return static_cast<float>(y);
    return accurateCosToFloat(xd);
}

// 2^x rounded to the nearest float (ties to even) for every float x: +inf from
// 128 up (2^128 overflows), 0 at -150 and below (2^-150 is a tie with 0),
// subnormal results in between, NaN for NaN.
inline float correctlyRoundedExp2(float x) {
    using namespace rounded_math;
    if (x != x) return floatOfBits(kQuietNaNBits);
    if (x >= 128.0f) return floatOfBits(0x7F800000u);
    if (x <= -150.0f) return 0.0f;
    const SplitExponent e = splitExponent(x);
    // 2^n is a double for every n here, and scaling by it is exact.
    const double scale = powerOfTwo(e.n);
    if (e.f == 0.0) return static_cast<float>(scale);
    const double y = fastExp2Fraction(e.f) * scale;
    if (__builtin_expect(roundsLikeExactValue(y), 1)) return static_cast<float>(y);
    return accurateExp2ToFloat(e.f, scale);
}

}  // namespace murmelix
