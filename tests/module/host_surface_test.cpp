// The host's view of the module: info and parameter records, the store, the life cycle, calls that
// change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "module_host.h"
#include "tests/common/bits.h"
#include "tests/common/test_signals.h"

namespace {

using modtest::LoadedModule;

// Copies the object's raw bytes, padding included, so two records can be compared whole and gtest
// can print the bytes if they differ.
std::vector<unsigned char> bytesOf(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + n);
}

// The range is half open: from is checked and to is not, so neighbouring checks can share a
// boundary. An empty range passes.
bool allBytesAre(const unsigned char* p, size_t from, size_t to, unsigned char value) {
    for (size_t i = from; i < to; ++i) {
        if (p[i] != value) return false;
    }
    return true;
}

TEST(InfoRecord, ExactBytesAndNothingPastThem) {
    LoadedModule module;
    // The record takes 148 bytes: text fields at 0, 64 and 128, then four bytes at 144. The 16
    // bytes after it are a guard area that getInfo must leave alone.
    unsigned char raw[148 + 16];
    // The fill is neither zero nor text, so a padding byte that getInfo skips fails the zero
    // checks, and a write into the guard area shows up too.
    std::memset(raw, 0xAB, sizeof raw);
    module.getInfo(reinterpret_cast<ModuleInfo*>(raw));

    EXPECT_EQ(std::memcmp(raw, "Murmelix", 8), 0);
    EXPECT_TRUE(allBytesAre(raw, 8, 64, 0));
    EXPECT_EQ(std::memcmp(raw + 64, "Tarvolo", 7), 0);
    EXPECT_TRUE(allBytesAre(raw, 71, 128, 0));
    EXPECT_EQ(std::memcmp(raw + 128, "1.0", 3), 0);
    EXPECT_TRUE(allBytesAre(raw, 131, 144, 0));
    // The number 1 as four bytes, lowest first. Comparing bytes pins the byte order as well as the
    // value.
    const unsigned char tagLittleEndian[4] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(raw + 144, tagLittleEndian, 4), 0);
    EXPECT_TRUE(allBytesAre(raw, 148, sizeof raw, 0xAB)) << "wrote past byte 147";
}

TEST(InfoRecord, SameBytesBeforeInitAfterInitAndWhileProcessing) {
    LoadedModule module;
    ModuleInfo before, after;
    // The two fills differ on purpose. A byte that getInfo never writes would stay 0x11 in one
    // record and 0x22 in the other, and the comparison at the end would fail.
    std::memset(&before, 0x11, sizeof before);
    std::memset(&after, 0x22, sizeof after);
    module.getInfo(&before);
    module.init(48000.0);
    std::vector<float> audio = murmelix_test::makeNoiseAndSweep(5000, 3);
    module.processInBlocks(audio, 256);
    module.getInfo(&after);
    EXPECT_EQ(bytesOf(&before, sizeof before), bytesOf(&after, sizeof after));
}

struct ExpectedParam {
    const char* displayName;
    float minValue, maxValue, defaultValue;
};
// Row order is the parameter index. The numbers are written out here, so a changed default or
// range in the module fails these tests until this table is changed too.
const ExpectedParam kTable[10] = {
    {"Grain Size ms", 20, 400, 90}, {"Grain Rate Hz", 1, 40, 12},
    {"Rate Jitter", 0, 1, 0.4f},    {"Scramble Depth ms", 0, 500, 150},
    {"Reverse Chance", 0, 1, 0.3f}, {"Pitch Scramble", 0, 24, 7},
    {"Repeat Chance", 0, 1, 0.25f}, {"Pan Scramble", 0, 1, 0.6f},
    {"Density", 1, 6, 3},           {"Mix", 0, 1, 0.8f},
};

using murmelix_test::sameFloatBits;

TEST(ParamRecords, EveryValidIndexFillsAllFortyFourBytesAndNoMore) {
    LoadedModule module;
    ASSERT_EQ(module.getParamCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // A parameter record is 32 name bytes plus three 4-byte floats, 44 in all, followed by 8
        // guard bytes.
        unsigned char raw[44 + 8];
        std::memset(raw, 0xCD, sizeof raw);
        module.getParamInfo(i, reinterpret_cast<ParamInfo*>(raw));
        // The rest of the name field must be zero, not just one terminator: for "Mix" that is
        // bytes 3 to 31.
        const size_t nameLength = std::strlen(kTable[i].displayName);
        EXPECT_EQ(std::memcmp(raw, kTable[i].displayName, nameLength), 0);
        EXPECT_TRUE(allBytesAre(raw, nameLength, 32, 0));
        float values[3];
        // Copying the bytes out avoids reading a char array through a float pointer.
        std::memcpy(values, raw + 32, sizeof values);
        EXPECT_TRUE(sameFloatBits(values[0], kTable[i].minValue));
        EXPECT_TRUE(sameFloatBits(values[1], kTable[i].maxValue));
        EXPECT_TRUE(sameFloatBits(values[2], kTable[i].defaultValue));
        EXPECT_TRUE(allBytesAre(raw, 44, sizeof raw, 0xCD)) << "wrote past byte 43";
    }
}

TEST(ParamRecords, InvalidIndexWritesOneZeroByteAndTheNeutralRange) {
    LoadedModule module;
    // 10 is the first index past the end. The extreme values would expose a bounds check that does
    // arithmetic on the index and overflows.
    for (int index :
         {10, 11, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(index);
        unsigned char raw[44 + 8];
        std::memset(raw, 0xCD, sizeof raw);
        // Known letters show how much of the name is cleared: "abc" must become a zero byte
        // followed by "bc", which reads as an empty string.
        std::memcpy(raw, "abc", 3);
        module.getParamInfo(index, reinterpret_cast<ParamInfo*>(raw));
        EXPECT_EQ(raw[0], 0);
        EXPECT_EQ(raw[1], 'b');
        EXPECT_EQ(raw[2], 'c');
        EXPECT_TRUE(allBytesAre(raw, 3, 32, 0xCD)) << "name bytes past the first were touched";
        float values[3];
        std::memcpy(values, raw + 32, sizeof values);
        EXPECT_TRUE(sameFloatBits(values[0], 0.0f));
        EXPECT_TRUE(sameFloatBits(values[1], 1.0f));
        EXPECT_TRUE(sameFloatBits(values[2], 0.0f));
        EXPECT_TRUE(allBytesAre(raw, 44, sizeof raw, 0xCD));
    }
}

TEST(ParamStore, DefaultsAtLoad) {
    LoadedModule module;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sameFloatBits(module.getParam(i), kTable[i].defaultValue)) << i;
}

TEST(ParamStore, ValuesAreStoredUnchangedEvenOutsideTheirRange) {
    LoadedModule module;
    // Some of these need a bit comparison or full precision: -0.0f equals 0.0f under ==, and
    // 1e-45f is the smallest subnormal, lost if the store flushed it to zero.
    const float kValues[] = {1000.0f,
                             -3.0f,
                             2.5f,
                             1e-45f,
                             -0.0f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             0.1f};
    for (int i = 0; i < 10; ++i) {
        for (float value : kValues) {
            module.setParam(i, value);
            EXPECT_TRUE(sameFloatBits(module.getParam(i), value))
                << "index " << i << " value " << value;
        }
        // A NaN comes back as the same NaN, payload and sign included.
        float oddNaN;
        // Sign bit set, exponent all ones, quiet bit set, payload 0x1234. It is built from bits
        // because NaN never compares equal to itself, so only the bit pattern can prove it
        // survived.
        const uint32_t bits = 0xFFC01234u;
        std::memcpy(&oddNaN, &bits, sizeof oddNaN);
        module.setParam(i, oddNaN);
        EXPECT_TRUE(sameFloatBits(module.getParam(i), oddNaN)) << i;
    }
}

TEST(ParamStore, InvalidIndicesReadZeroAndChangeNothing) {
    LoadedModule module;
    for (int index : {10, -1, 100, std::numeric_limits<int>::min()}) {
        module.setParam(index, 42.0f);
        EXPECT_TRUE(sameFloatBits(module.getParam(index), 0.0f)) << index;
    }
    // Catches a rejected write that landed in a valid slot, for example through a clamped index:
    // 42 is nobody's default.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sameFloatBits(module.getParam(i), kTable[i].defaultValue)) << i;
}

TEST(ParamStore, ValuesSurviveInitAndShutdown) {
    LoadedModule module;
    // Gives 0.125 up to 1.25, all exact in binary and each different from that parameter's
    // default, so a reset to defaults in init or shutdown would be noticed.
    for (int i = 0; i < 10; ++i) module.setParam(i, 0.125f * static_cast<float>(i + 1));
    module.init(48000.0);
    module.init(22050.0);
    module.shutdown();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sameFloatBits(module.getParam(i), 0.125f * static_cast<float>(i + 1))) << i;
}

TEST(LifeCycle, InitAlwaysReturnsOneAndTwoInitsEqualOne) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(20000, 5);
    std::vector<float> once = input, twice = input;
    {
        LoadedModule module;
        // Processing first leaves history in the module, so the test also shows that init clears
        // it.
        std::vector<float> warmUp = murmelix_test::makeNoiseAndSweep(7000, 6);
        module.processInBlocks(warmUp, 100);
        // Zero, negative and NaN rates must return 1 as well. The list has to end with 48000,
        // because the other run uses that rate and only the last init may count.
        for (double rate :
             {48000.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 48000.0}) {
            EXPECT_EQ(module.init(rate), 1);
        }
        module.processInBlocks(twice, 256);
    }
    {
        LoadedModule module;
        EXPECT_EQ(module.init(48000.0), 1);
        module.processInBlocks(once, 256);
    }
    EXPECT_TRUE(murmelix_test::sameBits(once, twice))
        << "first difference at frame " << murmelix_test::firstDifferentFrame(once, twice);
}

TEST(LifeCycle, ProcessingContinuesAfterShutdown) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(30000, 8);
    std::vector<float> plain = input, withShutdown = input;
    {
        LoadedModule module;
        module.processInBlocks(plain, 1000);
    }
    {
        LoadedModule module;
        module.process(withShutdown.data(), 15000, 2);
        module.shutdown();
        // Samples are interleaved stereo, so frame 15000 starts at float 30000. The other run uses
        // blocks of 1000, so equality also needs output that does not depend on block size.
        module.process(withShutdown.data() + 30000, 15000, 2);
    }
    EXPECT_TRUE(murmelix_test::sameBits(plain, withShutdown));
}

// An odd call between two stereo blocks: the buffer it is given stays as it
// was, and the stereo output that follows is exactly what it would have been.
struct NoOpCall {
    const char* what;
    int frames;
    int channels;
};
class CallsThatChangeNothing : public ::testing::TestWithParam<NoOpCall> {};

TEST_P(CallsThatChangeNothing, BufferAndFollowingOutputUnchanged) {
    const NoOpCall call = GetParam();
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(24000, 9);
    std::vector<float> plain = input, interrupted = input;
    {
        LoadedModule module;
        // Blocks of 12000 frames split the input exactly where the interrupted run does, leaving
        // the odd call as the only difference.
        module.processInBlocks(plain, 12000);
    }
    {
        LoadedModule module;
        module.process(interrupted.data(), 12000, 2);
        std::vector<float> odd =
            murmelix_test::makeNoiseAndSweep(3000, 10);  // 6000 floats: room for 1000 frames of 6
        const std::vector<float> oddBefore = odd;
        module.process(odd.data(), call.frames, call.channels);
        EXPECT_TRUE(murmelix_test::sameBits(odd, oddBefore)) << call.what << " changed its buffer";
        module.process(interrupted.data() + 24000, 12000, 2);
    }
    EXPECT_TRUE(murmelix_test::sameBits(plain, interrupted))
        << call.what << ": output differs from frame "
        << murmelix_test::firstDifferentFrame(plain, interrupted);
}

// Each case breaks one condition only: a channel count other than 2 with a usable frame count, or
// a frame count of zero or less with 2 channels.
INSTANTIATE_TEST_SUITE_P(
    Host, CallsThatChangeNothing,
    ::testing::Values(NoOpCall{"mono", 1000, 1}, NoOpCall{"six channels", 1000, 6},
                      NoOpCall{"no channels", 1000, 0}, NoOpCall{"negative channels", 1000, -2},
                      NoOpCall{"zero frames", 0, 2}, NoOpCall{"negative frames", -1, 2},
                      NoOpCall{"most negative frames", std::numeric_limits<int>::min(), 2}),
    [](const ::testing::TestParamInfo<NoOpCall>& info) {
        // gtest accepts only letters, digits and underscores in these names, so "six channels"
        // becomes "six_channels". The names must also stay unique within the suite.
        std::string name = info.param.what;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

}  // namespace
