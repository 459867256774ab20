/*
 * QSS_Music.cpp: the music layer of the sound system: a music handle plays one Ogg Vorbis stream through a
 * ring of four OpenAL buffers on one source; a player thread at the highest priority keeps the ring filled.
 *
 * The caller's thread creates, starts, stops, pauses and frees a music and records seek requests; the
 * player takes each request with one atomic exchange at its next refill, so a request that arrives while it
 * handles the previous one is never lost. A stream shorter than the ring is played, the last buffers of a
 * stream are played out before the player ends, and a source that ran dry while the player refilled it is
 * started again. A music stopped while it sounds is faded out over a few milliseconds, so it never clicks.
 * Depends on: base (threads, mutexes, log, tracked memory, error word), qss/Vorbis, OpenAL.
 */
#include "qss/QSS.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <new>

#include "base/log.h"
#include "base/mem.h"
#include "base/time.h"

/* ---- internal: handle ---- */

static bool _QSS_Valid(QSS_Music_p music) {
    if (music != nullptr) return true;
    errSetLastError(ERR_INVALID_ARG);
    return false;
}

// Releases the name and the handle itself (the OpenAL objects, stream and mutex are released by their owners).
static void _QSS_MusicRelease(QSS_Music_p music) {
    SYS_MemFree(&music->name);
    music->~QSS_Music_t();
    SYS_MemFree(&music);
}

// Creates the four buffers, the source and the mutex; false (everything released) when one is missing.
static bool _QSS_MusicCreateObjects(QSS_Music_p music) {
    alGetError();
    alGenBuffers(QSS_BUFFERS, music->buffers);
    if (alGetError() != AL_NO_ERROR) return false;
    alGenSources(1, &music->source);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(QSS_BUFFERS, music->buffers);
        return false;
    }
    music->mutex = SYS_MutexCreate();
    if (music->mutex != nullptr) return true;
    alDeleteSources(1, &music->source);
    alDeleteBuffers(QSS_BUFFERS, music->buffers);
    return false;
}

/* ---- internal: decoding into one buffer (player thread) ---- */

// Decodes into the staging area until it is full or the stream has nothing more to give.
static int32 _QSS_MusicDecode(Vorbis_p stream, uint8 *staging) {
    int32 filled = 0;
    while (filled < QSS_BUFFER_SIZE) {
        int32 got = _Vorbis_Read(stream, staging + filled, QSS_BUFFER_SIZE - filled);
        if (got <= 0) break;  // the end, or a decoder error that ends this fill
        filled += got;
    }
    return filled;
}

// Carries out the pending requests, bytes first. A request beyond the end leaves the stream at its end,
// so the music ends (or loops) instead of going on where it was.
static void _QSS_MusicTakeSeeks(QSS_Music_p music) {
    int32 bytes = music->seekBytes.exchange(QSS_SEEK_NONE);
    if (bytes != QSS_SEEK_NONE && _Vorbis_Seek(music->stream, bytes) == OV_EINVAL) {
        _Vorbis_Seek(music->stream, music->stream->size);
    }
    int32 ms = music->seekMs.exchange(QSS_SEEK_NONE);
    if (ms != QSS_SEEK_NONE && _Vorbis_TimeSeek(music->stream, ms) == OV_EINVAL) {
        _Vorbis_Seek(music->stream, music->stream->size);
    }
}

static void _QSS_MusicPublishPosition(QSS_Music_p music) {
    music->tellBytes.store(_Vorbis_Tell(music->stream));
    music->tellSeconds.store(_Vorbis_TimeTell(music->stream));
}

int32 _QSS_MusicFill(QSS_Music_p music, uint32 buffer) {
    uint8 staging[QSS_BUFFER_SIZE];
    _QSS_MusicTakeSeeks(music);
    int32 filled = _QSS_MusicDecode(music->stream, staging);
    if (filled == 0 && music->loop.load() != 0) {
        _Vorbis_Seek(music->stream, 0);  // the loop point: the next bytes are the stream's first
        filled = _QSS_MusicDecode(music->stream, staging);
    }
    _QSS_MusicPublishPosition(music);
    if (filled == 0) return 0;  // end of the music (an empty stream ends a loop too)
    alBufferData(buffer, music->format, staging, filled, music->stream->rate);
    return filled;
}

/* ---- internal: the player thread ---- */

// The stop request of the player's own thread record; the look-up itself waits 25 ms and paces the player.
static bool _QSS_StopRequested(void) {
    SYS_Thread_p self = SYS_ThreadSelf();
    return self->stop.load() != 0 || self->state.load() == SYS_THREAD_STOP;
}

static ALint _QSS_SourceInt(QSS_Music_p music, ALenum what) {
    ALint value = 0;
    alGetSourcei(music->source, what, &value);
    return value;
}

// A source that ran dry (the player was late and every buffer it held was played) has stopped; the buffers
// queued since are new, so it is started again on them.
static void _QSS_MusicRestartDry(QSS_Music_p music) {
    if (_QSS_SourceInt(music, AL_SOURCE_STATE) != AL_STOPPED || _QSS_SourceInt(music, AL_BUFFERS_QUEUED) == 0) return;
    SYS_MSG(2, "qss][mus", "[_QSS_MusicPlayer] source ran dry, restarted\n");
    alSourcePlay(music->source);
}

// Refills every processed buffer; after the end of the stream processed buffers are only taken off the queue.
// A stopped source counts every queued buffer as processed, so a dry source is restarted before the count is
// read again (else the refill would run through the whole stream).
static void _QSS_MusicRefill(QSS_Music_p music, bool *ended) {
    ALint processed = _QSS_SourceInt(music, AL_BUFFERS_PROCESSED);
    while (processed > 0) {
        for (; processed > 0; processed--) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(music->source, 1, &buffer);
            if (*ended) continue;
            if (music->fill(music, buffer) == 0) {
                *ended = true;
                continue;
            }
            alSourceQueueBuffers(music->source, 1, &buffer);
        }
        _QSS_MusicRestartDry(music);
        processed = _QSS_SourceInt(music, AL_BUFFERS_PROCESSED);
    }
}

// After the end of the stream: true once the source has played out everything that was queued.
static bool _QSS_MusicPlayedOut(QSS_Music_p music, bool ended) {
    return ended && _QSS_SourceInt(music, AL_SOURCE_STATE) == AL_STOPPED &&
           _QSS_SourceInt(music, AL_BUFFERS_QUEUED) == 0;
}

// A source stopped while it sounds would jump from the waveform to silence, which is heard as a click: the
// gain is lowered to 0 in small steps over about 24 ms of played sound first (the mixer applies each step at
// its next update and smooths it across a few samples), the silent gain is given time to reach the output,
// and the caller's gain is put back once the source has stopped. The steps follow the sound the device has
// played, not the wall clock, so a player that wakes late never squeezes the fade into a cut; a device that
// has played nothing for QSS_FADE_STALL_MS (stalled, or its output paused) ends the fade at once.
static const int32 QSS_FADE_STEPS = 12;      // gain steps of the fade
static const int32 QSS_FADE_STEP_MS = 2;     // played milliseconds between two steps
static const int32 QSS_FADE_SETTLE_MS = 30;  // played milliseconds for the silent gain to reach the output
static const int32 QSS_FADE_STALL_MS = 500;  // wall-clock time without progress after which the device is stalled

// Waits until the source has played the given frame of its queue (true), or has stopped or stalled (false).
static bool _QSS_MusicWaitPlayed(QSS_Music_p music, int64 frame) {
    ALint last = _QSS_SourceInt(music, AL_SAMPLE_OFFSET);  // the queue's processed buffers stay counted
    uint32 progressAt = SYS_Clock();
    for (;;) {
        if (_QSS_SourceInt(music, AL_SOURCE_STATE) != AL_PLAYING) return false;
        ALint offset = _QSS_SourceInt(music, AL_SAMPLE_OFFSET);
        if (offset >= frame) return true;
        if (offset != last) {
            last = offset;
            progressAt = SYS_Clock();
        } else if (SYS_Clock() - progressAt >= (uint32)QSS_FADE_STALL_MS) {
            return false;
        }
        SYS_Sleep(1);
    }
}

static void _QSS_MusicFadeOut(QSS_Music_p music, ALfloat gain) {
    int64 stepFrames = (int64)music->stream->rate * QSS_FADE_STEP_MS / 1000;
    int64 frame = _QSS_SourceInt(music, AL_SAMPLE_OFFSET);
    bool playing = true;
    for (int32 step = 1; step <= QSS_FADE_STEPS; step++) {
        alSourcef(music->source, AL_GAIN, gain * (ALfloat)(QSS_FADE_STEPS - step) / (ALfloat)QSS_FADE_STEPS);
        frame += stepFrames;
        if (playing) playing = _QSS_MusicWaitPlayed(music, frame);
    }
    if (playing) _QSS_MusicWaitPlayed(music, frame + (int64)music->stream->rate * QSS_FADE_SETTLE_MS / 1000);
}

static void _QSS_MusicStopSource(QSS_Music_p music) {
    if (_QSS_SourceInt(music, AL_SOURCE_STATE) != AL_PLAYING) {
        alSourceStop(music->source);
        return;
    }
    ALfloat gain = 1.0f;
    alGetSourcef(music->source, AL_GAIN, &gain);
    _QSS_MusicFadeOut(music, gain);
    alSourceStop(music->source);
    alSourcef(music->source, AL_GAIN, gain);
}

static int32 _QSS_MusicPrefill(QSS_Music_p music) {
    int32 count = 0;
    while (count < QSS_BUFFERS && music->fill(music, music->buffers[count]) != 0) count++;
    return count;
}

int32 _QSS_MusicPlayer(void *data) {
    QSS_Music_p music = (QSS_Music_p)data;
    SYS_MSG(2, "qss][mus", "[_QSS_MusicPlayer] start playing...\n");
    int32 prefilled = _QSS_MusicPrefill(music);
    if (prefilled > 0) {
        SYS_MSG(2, "qss][mus", "[_QSS_MusicPlayer] prefilled buffers: %d\n", prefilled);
        alSourceQueueBuffers(music->source, prefilled, music->buffers);
        alSourcePlay(music->source);
        bool ended = prefilled < QSS_BUFFERS;
        while (!_QSS_StopRequested()) {
            _QSS_MusicRefill(music, &ended);
            if (_QSS_MusicPlayedOut(music, ended)) break;
            SYS_Sleep(1);
        }
    }
    _QSS_MusicStopSource(music);
    ALint queued = _QSS_SourceInt(music, AL_BUFFERS_QUEUED);
    ALuint unqueued[QSS_BUFFERS];
    if (queued > 0 && queued <= QSS_BUFFERS) alSourceUnqueueBuffers(music->source, queued, unqueued);
    music->state.store(QSS_STATE_ENDED);
    SYS_MSG(2, "qss][mus", "[_QSS_MusicPlayer] stop playing...\n");
    SYS_ThreadExit(nullptr);
    return 0;
}

/* ---- public functions ---- */

QSS_Music_p QSS_NewMusic(int32 type, const char *name, int32 fromMemory) {
    errClear();
    if (fromMemory != 0) {
        SYS_MSG(2, "qss][mus", " ! Sorry, loading from memory not implemented.\n");
        errSetLastError(QSS_ERR_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (name == nullptr || type != QSS_TYPE_VORBIS) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // The stream first: a failed open may reach the error callback, which can end the program there, and then
    // nothing of this music must be held yet.
    Vorbis_p stream = Vorbis_Open(name);
    if (stream == nullptr) {
        SYS_MSG(2, "qss][mus", " ! error when tried to loading vorbis file: %s -> %d\n", name, errPeekLastError());
        return nullptr;
    }
    void *memory = SYS_MemGet(sizeof(QSS_Music_t), "new handle");
    QSS_Music_p music = memory != nullptr ? new (memory) QSS_Music_t() : nullptr;
    if (music != nullptr) music->name = SYS_StrDup(name);
    if (music == nullptr || music->name == nullptr) {
        Vorbis_Close(stream);
        if (music != nullptr) _QSS_MusicRelease(music);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    music->state.store(QSS_STATE_STOPPED);
    music->type = type;
    music->stream = stream;
    music->fill = _QSS_MusicFill;
    if (music->stream->channels == 1 || music->stream->channels == 2) {
        music->format = music->stream->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    } else {
        SYS_MSG(2, "qss][mus", "[QSS_NewMusic] too many channels (%d)...\n", music->stream->channels);
        Vorbis_Close(music->stream);
        _QSS_MusicRelease(music);
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (!_QSS_MusicCreateObjects(music)) {
        SYS_MSG(2, "qss][mus", " ! no OpenAL buffers or source for: %s\n", music->name);
        Vorbis_Close(music->stream);
        _QSS_MusicRelease(music);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    music->loop.store(0);
    music->seekBytes.store(QSS_SEEK_NONE);
    music->seekMs.store(QSS_SEEK_NONE);
    music->thread = nullptr;
    return music;
}

int32 QSS_PlayMusic(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (music->state.load() == QSS_STATE_PLAYING) return 0;
    // An ended or paused player is reclaimed first: two players never run on one music.
    if (music->thread != nullptr) {
        SYS_ThreadKill(music->thread);
        music->thread = nullptr;
    }
    music->state.store(QSS_STATE_PLAYING);  // before the start: a player that ends at once writes 3 after it
    music->thread = SYS_ThreadCreate(_QSS_MusicPlayer, music, SYS_PRIO_HIGHEST, "QSS Music Player");
    if (music->thread == nullptr) {
        music->state.store(QSS_STATE_STOPPED);
        return -1;
    }
    return 0;
}

int32 QSS_StopMusic(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (music->thread != nullptr) SYS_ThreadKill(music->thread);
    music->thread = nullptr;
    music->state.store(QSS_STATE_STOPPED);
    errClear();
    return 0;
}

int32 QSS_FreeMusic(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    QSS_StopMusic(music);
    alSourceStop(music->source);
    alSourcei(music->source, AL_BUFFER, 0);  // detaches every buffer still queued
    alDeleteBuffers(QSS_BUFFERS, music->buffers);
    alDeleteSources(1, &music->source);
    Vorbis_Close(music->stream);
    SYS_MutexDestroy(music->mutex);
    _QSS_MusicRelease(music);
    errClear();
    return 0;
}

int32 QSS_PauseMusic(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    SYS_MutexLock(music->mutex);
    music->state.store(QSS_STATE_PAUSE);
    SYS_MutexUnlock(music->mutex);
    if (_QSS_SourceInt(music, AL_SOURCE_STATE) == AL_PLAYING) {
        alSourcePause(music->source);
    } else {
        alSourcePlay(music->source);
    }
    return 0;
}

int32 QSS_GetMusicState(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    return music->state.load();
}

int32 QSS_SetMusicLoop(QSS_Music_p music, int32 loop) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    music->loop.store(loop);
    return 0;
}

int32 QSS_GetMusicLoop(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    return music->loop.load();
}

int32 QSS_SetMusicVolume(QSS_Music_p music, float gain) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (!(gain >= 0.0f && gain <= 1.0f)) {  // also refuses NaN
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    alSourcef(music->source, AL_GAIN, gain);
    return 0;
}

float QSS_GetMusicVolume(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1.0f;
    ALfloat gain = -1.0f;
    alGetSourcef(music->source, AL_GAIN, &gain);
    return gain;
}

// A negative position is refused: the request word keeps -1 for "no request pending".
int32 QSS_SeekMusic(QSS_Music_p music, int32 position) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (position < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    music->seekBytes.store(position);
    return 0;
}

int32 QSS_SeekMusicTime(QSS_Music_p music, int32 milliseconds) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (milliseconds < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    music->seekMs.store(milliseconds);
    return 0;
}

int64 QSS_GetMusicPos(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (music->type != QSS_TYPE_VORBIS) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return music->tellBytes.load();
}

int32 QSS_GetMusicTime(QSS_Music_p music) {
    errClear();
    if (!_QSS_Valid(music)) return -1;
    if (music->type != QSS_TYPE_VORBIS) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return (int32)(music->tellSeconds.load() * 1000.0);
}
