/*
 * mem.h: the tracked memory manager.
 *
 * Every framework allocation carries a header (guard word, size, links into the list of live blocks and a
 * label naming the allocating place), so releases of foreign, released or overwritten blocks are caught and
 * the blocks still alive at shutdown are listed in the leak report.
 * Depends on: log (report lines), cfg (settings).
 */
#ifndef VELTROM_BASE_MEM_H
#define VELTROM_BASE_MEM_H

#include "base/cfg.h"
#include "base/types.h"

#define SYS_MEM_GUARD 0x6D6C7121u
#define SYS_MEM_LABEL_SIZE 32

// Header in front of every tracked block; 64 bytes so the data stay 16-byte aligned.
typedef struct SYS_MemBlock_s {
    uint32 guard;  // SYS_MEM_GUARD while live, 0 once released
    uint32 size;   // requested size in bytes
    struct SYS_MemBlock_s *newer;
    struct SYS_MemBlock_s *older;
    char label[SYS_MEM_LABEL_SIZE];  // "[file:line] description", cut to 31 characters
    uint8 pad[64 - 8 - 2 * sizeof(void *) - SYS_MEM_LABEL_SIZE];
} SYS_MemBlock_t;
static_assert(sizeof(SYS_MemBlock_t) == 64, "tracked block header must be 64 bytes");

void *_SYS_MemGet(size_t size, const char *file, int32 line, const char *description);
int32 _SYS_MemFree(void *pointerAddress, const char *file, int32 line);
void *_SYS_MemRealloc(void *pointerAddress, size_t size, const char *file, int32 line, const char *description);
char *_SYS_StrDup(const char *text, const char *file, int32 line);
int32 SYS_MemSize(const void *data);
void SYS_MemInfo(const char *fileName);
void SYS_MemDump(const void *data);
// The memory manager's options ("debug-memleak", "mf", "debug-memfail" ...), read by SYS_MemInit.
extern const SYS_Option_t SYS_MemOptions[];

uint32 SYS_MemTotal(void);
uint32 SYS_MemAvail(void);
void SYS_MemInit(void);
void SYS_MemDone(void);

// Number of live blocks and their total size (used by tests and the benchmarks).
int32 SYS_MemCount(void);
uint64 SYS_MemInUse(void);

// Allocation-failure injection: from now on, counting allocation attempts from 1, attempt nth fails and so
// does every attempt after the first `after` (0 switches either off). The options "debug-memfail N" and
// "debug-memfail-after N" set it at start-up.
void SYS_MemFailure(int64 nth, int64 after);
// Allocation attempts since the last SYS_MemFailure (or start-up).
int64 SYS_MemAttempts(void);
// The largest size asked for since the last reset (refused requests included); reset != 0 starts again.
uint64 SYS_MemLargestRequest(int32 reset);

#define SYS_MemGet(size, description) _SYS_MemGet((size), SYS_SRC, __LINE__, (description))
#define SYS_MemFree(pointerAddress) _SYS_MemFree((pointerAddress), SYS_SRC, __LINE__)
#define SYS_MemRealloc(pointerAddress, size, description) \
    _SYS_MemRealloc((pointerAddress), (size), SYS_SRC, __LINE__, (description))
#define SYS_StrDup(text) _SYS_StrDup((text), SYS_SRC, __LINE__)

#endif
