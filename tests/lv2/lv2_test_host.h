// A minimal LV2 host on lilv's C API for the plugin tests: world, URID map, log, one instance.
#pragma once

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lv2/murmelix_ports.h"
#include "tests/common/test_signals.h"

namespace lv2test {

// Interns URIs for the plugin and for lilv's state code.
struct UridMap {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, &UridMap::mapUri};
    LV2_Feature feature{LV2_URID__map, &map};

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<UridMap*>(handle);
        auto found = self->ids.find(uri);
        if (found != self->ids.end()) return found->second;
        const LV2_URID id = static_cast<LV2_URID>(self->ids.size() + 1);
        self->ids.emplace(uri, id);
        return id;
    }
};

// Collects what the plugin logs, so a test can read why it refused.
struct CapturingLog {
    std::string text;
    LV2_Log_Log log{this, &CapturingLog::printf, &CapturingLog::vprintf};
    LV2_Feature feature{LV2_LOG__log, &log};

    static int vprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
        char line[1024];
        const int length = std::vsnprintf(line, sizeof line, format, args);
        static_cast<CapturingLog*>(handle)->text += line;
        return length;
    }
    static int printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int length = vprintf(handle, type, format, args);
        va_end(args);
        return length;
    }
};

// The world of LV2_PATH, with the plugin looked up by its URI.
struct World {
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    World() {
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, MURMELIX_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

// Parameter values by symbol; missing ones keep the plugin's default.
using Settings = std::map<std::string, float>;

inline int controlIndex(const std::string& symbol) {
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        if (symbol == murmelix::kParamList[i].identifier) return i;
    }
    return -1;
}

// One plugin instance with its control values; audio is connected per block.
struct Instance {
    LilvInstance* instance = nullptr;
    float controls[murmelix::kParamCount] = {};

    Instance(const World& world, double rateHz, const Settings& settings,
             const LV2_Feature* const* features) {
        instance = lilv_plugin_instantiate(world.plugin, rateHz, features);
        if (!instance) return;
        std::vector<float> defaults(lilv_plugin_get_num_ports(world.plugin));
        lilv_plugin_get_port_ranges_float(world.plugin, nullptr, nullptr, defaults.data());
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            controls[i] = defaults[kFirstControlPort + i];
            lilv_instance_connect_port(instance, kFirstControlPort + i, &controls[i]);
        }
        for (const auto& [symbol, value] : settings) controls[controlIndex(symbol)] = value;
        lilv_instance_activate(instance);
    }
    ~Instance() {
        if (!instance) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Runs `frames` frames of planar stereo; output may be the input buffers.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
             uint32_t frames) {
        lilv_instance_connect_port(instance, kInLeftPort, const_cast<float*>(inLeft));
        lilv_instance_connect_port(instance, kInRightPort, const_cast<float*>(inRight));
        lilv_instance_connect_port(instance, kOutLeftPort, outLeft);
        lilv_instance_connect_port(instance, kOutRightPort, outRight);
        lilv_instance_run(instance, frames);
    }
};

using Stereo = murmelix_test::PlanarStereo;

}  // namespace lv2test
