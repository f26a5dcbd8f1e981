// A stand-in for Murmelix.so that is wrong in one way, for the host's load
// checks: built without qulm_mod_set_param, or with parameter 3 renamed.
// Everything else is the parameter list's, so only that fault shows.
#include <cstring>

#include "include/murmelix.h"
#include "include/murmelix_params.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT void qulm_mod_get_info(ModuleInfo* info) {
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->name, "Stub");
    info->infoTag = 1;
}
STUB_EXPORT int qulm_mod_init(double) { return 1; }
STUB_EXPORT void qulm_mod_process(float*, int, int) {}
STUB_EXPORT void qulm_mod_shutdown(void) {}
STUB_EXPORT int qulm_mod_get_param_count(void) { return murmelix::kParamCount; }
STUB_EXPORT void qulm_mod_get_param_info(int index, ParamInfo* info) {
    std::memset(info, 0, sizeof *info);
    if (!murmelix::isValidParamIndex(index)) return;
    const murmelix::ParamSpec& row = murmelix::kParamList[index];
#ifdef STUB_PARAM_3_NAME
    std::strcpy(info->name, index == 3 ? STUB_PARAM_3_NAME : row.displayName);
#else
    std::strcpy(info->name, row.displayName);
#endif
    info->minValue = row.minValue;
    info->maxValue = row.maxValue;
    info->defaultValue = row.defaultValue;
}
#ifndef STUB_LACKS_SET_PARAM
STUB_EXPORT void qulm_mod_set_param(int, float) {}
#endif
STUB_EXPORT float qulm_mod_get_param(int index) { return static_cast<float>(index); }
