/*
 * app_cfg.h: the start-up configuration dialog "cfg.xml": the user picks the screen resolution, window or
 * full screen, vertical sync, sound and texture quality, then starts the presentation or quits. Its choices
 * live for the run in the cfg* globals. With the option "default" the dialog is not shown and the initial
 * choices of "cfg.xml" stand.
 * Depends on: runtime (dialog machinery, log lines), widget, wm (display modes), base (options).
 */
#ifndef VELTROM_RUNTIME_APP_CFG_H
#define VELTROM_RUNTIME_APP_CFG_H

#include "base/cfg.h"
#include "base/types.h"
#include "widget/widget.h"

/* ---- constants ---- */

// Widget ids of "cfg.xml".
enum {
    CFG_RES_FIRST = 101,  // 101-110: the resolutions, one option group
    CFG_RES_LAST = 110,
    CFG_QUALITY_HIGH = 115,
    CFG_QUALITY_MEDIUM = 116,
    CFG_QUALITY_LOW = 117,
    CFG_NO_SOUND = 120,
    CFG_VSYNC = 121,
    CFG_WINDOWED = 122,
    CFG_START = 1000,
    CFG_QUIT = 23,
};

#define CFG_WINDOW_WIDTH 1024  // windowed mode always opens this size
#define CFG_WINDOW_HEIGHT 576

/* ---- state: the choices ---- */

extern int32 cfgWidth, cfgHeight;  // window size in pixels
extern int32 cfgFullscreen;        // -1 full screen, 0 windowed
extern int32 cfgVsync;             // nonzero: vertical sync on
extern int32 cfgNoSound;           // nonzero: no sound
extern int32 cfgTextureQuality;    // 0 high, 1 medium, 2 low

// The dialog's option "default", read when the dialog would show.
extern const SYS_Option_t cfgOptionTable[];

/* ---- public functions ---- */

// Runs the dialog (or, with "default", only reads its initial choices), fills and logs the choices and
// returns 0. Quit, Escape or closing the dialog ends the process with exit code 0.
int32 cfgDialog(void);
// Callback of every widget of the dialog's set.
int32 cfgDialogEvent(widget_item_t *widget, widget_event_t *event);
// The dialog's set once loaded, or null.
SYS_List_p cfgDialogSet(void);
// The orderly end: the dialog's widget set is released.
void cfgDone(void);

#endif
