/*
 * app_wm.cpp: the window-manager unit: registers the window manager's start (slot 1, fatal when it fails) and
 * its stop step, which has nothing to undo. A missing display is named on standard error before the fatal end.
 * Depends on: app (registry, fatal end), wm.
 */
#include <cstdio>

#include "runtime/app.h"
#include "wm/WM.h"

/* ---- state ---- */

static bool appWmUp = false;  // the window manager's start succeeded

/* ---- internal ---- */

static void appWmStart(void) {
    if (wmInit() == 0) {
        appWmUp = true;
        return;
    }
    // Without a display the user learns that first, on standard error and in the log.
    const char *problem = wmDisplayProblem();
    if (problem[0] != '\0') {
        fprintf(stderr, "veltrom: %s\n", problem);
        appLog(problem);
    }
    appFatal("WM initialization error.");
}

// Windows still open at the end (a fatal error while the presentation or a dialog shows) and what the window
// manager keeps are released here, so the leak report lists only what was really lost.
static void appWmStop(void) { wmDone(); }

/* ---- public ---- */

bool appWmStarted(void) { return appWmUp; }

void appWmUnit(void) {
    appAddInit("Window manager ...", APP_SLOT_WM, appWmStart);
    appAddExit("Uninit window manager ...", APP_SLOT_WM, appWmStop);
}
