// The module's parameters, each described once, in index order (C++17).
//
// The module's table, its stored defaults and the count it reports come from
// this list, and so do the front ends' names, the LV2 Turtle, the command-line
// help and the README's table. A front end still learns the module it loads
// only through the exported functions: it checks the module's count and
// display names against this list before it relies on anything here.
#pragma once

#include <cstddef>
#include <iterator>
#include <stdexcept>

namespace murmelix {

// The unit of a value, as plugin hosts show it; a display name spells its unit too.
enum class ParamUnit { kNone, kMilliseconds, kHertz, kSemitones };

// Whether the engine uses every value or only whole numbers (it rounds).
enum class ParamStep { kContinuous, kWholeNumbers };

struct ParamSpec {
    const char* identifier;   // the engine's name, users' and LV2 hosts' symbol
    const char* displayName;  // what the module reports, unit included
    float minValue;
    float maxValue;
    float defaultValue;
    ParamUnit unit;
    ParamStep step;
    const char* summary;  // what it does, one line; `backticks` mark names

    // Every field is required, so a row that leaves one out does not compile.
    constexpr ParamSpec(const char* identifierText, const char* displayNameText, float minimum,
                        float maximum, float defaultVal, ParamUnit unitOfValue,
                        ParamStep stepOfValue, const char* summaryText)
        : identifier(identifierText),
          displayName(displayNameText),
          minValue(minimum),
          maxValue(maximum),
          defaultValue(defaultVal),
          unit(unitOfValue),
          step(stepOfValue),
          summary(summaryText) {}
};

// clang-format off
inline constexpr ParamSpec kParamList[] = {
    {"grainSizeMs", "Grain Size ms", 20.0f, 400.0f, 90.0f, ParamUnit::kMilliseconds, ParamStep::kContinuous,
     "length of each grain, in milliseconds"},
    {"grainRateHz", "Grain Rate Hz", 1.0f, 40.0f, 12.0f, ParamUnit::kHertz, ParamStep::kContinuous,
     "triggers per second when `rateJitter` is 0 (below 0.2 acts as 0.2)"},
    {"rateJitter", "Rate Jitter", 0.0f, 1.0f, 0.4f, ParamUnit::kNone, ParamStep::kContinuous,
     "randomness of the interval between triggers (only ever shortens it)"},
    {"scrambleDepthMs", "Scramble Depth ms", 0.0f, 500.0f, 150.0f, ParamUnit::kMilliseconds, ParamStep::kContinuous,
     "largest extra look-back of a grain into the past, in milliseconds"},
    {"reverseChance", "Reverse Chance", 0.0f, 1.0f, 0.3f, ParamUnit::kNone, ParamStep::kContinuous,
     "probability that a grain plays backwards"},
    {"pitchScramble", "Pitch Scramble", 0.0f, 24.0f, 7.0f, ParamUnit::kSemitones, ParamStep::kContinuous,
     "largest detune of a grain, in semitones up or down"},
    {"repeatChance", "Repeat Chance", 0.0f, 1.0f, 0.25f, ParamUnit::kNone, ParamStep::kContinuous,
     "probability that a grain plays again when it ends"},
    {"panScramble", "Pan Scramble", 0.0f, 1.0f, 0.6f, ParamUnit::kNone, ParamStep::kContinuous,
     "largest deviation of a grain's pan from the centre"},
    {"density", "Density", 1.0f, 6.0f, 3.0f, ParamUnit::kNone, ParamStep::kWholeNumbers,
     "a grain starts only while fewer grains than this (rounded) are sounding"},
    {"mix", "Mix", 0.0f, 1.0f, 0.8f, ParamUnit::kNone, ParamStep::kContinuous,
     "wet share of the output"},
};
// clang-format on

inline constexpr int kParamCount = static_cast<int>(std::size(kParamList));

// The unit as it is written after a value: "ms", "Hz", "semitones", or "" for none.
constexpr const char* unitSymbol(ParamUnit unit) {
    switch (unit) {
    case ParamUnit::kMilliseconds: return "ms";
    case ParamUnit::kHertz: return "Hz";
    case ParamUnit::kSemitones: return "semitones";
    case ParamUnit::kNone: break;
    }
    return "";
}

namespace param_list_detail {

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr int textLength(const char* text) {
    int length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Thrown only during constant evaluation, where it stops the build.
constexpr int indexOf(const char* identifier) {
    for (int index = 0; index < kParamCount; ++index)
        if (sameText(kParamList[index].identifier, identifier)) return index;
    throw std::logic_error("no parameter has this identifier");
}

constexpr bool rowsAreSound() {
    for (int index = 0; index < kParamCount; ++index) {
        const ParamSpec& row = kParamList[index];
        // The display name must fit the host record's 32-byte field with its NUL.
        if (textLength(row.identifier) == 0 || textLength(row.displayName) > 31) return false;
        // Hosts show it as the control's description.
        if (textLength(row.summary) == 0) return false;
        if (!(row.minValue <= row.defaultValue && row.defaultValue <= row.maxValue)) return false;
        for (int other = 0; other < index; ++other) {
            if (sameText(kParamList[other].identifier, row.identifier)) return false;
            if (sameText(kParamList[other].displayName, row.displayName)) return false;
        }
    }
    return true;
}

}  // namespace param_list_detail

static_assert(param_list_detail::rowsAreSound(),
              "every parameter needs an identifier, a display name of at most 31 characters, "
              "a summary, a default inside its range, and names no other parameter has");

// Indices for code that names one parameter; each is looked up by identifier,
// so a misspelt or missing one stops the build.
inline constexpr int kGrainSizeMs = param_list_detail::indexOf("grainSizeMs");
inline constexpr int kGrainRateHz = param_list_detail::indexOf("grainRateHz");
inline constexpr int kRateJitter = param_list_detail::indexOf("rateJitter");
inline constexpr int kScrambleDepthMs = param_list_detail::indexOf("scrambleDepthMs");
inline constexpr int kReverseChance = param_list_detail::indexOf("reverseChance");
inline constexpr int kPitchScramble = param_list_detail::indexOf("pitchScramble");
inline constexpr int kRepeatChance = param_list_detail::indexOf("repeatChance");
inline constexpr int kPanScramble = param_list_detail::indexOf("panScramble");
inline constexpr int kDensity = param_list_detail::indexOf("density");
inline constexpr int kMix = param_list_detail::indexOf("mix");

// An index is valid in 0..kParamCount-1, tested unsigned so every negative one fails.
constexpr bool isValidParamIndex(int index) {
    return static_cast<unsigned>(index) < static_cast<unsigned>(kParamCount);
}

}  // namespace murmelix
