/*
 * app_music.h: the presentation's soundtrack: sound system start with the music playing, and its end.
 * Depends on: qss (device, music), runtime/app (fatal errors).
 */
#ifndef VELTROM_RUNTIME_APP_MUSIC_H
#define VELTROM_RUNTIME_APP_MUSIC_H

#include "qss/QSS.h"

// The presentation's single music; null before music_Start and after music_Stop.
extern QSS_Music_p appMusic;

// Opens the sound system (stereo, 44100 Hz) and starts the named music; a failure ends the program
// through appFatal.
void music_Start(const char *name);
// Stops and frees the music, then shuts the sound system down.
void music_Stop(void);

#endif
