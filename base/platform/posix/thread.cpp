/*
 * thread.cpp: threads and locks on POSIX systems: pthreads and recursive pthread mutexes.
 * Depends on: pthreads.
 */
#include "base/platform/thread-os.h"

#include <cstdlib>
#include <pthread.h>

// Starts threads on a heap record that carries the body and its argument, and wraps recursive
// mutexes kept in the caller's memory. osThreadStart hands the record to threadEntry, which frees
// it. The size check lets a pthread_t travel through the opaque handle and back in osThreadJoin.
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread handle fits the opaque handle");

/* ---- locks ---- */

size_t osLockSize(void) { return sizeof(pthread_mutex_t); }

void osLockInit(void *lock) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The default mutex type does not promise that its holder may take it again. A recursive one
    // counts, so each osLockTake needs its own osLockGive before another thread gets in.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init((pthread_mutex_t *)lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void osLockDone(void *lock) { pthread_mutex_destroy((pthread_mutex_t *)lock); }
void osLockTake(void *lock) { pthread_mutex_lock((pthread_mutex_t *)lock); }
bool osLockTry(void *lock) { return pthread_mutex_trylock((pthread_mutex_t *)lock) == 0; }
void osLockGive(void *lock) { pthread_mutex_unlock((pthread_mutex_t *)lock); }

/* ---- threads ---- */

typedef struct {
    osThreadBody_t body;
    void *data;
} ThreadStart_t;

static void *threadEntry(void *argument) {
    ThreadStart_t start = *(ThreadStart_t *)argument;
    // Freed before the body runs, because a body that calls osThreadEnd does not come back here.
    free(argument);
    start.body(start.data);
    return nullptr;
}

bool osThreadStart(osThreadBody_t body, void *data, uintptr_t *handle) {
    ThreadStart_t *start = (ThreadStart_t *)malloc(sizeof(ThreadStart_t));
    if (start == nullptr) return false;
    start->body = body;
    start->data = data;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadEntry, start) != 0) {
        // No thread exists to free the record, so it still belongs to this function.
        free(start);
        return false;
    }
    *handle = (uintptr_t)thread;
    return true;
}

void osThreadJoin(uintptr_t handle) { pthread_join((pthread_t)handle, nullptr); }

void osThreadEnd(void) { pthread_exit(nullptr); }
