// Engine-level test helpers: a fixture on the linked engine, a full copy of its state, and draw
// counting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "include/murmelix.h"
#include "module/param_store.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"

namespace modtest {

// Six long grains that repeat for ever: every voice is busy within 9000 frames.
inline constexpr murmelix_test::ParamArray kSixRepeatingVoices =
    murmelix_test::defaultsWith({{murmelix::kGrainSizeMs, 400},
                                 {murmelix::kGrainRateHz, 40},
                                 {murmelix::kRateJitter, 0},
                                 {murmelix::kRepeatChance, 1},
                                 {murmelix::kDensity, 6}});

// Each test starts from the table's defaults and a fresh init at 44.1 kHz.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setParams(murmelix_test::defaultParams());
        qulm_mod_init(44100.0);
    }
    void setParams(const murmelix_test::ParamArray& values) {
        for (int i = 0; i < murmelix::kParamCount; ++i) qulm_mod_set_param(i, values[i]);
    }
    void run(std::vector<float>& audio, int blockFrames) {
        const int total = static_cast<int>(audio.size() / 2);
        for (int at = 0; at < total; at += blockFrames) {
            qulm_mod_process(audio.data() + 2 * at,
                             total - at < blockFrames ? total - at : blockFrames, 2);
        }
    }
    int activeVoices() const {
        int n = 0;
        for (const murmelix::Voice& v : murmelix::gVoices) n += v.active ? 1 : 0;
        return n;
    }
};

// Everything the engine keeps, copied out so two moments can be compared.
struct EngineSnapshot {
    double sampleRate;
    std::vector<float> ring;
    int32_t writePos;
    float grainPhase;
    uint32_t rngState;
    murmelix::Voice voices[murmelix::kVoiceCount];
    float params[murmelix::kParamCount];

    static EngineSnapshot take() {
        EngineSnapshot s;
        s.sampleRate = murmelix::gSampleRate;
        s.ring.assign(murmelix::gCaptureBuf, murmelix::gCaptureBuf + murmelix::kRingFrames);
        s.writePos = murmelix::gWritePos;
        s.grainPhase = murmelix::gGrainPhase;
        s.rngState = murmelix::gRngState;
        std::memcpy(s.voices, murmelix::gVoices, sizeof s.voices);
        for (int i = 0; i < murmelix::kParamCount; ++i) s.params[i] = murmelix::gParams[i].load();
        return s;
    }
};

// Field by field (a Voice has padding), every float by its bits.
inline bool sameVoice(const murmelix::Voice& a, const murmelix::Voice& b) {
    return a.active == b.active && murmelix_test::sameFloatBits(a.pos, b.pos) &&
           murmelix_test::sameFloatBits(a.startPos, b.startPos) &&
           murmelix_test::sameFloatBits(a.step, b.step) && a.length == b.length && a.age == b.age &&
           murmelix_test::sameFloatBits(a.gainL, b.gainL) &&
           murmelix_test::sameFloatBits(a.gainR, b.gainR);
}

inline bool sameState(const EngineSnapshot& a, const EngineSnapshot& b) {
    if (std::memcmp(&a.sampleRate, &b.sampleRate, sizeof a.sampleRate) != 0) return false;
    if (std::memcmp(a.ring.data(), b.ring.data(), a.ring.size() * sizeof(float)) != 0) return false;
    if (a.writePos != b.writePos || !murmelix_test::sameFloatBits(a.grainPhase, b.grainPhase) ||
        a.rngState != b.rngState)
        return false;
    for (int v = 0; v < murmelix::kVoiceCount; ++v) {
        if (!sameVoice(a.voices[v], b.voices[v])) return false;
    }
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        if (!murmelix_test::sameFloatBits(a.params[i], b.params[i])) return false;
    }
    return true;
}

// One xorshift (13, 17, 5) step, written here rather than taken from the engine.
inline uint32_t xorshiftStep(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The draw the engine will make from state `x`'s successor.
inline float drawFrom(uint32_t nextState) {
    return static_cast<float>(nextState & 0xFFFFFFu) / 16777215.0f;
}

// How many draws lead from `before` to `after`; -1 if more than `limit`.
inline int drawsBetween(uint32_t before, uint32_t after, int limit = 1000) {
    uint32_t x = before;
    for (int n = 0; n <= limit; ++n) {
        if (x == after) return n;
        x = xorshiftStep(x);
    }
    return -1;
}

// A test-name-safe spelling of a parameter value: 2.5 -> "2_5", -3 -> "minus3".
inline std::string caseName(float value) {
    if (value != value) return "NaN";
    if (value == std::numeric_limits<float>::infinity()) return "inf";
    if (value == -std::numeric_limits<float>::infinity()) return "minus_inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
        name += *c == '-'                  ? std::string("minus")
                : (*c == '.' || *c == '+') ? std::string("_")
                                           : std::string(1, *c);
    }
    return name;
}

}  // namespace modtest
