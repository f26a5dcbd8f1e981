// Measures how many plugin instances one process can hold: instantiates until refused or MAX.
//
// LV2_PATH=build/lv2-bundles lv2_instance_limit [MAX]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/lv2/lv2_test_host.h"

namespace {

// Finds the line that starts with VmRSS: and skips those six characters; atol() passes over the
// blanks and stops at the unit, so "VmRSS: 5120 kB" gives 5120, printed by main() as 5 MiB.
// Returns -1 when there is no such line.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int maximum = argc > 1 ? std::atoi(argv[1]) : 100000;
    lv2test::World world;
    if (!world.plugin) {
        std::fprintf(stderr, "LV2_PATH lacks the plugin\n");
        return 1;
    }
    lv2test::UridMap map;
    lv2test::CapturingLog log;
    // The list ends with a null pointer, as LV2 demands. `map` and `log` are declared before
    // `live`, so they are destroyed after the instances that were given them.
    const LV2_Feature* features[] = {&map.feature, &log.feature, nullptr};
    rlimit files{};
    // Read only for the report; the limit is not raised.
    getrlimit(RLIMIT_NOFILE, &files);

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<lv2test::Instance>> live;
    std::vector<float> silence(256, 0.0f), out(256);
    while (static_cast<int>(live.size()) < maximum) {
        auto instance =
            std::make_unique<lv2test::Instance>(world, 48000.0, lv2test::Settings{}, features);
        // A refusal ends the count, and the refused instance is not included.
        if (!instance->instance) break;
        // Runs one block, so memory first touched while processing counts as resident too.
        instance->run(silence.data(), silence.data(), out.data(), out.data(), 256);
        live.push_back(std::move(instance));
    }
    // Taken while all instances are still alive, so their destruction is not timed.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "live instances: %zu (limit asked: %d), descriptor limit %llu, resident %ld MiB, "
        "%.1f s\n",
        live.size(), maximum, static_cast<unsigned long long>(files.rlim_cur), residentKiB() / 1024,
        seconds);
    if (!log.text.empty()) std::printf("refusal: %s", log.text.c_str());
    return 0;
}
