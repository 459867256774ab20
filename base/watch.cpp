/*
 * watch.cpp: the folder watcher's portable part: the names waiting to settle. A save (close after writing, or a
 * rename into the folder) arms a name for the settle time; writing to it again disarms it until its next save;
 * deleting it or renaming it away forgets it.
 * Depends on: log (error word), the platform part (base/platform/watch-os.h).
 */
#include "base/platform/watch-os.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"

/* ---- internal functions ---- */

static SYS_WatchEntry_t *_SYS_WatchEntry(SYS_Watch_p watch, const char *name, bool create) {
    SYS_WatchEntry_t *empty = nullptr;
    for (SYS_WatchEntry_t &entry : watch->pending) {
        if (entry.used && strcmp(entry.name, name) == 0) return &entry;
        if (!entry.used && empty == nullptr) empty = &entry;
    }
    if (!create || empty == nullptr) return nullptr;  // a full list drops the news of further names
    memset(empty, 0, sizeof(*empty));
    snprintf(empty->name, sizeof(empty->name), "%s", name);
    empty->used = true;
    return empty;
}

/* ---- public functions ---- */

void _SYS_WatchNote(SYS_Watch_p watch, const char *name, SYS_WatchNews_t news, uint32 now) {
    if (!SYS_WatchSafeName(name)) return;
    if (news == SYS_WATCH_GONE) {
        SYS_WatchEntry_t *entry = _SYS_WatchEntry(watch, name, false);
        if (entry != nullptr) entry->used = false;  // gone before it settled (a temporary file renamed)
        return;
    }
    SYS_WatchEntry_t *entry = _SYS_WatchEntry(watch, name, true);
    if (entry == nullptr) return;
    entry->writing = news == SYS_WATCH_WRITTEN;  // written to again: wait for its next save
    entry->saved = news == SYS_WATCH_SAVED;
    if (entry->saved) entry->readyAt = now + watch->settle;
}

bool SYS_WatchSafeName(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return false;
    }
    size_t length = strlen(name);
    if (length == 0 || length > SYS_WATCH_NAME_MAX || name[0] == '.') return false;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    }
    return true;
}

int32 SYS_WatchOpen(SYS_Watch_p watch, const char *dir, uint32 settle) {
    errClear();
    if (watch == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    memset(watch, 0, sizeof(*watch));
    watch->handle = -1;
    watch->settle = settle;
    if (dir == nullptr || dir[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (_SYS_WatchSysOpen(watch, dir) != 0) {
        watch->handle = -1;
        watch->sys = nullptr;
        return -1;
    }
    return 0;
}

static bool isOpen(const SYS_Watch_t *watch) { return watch->handle != -1; }

static void closeWatch(SYS_Watch_p watch) {
    if (isOpen(watch)) _SYS_WatchSysClose(watch);
    watch->handle = -1;
    watch->sys = nullptr;
    watch->missed = false;
    watch->lost = false;
    for (SYS_WatchEntry_t &entry : watch->pending) entry.used = false;
}

bool SYS_WatchIsOpen(const SYS_Watch_t *watch) {
    errClear();
    if (watch == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return false;
    }
    return isOpen(watch);
}

int32 SYS_WatchNext(SYS_Watch_p watch, uint32 now, char *name, size_t size) {
    errClear();
    if (watch == nullptr || (name == nullptr && size > 0)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (!isOpen(watch)) return SYS_WATCH_NONE;
    _SYS_WatchSysRead(watch, now);
    if (watch->lost) {
        closeWatch(watch);
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    if (watch->missed) {
        watch->missed = false;
        return SYS_WATCH_MISSED;
    }
    for (SYS_WatchEntry_t &entry : watch->pending) {
        if (!entry.used || entry.writing || !entry.saved || (int32)(now - entry.readyAt) < 0) continue;
        snprintf(name, size, "%s", entry.name);
        entry.used = false;
        return SYS_WATCH_READY;
    }
    return SYS_WATCH_NONE;
}

void SYS_WatchClose(SYS_Watch_p watch) {
    errClear();
    if (watch == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    closeWatch(watch);
}

