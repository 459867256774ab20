/*
 * pres_edit.h: live editing. "-edit DIR" mounts DIR above the pack and watches it: a changed effect, texture,
 * envelope, event list or soundtrack is loaded again between two frames, and a change that does not load
 * leaves the old version in place and shows the error in the debug overlay.
 * Depends on: base (options, file layer, folder watcher, timer, log), runtime (texture table, music, GL table),
 * presentation (effects, assets, overlay text).
 */
#ifndef VELTROM_PRESENTATION_PRES_EDIT_H
#define VELTROM_PRESENTATION_PRES_EDIT_H

#include <cstddef>

#include "base/cfg.h"
#include "base/types.h"

/* ---- types ---- */

#define PRES_EDIT_SETTLE_MS 150  // a file is read once it has been quiet this long after its last save

/* ---- live editing in the presentation ---- */

// The option "-edit DIR".
extern const SYS_Option_t pres_EditOptionTable[];
// Reads it from the command line (DIR relative to the starting directory), before the framework starts. 0, or
// -1 after a message on standard error when the directory is missing or wrong.
int32 pres_EditOptions(int argc, char **argv);
bool pres_EditActive(void);  // "-edit" given
// After the pack is mounted: mounts the edit directory (so its files win over the pack's) and starts watching.
void pres_EditMount(void);
// Between two frames: loads every settled change again; a failure is logged and kept for the overlay.
void pres_EditBetweenFrames(void);
// The overlay lines of the last reload and the errors from that row down (called by the debug overlay).
void pres_EditOverlay(float row);
// Loads the named file again as the presentation uses it: 1 reloaded, 0 not used, -1 failed (the old version
// stays, the reason in error). Errors of the file layer do not reach the error callback meanwhile.
int32 pres_EditReload(const char *name, char *error, size_t errorSize);

#endif
