// libFuzzer target: an input is a sequence of calls on the exported functions, checked after each.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/engine_state.h"
#include "include/murmelix.h"
#include "module/param_store.h"

using namespace murmelix;

namespace {

// Input samples up to this magnitude cannot overflow anywhere in the signal path.
constexpr float kModestSample = 1000.0f;
// Upper end of the frame counts that callProcess draws; it bounds the sample vector at 4096 * 8 =
// 32768 floats.
constexpr int kMaxFrames = 4096;

// Reads the input front to back; an exhausted input yields zeros.
struct Reader {
    const uint8_t* data;
    size_t size;
    // Stays at or below size, because byte() advances it only while input is left.
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    template <typename T>
    T raw() {
        uint8_t bytes[sizeof(T)] = {};
        // Filled byte by byte, so a value that straddles the end of the input keeps its real
        // leading bytes and gets zeros for the rest. The copy afterwards needs no alignment of the
        // input.
        for (uint8_t& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

// Comparing bits instead of values tells -0 from +0 and lets a NaN equal itself, which == on
// floats does not.
uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    // The abort is what makes libFuzzer report the input as a crash and save it.
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// What the target believes the module holds.
struct Shadow {
    // Held as bits so that a stored NaN can be compared too. An init does not touch these:
    // parameters are expected to survive it.
    uint32_t paramBits[kParamCount];
    // No block since the last init ran with a parameter outside its range or
    // with input that was not finite and modest; only then must output be finite.
    bool historyClean;
};

Shadow gShadow;

const double kSpecialRates[] = {44100.0,
                                48000.0,
                                22050.0,
                                96000.0,
                                8000.0,
                                1.0,
                                0.0,
                                -0.0,
                                1e9,
                                -44100.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e-300,
                                1e300,
                                std::numeric_limits<double>::denorm_min()};

// Serves parameters and samples alike. The order matters: readSample reaches only the first
// sixteen entries, up to 262144, while readValue picks from the whole table.
const float kSpecialValues[] = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.5f,
                                1e10f,
                                -1e10f,
                                1e38f,
                                -1e38f,
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::max(),
                                262144.0f,
                                131072.0f,
                                2.5f,
                                6.6f,
                                0.4f,
                                1e-30f,
                                3000.0f,
                                2147483648.0f};

// Must not contain 2, since callProcess takes this table for the channel counts other than its
// usual stereo.
const int kOddChannelCounts[] = {
    0, 1, 3, 6, 8, -1, -2, 1024, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

bool allParamsInRange() {
    for (int i = 0; i < kParamCount; ++i) {
        float v;
        uint32_t b = gShadow.paramBits[i];
        std::memcpy(&v, &b, sizeof v);
        // Written as a negated conjunction so that NaN, which fails both comparisons, counts as
        // out of range.
        if (!(v >= kParamList[i].minValue && v <= kParamList[i].maxValue)) return false;
    }
    return true;
}

void checkEngineInvariants() {
    check(gWritePos >= 0 && gWritePos < kRingFrames, "write position inside the ring");
    check(gRngState != 0, "random state nonzero");
    for (const Voice& v : gVoices) {
        check(v.active == 0 || v.active == 1, "voice flag is 0 or 1");
        // A retired voice may hold any leftover length and age, so these are checked only while it
        // sounds.
        if (!v.active) continue;
        check(v.length >= kMinGrainFrames && v.length <= kMaxGrainFrames,
              "active voice length in 32..131072");
        // Strictly below the length, because a voice that reaches its end is repeated from age 0
        // or retired within the same frame.
        check(v.age >= 0 && v.age < v.length, "active voice age inside its pass");
    }
}

// Everything the engine owns apart from the ring, for "left exactly as it was".
struct EngineSnapshot {
    uint64_t sampleRateBits;
    int32_t writePos;
    uint32_t phaseBits;
    uint32_t rngState;
    Voice voices[kVoiceCount];
};

EngineSnapshot snapshotEngine() {
    EngineSnapshot s;
    // Snapshots are compared with memcmp, so any padding bytes must be zeroed as well or equal
    // states could differ.
    std::memset(&s, 0, sizeof s);
    s.sampleRateBits = bitsOf(gSampleRate);
    s.writePos = gWritePos;
    s.phaseBits = bitsOf(gGrainPhase);
    s.rngState = gRngState;
    std::memcpy(s.voices, gVoices, sizeof s.voices);
    return s;
}

int readIndex(Reader& in) {
    const uint8_t b = in.byte();
    // 224 is 16 * 14, so each of the fourteen results is equally likely: byte 0 gives -2, byte 13
    // gives 11 and byte 14 gives -2 again. The remaining 32 byte values lead to an arbitrary
    // 32-bit index.
    if (b < 224) return static_cast<int>(b % (kParamCount + 4)) - 2;  // -2..11
    return in.raw<int32_t>();
}

// The index only selects the range or default to draw from. An invalid one falls back to entry 0
// or to 0, so the table is never read outside its bounds.
float readValue(Reader& in, int index) {
    switch (in.byte() % 4) {
    case 0: return in.raw<float>();
    case 1: {
        // Inside the table's range, both ends reachable.
        const ParamSpec& entry = kParamList[isValidParamIndex(index) ? index : 0];
        const float u = static_cast<float>(in.raw<uint16_t>()) / 65535.0f;
        float v = entry.minValue + u * (entry.maxValue - entry.minValue);
        // At u = 1 the rounded sum can land just above maxValue; without the clamp a value meant
        // to be in range would switch off the finite-output check.
        if (v > entry.maxValue) v = entry.maxValue;
        return v;
    }
    case 2: return kSpecialValues[in.byte() % (sizeof kSpecialValues / sizeof kSpecialValues[0])];
    default: return isValidParamIndex(index) ? kParamList[index].defaultValue : 0.0f;
    }
}

void callInit(Reader& in) {
    double rate;
    if (in.byte() & 1) {
        rate = in.raw<double>();
    } else {
        rate = kSpecialRates[in.byte() % (sizeof kSpecialRates / sizeof kSpecialRates[0])];
    }
    check(qulm_mod_init(rate) == 1, "init returns 1");
    // The rate may be NaN or -0, so only a comparison of bits can show that it was stored as
    // given.
    check(bitsOf(gSampleRate) == bitsOf(rate), "init stores the rate unchanged");
    check(gWritePos == 0 && bitsOf(gGrainPhase) == 0 && gRngState == kRandomSeed,
          "init resets position, clock and random state");
    for (const Voice& v : gVoices) check(!v.active, "init retires every voice");
    // A fresh start for the history only. A parameter still out of range from before the init
    // clears the flag again at the next processed block.
    gShadow.historyClean = true;
}

void callSetParam(Reader& in) {
    const int index = readIndex(in);
    const float value = readValue(in, index);
    qulm_mod_set_param(index, value);
    // An invalid index changes nothing here, so a module that let such a call overwrite a valid
    // parameter is caught by a later callGetParam on it.
    if (isValidParamIndex(index)) gShadow.paramBits[index] = bitsOf(value);
}

void callGetParam(Reader& in) {
    const int index = readIndex(in);
    const float value = qulm_mod_get_param(index);
    if (isValidParamIndex(index)) {
        check(bitsOf(value) == gShadow.paramBits[index], "get_param returns the bits last stored");
    } else {
        check(bitsOf(value) == 0, "get_param of an invalid index returns +0");
    }
}

void callGetParamInfo(Reader& in) {
    const int index = readIndex(in);
    // A record inside a larger buffer, pre-filled from the input: the module
    // may write the record's 44 bytes and nothing around them.
    uint8_t buffer[16 + sizeof(ParamInfo) + 16];
    for (uint8_t& b : buffer) b = in.byte();
    uint8_t before[sizeof buffer];
    // Kept because the call overwrites the buffer in place; both guard zones and the untouched
    // part of the name are compared with this copy.
    std::memcpy(before, buffer, sizeof buffer);
    ParamInfo* info = reinterpret_cast<ParamInfo*>(buffer + 16);
    qulm_mod_get_param_info(index, info);

    check(std::memcmp(buffer, before, 16) == 0, "nothing written before the record");
    check(std::memcmp(buffer + 16 + sizeof(ParamInfo), before + 16 + sizeof(ParamInfo), 16) == 0,
          "nothing written after the record");
    if (isValidParamIndex(index)) {
        const ParamSpec& entry = kParamList[index];
        // Zeros after the name are required too: the record was pre-filled from the input, so the
        // module has to write the padding itself.
        char expected[32] = {};
        std::memcpy(expected, entry.displayName, std::strlen(entry.displayName));
        check(std::memcmp(info->name, expected, sizeof expected) == 0, "display name, zero-padded");
        check(bitsOf(info->minValue) == bitsOf(entry.minValue) &&
                  bitsOf(info->maxValue) == bitsOf(entry.maxValue) &&
                  bitsOf(info->defaultValue) == bitsOf(entry.defaultValue),
              "range and default from the table");
    } else {
        check(info->name[0] == '\0', "invalid index clears name[0]");
        // The offset 16 skips the leading guard zone and the 1 skips name[0], the only name byte
        // that an invalid index may change.
        check(std::memcmp(info->name + 1, before + 16 + 1, 31) == 0,
              "invalid index leaves name[1..31] alone");
        check(bitsOf(info->minValue) == bitsOf(0.0f) && bitsOf(info->maxValue) == bitsOf(1.0f) &&
                  bitsOf(info->defaultValue) == bitsOf(0.0f),
              "invalid index gives 0..1, default 0");
    }
}

// Mode 0 takes any bit pattern and mode 1 gives -1 up to just below 1. In mode 2, bytes 0..15 pick
// special values and the others are signed 8-bit samples, so 64 gives 0.5 and 192 gives -0.5. The
// last mode consumes no input.
float readSample(Reader& in, int mode) {
    switch (mode) {
    case 0: return in.raw<float>();
    case 1: return static_cast<float>(in.raw<int16_t>()) / 32768.0f;
    case 2: {
        const uint8_t b = in.byte();
        if (b < 16) return kSpecialValues[b % (sizeof kSpecialValues / sizeof kSpecialValues[0])];
        return static_cast<float>(static_cast<int8_t>(b)) / 128.0f;
    }
    default: return 0.25f;
    }
}

void callProcess(Reader& in) {
    const uint8_t c = in.byte();
    const int channels =
        c < 176 ? 2
                : kOddChannelCounts[c % (sizeof kOddChannelCounts / sizeof kOddChannelCounts[0])];
    // Gives -64..4096, so empty and negative blocks occur as well: a raw 0 becomes -64, 64 becomes
    // 0 and 4160 becomes 4096.
    const int frames = static_cast<int>(in.raw<uint16_t>() % (kMaxFrames + 65)) - 64;
    const int mode = in.byte() % 4;

    // Exactly the size the call may touch, so ASan sees any access beyond it.
    // Layouts the module must ignore get a small buffer of their own.
    size_t count = 8;
    if (channels == 2 && frames > 0) {
        count = static_cast<size_t>(frames) * 2;
    } else if (channels > 0 && channels <= 8 && frames > 0) {
        count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    }
    std::vector<float> samples(count);
    bool inputModest = true;
    for (size_t i = 0; i < count; ++i) {
        // Once the input runs out, the rest of the block is a constant 0.25, so a short input can
        // still drive a long block with a signal that is not silence.
        const float x = readSample(in, in.done() ? 3 : mode);
        samples[i] = x;
        // The negated comparison also marks NaN as not modest.
        if (!(std::fabs(x) <= kModestSample)) inputModest = false;
    }
    const std::vector<float> input = samples;
    const EngineSnapshot before = snapshotEngine();

    qulm_mod_process(samples.data(), frames, channels);

    if (channels != 2 || frames <= 0) {
        // Compared as bytes, because the samples may hold NaNs, which would differ from themselves
        // as floats.
        check(std::memcmp(samples.data(), input.data(), count * sizeof(float)) == 0,
              "ignored block left untouched");
        const EngineSnapshot after = snapshotEngine();
        check(std::memcmp(&before, &after, sizeof before) == 0, "ignored block leaves state alone");
        return;
    }
    // The position wraps at the ring's end: in a ring of 262144 frames, 262000 plus 300 frames
    // gives 156.
    check(gWritePos == ((before.writePos + frames) & kRingMask),
          "write position advances by frames");
    // Once false, the flag stays false until the next init, since the ring still holds earlier
    // samples and sounding voices keep gains and steps drawn from earlier parameters. Parameters
    // count as they stand when a block runs, so one that was out of range only between blocks does
    // no harm. Ignored blocks return before this point and leave the flag alone.
    gShadow.historyClean = gShadow.historyClean && inputModest && allParamsInRange();
    if (gShadow.historyClean) {
        for (size_t i = 0; i < count; ++i) {
            check(std::isfinite(samples[i]),
                  "finite output for in-range parameters and modest input");
        }
    }
}

void callInfoFunctions(Reader& in) {
    switch (in.byte() % 3) {
    // Nothing is compared here, but the sequence goes on without a new init, so later calls must
    // still meet every check after a shutdown.
    case 0: qulm_mod_shutdown(); break;
    case 1: {
        ModuleInfo info;
        // A nonzero fill makes any byte the module fails to write differ from the zeroed expected
        // record.
        std::memset(&info, 0xA5, sizeof info);
        qulm_mod_get_info(&info);
        ModuleInfo expected;
        std::memset(&expected, 0, sizeof expected);
        std::strcpy(expected.name, "Murmelix");
        std::strcpy(expected.author, "Tarvolo");
        std::strcpy(expected.version, "1.0");
        expected.infoTag = 1;
        check(std::memcmp(&info, &expected, sizeof info) == 0, "info record, all 148 bytes");
        break;
    }
    default: check(qulm_mod_get_param_count() == kParamCount, "ten parameters"); break;
    }
}

}  // namespace

// Every input starts from the same state, so any finding replays on its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Parameters outlive an init, so they are set back one by one, in the module and in the shadow
    // together; otherwise values from the previous input would leak into this one.
    for (int i = 0; i < kParamCount; ++i) {
        qulm_mod_set_param(i, kParamList[i].defaultValue);
        gShadow.paramBits[i] = bitsOf(kParamList[i].defaultValue);
    }
    qulm_mod_init(kDefaultSampleRateHz);
    gShadow.historyClean = true;

    Reader in{data, size};
    // Ends for every input, as each round consumes at least the selector byte.
    while (!in.done()) {
        // Setting parameters and processing own two of the eight values each, so they come up
        // twice as often as the other calls.
        switch (in.byte() % 8) {
        case 0: callInit(in); break;
        case 1:
        case 2: callSetParam(in); break;
        case 3: callGetParam(in); break;
        case 4: callGetParamInfo(in); break;
        case 5:
        case 6: callProcess(in); break;
        default: callInfoFunctions(in); break;
        }
        checkEngineInvariants();
    }
    return 0;
}
