/* The LV2 plugin's URI, port layout and control port symbols, shared by the
 * plugin, its Turtle generator and the tests. */
#ifndef MURMELIX_PORTS_H
#define MURMELIX_PORTS_H

#define MURMELIX_LV2_URI "urn:tarvolo:murmelix"

/* Audio ports first, then one control input per module parameter, in the
 * module's parameter order: port MURMELIX_FIRST_CONTROL + i is parameter i. */
typedef enum {
    MURMELIX_IN_LEFT = 0,
    MURMELIX_IN_RIGHT = 1,
    MURMELIX_OUT_LEFT = 2,
    MURMELIX_OUT_RIGHT = 3,
    MURMELIX_FIRST_CONTROL = 4
} MurmelixPortIndex;

#define MURMELIX_CONTROL_COUNT 10

typedef struct {
    const char* symbol; /* the parameter's identifier */
    const char* unit;   /* local name in the LV2 units vocabulary, or NULL */
} MurmelixControlPort;

/* The module describes its parameters by display name only. The generator
 * refuses to build unless each symbol, spaces dropped and case folded, spells
 * the module's display name at the same index. */
static const MurmelixControlPort kMurmelixControls[MURMELIX_CONTROL_COUNT] = {
    {"grainSizeMs", "ms"},
    {"grainRateHz", "hz"},
    {"rateJitter", 0},
    {"scrambleDepthMs", "ms"},
    {"reverseChance", 0},
    {"pitchScramble", "semitone12TET"},
    {"repeatChance", 0},
    {"panScramble", 0},
    {"density", 0},
    {"mix", 0},
};

#endif /* MURMELIX_PORTS_H */
