/*
 * pres_main.cpp: the presentation's main program: start-up order, the loading screen, the built-in 4 x 6 font,
 * the frame loop on the framework timer with the rate line, vertical-sync switch, debug overlay and time-seek
 * keys, and the normal end; plus the presentation's options ("-seed N", "-capture DIR" for offline rendering
 * ...), joined with every module's for --help and the warning about arguments none of them knows; the pack check.
 * Every way out ends through appExitAll: the stop list, then the framework's shutdown (log end, leak report).
 * Depends on: base (options, timer, pack), runtime (registry, window set-up, GL table, texture table, start-up
 * choices), tl (texture options), qss (music), presentation (effects, assets, signals, frame, capture).
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/sys.h"
#include "base/version.h"
#include "presentation/pres.h"
#include "presentation/pres_edit.h"
#include "runtime/app.h"
#include "runtime/app_cfg.h"
#include "runtime/app_dlg.h"
#include "runtime/app_gl.h"
#include "runtime/app_music.h"
#include "runtime/app_tm.h"
#include "runtime/app_window.h"
#include "tl/TL.h"

/* ---- types ---- */

// "-loop FROM TO": the clock and the music go back to FROM whenever they pass TO.
typedef struct pres_loop_s {
    bool on;
    bool started;  // the first reading has moved the clock to FROM
    int32 from, to;
    int32 rounds;  // times the clock went back
} pres_loop_t;

#define PRES_LOOP_OVERLAY_ROW 21  // first overlay row below the signal lines

// Framework key codes of the debug keys.
enum {
    PRES_KEY_HOME = 32,       // back to 0
    PRES_KEY_PAGE_UP = 33,    // 7.5 s back
    PRES_KEY_PAGE_DOWN = 54,  // 7.5 s forward
    PRES_KEY_LEFT = 98,       // 1 s back
    PRES_KEY_RIGHT = 100,     // 1 s forward
};

/* ---- state ---- */

// The built-in 4 x 6 font: a 1-bit image 64 texels wide and 36 rows high, eight texels per byte, least
// significant bit first; glyph of code c in cell c - 32, 16 cells per row.
static const uint8 presFontTable[288] = {
    0x20, 0x55, 0x16, 0x22, 0x14, 0x00, 0x00, 0x40,  // texel row 0
    0x20, 0x75, 0x43, 0x25, 0x22, 0x25, 0x00, 0x40,  // texel row 1
    0x20, 0x50, 0x22, 0x02, 0x22, 0x72, 0x70, 0x20,  // texel row 2
    0x00, 0x70, 0x16, 0x05, 0x22, 0x25, 0x02, 0x10,  // texel row 3
    0x20, 0x50, 0x43, 0x06, 0x14, 0x00, 0x01, 0x12,  // texel row 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 5
    0x27, 0x33, 0x75, 0x76, 0x77, 0x00, 0x04, 0x31,  // texel row 6
    0x35, 0x44, 0x15, 0x41, 0x55, 0x22, 0x72, 0x42,  // texel row 7
    0x25, 0x22, 0x37, 0x27, 0x77, 0x00, 0x01, 0x24,  // texel row 8
    0x25, 0x41, 0x44, 0x25, 0x45, 0x22, 0x72, 0x02,  // texel row 9
    0x77, 0x37, 0x34, 0x27, 0x37, 0x10, 0x04, 0x21,  // texel row 10
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 11
    0x22, 0x63, 0x73, 0x67, 0x75, 0x54, 0x51, 0x25,  // texel row 12
    0x55, 0x15, 0x15, 0x11, 0x25, 0x54, 0x71, 0x57,  // texel row 13
    0x77, 0x13, 0x75, 0x57, 0x27, 0x34, 0x71, 0x57,  // texel row 14
    0x51, 0x15, 0x15, 0x51, 0x25, 0x55, 0x51, 0x57,  // texel row 15
    0x56, 0x63, 0x73, 0x61, 0x75, 0x52, 0x57, 0x25,  // texel row 16
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 17
    0x23, 0x63, 0x57, 0x55, 0x55, 0x37, 0x61, 0x02,  // texel row 18
    0x55, 0x15, 0x52, 0x55, 0x55, 0x14, 0x41, 0x05,  // texel row 19
    0x53, 0x23, 0x52, 0x75, 0x22, 0x12, 0x42, 0x00,  // texel row 20
    0x71, 0x45, 0x52, 0x72, 0x25, 0x11, 0x44, 0x00,  // texel row 21
    0x61, 0x35, 0x62, 0x52, 0x25, 0x37, 0x64, 0x70,  // texel row 22
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 23
    0x21, 0x63, 0x73, 0x67, 0x75, 0x54, 0x51, 0x25,  // texel row 24
    0x52, 0x15, 0x15, 0x11, 0x25, 0x54, 0x71, 0x57,  // texel row 25
    0x70, 0x13, 0x75, 0x57, 0x27, 0x34, 0x71, 0x57,  // texel row 26
    0x50, 0x15, 0x15, 0x51, 0x25, 0x55, 0x51, 0x57,  // texel row 27
    0x50, 0x63, 0x73, 0x61, 0x75, 0x52, 0x57, 0x25,  // texel row 28
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 29
    0x23, 0x63, 0x57, 0x55, 0x55, 0x67, 0x32, 0x70,  // texel row 30
    0x55, 0x15, 0x52, 0x55, 0x55, 0x24, 0x22, 0x76,  // texel row 31
    0x53, 0x23, 0x52, 0x75, 0x22, 0x32, 0x62, 0x73,  // texel row 32
    0x71, 0x45, 0x52, 0x72, 0x25, 0x21, 0x22, 0x70,  // texel row 33
    0x61, 0x35, 0x62, 0x52, 0x25, 0x67, 0x32, 0x70,  // texel row 34
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // texel row 35
};

static int32 presFrameCounter = 0;
static int32 presLastRateTime = 0;
static char presRateText[32] = "0";
static char presRateLine[48] = "FPS : [0]";
static pres_loop_t presLoop = {false, false, 0, 0, 0};

// What the command line asks of the presentation (read before the framework starts).
static struct {
    int32 help, shortHelp, version;
    int32 debug, remix, profile;
    int32 seed;            // the clock's reading unless "-seed N" names one
    int32 capture;         // "-capture" given (with or without its directory)
    const char *captureDir;
    const char *fps;       // read by the capture, decimals allowed
    int32 from, to;
    int32 sizeGiven, framesGiven;
    int32 loop;                 // "-loop" given
    const char *loopRange[2];   // FROM TO
    const char *size;       // "WxH"
    const char *frames[2];  // FIRST COUNT
    int32 frameLimit;      // 0: no limit
    int32 frameLimitGiven;
} presAsked;

static const SYS_Option_t presOptionTable[] = {
    {"debug", SYS_CFG_PRESENCE, 0, &presAsked.debug, nullptr, nullptr,
     "overlay with clock, frame rate and signals; Right/Left move 1 s, Page Down/Up 7.5 s, Home to 0"},
    {"remix", SYS_CFG_PRESENCE, 0, &presAsked.remix, nullptr, nullptr,
     "the other loading screen; the envelopes drive other parts of the picture"},
    {"seed", SYS_CFG_INT, 1, &presAsked.seed, nullptr, "N", "seed the random generator with N (a repeatable run or capture)"},
    {"capture", SYS_CFG_STRING, 1, &presAsked.captureDir, &presAsked.capture, "DIR",
     "render offline into DIR/frame-NNNNN.png and DIR/music.wav (no dialog, no sound)"},
    {"fps", SYS_CFG_STRING, 1, &presAsked.fps, nullptr, "N",
     "frames per second of the capture, decimals allowed (default 30; 0.25 for a contact sheet)"},
    {"from", SYS_CFG_INT, 1, &presAsked.from, nullptr, "MS", "start of the captured span in milliseconds (default 0)"},
    {"to", SYS_CFG_INT, 1, &presAsked.to, nullptr, "MS", "end of the captured span in milliseconds (default 180000)"},
    {"size", SYS_CFG_STRING, 1, &presAsked.size, &presAsked.sizeGiven, "WxH",
     "frame size of the capture: 16:9 up to 3840x2160 (default 1280x720)"},
    {"frames", SYS_CFG_STRING, 2, presAsked.frames, &presAsked.framesGiven, "FIRST COUNT",
     "capture only COUNT frames of the span from frame FIRST on, numbered as in the whole"},
    {"loop", SYS_CFG_STRING, 2, presAsked.loopRange, &presAsked.loop, "FROM TO",
     "the clock and the music go back to FROM ms whenever they pass TO ms"},
    {"profile", SYS_CFG_PRESENCE, 0, &presAsked.profile, nullptr, nullptr,
     "at the end, per frame stage: mean and largest milliseconds, vertices, draw calls"},
    {"debug-frames", SYS_CFG_INT, 1, &presAsked.frameLimit, &presAsked.frameLimitGiven, "N",
     "end in the orderly way after N frames (a test of the start-up)"},
    {"-help", SYS_CFG_PRESENCE, 0, &presAsked.help, nullptr, nullptr, "this list"},
    {"h", SYS_CFG_PRESENCE, 0, &presAsked.shortHelp, nullptr, nullptr, "this list"},
    {"-version", SYS_CFG_PRESENCE, 0, &presAsked.version, nullptr, nullptr, "the version of the program"},
    SYS_CFG_END,
};

/* ---- internal functions ---- */

// Reads the presentation's options and joins every module's, so --help lists them all; names in one line on
// standard error every argument no module knows and every number option given something else (the program
// still starts, and such a value counts as not given).
static void _pres_ReadOptions(int argc, char **argv) {
    presAsked = {};
    presAsked.seed = (int32)SYS_Clock();
    presAsked.fps = "30";
    presAsked.to = PRES_END_MS;
    SYS_CfgReadArgs(argc, argv, presOptionTable);
    SYS_CfgJoin(presOptionTable);
    SYS_CfgJoin(pres_EditOptionTable);
    appJoinOptions();
    char unknown[1024], badValues[1024];
    SYS_CfgCheck(argc, argv, unknown, sizeof(unknown), badValues, sizeof(badValues));
    if (unknown[0] != '\0') fprintf(stderr, "veltrom: ignoring unknown options: %s (--help lists the options)\n", unknown);
    if (badValues[0] != '\0')
        fprintf(stderr, "veltrom: ignoring unknown values: %s (not numbers; --help lists the options)\n", badValues);
}

static void _pres_PrintUsage(FILE *out) {
    fputs("usage: veltrom [options]\n"
          "Options start with \"-\" or \"/\" and are matched without regard to case.\n", out);
    SYS_CfgUsage(out);
}

// Without its pack the program has nothing to show, not even its dialogs: the archive's own reason ends it.
[[noreturn]] static void _pres_PackFatal(const char *path, int32 code) {
    char text[APP_STRING_MAX + 1];
    const char *why = SYS_PackError();
    size_t pathLength = strlen(path);
    const char *slash = strrchr(path, '/');
    if (slash != nullptr && strncmp(why, path, pathLength) == 0 && why[pathLength] == ':') {
        // "veltrom.dat: <reason>" first, where it was looked for after it: a long directory is cut, not the reason.
        std::string directory(path, (size_t)(slash - path));
        char *resolved = SYS_PathResolve(directory.c_str());
        if (resolved != nullptr) directory = resolved;
        SYS_MemFree(&resolved);
        snprintf(text, sizeof(text), "%s%s (in %s)", slash + 1, why + pathLength, directory.c_str());
    } else if (why[0] != '\0') {
        snprintf(text, sizeof(text), "%s", why);
    } else {
        snprintf(text, sizeof(text), "%.200s: cannot be opened (error %d)", path, code);
    }
    appFatal(text);
}

static void _pres_ProgramPath(const char *name, char *path, size_t size) {
    char *tracked = SYS_PathGet(system_dir, name);
    if (tracked == nullptr) appFatal("Out of memory.");
    snprintf(path, size, "%s", tracked);
    SYS_MemFree(&tracked);
}

// The pack lies beside the program (a build tree, an unpacked archive) or, installed, in share/veltrom beside
// the program's bin directory; the one found is named without "..". Neither there: the place beside the
// program, for the error message.
static void _pres_FindPack(char *path, size_t size) {
    static const char *const places[] = {"veltrom.dat", "../share/veltrom/veltrom.dat"};
    for (const char *place : places) {
        _pres_ProgramPath(place, path, size);
        char *resolved = SYS_PathResolve(path);
        bool found = resolved != nullptr && SYS_PathReadable(resolved) == 1;
        if (found) snprintf(path, size, "%s", resolved);
        SYS_MemFree(&resolved);
        if (found) return;
    }
    _pres_ProgramPath(places[0], path, size);
}

static void _pres_RebuildRateLine(void) {
    // The rate line ends in one NUL character that the overlay draws as a blank cell.
    snprintf(presRateLine, sizeof(presRateLine), "FPS : [%s]", presRateText);
}

static void _pres_SeekMusic(int32 milliseconds) {
    if (pres.sound && appMusic != nullptr) QSS_SeekMusicTime(appMusic, milliseconds);
}

// Takes "-loop FROM TO": 0, or -1 after a message on standard error when the span is missing or wrong.
static int32 _pres_LoopOptions(void) {
    if (!presAsked.loop) return 0;
    const char *const *value = presAsked.loopRange;
    char *end1 = nullptr, *end2 = nullptr;
    long from = value[1] != nullptr ? strtol(value[0], &end1, 10) : -1;
    long to = value[1] != nullptr ? strtol(value[1], &end2, 10) : -1;
    bool numbers = end1 != nullptr && *end1 == '\0' && end2 != nullptr && *end2 == '\0' && value[0][0] != '\0' &&
                   value[1][0] != '\0';
    if (!numbers || from < 0 || to <= from || to > PRES_END_MS) {
        fprintf(stderr, "veltrom: -loop needs FROM and TO in milliseconds, 0 <= FROM < TO <= %d.\n", PRES_END_MS);
        return -1;
    }
    presLoop.on = true;
    presLoop.from = (int32)from;
    presLoop.to = (int32)to;
    return 0;
}

// Moves the music to the clock's reading, starting it again when it had played to its end.
static void _pres_LoopSeekMusic(int32 t) {
    if (!pres.sound || appMusic == nullptr) return;
    QSS_SeekMusicTime(appMusic, t);
    if (QSS_GetMusicState(appMusic) == QSS_STATE_ENDED) QSS_PlayMusic(appMusic);
}

// The frame clock under "-loop": the first reading starts at FROM; a reading past TO sends the clock and the
// music back to FROM. Without "-loop" the reading itself.
static int32 _pres_LoopTime(int32 t) {
    if (!presLoop.on) return t;
    if (presLoop.started && t <= presLoop.to) return t;
    int32 musicAt = pres.sound && appMusic != nullptr ? QSS_GetMusicTime(appMusic) : -1;
    SYS_TimerSetAdjust(t - presLoop.from);
    int32 now = SYS_TimerGet();
    _pres_LoopSeekMusic(now);
    char line[APP_STRING_MAX + 1];
    if (presLoop.started) {
        presLoop.rounds++;
        snprintf(line, sizeof(line), "[edit] loop: clock %d ms back to %d ms, music decoded to %d ms", t, now, musicAt);
    } else {
        snprintf(line, sizeof(line), "[edit] loop: %d ms to %d ms, starting at %d ms", presLoop.from, presLoop.to, now);
    }
    appLog(line);
    presLoop.started = true;
    return now;
}

// The overlay line of the loop; the row below it.
static float _pres_LoopOverlay(float row) {
    if (!presLoop.on) return row;
    char line[APP_STRING_MAX + 1];
    int32 music = pres.sound && appMusic != nullptr ? QSS_GetMusicTime(appMusic) : -1;
    snprintf(line, sizeof(line), "loop %d - %d ms  round %d  music %d ms", presLoop.from, presLoop.to, presLoop.rounds,
             music);
    pgl::glColor3f(1, 1, 1);
    pres_DrawText(line, 1, row);
    return row + 1;
}

static void _pres_SetBand(void) {
    int32 vh = pres_VH();
    pgl::glViewport(0, (pres.H - vh) / 2, pres.W, vh);
}

/* ---- public functions ---- */

int32 pres_VH(void) { return (int32)nearbyint((double)pres.W / 16.0 * 9.0); }

void pres_FontImage(uint8 image[64 * 64]) {
    memset(image, 0, 64 * 64);
    for (int32 n = 0; n < 288; n++)
        for (int32 j = 0; j < 8; j++)
            if (presFontTable[n] & (1 << j)) image[(n / 8) * 64 + (n % 8) * 8 + j] = 255;
}

void pres_CreateFontTexture(void) {
    uint8 *image = (uint8 *)appMemGet(64 * 64, "pres_CreateFontTexture: buffer");
    if (image == nullptr) appFatal("Out of memory.");
    pres_FontImage(image);
    GLuint texture = 0;
    pgl::glGenTextures(1, &texture);
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    pgl::glTexImage2D(GL_TEXTURE_2D, 0, 1, 64, 64, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, image);
    appMemFree(&image);
    presAssets.fontTexture = (int32)texture;
}

void pres_DrawGlyph(int32 character, float column, float row, float scale) {
    int32 g = (character < 32 || character > 127) ? 0 : character - 32;
    float u = (float)(g % 16) * 0.0625f, v = (float)(g / 16) * 0.09375f;
    float x = column * 0.01f - 1.0f, y = 1.0f - row * 0.02f, w = 0.01f * scale, h = 0.02f * scale;
    pgl::glBegin(GL_QUADS);
    pgl::glTexCoord2f(u, v);
    pgl::glVertex2f(x, y);
    pgl::glTexCoord2f(u + 0.0625f, v);
    pgl::glVertex2f(x + w, y);
    pgl::glTexCoord2f(u + 0.0625f, v + 0.09375f);
    pgl::glVertex2f(x + w, y - h);
    pgl::glTexCoord2f(u, v + 0.09375f);
    pgl::glVertex2f(x, y - h);
    pgl::glEnd();
}

void pres_DrawText(const char *text, float column, float row, float scale) {
    for (int32 i = 0; text[i] != '\0'; i++) pres_DrawGlyph((unsigned char)text[i], column + (float)i * scale, row, scale);
}

void pres_LoadingStep(void) {
    pres.loadingCounter++;
    _pres_SetBand();
    pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ife_Render(&presAssets.loading, (float)pres.loadingCounter * 20.4f);
    if (appWindow != nullptr) wmSwapBuffers(appWindow);
    appLastKey = 0;
    appClearKeys();
    wmPumpMessages();
    if (!pres.noSleep) SYS_Sleep(20);
}

void pres_DebugOverlay(void) {
    char line[256];
    pgl::glColor3f(1, 1, 1);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.fontTexture);
    pgl::glEnable(GL_TEXTURE_2D);
    snprintf(line, sizeof(line), "%d frame : %d %s  %d / %d", pres.t, pres.t / 40, presRateLine, pres.beatStep,
             pres.bar);
    pres_DrawText(line, 1, 1);
    pgl::glEnable(GL_BLEND);
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_DEPTH_TEST);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
    for (int32 i = 0; i <= 16; i++) {
        int32 n = (int32)nearbyintf(16.0f * pres.level[i]);
        bool loudness = i < PRES_ENVELOPES;
        int32 limit = loudness ? 50 : 42;
        n = n < 0 ? 0 : n > limit ? limit : n;
        int32 length = loudness ? snprintf(line, sizeof(line), " %d ", i)
                                : snprintf(line, sizeof(line), " %d/%d ", i, i - PRES_LEVEL_HIT);
        memset(line + length, loudness ? '-' : '#', (size_t)n);
        line[length + n] = '\0';
        pres_DrawText(line, 1, (float)(i + 3));
    }
    for (int32 i = 1; i <= 6; i++) {
        float v = pres.level[PRES_LEVEL_HIT + i];
        pgl::glColor3f(v, v, v);
        snprintf(line, sizeof(line), "<#> %d", pres.note[i]);
        pres_DrawText(line, (float)(2 * pres.note[i] + 16), (float)(i + 12));
    }
    pres_EditOverlay(_pres_LoopOverlay(PRES_LOOP_OVERLAY_ROW));  // the loop, the last reload and reload errors
}

bool pres_DebugKey(int32 key) {
    switch (key) {
        case PRES_KEY_RIGHT: SYS_TimerSetAdjust(-1000); break;
        case PRES_KEY_LEFT: SYS_TimerSetAdjust(1000); break;
        case PRES_KEY_HOME: SYS_TimerReset(); break;
        case PRES_KEY_PAGE_UP: SYS_TimerSetAdjust(7500); break;
        case PRES_KEY_PAGE_DOWN: SYS_TimerSetAdjust(-7500); break;
        default: return false;
    }
    _pres_SeekMusic(key == PRES_KEY_HOME ? 0 : SYS_TimerGet());
    return true;
}

void pres_HandleKeys(void) {
    for (int32 key = appNextKey(); key != 0; key = appNextKey()) pres_DebugKey(key);
}

void pres_RestoreFrameState(void) {
    pgl::glDisable(GL_LIGHTING);
    pgl::glViewport(0, 0, pres.W, pres.H);
    pgl::glColor3f(1, 1, 1);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glMatrixMode(GL_PROJECTION);
    pgl::glLoadIdentity();
    pgl::glMatrixMode(GL_MODELVIEW);
    pgl::glLoadIdentity();
    pgl::glDisable(GL_DEPTH_TEST);
}

void pres_Frame(void) {
    // The window is cleared by the composition's first stage: a clear is bounded by no viewport (and the ring
    // stage turns its scissor off again), so it blanks the bars beside the band as well.
    _pres_SetBand();
    pres_UpdateSignals(pres.t);
    pres_ComposeFrame();
    presFrameCounter++;
    if (pres.t - presLastRateTime >= 200) {
        snprintf(presRateText, sizeof(presRateText), "%.2f",
                 (double)presFrameCounter * 1000.0 / (double)(pres.t - presLastRateTime));
        presLastRateTime = pres.t;
        presFrameCounter = 0;
    }
    _pres_RebuildRateLine();
    if (pgl::wglSwapIntervalEXT != nullptr) pgl::wglSwapIntervalEXT(pres.vsync ? 1 : 0);
    pres_RestoreFrameState();
    if (pres.debug != 0) {
        pres_DebugOverlay();
        pres_HandleKeys();
    }
    pgl::glFlush();
}

// Start-up up to the first frame: window, loading screen, assets.
static void _pres_StartUp(const pres_capture_t *capture) {
    // The path is kept in a plain buffer: a failing mount ends the program from inside the file layer (the error
    // unit) or here, and neither returns to release a tracked copy.
    char packPath[4096];
    _pres_FindPack(packPath, sizeof(packPath));
    if (SYS_FilePackOpen(packPath) != 0) _pres_PackFatal(packPath, errGetLastError());
    char line[APP_STRING_MAX + 2];
    snprintf(line, sizeof(line), "[init] pack : %.230s", packPath);
    appLog(line);
    pres_EditMount();  // -edit: the edit directory above the pack, before anything loads
    pres.W = 800;
    pres.H = 600;
    pres.fullscreen = 0;
    if (capture != nullptr) {
        // Offline rendering: frames of the capture's size, no dialog, no sound, no vertical sync, no pauses.
        pres_CaptureOpen(capture);
        pres.sound = false;
        pres.vsync = false;
        pres.textureQuality = 0;
        pres.noSleep = true;
    } else {
        appCreateWindow("veltrom", &pres.W, &pres.H, &pres.fullscreen);
        pres.sound = cfgNoSound == 0;
        pres.vsync = cfgVsync != 0;
        pres.textureQuality = cfgTextureQuality;
    }
    pres.debug = presAsked.debug;
    pres.remix = presAsked.remix != 0;
    pres_Randomize((uint32)presAsked.seed);
    ife_Load(&presAssets.loading, pres.remix ? "loadingremix.ife" : "loading.ife", "");
    pres_LoadingStep();
    pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    txOptions(TX_OPT_BYTE_ORDER, 1);
    txOptions(TX_OPT_QUALITY, pres.textureQuality);
    appTexInit();
    pres_CreateFontTexture();
    pres_LoadAssets();
    pgl::glEnable(GL_NORMALIZE);
    pres.t = 0;
    snprintf(presRateText, sizeof(presRateText), "0");
    _pres_RebuildRateLine();
}

// "-capture DIR [-fps N] [-from MS] [-to MS] [-size WxH] [-frames FIRST COUNT]"; false without "-capture". A
// value it cannot use leaves the capture refused below (or the size 0).
static bool _pres_CaptureOptions(pres_capture_t *capture) {
    if (!presAsked.capture) return false;
    capture->dir[0] = '\0';
    pres_CaptureSetFps(capture, "30");
    capture->from = 0;
    capture->to = PRES_END_MS;
    capture->width = 1280;
    capture->height = 720;
    capture->first = 0;
    capture->count = -1;
    if (presAsked.sizeGiven && !pres_CaptureSetSize(capture, presAsked.size)) capture->width = 0;
    if (presAsked.framesGiven && !pres_CaptureSetPiece(capture, presAsked.frames[0], presAsked.frames[1]))
        capture->first = -1;
    const char *dir = presAsked.captureDir;
    if (dir == nullptr || dir[0] == '-' || dir[0] == '\0') return true;  // no directory given: refused below
    SYS_StartPath(dir, capture->dir, sizeof(capture->dir));  // relative to where the user started us
    if (!pres_CaptureSetFps(capture, presAsked.fps)) capture->fpsNum = 0;  // refused below
    capture->from = presAsked.from;
    capture->to = presAsked.to;
    return true;
}

// The orderly end releases everything the program holds, so the leak report lists only what was lost.
static void _pres_Release(void) {
    pres_ReleaseAssets();
    appCloseWindow();
    cfgDone();
    dlgDone();
}

int pres_Main(int argc, char **argv) {
    _pres_ReadOptions(argc, argv);
    if (presAsked.help || presAsked.shortHelp) {
        _pres_PrintUsage(stdout);
        return 0;
    }
    if (presAsked.version) {
        SYS_PrintVersion("veltrom");
        return 0;
    }
    pres_capture_t capture;
    bool capturing = _pres_CaptureOptions(&capture);
    if (capturing && (capture.dir[0] == '\0' || capture.fpsNum <= 0 || capture.from < 0 ||
                      capture.to <= capture.from)) {
        fputs("veltrom: -capture needs a directory, 0 < fps <= 1000 (decimals allowed) and 0 <= from < to.\n",
              stderr);
        return 2;
    }
    if (capturing && capture.width == 0) {
        fputs("veltrom: -size takes a 16:9 size up to 3840x2160, written WxH (for example 1920x1080).\n", stderr);
        return 2;
    }
    if (capturing && capture.first < 0) {
        fputs("veltrom: -frames takes the first frame and the number of frames, whole numbers from 0.\n", stderr);
        return 2;
    }
    if (capturing) wmAllowOffscreen(1);  // nobody watches a capture: without a display it renders through EGL
    if (presAsked.profile) pres_ProfileStart();
    if (pres_EditOptions(argc, argv) != 0 || _pres_LoopOptions() != 0) return 2;
    appSetUnattended(capturing || presAsked.frameLimitGiven);
    appInitUnits(argc, argv);
    char versionLine[APP_STRING_MAX + 2];
    snprintf(versionLine, sizeof(versionLine), "[init] version : veltrom %s", SYS_Version());
    appLog(versionLine);
    appInitAll();
    _pres_StartUp(capturing ? &capture : nullptr);
    if (capturing) {
        int code = pres_CaptureRun(&capture);
        pres_CaptureClose();
        _pres_Release();
        appExitAll(code);
    }
    int32 framesLeft = presAsked.frameLimit;  // 0: no limit
    if (pres.sound) music_Start("music.ogg");
    SYS_TimerReset();
    bool shown = false;
    while (appQuit == 0 && pres.t < PRES_END_MS) {
        pres_EditBetweenFrames();  // -edit: settled changes load here, between two frames
        pres.t = _pres_LoopTime(SYS_TimerGet());
        pres_Frame();
        pres_ProfileBegin();
        wmSwapBuffers(appWindow);
        pres_ProfileEnd(PRES_PROFILE_PRESENT);
        if (!shown) SYS_MSG(2, "pres", "first frame shown\n");  // loading is over: the frame loop takes keys
        shown = true;
        appLastKey = 0;
        appClearKeys();
        wmPumpMessages();
        if (framesLeft > 0 && --framesLeft == 0) break;
        SYS_Sleep(10);
    }
    // The normal end, Escape, a closed window, SIGINT and SIGTERM all end here, in the same orderly way.
    if (pres.sound) music_Stop();
    _pres_Release();
    appExitAll(0);
}
