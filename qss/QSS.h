/*
 * QSS.h: the sound system. The device layer opens one OpenAL output device; the music layer streams an
 * Ogg Vorbis file (loose or from a pack archive) through a ring of four OpenAL buffers that a player thread
 * ("QSS Music Player") keeps filled.
 *
 * Threads: every public function runs on the caller's thread. The player thread shares with it only the
 * music's state word, loop flag, pending seek requests and the published decoder position; all of them are
 * atomic words. The stream and the buffer queue belong to the player while it runs.
 * Depends on: base (threads, mutexes, log, tracked memory, error word), qss/Vorbis, OpenAL.
 */
#ifndef VELTROM_QSS_QSS_H
#define VELTROM_QSS_QSS_H

#include <atomic>

#include "base/types.h"
#include "base/thread.h"
#include "qss/Vorbis.h"

/* ---- types ---- */

// Mode code of QSS_Init: bits 0-7 rate code, bits 8-15 channel code.
enum {
    QSS_RATE_11025 = 1,
    QSS_RATE_22050 = 2,
    QSS_RATE_44100 = 3,
    QSS_RATE_48000 = 4,
    QSS_RATE_88200 = 5,
    QSS_RATE_96000 = 6,
    QSS_MONO = 1 << 8,
    QSS_STEREO = 2 << 8,
    QSS_MODE_DEFAULT = QSS_STEREO | QSS_RATE_44100,  // 515: stereo, 44100 Hz
};

// Music state word.
enum {
    QSS_STATE_STOPPED = 0,  // created or stopped: no player running
    QSS_STATE_PLAYING = 1,  // player started
    QSS_STATE_PAUSE = 2,    // pause toggled (on pausing and on resuming)
    QSS_STATE_ENDED = 3,    // the player has ended (end of stream, or a stop request)
};

// Stream kinds.
enum {
    QSS_TYPE_VORBIS = 0,  // Ogg Vorbis file, the only kind supported
};

enum {
    QSS_BUFFERS = 4,              // the streaming ring, always exactly four
    QSS_BUFFER_SIZE = 32768,      // bytes of one streaming buffer at most
    QSS_SEEK_NONE = -1,           // no seek request pending
};

enum {
    QSS_ERR_NOT_IMPLEMENTED = 16,  // error code: the operation is not implemented
};

typedef struct QSS_Music_s QSS_Music_t, *QSS_Music_p;
typedef int32 (*QSS_Fill_f)(QSS_Music_p music, uint32 buffer);

// One music (tracked, "new handle").
struct QSS_Music_s {
    char *name;                     // owned copy of the file name, for log lines
    uint32 buffers[QSS_BUFFERS];    // OpenAL buffer names of the ring
    uint32 source;                  // OpenAL source that plays the ring
    std::atomic<int32> state;       // QSS_STATE_*
    int32 type;                     // QSS_TYPE_*
    int32 format;                   // AL_FORMAT_MONO16 or AL_FORMAT_STEREO16
    std::atomic<int32> loop;        // nonzero: the end of the stream joins its beginning
    QSS_Fill_f fill;                // buffer-fill routine of the kind
    Vorbis_p stream;                // the decoder
    std::atomic<int32> seekBytes;   // pending seek in bytes of decoded PCM, or QSS_SEEK_NONE
    std::atomic<int32> seekMs;      // pending seek in milliseconds, or QSS_SEEK_NONE
    SYS_Thread_p thread;            // the player, or null; written by the caller's thread only
    SYS_Thread_Mutex_p mutex;       // guards the state change of QSS_PauseMusic
    std::atomic<int64> tellBytes;   // decoder position in bytes, published after every fill
    std::atomic<double> tellSeconds;  // decoder position in seconds, published with it
};

/* ---- device layer ---- */

int32 QSS_Init(int32 mode);
int32 QSS_Done(void);

/* ---- music layer ---- */

QSS_Music_p QSS_NewMusic(int32 type, const char *name, int32 fromMemory);
int32 QSS_PlayMusic(QSS_Music_p music);
int32 QSS_StopMusic(QSS_Music_p music);
int32 QSS_FreeMusic(QSS_Music_p music);
int32 QSS_PauseMusic(QSS_Music_p music);
int32 QSS_GetMusicState(QSS_Music_p music);
int32 QSS_SetMusicLoop(QSS_Music_p music, int32 loop);
int32 QSS_GetMusicLoop(QSS_Music_p music);
int32 QSS_SetMusicVolume(QSS_Music_p music, float gain);
float QSS_GetMusicVolume(QSS_Music_p music);
int32 QSS_SeekMusic(QSS_Music_p music, int32 position);
int32 QSS_SeekMusicTime(QSS_Music_p music, int32 milliseconds);
int64 QSS_GetMusicPos(QSS_Music_p music);
int32 QSS_GetMusicTime(QSS_Music_p music);

// The player thread's body and the Vorbis buffer fill (internal, exposed for the benchmarks).
int32 _QSS_MusicPlayer(void *data);
int32 _QSS_MusicFill(QSS_Music_p music, uint32 buffer);

#endif
