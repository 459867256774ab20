/*
 * app_music.cpp: the presentation's soundtrack. music_Start opens the sound system and starts the music
 * (any failure is fatal); music_Stop ends both. The main loop moves the music with QSS_SeekMusicTime on
 * appMusic when the clock jumps.
 * Depends on: qss (device, music), runtime/app (appFatal).
 */
#include "runtime/app_music.h"

#include "runtime/app.h"

/* ---- state ---- */

QSS_Music_p appMusic = nullptr;

/* ---- public functions ---- */

void music_Start(const char *name) {
    if (QSS_Init(QSS_MODE_DEFAULT) != 0) appFatal("Unable to initialise sound system.");
    appMusic = QSS_NewMusic(QSS_TYPE_VORBIS, name, 0);
    if (appMusic == nullptr) appFatal("Unable to load music.");
    QSS_PlayMusic(appMusic);
}

void music_Stop(void) {
    QSS_StopMusic(appMusic);
    QSS_FreeMusic(appMusic);
    appMusic = nullptr;
    QSS_Done();
}
