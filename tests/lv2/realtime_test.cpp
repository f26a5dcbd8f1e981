// The plugin's run() allocates nothing, takes no lock and makes no system call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "tests/lv2/lv2_test_host.h"

// Interposed for the whole process; they count only while gCounting is set.
static std::atomic<bool> gCounting{false};
static std::atomic<int> gAllocatorCalls{0};
static std::atomic<int> gMutexCalls{0};

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    if (gCounting) ++gAllocatorCalls;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    if (gCounting) ++gAllocatorCalls;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    if (gCounting) ++gAllocatorCalls;
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    if (gCounting) ++gAllocatorCalls;
    __libc_free(pointer);
}

using MutexFunction = int (*)(pthread_mutex_t*);
static MutexFunction gRealLock, gRealTrylock, gRealUnlock;

__attribute__((constructor)) static void findRealMutexFunctions() {
    gRealLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    gRealTrylock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    gRealUnlock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (gCounting) ++gMutexCalls;
    return gRealLock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    if (gCounting) ++gMutexCalls;
    return gRealTrylock(mutex);
}
int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    if (gCounting) ++gMutexCalls;
    return gRealUnlock(mutex);
}
}

namespace {

using lv2test::Instance;
using lv2test::Stereo;

// Longer than the adapter's chunk, shorter, and both ports the same buffer.
const uint32_t kBlockSizes[] = {1, 256, 257, 4096, 31};
constexpr size_t kFrames = 1 + 256 + 257 + 4096 + 31;

void runBlocks(Instance& instance, const Stereo& input, float* outLeft, float* outRight) {
    size_t offset = 0;
    for (size_t b = 0; b < std::size(kBlockSizes); ++b) {
        const bool inPlace = b % 2 == 1;
        if (inPlace) {
            std::memcpy(outLeft + offset, &input.left[offset], kBlockSizes[b] * sizeof(float));
            std::memcpy(outRight + offset, &input.right[offset], kBlockSizes[b] * sizeof(float));
        }
        instance.run(inPlace ? outLeft + offset : &input.left[offset],
                     inPlace ? outRight + offset : &input.right[offset], outLeft + offset,
                     outRight + offset, kBlockSizes[b]);
        offset += kBlockSizes[b];
    }
}

class RealtimeTest : public ::testing::Test {
protected:
    lv2test::World world;
    lv2test::UridMap map;
    lv2test::CapturingLog log;
    const LV2_Feature* features[3] = {&map.feature, &log.feature, nullptr};
    const Stereo input = murmelix_test::makeSpeechLikeStereo(kFrames, 48000.0, 9);

    void SetUp() override { ASSERT_NE(world.plugin, nullptr) << "LV2_PATH lacks the plugin"; }
};

TEST_F(RealtimeTest, RunCallsNoAllocatorAndNoMutexFunction) {
    Instance instance(world, 48000.0, {{"grainSizeMs", 50.0f}}, features);
    ASSERT_NE(instance.instance, nullptr) << log.text;
    std::vector<float> left(kFrames), right(kFrames);

    // From the very first run on, and again after a control change.
    gCounting = true;
    runBlocks(instance, input, left.data(), right.data());
    instance.controls[0] = 200.0f;
    instance.controls[9] = 0.25f;
    runBlocks(instance, input, left.data(), right.data());
    gCounting = false;
    EXPECT_EQ(gAllocatorCalls.load(), 0);
    EXPECT_EQ(gMutexCalls.load(), 0);

    // The counters do count: the instantiation path allocates.
    gCounting = true;
    { Instance another(world, 48000.0, {}, features); }
    gCounting = false;
    EXPECT_GT(gAllocatorCalls.load(), 0);
}

TEST_F(RealtimeTest, RunWorksUnderASeccompFilterThatAllowsOnlyExit) {
    Instance instance(world, 44100.0, {{"pitchScramble", 12.0f}}, features);
    ASSERT_NE(instance.instance, nullptr) << log.text;

    // Mapped before the fork, so the child's results outlive it.
    const size_t bytes = 2 * kFrames * sizeof(float);
    auto* shared = static_cast<float*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(2);
        if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) _exit(3);
        runBlocks(instance, input, shared, shared + kFrames);
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "run() was stopped, signal " << WTERMSIG(status) << " (SIGSYS: it made a system call)";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // This process's copy of the instance is where the child's started.
    std::vector<float> left(kFrames), right(kFrames);
    runBlocks(instance, input, left.data(), right.data());
    EXPECT_EQ(std::memcmp(shared, left.data(), kFrames * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(shared + kFrames, right.data(), kFrames * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(shared, input.left.data(), kFrames * sizeof(float)), 0);
    munmap(shared, bytes);
}

}  // namespace
