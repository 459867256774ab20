/*
 * pres_edit.cpp: live editing. The directory watcher (inotify: close after writing and rename into the
 * directory arm a name, writing or renaming it away disarms it, a short settle time lets multi-step saves
 * finish); "-edit DIR": the directory mounted above the pack and its settled changes loaded again between two
 * frames through the loaders' reload entry points, which keep the old version when the new one fails; "-loop
 * FROM TO": the clock and the music sent back to FROM whenever they pass TO; the overlay lines of both.
 * Depends on: base (options, file layer and directory mounts, timer, log, error word), runtime (texture
 * table, music, GL table), qss (music), presentation (effects, assets, overlay text), Linux inotify.
 */
#include "presentation/pres_edit.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/sys.h"
#include "presentation/pres.h"
#include "qss/QSS.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_music.h"
#include "runtime/app_tm.h"

/* ---- types ---- */

#define PRES_EDIT_ERRORS 8        // files whose failed reload the overlay shows at once
#define PRES_EDIT_OVERLAY_ROW 21  // first overlay row below the signal lines
#define PRES_EDIT_OVERLAY_COLUMNS 190  // the overlay row holds 200 cells; longer texts are cut

// A file whose last save did not load, until its next good save.
typedef struct pres_edit_error_s {
    char name[PRES_WATCH_NAME_MAX + 1];
    char message[APP_STRING_MAX + 1];
    bool used;
} pres_edit_error_t;

/* ---- state ---- */

static char editDir[4096] = "";   // absolute edit directory, "" without -edit
static pres_watch_t editWatch = {-1, -1, PRES_EDIT_SETTLE_MS, {}};
static pres_edit_error_t editErrors[PRES_EDIT_ERRORS];
static char editLastReload[PRES_WATCH_NAME_MAX + 32] = "";
static int32 editReloads = 0;

static bool loopOn = false;
static bool loopStarted = false;
static int32 loopFrom = 0, loopTo = 0;
static int32 loopRounds = 0;

/* ---- internal: watcher ---- */

static pres_watch_entry_t *_pres_WatchEntry(pres_watch_t *watch, const char *name, bool create) {
    pres_watch_entry_t *empty = nullptr;
    for (pres_watch_entry_t &entry : watch->pending) {
        if (entry.used && strcmp(entry.name, name) == 0) return &entry;
        if (!entry.used && empty == nullptr) empty = &entry;
    }
    if (!create || empty == nullptr) return nullptr;  // a full list drops the news of further names
    memset(empty, 0, sizeof(*empty));
    snprintf(empty->name, sizeof(empty->name), "%s", name);
    empty->used = true;
    return empty;
}

static void _pres_WatchEvent(pres_watch_t *watch, const struct inotify_event *event, uint32 now) {
    if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        appLog("[edit] the edit directory went away: no longer watched");
        pres_WatchClose(watch);
        return;
    }
    if (event->mask & IN_Q_OVERFLOW) {
        appLog("[edit] too many changes at once: some were missed, save those files again");
        return;
    }
    if (event->len == 0 || !pres_EditSafeName(event->name)) return;
    if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
        pres_watch_entry_t *entry = _pres_WatchEntry(watch, event->name, false);
        if (entry != nullptr) entry->used = false;  // gone before it settled (a temporary file renamed)
        return;
    }
    pres_watch_entry_t *entry = _pres_WatchEntry(watch, event->name, true);
    if (entry == nullptr) return;
    if (event->mask & IN_MODIFY) {
        entry->writing = true;  // written to again: wait for its close
        entry->saved = false;
    }
    if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        entry->writing = false;
        entry->saved = true;
        entry->readyAt = now + watch->settle;
    }
}

static void _pres_WatchDrain(pres_watch_t *watch, uint32 now) {
    alignas(struct inotify_event) char buffer[8192];
    while (watch->fd >= 0) {
        ssize_t got = read(watch->fd, buffer, sizeof(buffer));
        if (got <= 0) return;  // nothing more (EAGAIN), or an error: try again next time
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= got;) {
            const struct inotify_event *event = (const struct inotify_event *)(buffer + at);
            at += (ssize_t)sizeof(struct inotify_event) + event->len;
            if (at > got) break;
            _pres_WatchEvent(watch, event, now);
            if (watch->fd < 0) return;
        }
    }
}

/* ---- public: watcher ---- */

bool pres_EditSafeName(const char *name) {
    size_t length = strlen(name);
    if (length == 0 || length > PRES_WATCH_NAME_MAX || name[0] == '.') return false;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    }
    return true;
}

int32 pres_WatchOpen(pres_watch_t *watch, const char *dir, uint32 settle) {
    errClear();
    memset(watch, 0, sizeof(*watch));
    watch->fd = -1;
    watch->wd = -1;
    watch->settle = settle;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                    IN_MOVE_SELF | IN_ONLYDIR;
    int wd = inotify_add_watch(fd, dir, mask);
    if (wd < 0) {
        close(fd);
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    watch->fd = fd;
    watch->wd = wd;
    return 0;
}

int32 pres_WatchNext(pres_watch_t *watch, uint32 now, char *name, size_t size) {
    _pres_WatchDrain(watch, now);
    for (pres_watch_entry_t &entry : watch->pending) {
        if (!entry.used || entry.writing || !entry.saved || (int32)(now - entry.readyAt) < 0) continue;
        snprintf(name, size, "%s", entry.name);
        entry.used = false;
        return 1;
    }
    return 0;
}

void pres_WatchClose(pres_watch_t *watch) {
    if (watch->fd >= 0) close(watch->fd);
    watch->fd = -1;
    watch->wd = -1;
    for (pres_watch_entry_t &entry : watch->pending) entry.used = false;
}

/* ---- internal: reloading ---- */

static void _pres_EditSetError(const char *name, const char *message) {
    pres_edit_error_t *slot = nullptr;
    for (pres_edit_error_t &error : editErrors) {
        if (error.used && strcmp(error.name, name) == 0) slot = &error;
    }
    for (pres_edit_error_t &error : editErrors) {
        if (slot == nullptr && !error.used) slot = &error;
    }
    if (slot == nullptr) slot = &editErrors[PRES_EDIT_ERRORS - 1];  // full: the newest error takes the last row
    snprintf(slot->name, sizeof(slot->name), "%s", name);
    snprintf(slot->message, sizeof(slot->message), "%s", message);
    slot->used = true;
}

static void _pres_EditClearError(const char *name) {
    for (pres_edit_error_t &error : editErrors) {
        if (error.used && strcmp(error.name, name) == 0) error.used = false;
    }
}

// A new soundtrack in place of the playing one, at the clock's time; the old one plays on when it fails.
static int32 _pres_ReloadMusic(char *error, size_t errorSize) {
    if (!pres.sound || appMusic == nullptr) return 0;
    QSS_Music_p fresh = QSS_NewMusic(QSS_TYPE_VORBIS, "music.ogg", 0);
    if (fresh == nullptr) {
        snprintf(error, errorSize, "Music music.ogg: not a playable Ogg Vorbis stream (error %d)", errGetLastError());
        return -1;
    }
    QSS_StopMusic(appMusic);
    QSS_FreeMusic(appMusic);
    appMusic = fresh;
    QSS_SeekMusicTime(fresh, SYS_TimerGet());
    QSS_PlayMusic(fresh);
    return 1;
}

static int32 _pres_ReloadTexture(const char *name, char *error, size_t errorSize) {
    int32 count = appTexReload(name);
    if (count < 0) {
        snprintf(error, errorSize, "Texture %s: the picture does not load (error %d)", name, errGetLastError());
        return -1;
    }
    return count > 0 ? 1 : 0;
}

static int32 _pres_ReloadAny(const char *name, char *error, size_t errorSize) {
    ife_interface *effect = pres_EffectByName(name);
    if (effect != nullptr) return ife_Reload(effect, name, "", error, errorSize) == 0 ? 1 : -1;
    int32 result = pres_ReloadData(name, error, errorSize);
    if (result != 0) return result;
    if (strcmp(name, "music.ogg") == 0) return _pres_ReloadMusic(error, errorSize);
    return _pres_ReloadTexture(name, error, errorSize);
}

// Moves the music to the clock's reading, starting it again when it had played to its end.
static void _pres_EditSeekMusic(int32 t) {
    if (!pres.sound || appMusic == nullptr) return;
    QSS_SeekMusicTime(appMusic, t);
    if (QSS_GetMusicState(appMusic) == QSS_STATE_ENDED) QSS_PlayMusic(appMusic);
}

/* ---- public: live editing ---- */

int32 pres_EditOptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *item = argv[i];
        if (item[0] != '-' && item[0] != '/') continue;
        if (strcasecmp(item + 1, "edit") == 0) {
            const char *dir = i + 1 < argc ? argv[i + 1] : nullptr;
            struct stat info;
            if (dir != nullptr && dir[0] != '\0') SYS_StartPath(dir, editDir, sizeof(editDir));
            if (dir == nullptr || dir[0] == '\0' || stat(editDir, &info) != 0 || !S_ISDIR(info.st_mode)) {
                fprintf(stderr, "veltrom: -edit needs an existing directory.\n");
                editDir[0] = '\0';
                return -1;
            }
        } else if (strcasecmp(item + 1, "loop") == 0) {
            char *end1 = nullptr, *end2 = nullptr;
            long from = i + 2 < argc ? strtol(argv[i + 1], &end1, 10) : -1;
            long to = i + 2 < argc ? strtol(argv[i + 2], &end2, 10) : -1;
            bool numbers = end1 != nullptr && *end1 == '\0' && end2 != nullptr && *end2 == '\0' &&
                           argv[i + 1][0] != '\0' && argv[i + 2][0] != '\0';
            if (!numbers || from < 0 || to <= from || to > PRES_END_MS) {
                fprintf(stderr, "veltrom: -loop needs FROM and TO in milliseconds, 0 <= FROM < TO <= %d.\n",
                        PRES_END_MS);
                return -1;
            }
            loopOn = true;
            loopFrom = (int32)from;
            loopTo = (int32)to;
        }
    }
    return 0;
}

bool pres_EditActive(void) { return editDir[0] != '\0'; }

bool pres_LoopActive(void) { return loopOn; }

void pres_EditMount(void) {
    if (!pres_EditActive()) return;
    char line[sizeof(editDir) + 96];  // appFatal and appLog cut it to a runtime string
    if (SYS_FilePackOpen(editDir) != 0) {
        snprintf(line, sizeof(line), "Unable to mount the edit directory %s", editDir);
        appFatal(line);
    }
    if (pres_WatchOpen(&editWatch, editDir, PRES_EDIT_SETTLE_MS) != 0) {
        snprintf(line, sizeof(line), "[edit] %s is mounted but cannot be watched: changes need a restart", editDir);
    } else {
        snprintf(line, sizeof(line), "[edit] watching %s", editDir);
    }
    appLog(line);
}

int32 pres_EditReload(const char *name, char *error, size_t errorSize) {
    error[0] = '\0';
    // A missing file is this function's failure to report, not the program's end.
    errCallback_t callback = errGetCallback();
    errSetCallback(nullptr);
    // A file made after the mount is not in the directory's snapshot yet; an effect may name such a texture.
    bool effect = pres_EffectByName(name) != nullptr;
    if (pres_EditActive() && (effect || SYS_FileHandler_dir.exist(name) != 0)) SYS_FileDirRescan(editDir);
    int32 result = _pres_ReloadAny(name, error, errorSize);
    errSetCallback(callback);
    return result;
}

void pres_EditBetweenFrames(void) {
    if (editWatch.fd < 0) return;
    char name[PRES_WATCH_NAME_MAX + 1];
    char error[APP_STRING_MAX + 1];
    char line[2 * APP_STRING_MAX];
    while (pres_WatchNext(&editWatch, SYS_Clock(), name, sizeof(name)) == 1) {
        char path[sizeof(editDir) + PRES_WATCH_NAME_MAX + 2];
        snprintf(path, sizeof(path), "%s/%s", editDir, name);
        struct stat info;
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;  // gone again, or not a file
        int32 result = pres_EditReload(name, error, sizeof(error));
        if (result > 0) {
            editReloads++;
            _pres_EditClearError(name);
            snprintf(editLastReload, sizeof(editLastReload), "%s at %d ms", name, pres.t);
            snprintf(line, sizeof(line), "[edit] reloaded %s", name);
        } else if (result < 0) {
            _pres_EditSetError(name, error);
            snprintf(line, sizeof(line), "[edit] error: %s (the old version stays)", error);
        } else {
            snprintf(line, sizeof(line), "[edit] %s: not used by the presentation", name);
        }
        appLog(line);
    }
}

int32 pres_EditLoopTime(int32 t) {
    if (!loopOn) return t;
    if (loopStarted && t <= loopTo) return t;
    int32 musicAt = pres.sound && appMusic != nullptr ? QSS_GetMusicTime(appMusic) : -1;
    SYS_TimerSetAdjust(t - loopFrom);
    int32 now = SYS_TimerGet();
    _pres_EditSeekMusic(now);
    char line[APP_STRING_MAX + 1];
    if (loopStarted) {
        loopRounds++;
        snprintf(line, sizeof(line), "[edit] loop: clock %d ms back to %d ms, music decoded to %d ms", t, now, musicAt);
    } else {
        snprintf(line, sizeof(line), "[edit] loop: %d ms to %d ms, starting at %d ms", loopFrom, loopTo, now);
    }
    appLog(line);
    loopStarted = true;
    return now;
}

void pres_EditOverlay(void) {
    if (!loopOn && !pres_EditActive()) return;
    char line[2 * APP_STRING_MAX];
    float row = PRES_EDIT_OVERLAY_ROW;
    pgl::glColor3f(1, 1, 1);
    if (loopOn) {
        int32 music = pres.sound && appMusic != nullptr ? QSS_GetMusicTime(appMusic) : -1;
        snprintf(line, sizeof(line), "loop %d - %d ms  round %d  music %d ms", loopFrom, loopTo, loopRounds, music);
        pres_DrawText(line, 1, row++);
    }
    if (pres_EditActive()) {
        snprintf(line, sizeof(line), "edit: %d reloads, last %s", editReloads,
                 editLastReload[0] != '\0' ? editLastReload : "none");
        line[PRES_EDIT_OVERLAY_COLUMNS] = '\0';
        pres_DrawText(line, 1, row++);
    }
    pgl::glColor3f(1.0f, 0.25f, 0.25f);
    for (const pres_edit_error_t &error : editErrors) {
        if (!error.used) continue;
        snprintf(line, sizeof(line), "error: %s", error.message);
        line[PRES_EDIT_OVERLAY_COLUMNS] = '\0';
        pres_DrawText(line, 1, row++);
    }
    pgl::glColor3f(1, 1, 1);
}
