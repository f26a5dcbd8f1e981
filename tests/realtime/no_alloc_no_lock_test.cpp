// Counts every allocator and blocking-synchronisation call made while the
// dlopen'ed Murmelix.so processes blocks: the count must be zero.
#include <dlfcn.h>

#include <vector>

#include <gtest/gtest.h>

#include "module_driver.h"
#include "tests/common/call_counters.h"
#include "tests/common/loaded_module.h"

namespace {

using murmelix_test::CountedCalls;

// The counters must see calls that a dlopen'ed library makes, or a zero
// count below would prove nothing.
TEST(RealTime, CountersSeeCallsFromADlopenedLibrary) {
    void* probe = dlopen(MURMELIX_FAULT_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto allocate = reinterpret_cast<void (*)()>(dlsym(probe, "probe_allocate"));
    auto lock = reinterpret_cast<void (*)()>(dlsym(probe, "probe_lock"));
    ASSERT_TRUE(allocate && lock);
    const CountedCalls calls = murmelix_test::countCallsThroughout([&] {
        allocate();
        lock();
    });
    EXPECT_EQ(calls.allocator, 2);  // malloc and free
    EXPECT_EQ(calls.lock, 2);       // lock and unlock
}

TEST(RealTime, ProcessingAllocatesNothingAndTakesNoLock) {
    const murmelix_test::LoadedModule m(MURMELIX_MODULE);
    std::vector<float> buffer(2 * rt::kMaxBlockFrames);
    // Counted only inside each qulm_mod_process call.
    const CountedCalls calls = murmelix_test::countCalls(
        [&] { rt::renderEverything(m, buffer.data(), 120000, murmelix_test::setCounting); });
    EXPECT_EQ(calls.allocator, 0) << "allocator calls inside qulm_mod_process";
    EXPECT_EQ(calls.lock, 0) << "lock or wait calls inside qulm_mod_process";
}

}  // namespace
