/*
 * app_window.cpp: the presentation window set-up: dialog, window position and mode, the GL capability probe, a
 * cleared window; the event callback that sets the quit flag and the last key; the window's end.
 * Depends on: wm (windows, display modes, events, swap), runtime (registry, GL table, start-up choices).
 */
#include "runtime/app_window.h"

#include <cstdio>

#include "runtime/app.h"
#include "runtime/app_cfg.h"
#include "runtime/app_gl.h"

/* ---- state ---- */

wm_window_t *appWindow = nullptr;
int32 appQuit = 0;
int32 appLastKey = 0;

// Code of the window option that carries the vertical-sync choice (the window manager ignores it).
#define APP_WMOPT_VSYNC 200

/* ---- public functions ---- */

void appOpenWindow(const char *caption, int32 width, int32 height, int32 fullscreen, int32 vsync) {
    int32 x = 0, y = 0;
    if (fullscreen == 0) {
        x = ((int32)wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0) - width) / 2;
        y = ((int32)wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0) - height) / 2;
    }
    appWindow = wmNewWindow(x, y, width, height);
    if (appWindow == nullptr) appFatal("Unable to create window.");
    wmOptions(appWindow, WMOPT_CAPTION, (intptr_t)caption);
    wmOptions(appWindow, WMOPT_CALLBACK, (intptr_t)&appWindowEvent);
    appLog(" - set view mode.");
    if (fullscreen != 0) {
        wmOptions(appWindow, WMOPT_HIDE_CURSOR, 1);
        wmSetVideoMode(width, height, 32, 0.0f);
    }
    wmShowWindow(appWindow);
    glInitExt();
    wmOptions(appWindow, APP_WMOPT_VSYNC, vsync);
    for (int32 i = 0; i < 4; i++) {
        pgl::glClearColor(0, 0, 0, 0);
        pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        wmSwapBuffers(appWindow);
    }
    if (fullscreen != 0) {
        wmOptions(appWindow, WMOPT_NO_BORDER, 1);
        wmOptions(appWindow, WMOPT_FULLSCREEN, 1);
    }
}

// A full-screen size the display refuses would open a window at (0, 0) on the unchanged desktop: the
// presentation plays in the 1024 x 576 window instead.
static void _appFitMode(int32 *width, int32 *height, int32 *fullscreen) {
    if (*fullscreen == 0 || wmSetVideoMode(*width, *height, 32, 0.0f) == 0) return;
    char line[128];
    snprintf(line, sizeof(line), "[cfg] ! the display refuses full screen %dx%d: windowed %dx%d instead.", *width,
             *height, CFG_WINDOW_WIDTH, CFG_WINDOW_HEIGHT);
    appLog(line);
    *width = cfgWidth = CFG_WINDOW_WIDTH;
    *height = cfgHeight = CFG_WINDOW_HEIGHT;
    *fullscreen = cfgFullscreen = 0;
}

void appCreateWindow(const char *caption, int32 *width, int32 *height, int32 *fullscreen) {
    appLog("creatwindow");
    if (cfgDialog() != 0) appExitAll(0);
    appLog("creatwindow2");
    *width = cfgWidth;
    *height = cfgHeight;
    *fullscreen = cfgFullscreen;
    _appFitMode(width, height, fullscreen);
    appOpenWindow(caption, *width, *height, *fullscreen, cfgVsync);
}

void appWindowEvent(wm_event_t *event) {
    if (event == nullptr) return;
    if (event->type == WMEV_KEY) {
        appLastKey = event->key.code;
        if (event->key.action == WMKEY_DOWN) appQueueKey(event->key.code);  // each press, for the debug keys
        if (event->key.code == 1) appQuit = -1;
    } else if (event->type == WMEV_CONF) {
        if (event->conf.code == WMCONF_CLOSE) {
            appQuit = -1;
        } else if (event->conf.code == WMCONF_SIZE) {
            wmMakeCurrent(event->window);
            pgl::glViewport(0, 0, event->conf.width, event->conf.height);
        }
    }
}

void appCloseWindow(void) {
    if (appWindow == nullptr) return;
    wmHideWindow(appWindow);
    wmDestroyWindow(appWindow);
    appWindow = nullptr;
}
