/* The LV2 plugin's URI, port layout and control units, shared by the
 * plugin, its Turtle generator and the tests. */
#ifndef MURMELIX_PORTS_H
#define MURMELIX_PORTS_H

#include "host/param_identifiers.h"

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

#define MURMELIX_CONTROL_COUNT MURMELIX_PARAM_COUNT

/* Port symbols are the parameter identifiers (kMurmelixParamNames); this is
 * each control's unit: a local name in the LV2 units vocabulary, or NULL. */
static const char* const kMurmelixControlUnits[MURMELIX_CONTROL_COUNT] = {
    "ms", "hz", 0, "ms", 0, "semitone12TET", 0, 0, 0, 0,
};

#endif /* MURMELIX_PORTS_H */
