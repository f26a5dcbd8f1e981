// The eight exported entry points: the module's whole boundary with the host.
#include "include/murmelix.h"

#include <cstring>

#include "engine/block_loop.h"
#include "engine/engine_state.h"
#include "include/murmelix_params.h"
#include "module/param_store.h"

using namespace murmelix;

namespace {

// Copies `text` into a fixed field and zero-fills the rest of it.
void writePaddedText(char* field, size_t fieldSize, const char* text) {
    std::memset(field, 0, fieldSize);
    size_t length = std::strlen(text);
    if (length > fieldSize - 1) length = fieldSize - 1;
    std::memcpy(field, text, length);
}

}  // namespace

extern "C" {

// Any thread: touches only the caller's record.
QULM_API void qulm_mod_get_info(ModuleInfo* info) {
    writePaddedText(info->name, sizeof info->name, "Murmelix");
    writePaddedText(info->author, sizeof info->author, "Tarvolo");
    // The record's version is the module interface's, "1.0", which hosts
    // that read the record compare; releases carry the project's version.
    writePaddedText(info->version, sizeof info->version, "1.0");
    info->infoTag = 1;
}

// Not concurrently with qulm_mod_process. The rate is taken as given.
QULM_API int qulm_mod_init(double sampleRate) {
    gSampleRate = sampleRate;
    resetEngine();
    return 1;
}

// Audio thread, real-time safe. Other layouts pass through untouched.
QULM_API void qulm_mod_process(float* samples, int frames, int channels) {
    if (channels != 2) return;
    processBlock(samples, frames, takeParamSnapshot());
}

// Any time: nothing is held, so nothing is released.
QULM_API void qulm_mod_shutdown(void) {}

// Any thread.
QULM_API int qulm_mod_get_param_count(void) { return kParamCount; }

// Any thread. An invalid index leaves name[1..31] as the host had them.
QULM_API void qulm_mod_get_param_info(int index, ParamInfo* info) {
    if (!isValidParamIndex(index)) {
        info->name[0] = '\0';
        info->minValue = 0.0f;
        info->maxValue = 1.0f;
        info->defaultValue = 0.0f;
        return;
    }
    const ParamSpec& entry = kParamList[index];
    writePaddedText(info->name, sizeof info->name, entry.displayName);
    info->minValue = entry.minValue;
    info->maxValue = entry.maxValue;
    info->defaultValue = entry.defaultValue;
}

// Any thread, lock-free. Stored unchanged: only the engine clamps.
QULM_API void qulm_mod_set_param(int index, float value) {
    if (!isValidParamIndex(index)) return;
    gParams[index].store(value, std::memory_order_seq_cst);
}

// Any thread, lock-free.
QULM_API float qulm_mod_get_param(int index) {
    if (!isValidParamIndex(index)) return 0.0f;
    return gParams[index].load(std::memory_order_seq_cst);
}

}  // extern "C"
