/*
 * Vorbis.h: the stream layer of the sound system: one Ogg Vorbis stream decoded by vorbisfile, read through
 * the virtual file layer (so streams play from loose files and from mounted pack archives alike).
 * Decoded audio is always signed 16-bit little-endian interleaved PCM.
 * Depends on: base (file layer, tracked memory, log, error word), vorbisfile.
 */
#ifndef VELTROM_QSS_VORBIS_H
#define VELTROM_QSS_VORBIS_H

#include "base/types.h"
#include "base/file.h"

/* ---- types ---- */

typedef struct OggVorbis_File OggVorbis_File;

// One open stream (tracked, "struct"); its decoder state is a second tracked block ("file struct").
typedef struct Vorbis_s {
    SYS_File_p file;     // the open input
    OggVorbis_File *vf;  // vorbisfile's decoder state, owned
    int32 size;          // decoded size of the whole stream in bytes (frames x channels x 2)
    int32 channels;      // of the first logical bitstream
    int32 rate;          // sample rate in Hz, same source
    int32 shown;         // bytes of the input vorbisfile reads: the whole file, or the first stream of a chain
} Vorbis_t, *Vorbis_p;

/* ---- public functions ---- */

Vorbis_p Vorbis_Open(const char *name);
int32 Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count);
void *Vorbis_ReadAll(Vorbis_p vorbis);
void Vorbis_Close(Vorbis_p vorbis);
int32 Vorbis_Seek(Vorbis_p vorbis, int32 position);
int32 Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds);
int64 Vorbis_Tell(Vorbis_p vorbis);
double Vorbis_TimeTell(Vorbis_p vorbis);
int64 Vorbis_Size(Vorbis_p vorbis);

/* ---- the same operations without touching the process-wide error word ---- */
// The music player thread decodes with these, so it never clears an error code the main thread has just set.

int32 _Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count);
int32 _Vorbis_Seek(Vorbis_p vorbis, int32 position);
int32 _Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds);
int64 _Vorbis_Tell(Vorbis_p vorbis);
double _Vorbis_TimeTell(Vorbis_p vorbis);

#endif
