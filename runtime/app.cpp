/*
 * app.cpp: the presentation runtime's base part: the start and stop lists and their runs, the unit
 * initialisation order, the fatal-error end (exit code 1), log lines, runtime strings and the runtime's
 * tracked memory. Every way out of the program (normal end, Escape, stop signals, fatal errors) ends through
 * appExitAll, so the stop list runs and the framework closes its log and writes its reports.
 * Depends on: base (start-up and shutdown, options, log, tracked memory, paths), tl, tm, fr (their option
 * tables), runtime (the dialog's option table); SDL2 (message box).
 */
#include "runtime/app.h"
#include "runtime/app_cfg.h"
#include "runtime/app_error.h"
#include "runtime/app_tm.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cfg.h"
#include "base/cpu.h"
#include "base/path.h"
#include "base/sys.h"
#include "fr/FR.h"
#include "tl/TL.h"
#include "tm/TM.h"

/* ---- state ---- */

static struct AppState {
    subsys_slot_t startList[APP_SLOTS];
    subsys_slot_t stopList[APP_SLOTS];
    int32 startFilled;  // 1 once the start list was emptied for its first registration
    int32 stopFilled;

    char *buffer;  // the shared buffer of appCString
    int32 bufferCapacity;  // the longest string the buffer holds

    SYS_PCPU_t cpu;  // the processor record the framework start fills in

    bool nobodyWatches;  // see appSetUnattended

    int32 keys[APP_KEY_QUEUE];  // key presses not yet handled, oldest first
    int32 keyCount;
} appState;

/* ---- internal ---- */

// The framework itself is shut down after the stop list; the runtime's own string buffer goes here.
static void appReleaseBase(void) {
    appMemFree(&appState.buffer);
    appState.bufferCapacity = 0;
}

static int32 appRegister(subsys_slot_t *list, int32 *filled, const char *name, int32 slot, app_proc_t proc) {
    errClear();
    if (slot < 0 || slot >= APP_SLOTS) {
        char line[APP_STRING_MAX + 2];
        snprintf(line, sizeof(line), "[init] ! slot %d is outside 0-%d: \"%.*s\" is not registered", slot,
                 APP_SLOTS - 1, APP_NAME_MAX, name ? name : "");
        appLog(line);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (!*filled) {
        memset(list, 0, sizeof(subsys_slot_t) * APP_SLOTS);
        *filled = 1;
    }
    subsys_slot_t *entry = &list[slot];
    snprintf(entry->name, sizeof(entry->name), "%s", name ? name : "");
    entry->proc = proc;
    entry->active = -1;
    return 0;
}

// The text cut to the runtime string limit, into a buffer of APP_STRING_MAX + 2 bytes.
static size_t appCut(const char *text, char *out) {
    size_t length = text ? strnlen(text, APP_STRING_MAX) : 0;
    memcpy(out, text ? text : "", length);
    out[length] = '\0';
    return length;
}

// A fatal error's text: always on standard error (a user at a terminal, or without any display, still
// learns what failed), and in a message box when a display may be there; waits until the box is closed.
// The dialog engine's box needs no helper program; the system's box is the last resort.
static void appErrorBox(const char *text) {
    fprintf(stderr, "Error!: %s\n", text);
    fflush(stderr);
    if (!appUnattended() && SYS_HasDisplay() &&
        appFatalBox(text) != 0)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error!", text, nullptr);
}

/* ---- registry ---- */

int32 appAddInit(const char *name, int32 slot, app_proc_t proc) {
    return appRegister(appState.startList, &appState.startFilled, name, slot, proc);
}

int32 appAddExit(const char *name, int32 slot, app_proc_t proc) {
    return appRegister(appState.stopList, &appState.stopFilled, name, slot, proc);
}

const subsys_slot_t *appInitList(void) { return appState.startList; }
const subsys_slot_t *appExitList(void) { return appState.stopList; }

void appInitAll(void) {
    char line[APP_STRING_MAX + 2];
    appLog("[init] --- subsystems");
    for (int32 slot = 0; slot < APP_SLOTS; slot++) {
        const subsys_slot_t &entry = appState.startList[slot];
        if (!entry.active) continue;
        appLog("[init] -------------------------");
        snprintf(line, sizeof(line), "[init] call : %s", entry.name);
        appLog(line);
        entry.proc();
    }
    appLog("[init] --- end");
}

void appExitAll(int32 code) {
    char line[APP_STRING_MAX + 2];
    appLog("[exit] --- subsystems");
    for (int32 slot = APP_SLOTS - 1; slot >= 0; slot--) {
        const subsys_slot_t &entry = appState.stopList[slot];
        if (!entry.active) continue;
        snprintf(line, sizeof(line), "[exit] call : %s", entry.name);
        appLog(line);
        entry.proc();
    }
    appLog("[exit]");
    SYS_BaseDone();
    exit(code & 0xFF);
}

void appSetUnattended(bool unattended) { appState.nobodyWatches = unattended; }

bool appUnattended(void) { return appState.nobodyWatches; }

void appFatal(const char *text) {
    char message[APP_STRING_MAX + 2];
    appCut(text, message);
    appErrorBox(message);
    appLog(message);
    appExitAll(1);
}

/* ---- unit initialisation ---- */

void appJoinOptions(void) {
    SYS_CfgJoin(cfgOptionTable);
    SYS_BaseOptions();
    SYS_CfgJoin(wglOptionTable);
    SYS_CfgJoin(txOptionTable);
    SYS_CfgJoin(tmOptionTable);
    SYS_CfgJoin(ftOptionTable);
}

void appBaseUnit(int argc, char **argv) {
    SYS_BaseInit(nullptr, argc, argv, &appState.cpu);
    appAddExit("Release base lib ...", APP_SLOT_BASE, appReleaseBase);
    char *home = SYS_PathGet(home_dir, "");
    char *directory = SYS_PathGet(system_dir, "");
    int32 moved = directory != nullptr && SYS_ChDir(directory) == 0;
    if (!moved) {
        char line[APP_STRING_MAX + 2];
        snprintf(line, sizeof(line), "[init] program directory '%s' cannot be made current.",
                 directory ? directory : "");
        appLog(line);
        fprintf(stderr, "Error!: %s\n", line + strlen("[init] "));
    }
    SYS_MemFree(&home);
    SYS_MemFree(&directory);
    if (!moved) appExitAll(1);
}

void appInitUnits(int argc, char **argv) {
    appBaseUnit(argc, argv);  // 1. framework start, program directory
    appWmUnit();              // 2. window manager (slot 1)
    appGlUnit();              // 3. presentation GL table (slot 2)
    appGluUnit();             // 4. presentation GLU table (slot 3)
    appTlUnit();              // 5. texture loader (slot 4)
    appErrorUnit();           // 6. error callback
    appTmUnit();              // 7. texture table reset
}

/* ---- strings, log and memory ---- */

app_string_t appString(const char *text) {
    app_string_t result;
    size_t length = text ? strnlen(text, APP_STRING_MAX) : 0;
    memcpy(result.chars, text ? text : "", length);
    result.length = (uint8)length;
    return result;
}

const char *appCString(const app_string_t *text) {
    int32 length = text ? text->length : 0;
    if (appState.buffer == nullptr || length > appState.bufferCapacity) {
        if (appState.buffer != nullptr) appMemFree(&appState.buffer);
        appState.bufferCapacity = 0;
        appState.buffer = (char *)appMemGet((size_t)length + 5, "appCString: string buffer");
        if (appState.buffer == nullptr) return "";
        appState.bufferCapacity = length;
    }
    if (length > 0) memcpy(appState.buffer, text->chars, (size_t)length);
    appState.buffer[length] = '\0';
    return appState.buffer;
}

void appLog(const char *text) {
    char line[APP_STRING_MAX + 2];
    size_t length = appCut(text, line);
    if (length < APP_STRING_MAX) {
        line[length] = '\n';
        line[length + 1] = '\0';
    }
    SYS_DbgLog(line);
}

void appLogPart(const char *text) {
    char line[APP_STRING_MAX + 2];
    appCut(text, line);
    SYS_DbgLog(line);
}

/* ---- key presses ---- */

void appQueueKey(int32 code) {
    if (code != 0 && appState.keyCount < APP_KEY_QUEUE) appState.keys[appState.keyCount++] = code;
}

int32 appNextKey(void) {
    if (appState.keyCount == 0) return 0;
    int32 code = appState.keys[0];
    appState.keyCount--;
    memmove(appState.keys, appState.keys + 1, sizeof(int32) * (size_t)appState.keyCount);
    return code;
}

void appClearKeys(void) { appState.keyCount = 0; }

void *appMemGet(size_t size, const char *name) { return _SYS_MemGet(size, APP_SOURCE_TAG, 0, name); }

void appMemFree(void *pointerAddress) { _SYS_MemFree(pointerAddress, APP_SOURCE_TAG, 0); }
