/*
 * thread.h: named worker threads with a cooperative stop protocol, recursive mutexes.
 * Depends on: mem, log, list.
 */
#ifndef VELTROM_BASE_THREAD_H
#define VELTROM_BASE_THREAD_H

#include <atomic>
#include <cstdint>

#include "base/types.h"

typedef void *SYS_Thread_Mutex_p;
typedef int32 (*SYS_Thread_proc)(void *data);

enum {
    SYS_THREAD_CREATED = 0,
    SYS_THREAD_RUNNING = 1,
    SYS_THREAD_FINISHED = 2,
    SYS_THREAD_STOP = 3,  // stop requested
};

enum {
    SYS_PRIO_BELOW = -1,
    SYS_PRIO_NORMAL = 0,
    SYS_PRIO_ABOVE = 1,
    SYS_PRIO_HIGHEST = 2,
};

typedef struct SYS_Thread_s {
    uintptr_t handle;          // the system's thread, opaque outside the platform file
    std::atomic<int32> stop;   // 1 once a stop was asked for
    std::atomic<int32> state;  // SYS_THREAD_*
    SYS_Thread_proc proc;
    void *data;
    char *name;
    std::atomic<uint32> id;  // system thread id, stored by the thread itself before proc runs
    int32 priority;          // priority code given at creation
} SYS_Thread_t, *SYS_Thread_p;

SYS_Thread_Mutex_p SYS_MutexCreate(void);
int32 SYS_MutexDestroy(SYS_Thread_Mutex_p mutex);
int32 SYS_MutexLock(SYS_Thread_Mutex_p mutex);
int32 SYS_MutexUnlock(SYS_Thread_Mutex_p mutex);

SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc proc, void *data, int32 priority, const char *name);
SYS_Thread_p SYS_ThreadSelf(void);
int32 SYS_ThreadExit(SYS_Thread_p thread);
int32 SYS_ThreadKill(SYS_Thread_p thread);
int32 SYS_ThreadInit(void);
void SYS_ThreadDone(void);

#endif
