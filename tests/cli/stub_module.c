/* A stand-in for Murmelix.so that is wrong in one way, for the host's load checks:
 * built without qulm_mod_set_param, or with a parameter the host does not know. */
#include <string.h>

#include "include/murmelix.h"

#define STUB_EXPORT __attribute__((visibility("default")))

STUB_EXPORT void qulm_mod_get_info(ModuleInfo* info) {
    memset(info, 0, sizeof *info);
    strcpy(info->name, "Stub");
    info->infoTag = 1;
}
STUB_EXPORT int qulm_mod_init(double sampleRate) {
    (void)sampleRate;
    return 1;
}
STUB_EXPORT void qulm_mod_process(float* samples, int frames, int channels) {
    (void)samples, (void)frames, (void)channels;
}
STUB_EXPORT void qulm_mod_shutdown(void) {}
STUB_EXPORT int qulm_mod_get_param_count(void) { return 10; }
/* Index 3 is the one the wrong-names build renames. */
static const char* const kNames[10] = {
    "Grain Size ms",  "Grain Rate Hz", "Rate Jitter",  STUB_PARAM_3_NAME, "Reverse Chance",
    "Pitch Scramble", "Repeat Chance", "Pan Scramble", "Density",         "Mix"};
STUB_EXPORT void qulm_mod_get_param_info(int index, ParamInfo* info) {
    memset(info, 0, sizeof *info);
    if (index >= 0 && index < 10) strcpy(info->name, kNames[index]);
    info->maxValue = 1.0f;
}
#ifndef STUB_LACKS_SET_PARAM
STUB_EXPORT void qulm_mod_set_param(int index, float value) { (void)index, (void)value; }
#endif
STUB_EXPORT float qulm_mod_get_param(int index) { return (float)index; }
