// Runs the dlopen'ed Murmelix.so for a long stretch in a child process under a
// seccomp filter that allows nothing but exiting: any system call kills it.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "module_driver.h"
#include "tests/common/exit_only_filter.h"
#include "tests/common/loaded_module.h"

namespace {

constexpr int kFrames = 120000;

// Made before the fork and the filter, so the child reports without a call.
struct SharedResults {
    float buffer[2 * rt::kMaxBlockFrames];
    uint64_t hash;
    int finished;
};

class NoSystemCall : public ::testing::Test {
protected:
    void SetUp() override {
        // Warm up once: every page of the module touched, every symbol bound.
        rt::renderEverything(module_, shared_->buffer, 5000, [](bool) {});
    }

    // Runs `body` under the filter; `finished` is set only if it returns.
    template <typename Body>
    int runUnderFilter(Body body) {
        SharedResults* shared = shared_.get();
        shared->hash = 0;
        shared->finished = 0;
        return murmelix_test::runUnderExitOnlyFilter([&] {
            body();
            shared->finished = 1;
        });
    }

    // The instance layer loads with RTLD_NOW: nothing is left to be bound
    // lazily, which would take system calls once they are forbidden.
    const murmelix_test::LoadedModule module_{MURMELIX_MODULE};
    murmelix_test::SharedMapping<SharedResults> shared_;
};

// The filter must kill a child that makes a system call from a dlopen'ed
// library, or a clean exit below would prove nothing.
TEST_F(NoSystemCall, FilterKillsAChildThatWrites) {
    void* probe = dlopen(MURMELIX_FAULT_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto write = reinterpret_cast<void (*)()>(dlsym(probe, "probe_write"));
    ASSERT_NE(write, nullptr);
    write();  // binds every symbol on its way before the filter is in place
    const int status = runUnderFilter([&] { write(); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSYS);
    EXPECT_EQ(shared_->finished, 0);
}

TEST_F(NoSystemCall, ProcessingMakesNoSystemCall) {
    SharedResults* shared = shared_.get();
    const int status = runUnderFilter([&] {
        shared->hash = rt::renderEverything(module_, shared->buffer, kFrames, [](bool) {});
    });
    ASSERT_TRUE(WIFEXITED(status))
        << "child killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
        << " (SIGSYS is " << SIGSYS << ": a system call inside processing)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shared->finished, 1);

    // The child's output must be what the same run gives without the filter.
    const uint64_t childHash = shared->hash;
    const uint64_t expected = rt::renderEverything(module_, shared->buffer, kFrames, [](bool) {});
    EXPECT_EQ(childHash, expected);
}

}  // namespace
