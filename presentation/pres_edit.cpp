/*
 * pres_edit.cpp: live editing. "-edit DIR": the directory mounted above the pack, watched by the framework's
 * folder watcher, and its settled changes loaded again between two frames through the loaders' reload entry
 * points, which keep the old version when the new one fails; the overlay lines of the reloads and their errors.
 * Depends on: base (options, file layer and directory mounts, folder watcher, timer, log, error word), runtime
 * (texture table, music, GL table), qss (music), presentation (effects, assets, frame, overlay text).
 */
#include "presentation/pres_edit.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sys.h"
#include "presentation/pres_int.h"
#include "qss/QSS.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_music.h"
#include "runtime/app_tm.h"

/* ---- types ---- */

#define PRES_EDIT_ERRORS 8        // files whose failed reload the overlay shows at once
#define PRES_EDIT_OVERLAY_COLUMNS 190  // the overlay row holds 200 cells; longer texts are cut
#define PRES_EDIT_ERROR_SCALE 2.0f     // error lines use cells twice as large: 95 of them fit a row
#define PRES_EDIT_ERROR_COLUMNS 95

// A file whose last save did not load, until its next good save.
typedef struct pres_edit_error_s {
    char name[SYS_WATCH_NAME_MAX + 1];
    char message[APP_STRING_MAX + 1];
    bool used;
} pres_edit_error_t;

// Live editing's state.
typedef struct pres_edit_s {
    char dir[4096];  // absolute edit directory, "" without -edit
    SYS_Watch_t watch;
    pres_edit_error_t errors[PRES_EDIT_ERRORS];
    char lastReload[SYS_WATCH_NAME_MAX + 32];
    int32 reloads;
} pres_edit_t;

/* ---- state ---- */

// What the command line asks: "-edit DIR".
static struct {
    int32 given;
    const char *dir;
} editAsked;

const SYS_Option_t pres_EditOptionTable[] = {
    {"edit", SYS_CFG_STRING, 1, &editAsked.dir, &editAsked.given, "DIR",
     "files in DIR override the pack's; changes there are loaded while the presentation plays"},
    SYS_CFG_END,
};

static pres_edit_t presEdit = {"", {-1, nullptr, PRES_EDIT_SETTLE_MS, false, false, {}}, {}, "", 0};

/* ---- internal: reloading ---- */

static void _pres_EditSetError(const char *name, const char *message) {
    pres_edit_error_t *slot = nullptr;
    for (pres_edit_error_t &error : presEdit.errors) {
        if (error.used && strcmp(error.name, name) == 0) slot = &error;
    }
    for (pres_edit_error_t &error : presEdit.errors) {
        if (slot == nullptr && !error.used) slot = &error;
    }
    if (slot == nullptr) slot = &presEdit.errors[PRES_EDIT_ERRORS - 1];  // full: the newest error takes the last row
    snprintf(slot->name, sizeof(slot->name), "%s", name);
    snprintf(slot->message, sizeof(slot->message), "%s", message);
    slot->used = true;
}

static void _pres_EditClearError(const char *name) {
    for (pres_edit_error_t &error : presEdit.errors) {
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
    if (count > 0) pres_SpriteTexturesChanged();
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

/* ---- public: live editing ---- */

int32 pres_EditOptions(int argc, char **argv) {
    SYS_CfgReadArgs(argc, argv, pres_EditOptionTable);
    if (!editAsked.given) return 0;
    const char *dir = editAsked.dir;
    if (dir != nullptr && dir[0] != '\0') SYS_StartPath(dir, presEdit.dir, sizeof(presEdit.dir));
    if (dir == nullptr || dir[0] == '\0' || SYS_PathType(presEdit.dir) != SYS_PATHTYPE_DIR) {
        fprintf(stderr, "veltrom: -edit needs an existing directory.\n");
        presEdit.dir[0] = '\0';
        return -1;
    }
    return 0;
}

bool pres_EditActive(void) { return presEdit.dir[0] != '\0'; }

void pres_EditMount(void) {
    if (!pres_EditActive()) return;
    char line[sizeof(presEdit.dir) + 96];  // appFatal and appLog cut it to a runtime string
    if (SYS_FilePackOpen(presEdit.dir) != 0) {
        snprintf(line, sizeof(line), "Unable to mount the edit directory %s", presEdit.dir);
        appFatal(line);
    }
    if (SYS_WatchOpen(&presEdit.watch, presEdit.dir, PRES_EDIT_SETTLE_MS) != 0) {
        snprintf(line, sizeof(line), "[edit] %s is mounted but cannot be watched: changes need a restart", presEdit.dir);
    } else {
        snprintf(line, sizeof(line), "[edit] watching %s", presEdit.dir);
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
    if (pres_EditActive() && (effect || SYS_FileHandler_dir.exist(name) != 0)) SYS_FileDirRescan(presEdit.dir);
    int32 result = _pres_ReloadAny(name, error, errorSize);
    errSetCallback(callback);
    return result;
}

void pres_EditBetweenFrames(void) {
    char name[SYS_WATCH_NAME_MAX + 1];
    char error[APP_STRING_MAX + 1];
    char line[2 * APP_STRING_MAX];
    for (;;) {
        int32 news = SYS_WatchNext(&presEdit.watch, SYS_Clock(), name, sizeof(name));
        if (news == SYS_WATCH_NONE) return;
        if (news < 0) {
            appLog("[edit] the edit directory went away: no longer watched");
            return;
        }
        if (news == SYS_WATCH_MISSED) {
            appLog("[edit] too many changes at once: some were missed, save those files again");
            continue;
        }
        char path[sizeof(presEdit.dir) + SYS_WATCH_NAME_MAX + 2];
        snprintf(path, sizeof(path), "%s/%s", presEdit.dir, name);
        if (SYS_PathType(path) != SYS_PATHTYPE_FILE) continue;  // gone again, or not a file
        int32 result = pres_EditReload(name, error, sizeof(error));
        if (result > 0) {
            presEdit.reloads++;
            _pres_EditClearError(name);
            snprintf(presEdit.lastReload, sizeof(presEdit.lastReload), "%s at %d ms", name, pres.t);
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

// An error line must be readable over any picture, a red one included: large cells in light red on an
// opaque dark band. Returns the row below it.
static float _pres_EditErrorLine(const char *text, float row) {
    float left = -1.0f, top = 1.0f - row * 0.02f;
    float right = left + ((float)strlen(text) + 2.0f) * 0.01f * PRES_EDIT_ERROR_SCALE;
    float bottom = top - 0.02f * PRES_EDIT_ERROR_SCALE;
    GLboolean blending = pgl::glIsEnabled(GL_BLEND);
    pgl::glDisable(GL_BLEND);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glColor3f(0.05f, 0.05f, 0.07f);
    pgl::glBegin(GL_QUADS);
    pgl::glVertex2f(left, top);
    pgl::glVertex2f(right, top);
    pgl::glVertex2f(right, bottom);
    pgl::glVertex2f(left, bottom);
    pgl::glEnd();
    pgl::glEnable(GL_TEXTURE_2D);
    if (blending) pgl::glEnable(GL_BLEND);
    pgl::glColor3f(1.0f, 0.35f, 0.35f);
    pres_DrawText(text, 1, row, PRES_EDIT_ERROR_SCALE);
    return row + PRES_EDIT_ERROR_SCALE;
}

void pres_EditOverlay(float row) {
    if (!pres_EditActive()) return;
    char line[2 * APP_STRING_MAX];
    pgl::glColor3f(1, 1, 1);
    snprintf(line, sizeof(line), "edit: %d reloads, last %s", presEdit.reloads,
             presEdit.lastReload[0] != '\0' ? presEdit.lastReload : "none");
    line[PRES_EDIT_OVERLAY_COLUMNS] = '\0';
    pres_DrawText(line, 1, row++);
    for (const pres_edit_error_t &error : presEdit.errors) {
        if (!error.used) continue;
        snprintf(line, sizeof(line), "error: %s", error.message);
        line[PRES_EDIT_ERROR_COLUMNS] = '\0';
        row = _pres_EditErrorLine(line, row);
    }
    pgl::glColor3f(1, 1, 1);
}
