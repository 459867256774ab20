/*
 * thread-os.h: the system's threads and locks behind the thread module, one source file per platform
 * (posix/thread.cpp: pthreads; win32/thread.cpp: Windows threads and critical sections). The system's
 * records stay inside the platform file: a lock lives in memory the caller provides (osLockSize bytes), a
 * thread is known by an opaque handle.
 * Depends on: nothing but the system.
 */
#ifndef VELTROM_BASE_THREAD_OS_H
#define VELTROM_BASE_THREAD_OS_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

/* ---- locks: recursive, for threads of one process ---- */

size_t osLockSize(void);              // the bytes a lock needs (aligned as memory from malloc)
void osLockInit(void *lock);
void osLockDone(void *lock);
void osLockTake(void *lock);
bool osLockTry(void *lock);           // takes the lock when it is free; false, without waiting, when it is not
void osLockGive(void *lock);

/* ---- threads ---- */

typedef void (*osThreadBody_t)(void *data);

// Starts body(data) on a new thread; its handle into *handle. false when the system refuses.
bool osThreadStart(osThreadBody_t body, void *data, uintptr_t *handle);
// Waits until the thread has ended and releases its handle.
void osThreadJoin(uintptr_t handle);
// Ends the calling thread at once (the body does not return).
[[noreturn]] void osThreadEnd(void);

#endif
