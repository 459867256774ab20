/*
 * thread.cpp: named worker threads with a cooperative stop protocol, and recursive mutexes.
 *
 * Threads are the system's threads (base/platform/thread-os.h), kept in a process-wide list (newest first) so that shutdown can name the ones that
 * were never stopped. A thread is asked to stop by SYS_ThreadKill and sees it through SYS_ThreadExit on its
 * own record; it finishes with SYS_ThreadExit(null), or by returning from its body. Priority codes map to the
 * thread's nice value. Mutexes are the system's recursive locks in tracked blocks.
 * Depends on: mem, log, list, time.
 */
#include "base/thread.h"

#include <cstdlib>
#include <new>

#include "base/base_int.h"
#include "base/list.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/platform/os.h"
#include "base/platform/thread-os.h"
#include "base/time.h"

/* ---- state ---- */

static struct ThreadState {
    SYS_List_p list = nullptr;                  // every thread not yet killed, newest first
    SYS_Thread_Mutex_p listMutex = nullptr;
    void *probeLock = nullptr;                  // the lock probed at start-up to choose the mutex mode
} threads;

/* ---- mutexes ---- */

SYS_Thread_Mutex_p SYS_MutexCreate(void) {
    errClear();
    void *mutex = SYS_MemGet(osLockSize(), "SYS_MutexCreate: CS");
    if (mutex == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    osLockInit(mutex);
    return mutex;
}

int32 SYS_MutexDestroy(SYS_Thread_Mutex_p mutex) {
    errClear();
    if (mutex == nullptr) return 0;
    osLockDone(mutex);
    SYS_MemFree(&mutex);
    return 0;
}

// Lock and unlock leave the error word alone: the error word itself is guarded by a mutex, and a failure
// path that unlocks after setting its code must keep that code.
int32 SYS_MutexLock(SYS_Thread_Mutex_p mutex) {
    if (mutex != nullptr) osLockTake(mutex);
    return 0;
}

int32 SYS_MutexUnlock(SYS_Thread_Mutex_p mutex) {
    if (mutex != nullptr) osLockGive(mutex);
    return 0;
}

/* ---- internal ---- */

int32 _SYS_ThreadNice(int32 priority, int32 *ok) {
    *ok = 1;
    switch (priority) {
        case SYS_PRIO_BELOW: return 5;
        case SYS_PRIO_NORMAL: return 0;
        case SYS_PRIO_ABOVE: return -5;
        case SYS_PRIO_HIGHEST: return -10;
        default: *ok = 0; return 0;
    }
}

static void markFinished(SYS_Thread_p thread) {
    thread->stop.store(0);
    thread->state.store(SYS_THREAD_FINISHED);
}

static void threadStart(void *argument) {
    SYS_Thread_p thread = (SYS_Thread_p)argument;
    thread->id.store(osThreadId());
    osThreadPriority(thread->priority);
    thread->proc(thread->data);
    // A body that returns without SYS_ThreadExit(null) is finished too, so SYS_ThreadKill never waits forever.
    markFinished(thread);
}

static void releaseRecord(SYS_Thread_p thread) {
    SYS_MemFree(&thread->name);
    thread->~SYS_Thread_t();
    SYS_MemFree(&thread);
}

/* ---- threads ---- */

SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc proc, void *data, int32 priority, const char *name) {
    errClear();
    if (proc == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    void *memory = SYS_MemGet(sizeof(SYS_Thread_t), "SYS_ThreadCreate: new entry");
    char *nameCopy = SYS_StrDup(name ? name : "");
    if (memory == nullptr || nameCopy == nullptr) {
        SYS_MemFree(&memory);
        SYS_MemFree(&nameCopy);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    SYS_Thread_p thread = new (memory) SYS_Thread_t();
    thread->state.store(SYS_THREAD_CREATED);
    thread->proc = proc;
    thread->data = data;
    thread->name = nameCopy;
    thread->priority = priority;

    SYS_MutexLock(threads.listMutex);
    SYS_List_p list = SYS_ListAddFirst(threads.list, thread);
    if (list != nullptr) threads.list = list;
    SYS_MutexUnlock(threads.listMutex);
    if (list == nullptr) {
        releaseRecord(thread);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    SYS_MSG(2, "thread", "create thread: \"%s\"\n", thread->name);

    thread->state.store(SYS_THREAD_RUNNING);
    if (!osThreadStart(threadStart, thread, &thread->handle)) {
        SYS_MutexLock(threads.listMutex);
        threads.list = SYS_ListDelItem(threads.list, thread);
        SYS_MutexUnlock(threads.listMutex);
        releaseRecord(thread);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    SYS_MSG(2, "thread", "thread created: \"%s\" (priority: %d)\n", nameCopy, priority);
    return thread;
}

SYS_Thread_p SYS_ThreadSelf(void) {
    errClear();
    uint32 self = osThreadId();
    SYS_Thread_p found = nullptr;
    SYS_MutexLock(threads.listMutex);
    SYS_Sleep(25);  // paces every stop poll of a worker loop
    for (SYS_List_p node = threads.list; node != nullptr; node = node->next) {
        SYS_Thread_p thread = (SYS_Thread_p)node->data;
        if (thread->id.load() == self) {
            found = thread;
            break;
        }
    }
    SYS_MutexUnlock(threads.listMutex);
    if (found == nullptr) {
        SYS_DbgPrintf(1, "[thread] (%s:%d) !!! list is NULL\n", SYS_SRC, __LINE__);
        exit(1);
    }
    return found;
}

int32 SYS_ThreadExit(SYS_Thread_p thread) {
    SYS_Thread_p self = SYS_ThreadSelf();
    errClear();
    if (thread != nullptr) return (thread->stop.load() != 0 || thread->state.load() == SYS_THREAD_STOP) ? 1 : 0;
    markFinished(self);
    SYS_MSG(2, "thread", "[SYS_ThreadExit] thread: '%s' state: %d\n", self->name, SYS_THREAD_FINISHED);
    osThreadEnd();
}

int32 SYS_ThreadKill(SYS_Thread_p thread) {
    errClear();
    if (thread == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_MSG(2, "thread", "[SYS_ThreadKill] terminate thread: \"%s\"\n", thread->name);
    int32 expected = SYS_THREAD_RUNNING;
    if (thread->state.load() != SYS_THREAD_FINISHED) {
        // Only a thread that has not finished meanwhile is marked as asked to stop.
        while (!thread->state.compare_exchange_weak(expected, SYS_THREAD_STOP) && expected != SYS_THREAD_FINISHED) {
        }
    }
    thread->stop.store(1);
    osThreadJoin(thread->handle);
    for (;;) {
        int32 state = thread->state.load();
        SYS_MSG(2, "thread", "[SYS_ThreadKill] thread: '%s' state: %d\n", thread->name, state);
        if (state == SYS_THREAD_FINISHED) break;
        SYS_Sleep(100);
    }
    SYS_MutexLock(threads.listMutex);
    threads.list = SYS_ListDelItem(threads.list, thread);
    SYS_MutexUnlock(threads.listMutex);
    releaseRecord(thread);
    return 0;
}

int32 SYS_ThreadInit(void) {
    errClear();
    if (threads.probeLock == nullptr) {
        threads.probeLock = malloc(osLockSize());  // outside the tracked blocks, like a static lock
        if (threads.probeLock != nullptr) osLockInit(threads.probeLock);
    }
    // The try-lock probe always succeeds here, so every mutex is an in-process recursive lock.
    if (threads.probeLock != nullptr && osLockTry(threads.probeLock)) osLockGive(threads.probeLock);
    threads.listMutex = SYS_MutexCreate();
    if (threads.listMutex == nullptr) return -1;
    return 0;
}

void SYS_ThreadDone(void) {
    errClear();
    SYS_MutexDestroy(threads.listMutex);
    threads.listMutex = nullptr;
    if (threads.probeLock != nullptr) {
        osLockDone(threads.probeLock);
        free(threads.probeLock);
        threads.probeLock = nullptr;
    }
    for (SYS_List_p node = threads.list; node != nullptr; node = node->next) {
        SYS_MSG(2, "thread", "!!! Unterminated thread: \"%s\"\n", ((SYS_Thread_p)node->data)->name);
    }
    // The records stay for the leak report; the list forgets them so a later start-up begins empty.
    threads.list = nullptr;
}
