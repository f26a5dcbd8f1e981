// Control threads against the audio thread on the real Murmelix.so: no race, no torn value, changes
// per block.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "include/murmelix.h"
#include "include/murmelix_params.h"
#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"

namespace {

using murmelix::kParamCount;

using murmelix_test::bitsOf;
using murmelix_test::floatOf;

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start from the table's defaults whether or not the library was unloaded in between.
        for (int i = 0; i < kParamCount; ++i) {
            ParamInfo info;
            m.getParamInfo(i, &info);
            defaults[i] = info.defaultValue;
            m.setParam(i, info.defaultValue);
        }
        m.init(44100.0);
    }

    murmelix_test::LoadedModule m{MURMELIX_MODULE_PATH};
    float defaults[kParamCount] = {};
};

// Each writer stores only values from its own set, so any value read back can
// be traced to a writer (or the default); a torn value would match none.
std::vector<uint32_t> writerValueSet(int writer) {
    std::vector<uint32_t> bits;
    switch (writer) {
    case 0:  // inside the usual ranges
        for (int k = 0; k < 16; ++k) bits.push_back(bitsOf(0.03125f * static_cast<float>(k + 1)));
        break;
    case 1:  // far outside them, and the non-finite values
        for (float v :
             {1e30f, -1e30f, 400001.0f, -7.5f, 1e-40f, -0.0f,
              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
            bits.push_back(bitsOf(v));
        for (uint32_t payload = 1; payload <= 8; ++payload) bits.push_back(0x7FC00000u | payload);
        break;
    default: {  // arbitrary bit patterns
        std::mt19937 rng(1234);
        for (int k = 0; k < 16; ++k) bits.push_back(static_cast<uint32_t>(rng()));
        break;
    }
    }
    return bits;
}

// Every valid index, and invalid ones on both sides of the range.
int pickIndex(std::mt19937& rng) {
    static const std::vector<int> kIndices = [] {
        std::vector<int> indices;
        for (int index = 0; index < kParamCount; ++index) indices.push_back(index);
        indices.insert(indices.end(), {-1, kParamCount, kParamCount + 1, INT_MIN, INT_MAX});
        return indices;
    }();
    return kIndices[rng() % kIndices.size()];
}

TEST_F(ConcurrencyTest, ControlThreadsNeverRaceTheAudioThreadOrSeeTornValues) {
    constexpr int kWriters = 3;
    constexpr int kReaders = 2;
    // The control threads run for as long as the audio thread does, with a
    // cap so the test ends even if the audio thread should hang.
    constexpr int kMaxCallsPerThread = 2000000;
    constexpr int kBlocks = 400;

    std::set<uint32_t> allowed[kParamCount];
    std::vector<uint32_t> sets[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        sets[w] = writerValueSet(w);
        for (int i = 0; i < kParamCount; ++i) allowed[i].insert(sets[w].begin(), sets[w].end());
    }
    for (int i = 0; i < kParamCount; ++i) allowed[i].insert(bitsOf(defaults[i]));

    std::atomic<int> tornReads{0};
    std::atomic<int> badInvalidReads{0};
    std::atomic<int> badInfos{0};
    std::atomic<bool> audioDone{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            std::mt19937 rng(100 + w);
            for (int n = 0; n < kMaxCallsPerThread && !audioDone.load(); ++n) {
                m.setParam(pickIndex(rng), floatOf(sets[w][rng() % sets[w].size()]));
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            std::mt19937 rng(200 + r);
            for (int n = 0; n < kMaxCallsPerThread && !audioDone.load(); ++n) {
                const int index = pickIndex(rng);
                const uint32_t got = bitsOf(m.getParam(index));
                if (index >= 0 && index < kParamCount) {
                    if (allowed[index].count(got) == 0) ++tornReads;
                } else if (got != 0) {
                    ++badInvalidReads;
                }
                if (n % 64 == 0) {
                    ParamInfo info;
                    m.getParamInfo(index, &info);
                    if (m.getParamCount() != kParamCount) ++badInfos;
                    if (index >= 0 && index < kParamCount && info.defaultValue != defaults[index])
                        ++badInfos;
                }
            }
        });
    }

    // The audio thread: blocks of changing sizes, odd layouts among them.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> block(2 * 1024);
    for (int b = 0; b < kBlocks; ++b) {
        const int frames = 1 + static_cast<int>(rng() % 1024);
        for (int i = 0; i < 2 * frames; ++i) block[i] = sample(rng);
        m.process(block.data(), frames, b % 17 == 0 ? 1 : 2);
    }
    audioDone.store(true);
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(tornReads.load(), 0) << "a value read back was never written";
    EXPECT_EQ(badInvalidReads.load(), 0) << "an invalid index read back something other than 0";
    EXPECT_EQ(badInfos.load(), 0);
    // After the writers stop, the store holds one of the written values.
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(allowed[i].count(bitsOf(m.getParam(i))), 1u) << i;
}

// With no grain ever starting (a NaN rate stops the clock until the next init)
// the wet pair is 0 and every output sample of a block of ones is exactly
// 1 - mix: each block shows which mix value it ran with.
TEST_F(ConcurrencyTest, MixChangesTakeEffectAtTheNextBlockAndHoldForAWholeBlock) {
    constexpr int kMixIndex = murmelix::kMix;
    constexpr int kGrainRateIndex = murmelix::kGrainRateHz;
    constexpr int kLastWrite = 30000;
    constexpr float kSteps = 65536.0f;  // k / 65536 and 1 - k / 65536 are exact

    m.setParam(kGrainRateIndex, std::numeric_limits<float>::quiet_NaN());
    m.setParam(kMixIndex, 0.0f);
    m.init(44100.0);

    // Writes mix = k / 65536 for k = 1, 2, ... and then publishes k, so a block
    // that starts after seeing `published` = s must run with some k >= s.
    std::atomic<int> published{0};
    std::thread writer([&] {
        for (int k = 1; k <= kLastWrite; ++k) {
            m.setParam(kMixIndex, static_cast<float>(k) / kSteps);
            published.store(k, std::memory_order_release);
        }
    });

    std::vector<float> block(2 * 2048);
    int blocks = 0;
    int mixedBlocks = 0;
    int staleBlocks = 0;
    int unknownValues = 0;
    int distinctValues = 0;
    int lastK = -1;
    std::mt19937 rng(11);
    bool writerDone = false;
    while (!writerDone || blocks < 4) {
        writerDone = published.load(std::memory_order_acquire) == kLastWrite;
        const int seenBefore = published.load(std::memory_order_acquire);
        const int frames = 16 + static_cast<int>(rng() % 2033);
        std::fill(block.begin(), block.begin() + 2 * frames, 1.0f);
        m.process(block.data(), frames, 2);
        ++blocks;

        const float first = block[0];
        bool uniform = true;
        for (int i = 1; i < 2 * frames; ++i) uniform = uniform && bitsOf(block[i]) == bitsOf(first);
        if (!uniform) {
            ++mixedBlocks;
            continue;
        }
        const float k = (1.0f - first) * kSteps;
        if (!(k >= 0.0f && k <= static_cast<float>(kLastWrite)) || k != std::floor(k) ||
            bitsOf(1.0f - k / kSteps) != bitsOf(first)) {
            ++unknownValues;
            continue;
        }
        const int kInt = static_cast<int>(k);
        if (kInt < seenBefore) ++staleBlocks;
        if (kInt != lastK) ++distinctValues;
        lastK = kInt;
    }
    writer.join();

    EXPECT_EQ(mixedBlocks, 0) << "a block changed its mix value part-way";
    EXPECT_EQ(unknownValues, 0) << "a block ran with a mix value that was never written";
    EXPECT_EQ(staleBlocks, 0) << "a block ran with a value older than one set before it began";
    // The last blocks began after the last write: they show it.
    EXPECT_EQ(lastK, kLastWrite);
    RecordProperty("blocks", blocks);
    RecordProperty("distinct_mix_values_seen", distinctValues);
}

}  // namespace
