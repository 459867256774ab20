/*
 * app_cfgdefault.h: the start-up choices (window size, window mode, vertical sync, sound, texture quality) and
 * cfgDialog. This unit provides the dialog's "default" path only: no dialog is shown and the initial choices of
 * the dialog description stand (windowed 1024 x 576, sound on, vertical sync on, texture quality high). The
 * dialog unit replaces this one.
 * Depends on: runtime (log lines).
 */
#ifndef VELTROM_RUNTIME_APP_CFGDEFAULT_H
#define VELTROM_RUNTIME_APP_CFGDEFAULT_H

#include "base/types.h"

extern int32 cfgWidth, cfgHeight;  // window size in pixels
extern int32 cfgFullscreen;        // -1 full screen, 0 windowed
extern int32 cfgVsync;             // nonzero: vertical sync on
extern int32 cfgNoSound;           // nonzero: no sound
extern int32 cfgTextureQuality;    // 0 high, 1 medium, 2 low

// Fills the choices; returns 0.
int32 cfgDialog(void);

#endif
