/* The parameters' identifiers and display names, in the module's index order:
 * the one list the front ends (command-line host, LV2 adapter) share. The
 * module reports display names only, while users type identifiers and LV2
 * hosts use them as port symbols; each front end checks this list against the
 * module's own count and display names before it relies on it. C and C++. */
#ifndef MURMELIX_PARAM_IDENTIFIERS_H
#define MURMELIX_PARAM_IDENTIFIERS_H

#define MURMELIX_PARAM_COUNT 10

typedef struct {
    const char* identifier;
    const char* displayName;
} MurmelixParamName;

static const MurmelixParamName kMurmelixParamNames[MURMELIX_PARAM_COUNT] = {
    {"grainSizeMs", "Grain Size ms"},
    {"grainRateHz", "Grain Rate Hz"},
    {"rateJitter", "Rate Jitter"},
    {"scrambleDepthMs", "Scramble Depth ms"},
    {"reverseChance", "Reverse Chance"},
    {"pitchScramble", "Pitch Scramble"},
    {"repeatChance", "Repeat Chance"},
    {"panScramble", "Pan Scramble"},
    {"density", "Density"},
    {"mix", "Mix"},
};

#endif /* MURMELIX_PARAM_IDENTIFIERS_H */
