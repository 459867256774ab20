/*
 * watch.h: the folder watcher: news of files saved in one folder (not its sub-folders), handed out one name at a
 * time once the save has settled, so that multi-step saves (write a temporary file, rename it over the old one)
 * are seen once and complete. Polled from the caller's loop; it never blocks.
 * The portable part (watch.cpp) keeps the names waiting to settle; the platform part (base/platform/watch-os.h)
 * opens the folder and reports its raw news.
 * Depends on: log (error word).
 */
#ifndef VELTROM_BASE_WATCH_H
#define VELTROM_BASE_WATCH_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

/* ---- types ---- */

#define SYS_WATCH_PENDING 64    // names waiting for their settle time at once
#define SYS_WATCH_NAME_MAX 255  // longest file name the watcher accepts

// What SYS_WatchNext hands out.
enum {
    SYS_WATCH_NONE = 0,      // no settled name now
    SYS_WATCH_READY = 1,     // a settled name
    SYS_WATCH_MISSED = 2,    // too many changes at once: some news was lost (those files must be saved again)
};

// Raw news of one file, as the platform part reports it.
typedef enum {
    SYS_WATCH_WRITTEN,  // written to, and perhaps still open for writing: not complete yet
    SYS_WATCH_SAVED,    // complete: closed after writing, or renamed into the folder
    SYS_WATCH_GONE,     // deleted, or renamed out of the folder
} SYS_WatchNews_t;

// A file name seen changing, waiting until it has settled.
typedef struct SYS_WatchEntry_s {
    char name[SYS_WATCH_NAME_MAX + 1];
    bool used;
    bool writing;    // written since its last save: not complete yet
    bool saved;      // saved at least once since it was handed out
    uint32 readyAt;  // clock time from which it counts as settled
} SYS_WatchEntry_t;

// A watched folder.
typedef struct SYS_Watch_s {
    intptr_t handle;  // the platform's handle of the folder's news (inotify descriptor, folder handle); -1 closed
    void *sys;        // what else the platform keeps while the folder is watched (null when nothing)
    uint32 settle;    // milliseconds a save must stay quiet before its name is handed out
    bool missed;      // news was lost since the last SYS_WatchNext
    bool lost;        // the folder itself went away
    SYS_WatchEntry_t pending[SYS_WATCH_PENDING];
} SYS_Watch_t, *SYS_Watch_p;

/* ---- public functions ---- */

// Starts watching the folder; 0, or -1 (error word set) when it cannot be watched (the record is then closed).
int32 SYS_WatchOpen(SYS_Watch_p watch, const char *dir, uint32 settle);
// Takes the folder's news and hands out what is due at the clock time now: SYS_WATCH_READY and one name whose
// last save lies at least the settle time before now, SYS_WATCH_MISSED once after news was lost, or
// SYS_WATCH_NONE. -1 (error word ERR_NOT_FOUND) when the folder went away: the watch is closed. A name that is
// renamed away or deleted before it settles is forgotten; unsafe names (SYS_WatchSafeName) are never handed out.
int32 SYS_WatchNext(SYS_Watch_p watch, uint32 now, char *name, size_t size);
bool SYS_WatchIsOpen(const SYS_Watch_t *watch);
void SYS_WatchClose(SYS_Watch_p watch);
// Whether a file name from the folder may be opened: a single path component, not hidden, no "\" (which the
// file layer would take for a separator), no control characters, at most 255 bytes.
bool SYS_WatchSafeName(const char *name);

#endif
