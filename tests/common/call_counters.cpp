// The allocator and lock functions, interposed for the whole process and counted on demand.
#include "tests/common/call_counters.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

// Puts wrappers in front of the process's allocator and lock functions; each adds to one of two
// atomic counters while counting is on, then forwards to the real function. A process-wide switch
// and a per-thread switch feed the same counters, and either one is enough for a call to count.
// Allocator wrappers forward to glibc's own entry points, lock wrappers to addresses found with
// dlsym. A test resets the counters, switches counting on around the code it measures, and reads
// both totals.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocatorCalls{0};
std::atomic<long> gLockCalls{0};
// In the executable, so reading it is a plain load from the thread's static
// block, which allocates nothing.
thread_local bool tCounting = false;

// Relaxed order is enough because the flag guards no other data; a call on another thread just as
// the switch flips may fall on either side of it.
bool counting() { return tCounting || gCounting.load(std::memory_order_relaxed); }

// Must not allocate: it runs inside malloc and free themselves, so an allocation here would
// recurse.
void noteAllocatorCall() {
    if (counting()) gAllocatorCalls.fetch_add(1);
}
void noteLockCall() {
    if (counting()) gLockCalls.fetch_add(1);
}

// The real function behind an interposed name, looked up once.
template <typename Fn>
Fn realFunction(const char* name) {
    // RTLD_NEXT searches only the objects after this one, so it finds the library's function. An
    // ordinary lookup would find the wrapper again and recurse without end.
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) std::abort();
    return reinterpret_cast<Fn>(f);
}

}  // namespace

namespace murmelix_test {

void setCounting(bool on) { gCounting.store(on, std::memory_order_relaxed); }

void setCountingOnThisThread(bool on) { tCounting = on; }

// Clears the totals only; both switches keep their state.
void resetCounts() {
    gAllocatorCalls = 0;
    gLockCalls = 0;
}

CountedCalls counts() { return {gAllocatorCalls.load(), gLockCalls.load()}; }

}  // namespace murmelix_test

// The executable's definitions come first in every library's symbol lookup,
// a dlopen'ed module's included, when the executable exports them. The
// allocator goes straight to glibc's own entry points: looking malloc up with
// dlsym would allocate.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size) {
    noteAllocatorCall();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocatorCall();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocatorCall();
    return __libc_realloc(p, size);
}
void free(void* p) {
    noteAllocatorCall();
    __libc_free(p);
}
// Shares memalign's entry point, which takes alignment and size in the same order.
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocatorCall();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocatorCall();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocatorCall();
    *out = __libc_memalign(alignment, size);
    // The error is the return value here, not errno: a null block gives ENOMEM.
    return *out ? 0 : ENOMEM;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    // Looked up on the first call, counted or not, and kept by the static; the other lock wrappers
    // follow the same pattern.
    static const auto real = realFunction<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    noteLockCall();
    return real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    static const auto real = realFunction<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    noteLockCall();
    return real(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    static const auto real =
        realFunction<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
    noteLockCall();
    return real(m, t);
}
// Unlocking counts too, so one lock and unlock pair adds 2 to the lock total.
int pthread_mutex_unlock(pthread_mutex_t* m) {
    static const auto real = realFunction<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    noteLockCall();
    return real(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    static const auto real = realFunction<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    noteLockCall();
    return real(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    static const auto real = realFunction<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    noteLockCall();
    return real(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
    static const auto real = realFunction<int (*)(pthread_rwlock_t*)>("pthread_rwlock_tryrdlock");
    noteLockCall();
    return real(l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
    static const auto real = realFunction<int (*)(pthread_rwlock_t*)>("pthread_rwlock_trywrlock");
    noteLockCall();
    return real(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
    static const auto real = realFunction<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
    noteLockCall();
    return real(l);
}
// Noted before the real call, so a wait that is still blocked has already been counted.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    static const auto real =
        realFunction<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    noteLockCall();
    return real(c, m);
}
int sem_wait(sem_t* s) {
    static const auto real = realFunction<int (*)(sem_t*)>("sem_wait");
    noteLockCall();
    return real(s);
}
int sem_trywait(sem_t* s) {
    static const auto real = realFunction<int (*)(sem_t*)>("sem_trywait");
    noteLockCall();
    return real(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
    static const auto real = realFunction<int (*)(sem_t*, const struct timespec*)>("sem_timedwait");
    noteLockCall();
    return real(s, t);
}
}  // extern "C"

// Goes to __libc_malloc rather than malloc, or each new would count twice. A zero size becomes 1
// because new must return a non-null pointer, while malloc(0) may return null.
void* operator new(size_t size) {
    noteAllocatorCall();
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array form leaves the counting to the plain one, so it adds 1, not 2.
void* operator new[](size_t size) { return operator new(size); }
// Returns null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocatorCall();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// A null pointer is counted as well; new followed by delete adds 2 to the allocator total.
void operator delete(void* p) noexcept {
    noteAllocatorCall();
    __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size is not needed: __libc_free takes the pointer alone.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
