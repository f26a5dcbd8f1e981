// Four-lane float and int vectors: SSE2 on x86-64, NEON on aarch64, plain arrays of four elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

namespace murmelix::simd {

// x, or the positive quiet NaN 0x7FC00000 when x is NaN. Which NaN an
// operation returns is the CPU's (x86's default NaN is 0xFFC00000, ARM's and
// RISC-V's 0x7FC00000) and, where two NaNs meet, the compiler's choice of
// operand order; one NaN for all makes the output the same bits everywhere.
// A mask of bits rather than a branch: no misprediction where NaNs come and go.
inline float canonicalNaN(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t isNaN = 0u - static_cast<uint32_t>(x != x);
    bits = (isNaN & 0x7FC00000u) | (~isNaN & bits);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace murmelix::simd

// MURMELIX_PLAIN_SIMD builds the plain version even where SSE2 or NEON
// exists, so that it can be checked against them. Every version does the same
// IEEE single-precision operation in every lane, so they give the same bits.
// NEON on aarch64 only: on 32-bit ARM, NEON flushes subnormals to zero.
#if defined(__SSE2__) && !defined(MURMELIX_PLAIN_SIMD)

#include <emmintrin.h>

namespace murmelix::simd {

using Float4 = __m128;
using Int4 = __m128i;

inline Float4 load(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, Float4 v) { _mm_storeu_ps(p, v); }
inline Float4 splat(float x) { return _mm_set1_ps(x); }
inline Int4 splat(int32_t x) { return _mm_set1_epi32(x); }

inline Float4 add(Float4 a, Float4 b) { return _mm_add_ps(a, b); }
inline Float4 sub(Float4 a, Float4 b) { return _mm_sub_ps(a, b); }
inline Float4 mul(Float4 a, Float4 b) { return _mm_mul_ps(a, b); }

// Stereo pairs from a left and a right vector: (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline Float4 interleaveLow(Float4 a, Float4 b) { return _mm_unpacklo_ps(a, b); }
inline Float4 interleaveHigh(Float4 a, Float4 b) { return _mm_unpackhi_ps(a, b); }

// Whether any lane is NaN.
inline bool anyNaN(Float4 v) { return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0; }

// Toward zero; NaN and values outside the int32 range give INT32_MIN.
inline Int4 truncateToInt(Float4 v) { return _mm_cvttps_epi32(v); }
inline Float4 toFloat(Int4 v) { return _mm_cvtepi32_ps(v); }
inline Int4 add(Int4 a, Int4 b) { return _mm_add_epi32(a, b); }
inline Int4 bitAnd(Int4 a, Int4 b) { return _mm_and_si128(a, b); }

// table[index] for each lane; the caller keeps every index inside the table.
inline Float4 gather(const float* table, Int4 index) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    return _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
}

}  // namespace murmelix::simd

#elif defined(__aarch64__) && defined(__ARM_NEON) && !defined(MURMELIX_PLAIN_SIMD)

#include <arm_neon.h>

namespace murmelix::simd {

using Float4 = float32x4_t;
using Int4 = int32x4_t;

inline Float4 load(const float* p) { return vld1q_f32(p); }
inline void store(float* p, Float4 v) { vst1q_f32(p, v); }
inline Float4 splat(float x) { return vdupq_n_f32(x); }
inline Int4 splat(int32_t x) { return vdupq_n_s32(x); }

inline Float4 add(Float4 a, Float4 b) { return vaddq_f32(a, b); }
inline Float4 sub(Float4 a, Float4 b) { return vsubq_f32(a, b); }
inline Float4 mul(Float4 a, Float4 b) { return vmulq_f32(a, b); }

inline Float4 interleaveLow(Float4 a, Float4 b) { return vzip1q_f32(a, b); }
inline Float4 interleaveHigh(Float4 a, Float4 b) { return vzip2q_f32(a, b); }

// Whether any lane is NaN.
inline bool anyNaN(Float4 v) { return vminvq_u32(vceqq_f32(v, v)) == 0; }

// Toward zero. Out of range it saturates and NaN gives 0, unlike SSE2; the
// renderer truncates in-ring positions only, where all versions agree.
inline Int4 truncateToInt(Float4 v) { return vcvtq_s32_f32(v); }
inline Float4 toFloat(Int4 v) { return vcvtq_f32_s32(v); }
inline Int4 add(Int4 a, Int4 b) { return vaddq_s32(a, b); }
inline Int4 bitAnd(Int4 a, Int4 b) { return vandq_s32(a, b); }

// table[index] for each lane; the caller keeps every index inside the table.
inline Float4 gather(const float* table, Int4 index) {
    int32_t at[4];
    vst1q_s32(at, index);
    const float values[4] = {table[at[0]], table[at[1]], table[at[2]], table[at[3]]};
    return vld1q_f32(values);
}

}  // namespace murmelix::simd

#else

namespace murmelix::simd {

struct Float4 {
    float lane[4];
};
struct Int4 {
    int32_t lane[4];
};

inline Float4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, Float4 v) {
    for (int i = 0; i < 4; ++i) p[i] = v.lane[i];
}
inline Float4 splat(float x) { return {{x, x, x, x}}; }
inline Int4 splat(int32_t x) { return {{x, x, x, x}}; }

inline Float4 add(Float4 a, Float4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] + b.lane[i];
    return a;
}
inline Float4 sub(Float4 a, Float4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] - b.lane[i];
    return a;
}
inline Float4 mul(Float4 a, Float4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] * b.lane[i];
    return a;
}

// Stereo pairs from a left and a right vector: (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline Float4 interleaveLow(Float4 a, Float4 b) {
    return {{a.lane[0], b.lane[0], a.lane[1], b.lane[1]}};
}
inline Float4 interleaveHigh(Float4 a, Float4 b) {
    return {{a.lane[2], b.lane[2], a.lane[3], b.lane[3]}};
}

// Whether any lane is NaN.
inline bool anyNaN(Float4 v) {
    bool found = false;
    for (int i = 0; i < 4; ++i) found = found || v.lane[i] != v.lane[i];
    return found;
}

// Toward zero; NaN and values outside the int32 range give INT32_MIN, as SSE2
// does, instead of the undefined behaviour of a plain conversion. -2^31 and
// 2^31 are exact floats, so the bounds are exact.
inline Int4 truncateToInt(Float4 v) {
    Int4 r;
    for (int i = 0; i < 4; ++i) {
        const float x = v.lane[i];
        r.lane[i] = x >= -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x) : INT32_MIN;
    }
    return r;
}
inline Float4 toFloat(Int4 v) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.lane[i] = static_cast<float>(v.lane[i]);
    return r;
}
// Wraps modulo 2^32 as SSE2 does, where a signed sum would overflow.
inline Int4 add(Int4 a, Int4 b) {
    for (int i = 0; i < 4; ++i) {
        a.lane[i] = static_cast<int32_t>(static_cast<uint32_t>(a.lane[i]) +
                                         static_cast<uint32_t>(b.lane[i]));
    }
    return a;
}
inline Int4 bitAnd(Int4 a, Int4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] & b.lane[i];
    return a;
}

// table[index] for each lane; the caller keeps every index inside the table.
inline Float4 gather(const float* table, Int4 index) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.lane[i] = table[index.lane[i]];
    return r;
}

}  // namespace murmelix::simd

#endif
