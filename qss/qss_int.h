/*
 * qss_int.h: entries of the sound system for its own tests, beside the public QSS.h: a loopback output
 * device that mixes only when asked, so a test hears exactly what was played at its own pace instead of
 * racing a device clock.
 * Depends on: QSS.h.
 */
#ifndef VELTROM_QSS_QSS_INT_H
#define VELTROM_QSS_QSS_INT_H

#include "qss/QSS.h"

// Opens the loopback device instead of the default one (same mode codes as QSS_Init); its output is
// interleaved 32-bit float with the mode's channels and rate, and is mixed only by _QSS_RenderSamples.
// -1 with code 10 for a bad mode, code 11 when OpenAL has no loopback device. Closed by QSS_Done.
int32 _QSS_InitLoopback(int32 mode);

// Mixes the next frames of the loopback device into out (frames × channels floats). -1 with code 10 when
// no loopback device is open or the arguments are bad.
int32 _QSS_RenderSamples(float *out, int32 frames);

#endif
