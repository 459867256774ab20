/*
 * pres_edit.h: live editing. "-edit DIR" mounts DIR above the pack and watches it: a changed effect, texture,
 * envelope, event list or soundtrack is loaded again between two frames, and a change that does not load
 * leaves the old version in place and shows the error in the debug overlay. "-loop FROM TO" sends the clock
 * and the music back to FROM whenever they pass TO. The directory watcher is usable on its own.
 * Depends on: base (options, file layer, timer, log), runtime (texture table, music, GL table),
 * presentation (effects, assets, overlay text), Linux inotify.
 */
#ifndef VELTROM_PRESENTATION_PRES_EDIT_H
#define VELTROM_PRESENTATION_PRES_EDIT_H

#include <cstddef>

#include "base/types.h"

/* ---- types ---- */

#define PRES_EDIT_SETTLE_MS 150  // a file is read once it has been quiet this long after its last save
#define PRES_WATCH_PENDING 64    // names waiting for their settle time at once
#define PRES_WATCH_NAME_MAX 255  // longest file name the watcher accepts

// A file name seen changing, waiting until it has settled.
typedef struct pres_watch_entry_s {
    char name[PRES_WATCH_NAME_MAX + 1];
    bool used;
    bool writing;    // modified since its last close: not complete yet
    bool saved;      // closed after writing, or renamed into the directory
    uint32 readyAt;  // clock time from which it counts as settled
} pres_watch_entry_t;

// A watched directory (one level, not its sub-directories).
typedef struct pres_watch_s {
    int fd;  // inotify descriptor, -1 when closed
    int wd;  // the directory's watch
    uint32 settle;
    pres_watch_entry_t pending[PRES_WATCH_PENDING];
} pres_watch_t;

/* ---- directory watcher ---- */

// Starts watching the directory; 0, or -1 (error word set) when it cannot be watched.
int32 pres_WatchOpen(pres_watch_t *watch, const char *dir, uint32 settle);
// Takes the directory's news and hands out one name whose last save (close after writing, or rename into the
// directory) lies at least the settle time before now: 1 and the name, or 0 when none is ready. A name that
// is renamed away or deleted before it settles is forgotten; unsafe names are never handed out.
int32 pres_WatchNext(pres_watch_t *watch, uint32 now, char *name, size_t size);
void pres_WatchClose(pres_watch_t *watch);
// Whether a file name from the directory may be opened: a single path component, not hidden, no "\" (which
// the file layer would take for a separator), no control characters, at most 255 bytes.
bool pres_EditSafeName(const char *name);

/* ---- live editing in the presentation ---- */

// Reads "-edit DIR" and "-loop FROM TO" from the raw command line (DIR relative to the starting directory).
// 0, or -1 after a message on standard error when a value is missing or wrong.
int32 pres_EditOptions(int argc, char **argv);
bool pres_EditActive(void);  // "-edit" given
bool pres_LoopActive(void);  // "-loop" given
// After the pack is mounted: mounts the edit directory (so its files win over the pack's) and starts watching.
void pres_EditMount(void);
// Between two frames: loads every settled change again; a failure is logged and kept for the overlay.
void pres_EditBetweenFrames(void);
// The frame clock under "-loop": the first reading starts at FROM; a reading past TO sends the clock and the
// music back to FROM. Without "-loop" the reading itself.
int32 pres_EditLoopTime(int32 t);
// The overlay lines of the loop, the last reload and the errors (called by the debug overlay).
void pres_EditOverlay(void);
// Loads the named file again as the presentation uses it: 1 reloaded, 0 not used, -1 failed (the old version
// stays, the reason in error). Errors of the file layer do not reach the error callback meanwhile.
int32 pres_EditReload(const char *name, char *error, size_t errorSize);

#endif
