/*
 * app_window.h: the presentation window set-up: runs the start-up dialog, opens the presentation window in the
 * chosen size and mode with the GL capability probe, turns window events into the quit flag and the last key
 * code, and takes the window down at the end.
 * Depends on: wm (windows, display modes, events), runtime (registry, GL table, start-up dialog results).
 */
#ifndef VELTROM_RUNTIME_APP_WINDOW_H
#define VELTROM_RUNTIME_APP_WINDOW_H

#include "base/types.h"
#include "wm/WM.h"

/* ---- state ---- */

extern wm_window_t *appWindow;  // the presentation window
extern int32 appQuit;           // -1 once the user asked to end
extern int32 appLastKey;        // framework key code of the latest key event

/* ---- public functions ---- */

// Runs the dialog, opens and clears the window; width, height and fullscreen receive the dialog's choice.
void appCreateWindow(const char *caption, int32 *width, int32 *height, int32 *fullscreen);
// Opens the window for a given choice without the dialog (steps after the dialog of appCreateWindow).
void appOpenWindow(const char *caption, int32 width, int32 height, int32 fullscreen, int32 vsync);
// The window's event callback (the window manager ignores results, so it returns none).
void appWindowEvent(wm_event_t *event);
void appCloseWindow(void);

#endif
