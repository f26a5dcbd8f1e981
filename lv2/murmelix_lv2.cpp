// LV2 plugin: each instance runs its own private copy of the bundle's Murmelix.so.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "instance/block_helpers.h"
#include "instance/instance.h"
#include "lv2/murmelix_ports.h"

namespace {

using murmelix::kParamCount;
using murmelix::instance::Instance;
using murmelix::instance::ModuleCopy;

constexpr int kChunkFrames = 256;

// The module's engine state is static, so one loaded copy is one instance.
struct Plugin {
    explicit Plugin(const std::string& modulePath) : module(modulePath, ModuleCopy::kPrivate) {}

    Instance module;
    double sampleRateHz = 0.0;
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    const float* controls[kParamCount] = {};
    float sentValues[kParamCount] = {};
    murmelix::instance::PlanarProcessor<kChunkFrames> planar;
};

// Instantiation thread: loads the copy and sets up everything run needs.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (!std::strcmp(features[i]->URI, LV2_LOG__log))
            log = static_cast<LV2_Log_Log*>(features[i]->data);
    }
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, map, log);

    try {
        auto* self = new Plugin(std::string(bundlePath) + "/Murmelix.so");
        if (!self->module.loadNote().empty())
            lv2_log_note(&logger, "murmelix: %s\n", self->module.loadNote().c_str());
        for (int i = 0; i < kParamCount; ++i) self->sentValues[i] = self->module.param(i);
        self->sampleRateHz = rate;
        self->module.init(rate);
        return self;
    } catch (const std::exception& error) {
        lv2_log_error(&logger, "murmelix: cannot start the plugin: %s\n", error.what());
    }
    return nullptr;
}

// Audio thread (the host connects before running): stores the pointer only.
void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    Plugin* self = static_cast<Plugin*>(instance);
    switch (port) {
    case kInLeftPort: self->inLeft = static_cast<const float*>(data); return;
    case kInRightPort: self->inRight = static_cast<const float*>(data); return;
    case kOutLeftPort: self->outLeft = static_cast<float*>(data); return;
    case kOutRightPort: self->outRight = static_cast<float*>(data); return;
    default: break;
    }
    if (port >= kFirstControlPort && port < kPortCount)
        self->controls[port - kFirstControlPort] = static_cast<const float*>(data);
}

// Instantiation thread: a fresh start, as the host expects after activation.
// Parameter values stay, as the module keeps them across init.
void activate(LV2_Handle instance) {
    Plugin* self = static_cast<Plugin*>(instance);
    self->module.init(self->sampleRateHz);
}

// Audio thread, real-time safe: no allocation, no lock, no system call.
void run(LV2_Handle instance, uint32_t sampleCount) {
    Plugin* self = static_cast<Plugin*>(instance);
    for (int i = 0; i < kParamCount; ++i) {
        const float value = *self->controls[i];
        // Compared by bits: a NaN is sent once, not on every block.
        if (std::memcmp(&value, &self->sentValues[i], sizeof value) != 0) {
            self->module.setParam(i, value);
            self->sentValues[i] = value;
        }
    }
    self->planar.run(self->module, self->inLeft, self->inRight, self->outLeft, self->outRight,
                     sampleCount);
}

// Instantiation thread.
void deactivate(LV2_Handle) {}

// Instantiation thread: unloading the copy releases its engine state.
void cleanup(LV2_Handle instance) {
    Plugin* self = static_cast<Plugin*>(instance);
    self->module.shutdown();
    delete self;
}

// Discovery thread: no extensions.
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    MURMELIX_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

// Discovery thread.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
