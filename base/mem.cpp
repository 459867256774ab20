/*
 * mem.cpp: the tracked memory manager.
 *
 * Every block is one zero-filled heap allocation: a 64-byte header (guard word, size, links to the next newer
 * and older live block, a label naming the allocating place) followed by the caller's data. The live blocks
 * form one doubly linked list, newest first, and their header addresses are also kept in a small hash set,
 * so a release can tell a live block from a foreign or already released pointer without ever reading memory
 * that was given back to the heap.
 * Depends on: log (report lines), cfg (settings), main (start directory, message box).
 */
#include "base/mem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/cfg.h"
#include "base/log.h"
#include "base/main.h"
#include "base/platform/os.h"

/* ---- types ---- */

#define MEM_HEADER_SIZE sizeof(SYS_MemBlock_t)
#define MEM_DEFAULT_REPORT "debug.memleaks"

// Open-addressing set of live header addresses (linear probing, backward-shift deletion).
typedef struct {
    uintptr_t *slots;  // 0 marks a free slot
    size_t capacity;   // a power of two
    size_t count;
} LiveSet_t;

// The manager's own lock: mutexes of the thread module are tracked blocks themselves. The work done under
// it is a few pointer writes, so a spin lock that yields when contended beats a sleeping mutex.
class SpinLock {
public:
    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire)) {
            while (busy_.load(std::memory_order_relaxed)) osYield();
        }
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

/* ---- state ---- */

static struct MemState {
    SpinLock lock;
    SYS_MemBlock_t *newest = nullptr;  // the live blocks, newest first
    LiveSet_t live = {nullptr, 0, 0};  // their header addresses
    int32 liveCount = 0;
    uint64 liveBytes = 0;

    // Settings from the command line.
    int32 logAllocations = 0;
    int32 reportAtExit = 0;
    int32 stopOnBadFree = 0;
    const char *reportOption = nullptr;   // the report's name as the command line gives it
    int32 failOption[2] = {0, 0};         // "debug-memfail N", "debug-memfail-after N"
    char reportName[4096] = MEM_DEFAULT_REPORT;

    // Allocation-failure injection (a debug setting): attempts are counted from the last reset; attempt
    // number failAt fails ("debug-memfail N"), and so does every attempt after the first failAfter
    // ("debug-memfail-after N"). 0 switches either off.
    std::atomic<int64> attempts{0};
    std::atomic<int64> failAt{0};
    std::atomic<int64> failAfter{0};
    std::atomic<uint64> largestRequest{0};  // largest size asked for since the last reset
} mem;

const SYS_Option_t SYS_MemOptions[] = {
    {"debug-memalloc", SYS_CFG_PRESENCE, 0, &mem.logAllocations, nullptr, nullptr, "a log line for every tracked allocation"},
    {"debug-memleak", SYS_CFG_PRESENCE, 0, &mem.reportAtExit, nullptr, nullptr,
     "write the report of memory still allocated at the end (debug.memleaks)"},
    {"mf", SYS_CFG_STRING, 1, &mem.reportOption, nullptr, "NAME", "file name of that report instead of debug.memleaks"},
    {"debug-dfree", SYS_CFG_PRESENCE, 0, &mem.stopOnBadFree, nullptr, nullptr, "a bad release of memory stops the program with a message"},
    {"debug-memfail", SYS_CFG_INT, 1, &mem.failOption[0], nullptr, "N", "the N-th tracked allocation fails (a test of the failure paths)"},
    {"debug-memfail-after", SYS_CFG_INT, 1, &mem.failOption[1], nullptr, "N", "every tracked allocation after the first N fails"},
    SYS_CFG_END,
};

/* ---- live set ---- */

static size_t slotOf(uintptr_t key, size_t capacity) {
    uint64 h = (uint64)key * 0x9E3779B97F4A7C15ull;
    return (size_t)(h >> 20) & (capacity - 1);
}

static bool liveGrow(void) {
    size_t capacity = mem.live.capacity ? mem.live.capacity * 2 : 1024;
    uintptr_t *slots = (uintptr_t *)calloc(capacity, sizeof(uintptr_t));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < mem.live.capacity; i++) {
        uintptr_t key = mem.live.slots[i];
        if (key == 0) continue;
        size_t s = slotOf(key, capacity);
        while (slots[s] != 0) s = (s + 1) & (capacity - 1);
        slots[s] = key;
    }
    free(mem.live.slots);
    mem.live.slots = slots;
    mem.live.capacity = capacity;
    return true;
}

static bool liveAdd(uintptr_t key) {
    if ((mem.live.count + 1) * 2 > mem.live.capacity && !liveGrow()) return false;
    size_t s = slotOf(key, mem.live.capacity);
    while (mem.live.slots[s] != 0) s = (s + 1) & (mem.live.capacity - 1);
    mem.live.slots[s] = key;
    mem.live.count++;
    return true;
}

static size_t liveFind(uintptr_t key) {
    if (mem.live.capacity == 0) return SIZE_MAX;
    size_t s = slotOf(key, mem.live.capacity);
    while (mem.live.slots[s] != 0) {
        if (mem.live.slots[s] == key) return s;
        s = (s + 1) & (mem.live.capacity - 1);
    }
    return SIZE_MAX;
}

static void liveRemoveAt(size_t s) {
    size_t mask = mem.live.capacity - 1;
    size_t hole = s;
    for (size_t i = (s + 1) & mask; mem.live.slots[i] != 0; i = (i + 1) & mask) {
        size_t home = slotOf(mem.live.slots[i], mem.live.capacity);
        // Move the entry into the hole unless its home lies cyclically within (hole, i].
        bool homeBetween = (hole <= i) ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!homeBetween) {
            mem.live.slots[hole] = mem.live.slots[i];
            hole = i;
        }
    }
    mem.live.slots[hole] = 0;
    mem.live.count--;
}

/* ---- internal ---- */

static SYS_MemBlock_t *headerOf(const void *data) {
    return (SYS_MemBlock_t *)((uintptr_t)data - MEM_HEADER_SIZE);
}

// Copies a terminated text to out, stopping at end; returns where the copy ended.
static inline char *copyText(char *out, const char *end, const char *text) {
    while (out < end && *text != '\0') *out++ = *text++;
    return out;
}

// "[file:line] description" cut to 31 characters, without the cost of a formatted print.
static void writeLabel(char *label, const char *file, int32 line, const char *description) {
    char number[16];
    char *digit = number + sizeof(number) - 1;
    *digit = '\0';
    uint32 value = line < 0 ? (uint32)(-(int64)line) : (uint32)line;
    do {
        *--digit = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (line < 0) *--digit = '-';
    const char *end = label + SYS_MEM_LABEL_SIZE - 1;
    char *out = copyText(label, end, "[");
    if (file != nullptr) out = copyText(out, end, file);
    out = copyText(out, end, ":");
    out = copyText(out, end, digit);
    out = copyText(out, end, "] ");
    if (description != nullptr) out = copyText(out, end, description);
    *out = '\0';
}

static void linkNewest(SYS_MemBlock_t *block) {
    block->older = mem.newest;
    if (mem.newest != nullptr) mem.newest->newer = block;
    mem.newest = block;
    mem.liveCount++;
    mem.liveBytes += block->size;
}

static void unlink(SYS_MemBlock_t *block) {
    if (block->newer != nullptr) block->newer->older = block->older;
    if (block->older != nullptr) block->older->newer = block->newer;
    if (mem.newest == block) mem.newest = block->older;
    mem.liveCount--;
    mem.liveBytes -= block->size;
}

// Reports a release of a block that is not live (foreign, released or overwritten); ends the process with
// "debug-dfree". A pointer that is not a live block is never read: its guard and label print as empty.
static void reportBadRelease(SYS_MemBlock_t *block, uint32 guard, const char *label, const char *file,
                             int32 line) {
    SYS_DbgPrintf(0,
                  "\n!!! Already released or corrupted memory area: 0x%016lx\n!!!  - data: 0x%08x\n"
                  "!!!  - SYS_MemFree position: [%s:%d]\n!!!  - SYS_MemGet info: '%.31s'\n\n",
                  (unsigned long)(uintptr_t)block, guard, file ? file : "", line, label);
    if (mem.stopOnBadFree) {
        SYS_ErrorBox("error...", "Memory handler already released, or corrupted.");
        exit(1);
    }
}

// Whether the block is live with an intact guard; called with the lock held. When it is not, the guard and
// label for the report are stored: those found in a live block whose header was overwritten, else 0 and "".
static bool healthyLocked(const SYS_MemBlock_t *block, size_t *slot, uint32 *guardFound, char *labelFound) {
    *guardFound = 0;
    labelFound[0] = '\0';
    *slot = liveFind((uintptr_t)block);
    if (*slot == SIZE_MAX) return false;
    if (block->guard == SYS_MEM_GUARD) return true;
    *guardFound = block->guard;
    memcpy(labelFound, block->label, SYS_MEM_LABEL_SIZE);
    labelFound[SYS_MEM_LABEL_SIZE - 1] = '\0';
    return false;
}

// Checks and releases the block; false when it was reported instead.
static bool releaseBlock(void *data, const char *file, int32 line) {
    SYS_MemBlock_t *block = headerOf(data);
    uint32 guard;
    char label[SYS_MEM_LABEL_SIZE];
    size_t slot;
    bool ok;
    {
        std::lock_guard<SpinLock> hold(mem.lock);
        ok = healthyLocked(block, &slot, &guard, label);
        if (ok) {
            liveRemoveAt(slot);
            block->guard = 0;
            unlink(block);
        }
    }
    if (!ok) {
        reportBadRelease(block, guard, label, file, line);
        return false;
    }
    free(block);
    return true;
}

// Whether data is a healthy live block (its size is stored); on false the bad block has been reported.
static bool checkLive(void *data, const char *file, int32 line, uint32 *size) {
    SYS_MemBlock_t *block = headerOf(data);
    uint32 guard;
    char label[SYS_MEM_LABEL_SIZE];
    size_t slot;
    {
        std::lock_guard<SpinLock> hold(mem.lock);
        if (healthyLocked(block, &slot, &guard, label)) {
            *size = block->size;
            return true;
        }
    }
    reportBadRelease(block, guard, label, file, line);
    return false;
}

// Counts the attempt and records its size; true when the injection makes it fail.
static bool injectedFailure(size_t size) {
    uint64 largest = mem.largestRequest.load(std::memory_order_relaxed);
    while (size > largest && !mem.largestRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    int64 n = mem.attempts.fetch_add(1, std::memory_order_relaxed) + 1;
    int64 at = mem.failAt.load(std::memory_order_relaxed), after = mem.failAfter.load(std::memory_order_relaxed);
    return (at > 0 && n == at) || (after > 0 && n > after);
}

/* ---- public ---- */

void *_SYS_MemGet(size_t size, const char *file, int32 line, const char *description) {
    if (injectedFailure(size)) return nullptr;
    if (size == 0 || size > UINT32_MAX) return nullptr;
    // Header and data are cleared separately: one memset over the whole block would be turned into calloc,
    // which bypasses the allocator's fast per-thread cache.
    SYS_MemBlock_t *block = (SYS_MemBlock_t *)malloc(MEM_HEADER_SIZE + size);
    if (block == nullptr) return nullptr;
    *block = SYS_MemBlock_t{};
    memset((uint8 *)block + MEM_HEADER_SIZE, 0, size);
    block->guard = SYS_MEM_GUARD;
    block->size = (uint32)size;
    writeLabel(block->label, file, line, description);
    if (mem.logAllocations) {
        SYS_DbgMessage(2, "[mem][%s:%d:%s()]  - allocated: 0x%016lx '%s'\n", SYS_SRC, __LINE__, __func__,
                       (unsigned long)(uintptr_t)block, description ? description : "");
    }
    {
        std::lock_guard<SpinLock> hold(mem.lock);
        if (!liveAdd((uintptr_t)block)) {
            free(block);
            return nullptr;
        }
        linkNewest(block);
    }
    return (uint8 *)block + MEM_HEADER_SIZE;
}

int32 _SYS_MemFree(void *pointerAddress, const char *file, int32 line) {
    if (pointerAddress == nullptr) return 0;
    void **pointer = (void **)pointerAddress;
    if (*pointer == nullptr) return 0;
    if (releaseBlock(*pointer, file, line)) *pointer = nullptr;
    return 0;
}

void *_SYS_MemRealloc(void *pointerAddress, size_t size, const char *file, int32 line, const char *description) {
    if (pointerAddress == nullptr) return nullptr;
    void **pointer = (void **)pointerAddress;
    if (size == 0) {
        _SYS_MemFree(pointerAddress, file, line);
        return nullptr;
    }
    if (*pointer == nullptr) {
        *pointer = _SYS_MemGet(size, file, line, description);
        return *pointer;
    }
    // The old block is checked before its size is trusted for the copy.
    uint32 oldSize = 0;
    if (!checkLive(*pointer, file, line, &oldSize)) return nullptr;
    void *data = _SYS_MemGet(size, file, line, description);
    if (data == nullptr) return nullptr;
    memcpy(data, *pointer, oldSize < size ? oldSize : size);
    releaseBlock(*pointer, file, line);
    *pointer = data;
    return data;
}

char *_SYS_StrDup(const char *text, const char *file, int32 line) {
    if (text == nullptr) return nullptr;
    char description[SYS_MEM_LABEL_SIZE];
    snprintf(description, sizeof(description), "StrDup: %s", text);
    size_t length = strlen(text);
    char *copy = (char *)_SYS_MemGet(length + 1, file, line, description);
    if (copy != nullptr) memcpy(copy, text, length + 1);
    return copy;
}

int32 SYS_MemSize(const void *data) {
    errClear();
    if (data == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    std::lock_guard<SpinLock> hold(mem.lock);
    const SYS_MemBlock_t *block = headerOf(data);
    if (liveFind((uintptr_t)block) == SIZE_MAX || block->guard != SYS_MEM_GUARD) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return (int32)block->size;
}

void SYS_MemInfo(const char *fileName) {
    errClear();
    const char *name = fileName ? fileName : MEM_DEFAULT_REPORT;
    SYS_DbgMessage(2, "[mem][%s:%d:%s()] dump allocation list to '%s'.\n", SYS_SRC, __LINE__, __func__, name);
    FILE *file = fopen(name, "w+");
    if (file == nullptr) {
        errSetLastError(ERR_CREATE_FILE);
        return;
    }
    char *stamp = SYS_TimeStamp();
    fprintf(file, "\n--- quill!tarnvale memory manager\n--- started : %s\n\n", stamp ? stamp : "");
    SYS_MemFree(&stamp);
    uint32 total = 0;
    {
        std::lock_guard<SpinLock> hold(mem.lock);
        if (mem.newest == nullptr) fputs("No memory allocated.\n", file);
        else fputs("Unreleased memory:\n\n", file);
        for (SYS_MemBlock_t *block = mem.newest; block != nullptr; block = block->older) {
            fprintf(file, "%.31s -> %d bytes\n", block->label, (int32)block->size);
            total += block->size;
        }
    }
    fprintf(file, "\n\nTotal: %u bytes\n---\n", total);
    fclose(file);
}

void SYS_MemDump(const void *data) {
    errClear();
    if (data == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    const SYS_MemBlock_t *block = headerOf(data);
    // The label becomes a file name in the starting directory; a "/" in it must not reach another directory.
    char name[SYS_MEM_LABEL_SIZE + 16];
    snprintf(name, sizeof(name), "%.31s.memdump", block->label);
    for (char *c = name; *c != '\0'; c++) {
        if (*c == '/') *c = '_';
    }
    char path[4096 + 64];
    SYS_StartPath(name, path, sizeof(path));
    FILE *file = fopen(path, "wb+");
    if (file == nullptr) {
        errSetLastError(ERR_CREATE_FILE);
        return;
    }
    fwrite(data, 1, block->size, file);
    fclose(file);
}

static uint32 saturate(uint64 bytes) { return bytes > UINT32_MAX ? UINT32_MAX : (uint32)bytes; }

uint32 SYS_MemTotal(void) {
    errClear();
    uint64 total, avail;
    if (!osMemory(&total, &avail)) return 0;
    return saturate(total);
}

uint32 SYS_MemAvail(void) {
    errClear();
    uint64 total, avail;
    if (!osMemory(&total, &avail)) return 0;
    return saturate(avail);
}

void SYS_MemInit(void) {
    errClear();
    mem.reportOption = nullptr;
    mem.failOption[0] = mem.failOption[1] = 0;
    SYS_CfgRead(SYS_MemOptions);
    SYS_StartPath(mem.reportOption ? mem.reportOption : MEM_DEFAULT_REPORT, mem.reportName, sizeof(mem.reportName));
    SYS_MemFailure(mem.failOption[0], mem.failOption[1]);
    errClear();
}

void SYS_MemDone(void) {
    if (mem.reportAtExit) SYS_MemInfo(mem.reportName);
    snprintf(mem.reportName, sizeof(mem.reportName), "%s", MEM_DEFAULT_REPORT);
    mem.logAllocations = mem.reportAtExit = mem.stopOnBadFree = 0;
    SYS_MemFailure(0, 0);
    errClear();
    std::lock_guard<SpinLock> hold(mem.lock);
    while (mem.newest != nullptr) {
        SYS_MemBlock_t *block = mem.newest;
        mem.newest = block->older;
        block->guard = 0;
        free(block);
    }
    free(mem.live.slots);
    mem.live = LiveSet_t{nullptr, 0, 0};
    mem.liveCount = 0;
    mem.liveBytes = 0;
}

int32 SYS_MemCount(void) {
    errClear();
    std::lock_guard<SpinLock> hold(mem.lock);
    return mem.liveCount;
}

uint64 SYS_MemInUse(void) {
    errClear();
    std::lock_guard<SpinLock> hold(mem.lock);
    return mem.liveBytes;
}

void SYS_MemFailure(int64 nth, int64 after) {
    errClear();
    mem.failAt.store(nth > 0 ? nth : 0);
    mem.failAfter.store(after > 0 ? after : 0);
    mem.attempts.store(0);
}

int64 SYS_MemAttempts(void) {
    errClear();
    return mem.attempts.load();
}

uint64 SYS_MemLargestRequest(int32 reset) {
    errClear();
    return reset ? mem.largestRequest.exchange(0) : mem.largestRequest.load();
}
