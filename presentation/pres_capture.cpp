/*
 * pres_capture.cpp: offline rendering of the presentation: every frame of a span at a fixed frame rate written
 * as DIR/frame-NNNNN.png, and the soundtrack of the same span decoded into DIR/music.wav, so that a video made
 * from the two is in sync. No dialog, no sound device, no pauses.
 * Depends on: base (paths, log), runtime (GL table, window), qss (Vorbis stream layer), presentation (frame),
 * libpng.
 */
#include <png.h>

#include <cstdio>
#include <cstring>

#include "base/sys.h"
#include "presentation/pres.h"
#include "qss/Vorbis.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_window.h"

/* ---- internal functions ---- */

static void _pres_PutU32(uint8 *p, uint32 v) {
    p[0] = (uint8)v;
    p[1] = (uint8)(v >> 8);
    p[2] = (uint8)(v >> 16);
    p[3] = (uint8)(v >> 24);
}

static void _pres_PutU16(uint8 *p, uint32 v) {
    p[0] = (uint8)v;
    p[1] = (uint8)(v >> 8);
}

// The 44-byte header of a 16-bit PCM WAV file.
static void _pres_WavHeader(uint8 header[44], int32 rate, int32 channels, uint32 dataBytes) {
    memcpy(header, "RIFF", 4);
    _pres_PutU32(header + 4, 36 + dataBytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    _pres_PutU32(header + 16, 16);
    _pres_PutU16(header + 20, 1);  // PCM
    _pres_PutU16(header + 22, (uint32)channels);
    _pres_PutU32(header + 24, (uint32)rate);
    _pres_PutU32(header + 28, (uint32)((int64)rate * channels * 2));
    _pres_PutU16(header + 32, (uint32)(channels * 2));
    _pres_PutU16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    _pres_PutU32(header + 40, dataBytes);
}

/* ---- public functions ---- */

int32 pres_CaptureFrameCount(const pres_capture_t *capture) {
    int32 count = 0;
    while (pres_CaptureFrameTime(capture, count) < capture->to) count++;
    return count;
}

int32 pres_CaptureFrameTime(const pres_capture_t *capture, int32 i) {
    return capture->from + (int32)((int64)i * 1000 / capture->fps);
}

int32 pres_WritePng(const char *path, int32 width, int32 height, const uint8 *rgbBottomUp) {
    FILE *file = fopen(path, "wb");
    if (file == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return -1;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 3);  // fast: frames are many and temporary
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32 y = height - 1; y >= 0; y--) png_write_row(png, (png_const_bytep)(rgbBottomUp + (size_t)y * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 ? 0 : -1;
}

int32 pres_WriteMusicWav(const char *path, const char *music, int32 from, int32 to) {
    Vorbis_p vorbis = Vorbis_Open(music);
    if (vorbis == nullptr) return -1;
    int32 frameBytes = vorbis->channels * 2;
    // Formed in 64 bits: a WAV file counts its bytes in 32, so a span it cannot describe is refused.
    int64 spanBytes = ((int64)to - from) * vorbis->rate / 1000 * frameBytes;
    int64 firstByte = (int64)from * vorbis->rate / 1000 * frameBytes;
    uint32 dataBytes = (uint32)spanBytes;
    int32 start = firstByte > INT32_MAX ? INT32_MAX : (int32)firstByte;  // past any stream's end: silence
    FILE *file = spanBytes < 0 || spanBytes > (int64)UINT32_MAX - 36 ? nullptr : fopen(path, "wb");
    if (file == nullptr) {
        Vorbis_Close(vorbis);
        return -1;
    }
    uint8 header[44];
    _pres_WavHeader(header, vorbis->rate, vorbis->channels, dataBytes);
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header);
    bool ended = start >= vorbis->size || Vorbis_Seek(vorbis, start) != 0;
    static uint8 buffer[8192];
    for (uint32 written = 0; ok && written < dataBytes;) {
        uint32 want = dataBytes - written < sizeof(buffer) ? dataBytes - written : (uint32)sizeof(buffer);
        int32 got = ended ? 0 : Vorbis_Read(vorbis, buffer, (int32)want);
        if (got <= 0) {  // past the end of the stream the span is filled with silence
            ended = true;
            memset(buffer, 0, want);
            got = (int32)want;
        }
        ok = fwrite(buffer, 1, (size_t)got, file) == (size_t)got;
        written += (uint32)got;
    }
    Vorbis_Close(vorbis);
    if (fclose(file) != 0) ok = false;
    return ok ? 0 : -1;
}

int pres_CaptureRun(const pres_capture_t *capture) {
    char path[4200];
    char line[APP_STRING_MAX + 1];
    SYS_MkDir(capture->dir);
    snprintf(path, sizeof(path), "%s/music.wav", capture->dir);
    if (pres_WriteMusicWav(path, "music.ogg", capture->from, capture->to) != 0) {
        fprintf(stderr, "veltrom: cannot write %s\n", path);
        return 1;
    }
    int32 vh = pres_VH();
    uint8 *pixels = (uint8 *)appMemGet((size_t)pres.W * (size_t)vh * 3, "pres_CaptureRun: pixels");
    if (pixels == nullptr) appFatal("Out of memory.");
    int32 count = pres_CaptureFrameCount(capture);
    int code = 0;
    for (int32 i = 0; i < count && appQuit == 0; i++) {
        pres.t = pres_CaptureFrameTime(capture, i);
        pres_Frame();
        pgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        pgl::glReadPixels(0, (pres.H - vh) / 2, pres.W, vh, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        snprintf(path, sizeof(path), "%s/frame-%05d.png", capture->dir, i);
        if (pres_WritePng(path, pres.W, vh, pixels) != 0) {
            fprintf(stderr, "veltrom: cannot write %s\n", path);
            code = 1;
            break;
        }
        wmSwapBuffers(appWindow);
        appLastKey = 0;
        wmPumpMessages();
    }
    if (appQuit != 0) code = 1;  // stopped by the user before the span was complete
    appMemFree(&pixels);
    snprintf(line, sizeof(line), "[capture] %d frames at %d fps from %d ms to %d ms", count, capture->fps,
             capture->from, capture->to);
    appLog(line);
    return code;
}
