// Runs the dlopen'ed Murmelix.so for a long stretch in a child process under a
// seccomp filter that allows nothing but exiting: any system call kills it.
#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "module_driver.h"

namespace {

constexpr int kFrames = 120000;

// Mapped before the fork and the filter, so the child reports without a call.
struct SharedResults {
    float buffer[2 * rt::kMaxBlockFrames];
    uint64_t hash;
    int finished;
};

bool installExitOnlyFilter() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

struct ChildEnd {
    int status;
    uint64_t hash;
    int finished;
};

// Forks; the child installs the filter, runs `body` and leaves by exit_group.
template <typename Body>
ChildEnd runUnderFilter(SharedResults* shared, Body body) {
    shared->hash = 0;
    shared->finished = 0;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!installExitOnlyFilter()) _exit(2);
        body();
        shared->finished = 1;
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {status, shared->hash, shared->finished};
}

class NoSystemCall : public ::testing::Test {
protected:
    void SetUp() override {
        void* mapped = mmap(nullptr, sizeof(SharedResults), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        shared_ = static_cast<SharedResults*>(mapped);
        // Warm up once: every page of the module touched, every symbol bound.
        rt::renderEverything(module_, shared_->buffer, 5000, [](bool) {});
    }
    void TearDown() override {
        if (shared_) munmap(shared_, sizeof(SharedResults));
    }

    // The instance layer loads with RTLD_NOW: nothing is left to be bound
    // lazily, which would take system calls once they are forbidden.
    const murmelix_test::LoadedModule module_{MURMELIX_MODULE};
    SharedResults* shared_ = nullptr;
};

// The filter must kill a child that makes a system call from a dlopen'ed
// library, or a clean exit below would prove nothing.
TEST_F(NoSystemCall, FilterKillsAChildThatWrites) {
    void* probe = dlopen(MURMELIX_FAULT_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto write = reinterpret_cast<void (*)()>(dlsym(probe, "probe_write"));
    ASSERT_NE(write, nullptr);
    write();  // binds every symbol on its way before the filter is in place
    const ChildEnd end = runUnderFilter(shared_, [&] { write(); });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), SIGSYS);
    EXPECT_EQ(end.finished, 0);
}

TEST_F(NoSystemCall, ProcessingMakesNoSystemCall) {
    SharedResults* shared = shared_;
    const murmelix_test::LoadedModule& m = module_;
    const ChildEnd end = runUnderFilter(shared, [shared, &m] {
        shared->hash = rt::renderEverything(m, shared->buffer, kFrames, [](bool) {});
    });
    ASSERT_TRUE(WIFEXITED(end.status))
        << "child killed by signal " << (WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0)
        << " (SIGSYS is " << SIGSYS << ": a system call inside processing)";
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(end.finished, 1);

    // The child's output must be what the same run gives without the filter.
    const uint64_t expected = rt::renderEverything(module_, shared_->buffer, kFrames, [](bool) {});
    EXPECT_EQ(end.hash, expected);
}

}  // namespace
