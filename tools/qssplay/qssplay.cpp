/*
 * qssplay.cpp: plays one Ogg Vorbis file through the sound system.
 *
 *   qssplay [-pack ARCHIVE] [-seek MS] [-seek-at MS] [-loop] [-volume G] [-seconds S] FILE
 *
 * FILE is a loose file or, with -pack, a member of the mounted archive (a loose file of the same name wins,
 * as everywhere in the file layer). The music plays for S seconds, or to its end without -seconds. -seek asks
 * for a jump to MS milliseconds: at the start, or -seek-at milliseconds after the start. -loop joins the end
 * to the start, -volume sets the gain (0 to 1). The framework's own options (-v, -c, -debug-log NAME, ...)
 * are accepted too. Errors print the framework's error code; the exit code is then 1.
 * Depends on: qss (device, music), base (start-up, file layer, packs, timer).
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sys.h"
#include "qss/QSS.h"

/* ---- types ---- */

typedef struct {
    const char *pack;   // archive to mount, or null
    const char *file;   // the music
    int32 seekMs;       // -1: no seek
    int32 seekAtMs;     // -1: seek at the start
    int32 loop;
    float volume;       // < 0: leave the gain alone
    int64 durationMs;   // -1: to the end of the music
} Options_t;

/* ---- internal ---- */

static int32 usage(void) {
    fprintf(stderr, "qssplay: bad arguments: error code %d\n", ERR_INVALID_ARG);
    fputs("usage: qssplay [-pack ARCHIVE] [-seek MS] [-seek-at MS] [-loop] [-volume G] [-seconds S] FILE\n",
          stderr);
    return 1;
}

// Reports a failure with the framework code taken from the error word (or the code given).
static int32 fail(const char *what, const char *name, int32 code) {
    fprintf(stderr, "qssplay: %s '%s': error code %d\n", what, name ? name : "", code);
    return 1;
}

static bool parseMs(const char *text, int32 *out) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > INT32_MAX) return false;
    *out = (int32)value;
    return true;
}

static bool parseReal(const char *text, double *out) {
    char *end = nullptr;
    errno = 0;
    double value = strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= 0.0)) return false;
    *out = value;
    return true;
}

// Reads the tool's options; anything else starting with "-" is left to the framework.
static bool parseOptions(int argc, char **argv, Options_t *options) {
    *options = {nullptr, nullptr, -1, -1, 0, -1.0f, -1};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool hasValue = i + 1 < argc;
        double real = 0.0;
        if (strcmp(arg, "-loop") == 0) {
            options->loop = 1;
        } else if (strcmp(arg, "-pack") == 0 && hasValue) {
            options->pack = argv[++i];
        } else if (strcmp(arg, "-seek") == 0 && hasValue) {
            if (!parseMs(argv[++i], &options->seekMs)) return false;
        } else if (strcmp(arg, "-seek-at") == 0 && hasValue) {
            if (!parseMs(argv[++i], &options->seekAtMs)) return false;
        } else if (strcmp(arg, "-volume") == 0 && hasValue) {
            if (!parseReal(argv[++i], &real)) return false;
            options->volume = (float)real;
        } else if (strcmp(arg, "-seconds") == 0 && hasValue) {
            if (!parseReal(argv[++i], &real) || real > 1e9) return false;
            options->durationMs = (int64)(real * 1000.0);
        } else if (arg[0] != '-') {
            options->file = arg;  // the last plain argument
        }
    }
    if (options->seekAtMs >= 0 && options->seekMs < 0) return false;  // -seek-at needs -seek
    return options->file != nullptr;
}

// Plays until the time is up or, without a time, until the player has ended; issues the late seek.
static void playFor(QSS_Music_p music, const Options_t *options) {
    uint32 start = SYS_Clock();
    bool seekPending = options->seekAtMs >= 0;
    for (;;) {
        int64 elapsed = (int64)(uint32)(SYS_Clock() - start);
        if (seekPending && elapsed >= options->seekAtMs) {
            QSS_SeekMusicTime(music, options->seekMs);
            seekPending = false;
        }
        if (options->durationMs >= 0 && elapsed >= options->durationMs) return;
        if (options->durationMs < 0 && QSS_GetMusicState(music) == QSS_STATE_ENDED) return;
        SYS_Sleep(10);
    }
}

static int32 play(const Options_t *options) {
    if (options->pack != nullptr && SYS_FilePackOpen(options->pack) != 0) {
        return fail("cannot mount", options->pack, errGetLastError());
    }
    if (QSS_Init(QSS_MODE_DEFAULT) != 0) return fail("cannot open the sound device for", options->file,
                                                      errGetLastError());
    QSS_Music_p music = QSS_NewMusic(QSS_TYPE_VORBIS, options->file, 0);
    if (music == nullptr) {
        int32 code = errGetLastError();
        QSS_Done();
        return fail("cannot play", options->file, code);
    }
    int32 result = 0;
    QSS_SetMusicLoop(music, options->loop);
    if (options->volume >= 0.0f && QSS_SetMusicVolume(music, options->volume) != 0) {
        result = fail("bad volume for", options->file, errGetLastError());
    }
    if (result == 0 && options->seekMs >= 0 && options->seekAtMs < 0) QSS_SeekMusicTime(music, options->seekMs);
    if (result == 0 && QSS_PlayMusic(music) != 0) result = fail("cannot start", options->file, errGetLastError());
    if (result == 0) playFor(music, options);
    QSS_StopMusic(music);
    QSS_FreeMusic(music);
    QSS_Done();
    return result;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    Options_t options;
    if (!parseOptions(argc, argv, &options)) return usage();
    SYS_BaseInit(nullptr, argc, argv, nullptr);
    int32 result = play(&options);
    SYS_BaseDone();
    return result;
}
