/*
 * app_cfgdefault.cpp: the start-up choices with the dialog's "default" path: the initial choices stand and are
 * logged as the dialog logs them.
 * Depends on: runtime (log lines).
 */
#include "runtime/app_cfgdefault.h"

#include <cstdio>

#include "runtime/app.h"

/* ---- state ---- */

int32 cfgWidth = 0, cfgHeight = 0;
int32 cfgFullscreen = -1;
int32 cfgVsync = -1;
int32 cfgNoSound = 0;
int32 cfgTextureQuality = 0;

/* ---- internal functions ---- */

static void _cfgLogNumber(const char *label, int32 value) {
    char line[64];
    snprintf(line, sizeof(line), "%s%d", label, value);
    appLog(line);
}

/* ---- public functions ---- */

int32 cfgDialog(void) {
    // The initial choices of the dialog description: windowed, vertical sync on, sound on, high quality.
    cfgWidth = 800;
    cfgHeight = 600;
    cfgFullscreen = 0;
    cfgVsync = 1;
    cfgNoSound = 0;
    cfgTextureQuality = 0;
    if (cfgFullscreen == 0) {
        cfgWidth = 1024;
        cfgHeight = 576;
    }
    _cfgLogNumber("[cfg] width: ", cfgWidth);
    _cfgLogNumber("[cfg] height: ", cfgHeight);
    appLog(cfgFullscreen != 0 ? "[cfg] windowed: false" : "[cfg] windowed: true");
    appLog(cfgVsync != 0 ? "[cfg] vsync on" : "[cfg] vsync off");
    appLog(cfgNoSound != 0 ? "[cfg] nosound" : "[cfg] sound on");
    static const char *quality[3] = {"[cfg] texture quality high", "[cfg] texture quality medium",
                                     "[cfg] texture quality low"};
    if (cfgTextureQuality >= 0 && cfgTextureQuality <= 2) appLog(quality[cfgTextureQuality]);
    return 0;
}
