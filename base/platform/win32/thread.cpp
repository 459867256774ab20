/*
 * thread.cpp: threads and locks on Windows: threads started through the C library (so that it keeps its
 * per-thread state) and critical sections, which are recursive for the thread that holds them.
 * Depends on: kernel32, the C library's _beginthreadex.
 */
#include "base/platform/thread-os.h"

#include <windows.h>

#include <cstdlib>
#include <process.h>

/* ---- locks ---- */

size_t osLockSize(void) { return sizeof(CRITICAL_SECTION); }
void osLockInit(void *lock) { InitializeCriticalSection((CRITICAL_SECTION *)lock); }
void osLockDone(void *lock) { DeleteCriticalSection((CRITICAL_SECTION *)lock); }
void osLockTake(void *lock) { EnterCriticalSection((CRITICAL_SECTION *)lock); }
bool osLockTry(void *lock) { return TryEnterCriticalSection((CRITICAL_SECTION *)lock) != 0; }
void osLockGive(void *lock) { LeaveCriticalSection((CRITICAL_SECTION *)lock); }

/* ---- threads ---- */

typedef struct {
    osThreadBody_t body;
    void *data;
} ThreadStart_t;

static unsigned __stdcall threadEntry(void *argument) {
    ThreadStart_t start = *(ThreadStart_t *)argument;
    free(argument);
    start.body(start.data);
    return 0;
}

bool osThreadStart(osThreadBody_t body, void *data, uintptr_t *handle) {
    ThreadStart_t *start = (ThreadStart_t *)malloc(sizeof(ThreadStart_t));
    if (start == nullptr) return false;
    start->body = body;
    start->data = data;
    uintptr_t thread = _beginthreadex(nullptr, 0, threadEntry, start, 0, nullptr);
    if (thread == 0) {
        free(start);
        return false;
    }
    *handle = thread;
    return true;
}

void osThreadJoin(uintptr_t handle) {
    WaitForSingleObject((HANDLE)handle, INFINITE);
    CloseHandle((HANDLE)handle);
}

void osThreadEnd(void) { _endthreadex(0); }
