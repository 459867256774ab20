/*
 * dpms.cpp: the screen saver and monitor power-off: remembers whether they are active and switches them off
 * for the run. SDL inhibits both together; the system restores them when the process ends.
 * Depends on: base (log); SDL2 (video subsystem started).
 */
#include "wm/WM.h"

/* ---- state ---- */

static int32 dpmsSaverKnown = 0;  // 1 when the screen-saver query succeeded
static int32 dpmsSaverValue = 0;
static int32 dpmsPowerKnown = 0;  // 1 when the power-off query succeeded
static int32 dpmsPowerValue = 0;

/* ---- public ---- */

int32 dpmsInit(void) {
    int32 running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    dpmsSaverKnown = running;
    dpmsSaverValue = running ? (SDL_IsScreenSaverEnabled() == SDL_TRUE) : 0;
    dpmsPowerKnown = running;  // power-off follows the screen saver here
    dpmsPowerValue = dpmsSaverValue;
    SYS_MSG(2, "wm][dpms", "ScreenSaver: %d (%d)\n", dpmsSaverKnown, dpmsSaverValue);
    SYS_MSG(2, "wm][dpms", "DPMS: %d (%d)\n", dpmsPowerKnown, dpmsPowerValue);
    return 0;
}

int32 dpmsEnable(int32 on) {
    SYS_MSG(2, "wm][dpms", "ScreenSaver & DPMS %s.\n", on ? "enabled" : "disabled");
    if (dpmsSaverKnown || dpmsPowerKnown) {
        if (on) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
    }
    return 0;
}
