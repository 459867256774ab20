/*
 * pres_capture.cpp: offline rendering of the presentation: every frame of a span at a fixed frame rate written
 * as DIR/frame-NNNNN.png, and the soundtrack of the same span decoded into DIR/music.wav, so that a video made
 * from the two is in sync. No dialog, no sound device, no pauses. Frames are drawn at the capture's size into an
 * off-screen frame buffer, so the screen's size does not matter and no display is needed (EGL). The frame buffer
 * keeps its rows top row first and is drawn with the upper-left clip origin, as Mesa keeps and draws a window:
 * every pixel then rounds as it did in a window, and the frames equal those drawn there. A piece of the
 * span (-frames) keeps the span's frame numbers and times, so pieces rendered apart join into the same frames.
 * The main thread draws and reads back the frames while encoder threads compress the previous ones (a few frame
 * buffers in flight, no more); a progress line on standard error tells how far it is.
 * Depends on: base (paths, log), wm (off-screen rendering), runtime (GL table, window), qss (Vorbis stream
 * layer), presentation (frame), libpng.
 */
#include <png.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "base/endian.h"
#include "base/sys.h"
#include "presentation/pres.h"
#include "qss/Vorbis.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_window.h"

/* ---- internal functions ---- */

// The 44-byte header of a 16-bit PCM WAV file.
static void _pres_WavHeader(uint8 header[44], int32 rate, int32 channels, uint32 dataBytes) {
    memcpy(header, "RIFF", 4);
    SYS_WriteLE32(header + 4, 36 + dataBytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    SYS_WriteLE32(header + 16, 16);
    SYS_WriteLE16(header + 20, 1);  // PCM
    SYS_WriteLE16(header + 22, (uint32)channels);
    SYS_WriteLE32(header + 24, (uint32)rate);
    SYS_WriteLE32(header + 28, (uint32)((int64)rate * channels * 2));
    SYS_WriteLE16(header + 32, (uint32)(channels * 2));
    SYS_WriteLE16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    SYS_WriteLE32(header + 40, dataBytes);
}

/* ---- types ---- */

// Frames on their way from the read-back to their PNG files: a fixed set of pixel buffers circulates between
// the main thread (which fills a free one) and the encoder threads (which write a filled one and free it).
typedef struct pres_encoder_s {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8 *> free;                   // buffers ready for a read-back
    std::deque<std::pair<int32, uint8 *>> queue;  // frames read back (index, pixels), oldest first
    bool closing = false;                        // no more frames will come
    int32 failed = -1;                           // the first frame that could not be written
    const pres_capture_t *capture = nullptr;
    int32 width = 0, height = 0;
} pres_encoder_t;

// The off-screen frame buffer every captured frame is drawn into, and the one that copies from it into a texture.
typedef struct pres_capture_target_s {
    GLuint framebuffer, colour, depth;
    GLuint copy;
    bool topDown;  // rows stored top row first (upper-left clip origin)
} pres_capture_target_t;

// The progress of a capture: frames done of all since the start, told on standard error.
typedef struct pres_progress_s {
    int32 all;
    bool terminal;  // one line updated in place; otherwise a line at every tenth
    std::chrono::steady_clock::time_point start;
} pres_progress_t;

/* ---- state ---- */

static pres_capture_target_t presCaptureTarget;

// The window of a capture only carries the GL context; a small one costs little per swap.
#define PRES_CAPTURE_WINDOW_W 320
#define PRES_CAPTURE_WINDOW_H 180

/* ---- internal functions ---- */

// A whole number of digits only, from 0 to limit; -1 otherwise.
static int64 _pres_WholeNumber(const char *text, int64 limit) {
    if (text == nullptr || *text == '\0') return -1;
    int64 value = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > limit) return -1;
    }
    return value;
}

static void _pres_ProgressStart(pres_progress_t *progress, int32 all) {
    progress->all = all;
    progress->terminal = SYS_ErrorIsTerminal();
    progress->start = std::chrono::steady_clock::now();
}

static void _pres_ProgressStep(const pres_progress_t *progress, int32 done) {
    if (!progress->terminal && !pres_CaptureProgressDue(done, progress->all)) return;
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - progress->start;
    char line[200];
    pres_CaptureProgressLine(done, progress->all, seconds.count(), line, sizeof(line));
    if (progress->terminal)
        fprintf(stderr, "\r%s\033[K%s", line, done == progress->all ? "\n" : "");  // erase the rest of the old line
    else
        fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

static bool _pres_HasFramebuffers(void) {
    return pgl::glGenFramebuffersEXT != nullptr && pgl::glBindFramebufferEXT != nullptr &&
           pgl::glGenRenderbuffersEXT != nullptr && pgl::glBindRenderbufferEXT != nullptr &&
           pgl::glRenderbufferStorageEXT != nullptr && pgl::glFramebufferRenderbufferEXT != nullptr &&
           pgl::glCheckFramebufferStatusEXT != nullptr && pgl::glDeleteFramebuffersEXT != nullptr &&
           pgl::glDeleteRenderbuffersEXT != nullptr;
}

static GLuint _pres_NewRenderbuffer(GLenum format, int32 width, int32 height, GLenum attachment) {
    GLuint buffer = 0;
    pgl::glGenRenderbuffersEXT(1, &buffer);
    pgl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer);
    pgl::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, width, height);
    pgl::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, buffer);
    return buffer;
}

// The time span of the piece's soundtrack: from its first frame to its end (the span's end after its last).
static void _pres_PieceSpan(const pres_capture_t *capture, int32 *from, int32 *to) {
    int32 all = pres_CaptureFrameCount(capture), end = pres_CapturePieceEnd(capture);
    *from = capture->first < all ? pres_CaptureFrameTime(capture, capture->first) : capture->to;
    *to = end < all ? pres_CaptureFrameTime(capture, end) : capture->to;
}

static void _pres_FramePath(const pres_capture_t *capture, int32 i, char *path, size_t size) {
    snprintf(path, size, "%s/frame-%05d.png", capture->dir, i);
}

// Files of a capture are written under a temporary name and renamed once complete: a full disk or a
// stopped run leaves no truncated frame under its final name for a video or a farm rerun to trust.
static std::string _pres_PartialPath(const char *path) {
    return std::string(path) + ".part";
}

// Ends a write started under the temporary name: renamed into place when it was written whole (replacing
// an older file), removed otherwise. 0 or -1.
static int32 _pres_CommitFile(const std::string &partial, const char *path, bool written) {
    std::error_code error;
    if (written) {
        std::filesystem::rename(partial, path, error);
        if (!error) return 0;
    }
    std::filesystem::remove(partial, error);
    return -1;
}

// PNG rows, bottom row first in memory (or top row first), 3 (RGB) or 4 (BGRX) bytes a pixel. Compressed for speed: the frames are
// many and only on their way into a video.
static int32 _pres_WritePngRows(const char *path, int32 width, int32 height, const uint8 *rows, bool bgrx,
                                bool bottomUp) {
    const std::string partial = _pres_PartialPath(path);
    FILE *file = fopen(partial.c_str(), "wb");
    if (file == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return _pres_CommitFile(partial, path, false);
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);  // one cheap filter instead of trying all five
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = (size_t)width * (bgrx ? 4 : 3);
    if (bgrx) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte is dropped
    }
    for (int32 y = 0; y < height; y++)
        png_write_row(png, (png_const_bytep)(rows + (size_t)(bottomUp ? height - 1 - y : y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return _pres_CommitFile(partial, path, fclose(file) == 0);
}

// An encoder thread: writes queued frames until the queue is empty and closed.
static void _pres_EncodeFrames(pres_encoder_t *encoder) {
    for (;;) {
        std::pair<int32, uint8 *> job;
        {
            std::unique_lock<std::mutex> hold(encoder->lock);
            encoder->changed.wait(hold, [&] { return !encoder->queue.empty() || encoder->closing; });
            if (encoder->queue.empty()) return;
            job = encoder->queue.front();
            encoder->queue.pop_front();
        }
        char path[4200];
        _pres_FramePath(encoder->capture, job.first, path, sizeof(path));
        bool written = _pres_WritePngRows(path, encoder->width, encoder->height, job.second, true,
                                          !presCaptureTarget.topDown) == 0;
        {
            std::lock_guard<std::mutex> hold(encoder->lock);
            if (!written && (encoder->failed < 0 || job.first < encoder->failed)) encoder->failed = job.first;
            encoder->free.push_back(job.second);
        }
        encoder->changed.notify_all();
    }
}

// A text safe to paste into a shell: as it is when it holds only plain characters, else in single quotes.
static void _pres_ShellWord(const char *text, char *out, size_t size) {
    bool plain = text[0] != '\0';
    for (const char *p = text; *p != '\0'; p++)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || strchr("/._-+,:=", *p)))
            plain = false;
    size_t n = 0;
    if (!plain && n + 1 < size) out[n++] = '\'';
    for (const char *p = text; *p != '\0' && n + 5 < size; p++) {
        if (!plain && *p == '\'') {
            memcpy(out + n, "'\\''", 4);  // close, escaped quote, reopen
            n += 4;
        } else {
            out[n++] = *p;
        }
    }
    if (!plain && n + 1 < size) out[n++] = '\'';
    out[n] = '\0';
}

/* ---- public functions ---- */

bool pres_CaptureSetFps(pres_capture_t *capture, const char *text) {
    if (text == nullptr) return false;
    int64 whole = 0, fraction = 0, scale = 1;
    int32 digits = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
        whole = whole * 10 + (*p - '0');
        if (whole > 1000) return false;
    }
    if (*p == '.') {
        for (p++; *p >= '0' && *p <= '9'; p++, digits++) {
            if (scale == 1000000) {  // beyond six decimals only zeros are taken
                if (*p != '0') return false;
                continue;
            }
            fraction = fraction * 10 + (*p - '0');
            scale *= 10;
        }
    }
    if (*p != '\0' || digits == 0) return false;
    int64 num = whole * scale + fraction;
    if (num <= 0 || num > 1000 * scale) return false;
    int64 a = num, b = scale;  // greatest common divisor
    while (b != 0) {
        int64 r = a % b;
        a = b;
        b = r;
    }
    capture->fpsNum = (int32)(num / a);
    capture->fpsDen = (int32)(scale / a);
    int32 length = snprintf(capture->fpsText, sizeof(capture->fpsText), "%lld", (long long)whole);
    if (fraction != 0) {
        char decimals[16];
        snprintf(decimals, sizeof(decimals), "%0*lld", (int)(scale == 1 ? 0 : log10((double)scale) + 0.5),
                 (long long)fraction);
        size_t end = strlen(decimals);
        while (end > 0 && decimals[end - 1] == '0') decimals[--end] = '\0';
        snprintf(capture->fpsText + length, sizeof(capture->fpsText) - (size_t)length, ".%s", decimals);
    }
    return true;
}

bool pres_CaptureSetSize(pres_capture_t *capture, const char *text) {
    const char *x = text != nullptr ? strchr(text, 'x') : nullptr;
    if (x == nullptr || x - text > 8) return false;
    char width[10];
    snprintf(width, sizeof(width), "%.*s", (int)(x - text), text);
    int64 w = _pres_WholeNumber(width, PRES_CAPTURE_MAX_W), h = _pres_WholeNumber(x + 1, PRES_CAPTURE_MAX_H);
    if (w <= 0 || h <= 0 || w * 9 != h * 16) return false;
    capture->width = (int32)w;
    capture->height = (int32)h;
    return true;
}

bool pres_CaptureSetPiece(pres_capture_t *capture, const char *first, const char *count) {
    int64 f = _pres_WholeNumber(first, INT32_MAX), c = _pres_WholeNumber(count, INT32_MAX);
    if (f < 0 || c < 0) return false;
    capture->first = (int32)f;
    capture->count = (int32)c;
    return true;
}

int32 pres_CapturePieceEnd(const pres_capture_t *capture) {
    int64 all = pres_CaptureFrameCount(capture);
    int64 end = capture->count < 0 ? all : (int64)capture->first + capture->count;
    if (end > all) end = all;
    return (int32)(end < capture->first ? capture->first : end);
}

void pres_CaptureProgressLine(int32 done, int32 all, double seconds, char *out, size_t size) {
    double rate = seconds > 0 ? done / seconds : 0;
    char left[32] = "?";
    if (rate > 0) {
        int64 s = (int64)((all - done) / rate + 0.5);
        snprintf(left, sizeof(left), "%lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                 (long long)(s % 60));
    }
    snprintf(out, size, "veltrom: frame %d of %d, %.2f frames a second, %s left", done, all, rate, left);
}

bool pres_CaptureProgressDue(int32 done, int32 all) {
    if (all <= 0 || done <= 0) return false;
    return (int64)done * 10 / all > ((int64)done - 1) * 10 / all;
}

void pres_CaptureOpen(const pres_capture_t *capture) {
    appOpenWindow("veltrom", PRES_CAPTURE_WINDOW_W, PRES_CAPTURE_WINDOW_H, 0, 0);
    pres.W = capture->width;
    pres.H = capture->height;
    if (!_pres_HasFramebuffers()) appFatal("The capture needs frame buffer objects (GL_EXT_framebuffer_object).");
    pres_capture_target_t &target = presCaptureTarget;
    pgl::glGenFramebuffersEXT(1, &target.framebuffer);
    pgl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    target.colour = _pres_NewRenderbuffer(GL_RGBA8, pres.W, pres.H, GL_COLOR_ATTACHMENT0_EXT);
    target.depth = _pres_NewRenderbuffer(GL_DEPTH_COMPONENT24, pres.W, pres.H, GL_DEPTH_ATTACHMENT_EXT);
    if (pgl::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
        appFatal("The capture's frame buffer cannot be made at that size.");
    pgl::glGenFramebuffersEXT(1, &target.copy);
    // glClipControl is GL 4.5 (ARB_clip_control), beyond the tables' names; without it the rows stay bottom
    // row first: the same picture, rounded a little differently at edges.
    typedef void (*clip_control_t)(GLenum origin, GLenum depth);
    clip_control_t clipControl = (clip_control_t)pgl::wglGetProcAddress("glClipControl");
    if (clipControl != nullptr && pgl::glBlitFramebufferEXT != nullptr) {
        clipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        target.topDown = true;
    }
    pgl::glViewport(0, 0, pres.W, pres.H);
    pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    char line[APP_STRING_MAX + 1];
    snprintf(line, sizeof(line), "[capture] %d x %d frames in a frame buffer, %s", pres.W, pres.H,
             wmRendersOffscreen() ? "rendered off screen through EGL (no display)" : "rendered on the display");
    appLog(line);
}

void pres_Scissor(int32 x, int32 y, int32 width, int32 height) {
    const pres_capture_target_t &target = presCaptureTarget;
    pgl::glScissor(x, target.topDown ? pres.H - y - height : y, width, height);
}

void pres_CopyPicture(int32 y, int32 width, int32 height) {
    const pres_capture_target_t &target = presCaptureTarget;
    if (!target.topDown) {
        pgl::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, y, width, height);
        return;
    }
    // Rows y .. y + height - 1 counted from the bottom are stored upside down: a blit turns them over again.
    GLint texture = 0;
    pgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    bool scissored = pgl::glIsEnabled(GL_SCISSOR_TEST);
    pgl::glDisable(GL_SCISSOR_TEST);
    pgl::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, target.copy);
    pgl::glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, (GLuint)texture, 0);
    pgl::glBlitFramebufferEXT(0, pres.H - y - height, width, pres.H - y, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
    pgl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    if (scissored) pgl::glEnable(GL_SCISSOR_TEST);
}

void pres_CaptureClose(void) {
    pres_capture_target_t &target = presCaptureTarget;
    if (target.framebuffer != 0) {
        pgl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        pgl::glDeleteRenderbuffersEXT(1, &target.colour);
        pgl::glDeleteRenderbuffersEXT(1, &target.depth);
        pgl::glDeleteFramebuffersEXT(1, &target.framebuffer);
        pgl::glDeleteFramebuffersEXT(1, &target.copy);
        target = pres_capture_target_t{};
    }
    appCloseWindow();
}

void pres_CaptureVideoCommand(const pres_capture_t *capture, char *out, size_t size) {
    char dir[4200];
    _pres_ShellWord(capture->dir, dir, sizeof(dir));
    // The frame pattern is a literal for ffmpeg; %05d needs no quoting in a shell.
    snprintf(out, size, "ffmpeg -framerate %s -i %s/frame-%%05d.png -i %s/music.wav -pix_fmt yuv420p out.mp4",
             capture->fpsText, dir, dir);
}

int32 pres_CaptureFrameCount(const pres_capture_t *capture) {
    int32 count = 0;
    while (pres_CaptureFrameTime(capture, count) < capture->to) count++;
    return count;
}

int32 pres_CaptureFrameTime(const pres_capture_t *capture, int32 i) {
    // i x 1000 / fps in whole milliseconds, exact for decimal rates: i x 1000 x fpsDen / fpsNum.
    return capture->from + (int32)((int64)i * 1000 * capture->fpsDen / capture->fpsNum);
}

int32 pres_WritePng(const char *path, int32 width, int32 height, const uint8 *rgbBottomUp) {
    return _pres_WritePngRows(path, width, height, rgbBottomUp, false, true);
}

int32 pres_WritePngBgrx(const char *path, int32 width, int32 height, const uint8 *bgrxBottomUp) {
    return _pres_WritePngRows(path, width, height, bgrxBottomUp, true, true);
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
    const std::string partial = _pres_PartialPath(path);
    FILE *file = spanBytes < 0 || spanBytes > (int64)UINT32_MAX - 36 ? nullptr : fopen(partial.c_str(), "wb");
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
    return _pres_CommitFile(partial, path, ok);
}

int pres_CaptureRun(const pres_capture_t *capture) {
    char path[4200];
    char line[APP_STRING_MAX + 1];
    SYS_MkDir(capture->dir);
    snprintf(path, sizeof(path), "%s/music.wav", capture->dir);
    int32 musicFrom, musicTo;
    _pres_PieceSpan(capture, &musicFrom, &musicTo);
    if (pres_WriteMusicWav(path, "music.ogg", musicFrom, musicTo) != 0) {
        fprintf(stderr, "veltrom: cannot write %s\n", path);
        return 1;
    }
    pres_encoder_t encoder;
    encoder.capture = capture;
    encoder.width = pres.W;
    encoder.height = pres_VH();
    // One encoder a processor (the renderer's own threads share them), and two frames more than encoders in
    // flight, so the read-back of the next frame never waits for the one being compressed.
    unsigned processors = std::thread::hardware_concurrency();
    int32 encoders = processors < 1 ? 1 : processors > 4 ? 4 : (int32)processors;
    std::vector<uint8 *> buffers;
    for (int32 b = 0; b < encoders + 2; b++) {
        uint8 *pixels = (uint8 *)appMemGet((size_t)encoder.width * (size_t)encoder.height * 4, "pres_CaptureRun: pixels");
        if (pixels == nullptr) {
            for (uint8 *taken : buffers) appMemFree(&taken);  // the fatal end lists only what was lost
            appFatal("Out of memory.");
        }
        buffers.push_back(pixels);
        encoder.free.push_back(pixels);
    }
    std::vector<std::thread> threads;
    for (int32 e = 0; e < encoders; e++) threads.emplace_back(_pres_EncodeFrames, &encoder);
    int32 end = pres_CapturePieceEnd(capture), count = end - capture->first;
    fprintf(stderr, "veltrom: capturing %d frames at %d x %d, %s\n", count, pres.W, pres.H,
            wmRendersOffscreen() ? "off screen through EGL (no display)" : "on the display");
    for (int32 i = 0; i < capture->first && i < end; i++) {  // the frames before the piece, not drawn
        pres_UpdateSignals(pres_CaptureFrameTime(capture, i));
        pres_SkipFrame();
    }
    pres_progress_t progress;
    _pres_ProgressStart(&progress, count);
    for (int32 i = capture->first; i < end && appQuit == 0; i++) {
        pres.t = pres_CaptureFrameTime(capture, i);
        pres_Frame();
        pres_ProfileBegin();
        uint8 *pixels = nullptr;
        {
            std::unique_lock<std::mutex> hold(encoder.lock);
            encoder.changed.wait(hold, [&] { return !encoder.free.empty() || encoder.failed >= 0; });
            if (encoder.failed >= 0) break;
            pixels = encoder.free.back();
            encoder.free.pop_back();
        }
        pgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        pgl::glReadPixels(0, (pres.H - encoder.height) / 2, encoder.width, encoder.height, GL_BGRA, GL_UNSIGNED_BYTE,
                          pixels);
        {
            std::lock_guard<std::mutex> hold(encoder.lock);
            encoder.queue.emplace_back(i, pixels);
        }
        encoder.changed.notify_all();
        pres_ProfileEnd(PRES_PROFILE_PRESENT);
        _pres_ProgressStep(&progress, i - capture->first + 1);
        wmSwapBuffers(appWindow);
        appLastKey = 0;
        wmPumpMessages();
    }
    {
        std::lock_guard<std::mutex> hold(encoder.lock);
        encoder.closing = true;
    }
    encoder.changed.notify_all();
    for (std::thread &thread : threads) thread.join();
    for (uint8 *pixels : buffers) appMemFree(&pixels);
    int code = 0;
    if (encoder.failed >= 0) {
        _pres_FramePath(capture, encoder.failed, path, sizeof(path));
        fprintf(stderr, "veltrom: cannot write %s\n", path);
        code = 1;
    }
    if (appQuit != 0) code = 1;  // stopped by the user before the span was complete
    snprintf(line, sizeof(line), "[capture] %d frames at %s fps from %d ms to %d ms", count, capture->fpsText,
             capture->from, capture->to);
    appLog(line);
    if (code == 0) {
        char command[9000];
        pres_CaptureVideoCommand(capture, command, sizeof(command));
        printf("veltrom: %d frames written to %s; a video of them with the soundtrack:\n%s\n", count, capture->dir,
               command);
        fflush(stdout);
    }
    return code;
}
