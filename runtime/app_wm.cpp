/*
 * app_wm.cpp: the window-manager unit: registers the window manager's start (slot 1, fatal when it fails) and
 * its stop step, which has nothing to undo.
 * Depends on: app (registry, fatal end), wm.
 */
#include "runtime/app.h"
#include "wm/WM.h"

/* ---- internal ---- */

static void appWmStart(void) {
    if (wmInit() != 0) appFatal("WM initialization error.");
}

static void appWmStop(void) {}

/* ---- public ---- */

void appWmUnit(void) {
    appAddInit("Window manager ...", 1, appWmStart);
    appAddExit("Uninit window manager ...", 1, appWmStop);
}
