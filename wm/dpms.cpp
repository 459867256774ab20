/*
 * dpms.cpp: the screen saver and monitor power-off: remembers whether they are active and switches them off
 * for the run. SDL inhibits both together; the system restores them when the process ends.
 * Depends on: base (log); SDL2 (video subsystem started).
 */
#include "wm/WM.h"

/* ---- state ---- */

static struct DpmsState {
    int32 saverKnown;  // 1 when the screen-saver query succeeded
    int32 saverValue;
    int32 powerKnown;  // 1 when the power-off query succeeded
    int32 powerValue;
} dpmsState;

/* ---- public ---- */

int32 dpmsInit(void) {
    int32 running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    dpmsState.saverKnown = running;
    dpmsState.saverValue = running ? (SDL_IsScreenSaverEnabled() == SDL_TRUE) : 0;
    dpmsState.powerKnown = running;  // power-off follows the screen saver here
    dpmsState.powerValue = dpmsState.saverValue;
    SYS_MSG(2, "wm][dpms", "ScreenSaver: %d (%d)\n", dpmsState.saverKnown, dpmsState.saverValue);
    SYS_MSG(2, "wm][dpms", "DPMS: %d (%d)\n", dpmsState.powerKnown, dpmsState.powerValue);
    return 0;
}

int32 dpmsEnable(int32 on) {
    SYS_MSG(2, "wm][dpms", "ScreenSaver & DPMS %s.\n", on ? "enabled" : "disabled");
    if (dpmsState.saverKnown || dpmsState.powerKnown) {
        if (on) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
    }
    return 0;
}
