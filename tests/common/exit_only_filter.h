// Running code in a child process that any system call but exit kills (seccomp).
#pragma once

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <new>
#include <stdexcept>

namespace murmelix_test {

// Lets the calling thread make no system call but exit and exit_group; any
// other kills the process with SIGSYS. False when the kernel refuses it.
bool installExitOnlyFilter();

// Forks; the child installs the filter, runs `body` and leaves by
// exit_group(0), or by exit status 2 when the filter could not be set up.
// Returns the child's wait status. `body` must do its work without calling
// anything that needs the kernel (no allocation that grows the heap, no
// output, no lazily bound symbol) and report through a SharedMapping.
template <typename Body>
int runUnderExitOnlyFilter(Body body) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!installExitOnlyFilter()) _exit(2);
        body();
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    return status;
}

// A `T` in memory shared with the children forked after it was made, so a
// child under the filter can hand results back without a call.
template <typename T>
class SharedMapping {
public:
    SharedMapping() {
        void* mapped =
            mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap of shared memory failed");
        value_ = new (mapped) T{};
    }
    ~SharedMapping() {
        value_->~T();
        munmap(value_, sizeof(T));
    }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    T* get() const { return value_; }
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

private:
    T* value_;
};

}  // namespace murmelix_test
