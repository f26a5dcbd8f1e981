// Whether the bundle's plugin runs, checked in this process before PipeWire is asked to run it.
#include "host/mic/plugin_check.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>

#include "host/shared/host_error.h"
#include "instance/instance.h"
#include "lv2/murmelix_ports.h"

#if __has_include(<lv2/core/lv2.h>)
#include <lv2/core/lv2.h>
#define MURMELIX_MIC_CHECKS_PLUGIN 1
#endif

namespace host::mic {

namespace {

constexpr char kAdvice[] = "; reinstall the package, or build the bundle again";

// The module first: its own loader names the cause best.
void checkModuleLoads(const std::string& bundle) {
    // Murmelix::instance::Instance reports failure by throwing, and the probe is destroyed at the
    // end of the try block, so only the outcome is kept.
    const std::string module = bundle + "/Murmelix.so";
    try {
        const murmelix::instance::Instance probe(module);
    } catch (const std::exception& error) {
        throw failure(module + " cannot be loaded (" + error.what() + ")" + kAdvice);
    }
}

#ifdef MURMELIX_MIC_CHECKS_PLUGIN
void checkPluginInstantiates(const std::string& bundle) {
    const std::string binary = bundle + "/murmelix_lv2.so";
    // RTLD_NOW resolves every function while loading, so an unresolved one fails here with a
    // dlerror text.
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw failure(binary + " cannot be loaded (" + dlerror() + ")" + kAdvice);
    // Problems are collected here instead of thrown at once, so that each path below passes
    // through the one dlclose.
    std::string problem;
    const auto descriptorOf =
        reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    // Only index 0 is asked for; a library without lv2_descriptor yields null too and ends in the
    // same message.
    const LV2_Descriptor* descriptor = descriptorOf ? descriptorOf(0) : nullptr;
    if (descriptor == nullptr || std::strcmp(descriptor->URI, MURMELIX_LV2_URI) != 0) {
        problem = binary + " holds no " + MURMELIX_LV2_URI + " plugin";
    } else {
        // LV2 wants a null-terminated feature list even when empty, and a bundle path ending in a
        // slash.
        const LV2_Feature* const noFeatures[] = {nullptr};
        LV2_Handle instance =
            descriptor->instantiate(descriptor, 48000.0, (bundle + "/").c_str(), noFeatures);
        if (instance == nullptr)
            problem = "the plugin in " + bundle + " cannot be instantiated";
        else
            descriptor->cleanup(instance);
    }
    // The descriptor and its functions live inside the library, so it is unloaded after their last
    // use.
    dlclose(library);
    if (!problem.empty()) throw failure(problem + kAdvice);
}
#endif

}  // namespace

void checkPluginRuns(const std::string& bundle) {
    checkModuleLoads(bundle);
#ifdef MURMELIX_MIC_CHECKS_PLUGIN
    checkPluginInstantiates(bundle);
#endif
}

}  // namespace host::mic
