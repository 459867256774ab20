/*
 * Vorbis.cpp: Ogg Vorbis streams decoded by vorbisfile through the virtual file layer.
 *
 * vorbisfile reads its input through four callbacks (read, seek, close, tell) that work on a file of the
 * file layer, so a stream can be a loose file or a member of a mounted pack archive. The stream must be
 * seekable: its total length and every seek depend on it.
 * Depends on: base (file layer, tracked memory, log, error word), vorbisfile.
 */
#include "qss/Vorbis.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "base/log.h"
#include "base/mem.h"

/* ---- internal: the file-layer callbacks ---- */

enum {
    VORBIS_READ_ALL_STEP = 8192,  // largest single decode of Vorbis_ReadAll
};

// fread contract: items read; vorbisfile always asks for items of one byte.
static size_t _Vorbis_CbRead(void *destination, size_t size, size_t count, void *source) {
    SYS_File_p file = (SYS_File_p)source;
    if (size == 0 || count == 0) return 0;
    size_t wanted = count > (size_t)INT32_MAX / size ? (size_t)INT32_MAX / size * size : size * count;
    int32 got = SYS_FileRead(file, destination, (int32)wanted);
    if (got < 0) {
        errno = EIO;  // vorbisfile tells a read error from the end of the data by errno
        return 0;
    }
    return (size_t)got / size;
}

// fseek contract: 0 on success, -1 on failure. Positions are 32-bit and must lie inside the file.
static int _Vorbis_CbSeek(void *source, ogg_int64_t offset, int whence) {
    SYS_File_p file = (SYS_File_p)source;
    int64 position;
    switch (whence) {
        case SEEK_SET: position = offset; break;
        case SEEK_CUR: position = (int64)SYS_FileTell(file) + offset; break;
        case SEEK_END: position = (int64)file->size + offset; break;
        default: return -1;
    }
    if (file->size < 0 || position < 0 || position > file->size) return -1;
    return SYS_FileSeek(file, (int32)position) == 0 ? 0 : -1;
}

static int _Vorbis_CbClose(void *source) {
    SYS_FileClose((SYS_File_p)source);
    return 0;
}

static long _Vorbis_CbTell(void *source) { return (long)SYS_FileTell((SYS_File_p)source); }

static const ov_callbacks vorbisCallbacks = {
    _Vorbis_CbRead,   // read: SYS_FileRead
    _Vorbis_CbSeek,   // seek: SYS_FileSeek to the absolute position
    _Vorbis_CbClose,  // close: SYS_FileClose
    _Vorbis_CbTell,   // tell: SYS_FileTell
};

/* ---- internal: decoding without the error word ---- */

int32 _Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count) {
    if (count <= 0) return 0;
    return (int32)ov_read(vorbis->vf, (char *)destination, count, 0, 2, 1, nullptr);
}

int32 _Vorbis_Seek(Vorbis_p vorbis, int32 position) {
    ogg_int64_t frame = (ogg_int64_t)(position / vorbis->channels) / 2;
    return ov_pcm_seek(vorbis->vf, frame);
}

int32 _Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds) {
    float seconds = (float)milliseconds * 0.001f;  // formed in single precision
    return ov_time_seek(vorbis->vf, seconds);
}

int64 _Vorbis_Tell(Vorbis_p vorbis) { return (int64)ov_pcm_tell(vorbis->vf) * vorbis->channels * 2; }

double _Vorbis_TimeTell(Vorbis_p vorbis) { return ov_time_tell(vorbis->vf); }

static void _Vorbis_Release(Vorbis_p *vorbis) {
    SYS_MemFree(&(*vorbis)->vf);
    SYS_MemFree(vorbis);
}

static bool _Vorbis_Valid(Vorbis_p vorbis) {
    if (vorbis != nullptr && vorbis->vf != nullptr) return true;
    errSetLastError(ERR_INVALID_ARG);
    return false;
}

/* ---- public functions ---- */

Vorbis_p Vorbis_Open(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    Vorbis_p vorbis = (Vorbis_p)SYS_MemGet(sizeof(Vorbis_t), "struct");
    if (vorbis != nullptr) vorbis->vf = (OggVorbis_File *)SYS_MemGet(sizeof(OggVorbis_File), "file struct");
    if (vorbis == nullptr || vorbis->vf == nullptr) {
        if (vorbis != nullptr) _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    vorbis->file = SYS_FileOpen(name, SYS_FILE_READ);
    if (vorbis->file == nullptr) {
        _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    if (ov_open_callbacks(vorbis->file, vorbis->vf, nullptr, 0, vorbisCallbacks) != 0) {
        SYS_FileClose(vorbis->file);  // a failed open leaves the input to its owner
        _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    vorbis_info *info = ov_info(vorbis->vf, -1);
    ogg_int64_t frames = ov_pcm_total(vorbis->vf, -1);
    if (info == nullptr || info->channels <= 0 || frames < 0) {
        // Not seekable or without stream information: nothing can be played from it.
        ov_clear(vorbis->vf);
        _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    vorbis->channels = info->channels;
    vorbis->rate = (int32)info->rate;
    int64 size = (int64)frames * vorbis->channels * 2;
    vorbis->size = size > INT32_MAX ? INT32_MAX : (int32)size;
    SYS_MSG(2, "vorbis", "stream: %s\n", name);
    SYS_MSG(2, "vorbis", " - channels: %d\n", vorbis->channels);
    SYS_MSG(2, "vorbis", " - rate: %dHz\n", vorbis->rate);
    SYS_MSG(2, "vorbis", " - size: %d bytes\n", vorbis->size);
    return vorbis;
}

int32 Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    if (destination == nullptr || count < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return _Vorbis_Read(vorbis, destination, count);
}

void *Vorbis_ReadAll(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return nullptr;
    if (vorbis->size <= 0) {  // nothing to hold: an empty (or damaged) stream
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint8 *buffer = (uint8 *)SYS_MemGet((size_t)vorbis->size, "buffer");
    if (buffer == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    int32 total = 0;
    for (;;) {
        int32 at = total & ~1;
        int32 space = vorbis->size - at;
        int32 got = _Vorbis_Read(vorbis, buffer + at, space < VORBIS_READ_ALL_STEP ? space : VORBIS_READ_ALL_STEP);
        if (got <= 0) break;  // the end, or a decoder error: keep what was decoded
        total = at + got;
    }
    return buffer;
}

void Vorbis_Close(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return;
    ov_clear(vorbis->vf);  // closes the input through the close callback
    _Vorbis_Release(&vorbis);
}

int32 Vorbis_Seek(Vorbis_p vorbis, int32 position) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_Seek(vorbis, position);
}

int32 Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_TimeSeek(vorbis, milliseconds);
}

int64 Vorbis_Tell(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_Tell(vorbis);
}

double Vorbis_TimeTell(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1.0;
    return _Vorbis_TimeTell(vorbis);
}

int64 Vorbis_Size(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return (int64)ov_pcm_total(vorbis->vf, -1) * vorbis->channels * 2;
}
