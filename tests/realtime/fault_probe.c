/* A stand-in for a faulty module: dlopen'ed like Murmelix.so, it allocates, locks
 * or makes a system call on request, so the real-time checks can show that they
 * see such calls from a dlopen'ed library. */
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

static pthread_mutex_t probeMutex = PTHREAD_MUTEX_INITIALIZER;

void probe_allocate(void) {
    void* volatile p = malloc(64);
    free(p);
}

void probe_lock(void) {
    pthread_mutex_lock(&probeMutex);
    pthread_mutex_unlock(&probeMutex);
}

void probe_write(void) {
    /* An invalid descriptor: the call fails harmlessly, but it is a system call. */
    (void)!write(-1, "x", 1);
}
