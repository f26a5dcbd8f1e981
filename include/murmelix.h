/* Murmelix: host-facing interface of the granular speech scrambler module.
 *
 * A host loads Murmelix.so, looks the eight qulm_mod_* functions up by name
 * and calls them in this order: qulm_mod_get_info / qulm_mod_get_param_info
 * whenever it needs the description, qulm_mod_init with its sample rate,
 * qulm_mod_process once per audio block, the parameter functions at any time,
 * qulm_mod_shutdown last. All state is static: one loaded copy of the library
 * is one effect instance. Usable from C and C++. */
#ifndef MURMELIX_H
#define MURMELIX_H

#include <stddef.h>
#include <stdint.h>

#if defined(MURMELIX_BUILDING_MODULE) && defined(_WIN32)
#define QULM_API __declspec(dllexport)
#elif defined(MURMELIX_BUILDING_MODULE)
#define QULM_API __attribute__((visibility("default")))
#else
#define QULM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by qulm_mod_get_info: all 148 bytes are written, texts NUL-padded. */
typedef struct ModuleInfo {
    char name[64];    /* "Murmelix" */
    char author[64];  /* "Tarvolo" */
    char version[16]; /* "1.0" */
    int32_t infoTag;  /* always 1 */
} ModuleInfo;

/* Filled by qulm_mod_get_param_info: the first 44 bytes, nothing after. */
typedef struct ParamInfo {
    char name[32]; /* display name, unit included, NUL-padded */
    float minValue;
    float maxValue;
    float defaultValue;
} ParamInfo;

#ifdef __cplusplus
#define MURMELIX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define MURMELIX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Hosts read these records at fixed byte positions. */
MURMELIX_STATIC_ASSERT(sizeof(ModuleInfo) == 148, "ModuleInfo is 148 bytes");
MURMELIX_STATIC_ASSERT(offsetof(ModuleInfo, name) == 0, "ModuleInfo.name at 0");
MURMELIX_STATIC_ASSERT(offsetof(ModuleInfo, author) == 64, "ModuleInfo.author at 64");
MURMELIX_STATIC_ASSERT(offsetof(ModuleInfo, version) == 128, "ModuleInfo.version at 128");
MURMELIX_STATIC_ASSERT(offsetof(ModuleInfo, infoTag) == 144, "ModuleInfo.infoTag at 144");
MURMELIX_STATIC_ASSERT(sizeof(ParamInfo) == 44, "ParamInfo is 44 bytes");
MURMELIX_STATIC_ASSERT(offsetof(ParamInfo, name) == 0, "ParamInfo.name at 0");
MURMELIX_STATIC_ASSERT(offsetof(ParamInfo, minValue) == 32, "ParamInfo.minValue at 32");
MURMELIX_STATIC_ASSERT(offsetof(ParamInfo, maxValue) == 36, "ParamInfo.maxValue at 36");
MURMELIX_STATIC_ASSERT(offsetof(ParamInfo, defaultValue) == 40, "ParamInfo.defaultValue at 40");
MURMELIX_STATIC_ASSERT(sizeof(float) == 4 && sizeof(int) == 4, "32-bit float and int");

/* Any thread, any time (also before init): fills the module description. */
QULM_API void qulm_mod_get_info(ModuleInfo* info);

/* Not concurrently with qulm_mod_process: stores the rate and resets the
 * engine (ring, voices, clock, random source). Parameters are kept. Returns 1. */
QULM_API int qulm_mod_init(double sampleRate);

/* Audio thread, real-time safe: processes interleaved stereo in place.
 * A channel count other than 2, or frames <= 0, leaves buffer and state alone. */
QULM_API void qulm_mod_process(float* samples, int frames, int channels);

/* Any time: does nothing; processing afterwards continues from the same state. */
QULM_API void qulm_mod_shutdown(void);

/* Any thread: the number of parameters, 10. */
QULM_API int qulm_mod_get_param_count(void);

/* Any thread: describes parameter `index` (0..9). An invalid index writes a
 * zero byte at name[0] only and the range 0..1 with default 0. */
QULM_API void qulm_mod_get_param_info(int index, ParamInfo* info);

/* Any thread, lock-free: stores `value` unchanged (no clamping). Takes effect
 * at the next block. An invalid index is ignored. */
QULM_API void qulm_mod_set_param(int index, float value);

/* Any thread, lock-free: the last stored value or the default; 0 for an
 * invalid index. */
QULM_API float qulm_mod_get_param(int index);

#ifdef __cplusplus
}
#endif

#endif /* MURMELIX_H */
