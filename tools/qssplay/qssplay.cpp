/*
 * qssplay.cpp: plays one Ogg Vorbis file through the sound system.
 *
 *   qssplay [-pack ARCHIVE] [-seek MS] [-seek-at MS] [-loop] [-volume G] [-seconds S] FILE
 *
 * FILE is a loose file or, with -pack, a member of the mounted archive (a loose file of the same name wins,
 * as everywhere in the file layer). The music plays for S seconds, or to its end without -seconds. -seek asks
 * for a jump to MS milliseconds: at the start, or -seek-at milliseconds after the start. -loop joins the end
 * to the start, -volume sets the gain (0 to 1). The framework's own options (-v, -c, -debug-log NAME, ...)
 * are accepted too. Errors print the framework's error code; the exit code is then 1 (2 for a wrong command
 * line, which prints the usage; -h or --help prints it on standard output).
 * Depends on: qss (device, music), base (start-up, file layer, packs, timer).
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sys.h"
#include "base/version.h"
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

// What the command line asks for.
enum { ARGS_PLAY, ARGS_HELP, ARGS_BAD };

static const char *qssplayUsage =
    "usage: qssplay [-pack ARCHIVE] [-seek MS] [-seek-at MS] [-loop] [-volume G] [-seconds S] FILE\n"
    "Plays the Ogg Vorbis FILE through the sound system, to its end or for S seconds.\n"
    "  -pack ARCHIVE  mount a pack archive first; FILE may then name one of its members (a loose file of\n"
    "                 the same name wins)\n"
    "  -seek MS       jump to MS milliseconds into the music, at the start (or see -seek-at)\n"
    "  -seek-at MS    make the -seek jump MS milliseconds after the start instead\n"
    "  -loop          join the end of the music to its start (plays until -seconds runs out)\n"
    "  -volume G      gain of the music, a linear factor from 0 (silent) to 1 (as recorded, the default);\n"
    "                 0.5 is about 6 dB quieter\n"
    "  -seconds S     play for S seconds (decimals allowed) instead of to the end\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "The framework's options (-v, -c, -debug-log NAME, ...) are accepted too. Exit code 0 after playing, 1 on\n"
    "an error (with the framework's error code), 2 for a wrong command line.\n";

// The usage: asked for, on standard output (exit code 0), or after a wrong command line, on standard error (2).
static int32 usage(bool asked, const char *problem) {
    if (problem != nullptr) fprintf(stderr, "qssplay: bad arguments: %s: error code %d\n", problem, ERR_INVALID_ARG);
    fputs(qssplayUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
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

static bool isOption(const char *arg, const char *name) { return strcmp(arg, name) == 0; }

// Reads the tool's options; anything else starting with "-" is left to the framework (whose -debug-log and
// -mf take a value). A problem is described in *problem.
static int32 parseOptions(int argc, char **argv, Options_t *options, const char **problem) {
    *options = {nullptr, nullptr, -1, -1, 0, -1.0f, -1};
    *problem = nullptr;
    static const char *valued[] = {"-pack", "-seek", "-seek-at", "-volume", "-seconds"};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (isOption(arg, "-h") || isOption(arg, "--help")) return ARGS_HELP;
        bool needsValue = isOption(arg, "-debug-log") || isOption(arg, "-mf");
        for (const char *name : valued) needsValue = needsValue || isOption(arg, name);
        if (needsValue && i + 1 >= argc) {
            *problem = "an option at the end has no value";
            return ARGS_BAD;
        }
        double real = 0.0;
        bool ok = true;
        if (isOption(arg, "-loop")) options->loop = 1;
        else if (isOption(arg, "-pack")) options->pack = argv[++i];
        else if (isOption(arg, "-seek")) ok = parseMs(argv[++i], &options->seekMs);
        else if (isOption(arg, "-seek-at")) ok = parseMs(argv[++i], &options->seekAtMs);
        else if (isOption(arg, "-volume")) {
            ok = parseReal(argv[++i], &real);  // the sound system judges the upper end
            options->volume = (float)real;
        } else if (isOption(arg, "-seconds")) {
            ok = parseReal(argv[++i], &real) && real <= 1e9;
            options->durationMs = (int64)(real * 1000.0);
        } else if (needsValue) i++;                 // a framework option's value
        else if (arg[0] != '-') options->file = arg;  // the last plain argument
        if (!ok) {
            *problem = "a value is not a number in range (MS: whole milliseconds >= 0, G and S: >= 0)";
            return ARGS_BAD;
        }
    }
    if (options->seekAtMs >= 0 && options->seekMs < 0) *problem = "-seek-at needs -seek";
    else if (options->file == nullptr) *problem = "no FILE given";
    return *problem != nullptr ? ARGS_BAD : ARGS_PLAY;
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
    if (SYS_VersionAsked(argc, argv, "qssplay")) return 0;
    Options_t options;
    const char *problem = nullptr;
    int32 asked = parseOptions(argc, argv, &options, &problem);
    if (asked != ARGS_PLAY) return usage(asked == ARGS_HELP, problem);
    SYS_BaseInit(nullptr, argc, argv, nullptr);
    int32 result = play(&options);
    SYS_BaseDone();
    return result;
}
