/*
 * app_cfg.cpp: the start-up configuration dialog: loads "cfg.xml" once, greys out the resolutions the display
 * does not offer in 32 bits and ticks the display's own size (else the largest offered), which Start plays
 * when no other is picked, takes the initial choices from the widgets, runs the modal loop unless the option
 * "default" is given, and logs the choices as "[cfg]" lines. A set that cannot run (not loaded, no window)
 * never enters the loop: the initial choices of the shipped "cfg.xml" stand.
 * Depends on: runtime (dialog machinery, log lines, GL table), widget, wm (display modes), base (options,
 * sleep, lists, tracked memory).
 */
#include "runtime/app_cfg.h"

#include <cstdio>
#include <cstdlib>

#include "base/file.h"
#include "runtime/app.h"
#include "runtime/app_dlg.h"
#include "runtime/app_gl.h"

/* ---- types ---- */

typedef struct cfg_resolution_s {
    int32 id;
    int32 width, height;
} cfg_resolution_t;

/* ---- state ---- */

int32 cfgWidth = 0, cfgHeight = 0;
int32 cfgFullscreen = -1;
int32 cfgVsync = -1;
int32 cfgNoSound = 0;
int32 cfgTextureQuality = 0;

static SYS_List_p cfgSet = nullptr;  // the dialog's widget set, loaded once
static int32 cfgSkipDialog = 0;      // "default": the initial choices stand

const SYS_Option_t cfgOptionTable[] = {
    {"default", SYS_CFG_PRESENCE, 0, &cfgSkipDialog, nullptr, nullptr, "skip the start-up dialog and play with its initial choices"},
    SYS_CFG_END,
};

// The resolutions the dialog offers, one option button each.
static const cfg_resolution_t cfgResolutions[] = {
    {101, 800, 600},    // 4:3
    {102, 1024, 768},   // 4:3
    {103, 1280, 720},   // 16:9
    {104, 1280, 800},   // 16:10
    {105, 1280, 1024},  // 5:4
    {106, 1440, 900},   // 16:10
    {107, 1600, 1200},  // 4:3
    {108, 1680, 1050},  // 16:10
    {109, 1920, 1080},  // 16:9
    {110, 1920, 1200},  // 16:10
};
#define CFG_RESOLUTION_COUNT ((int32)(sizeof(cfgResolutions) / sizeof(cfgResolutions[0])))

// Pause between two passes of the modal loop: input stays prompt and the loop leaves the processor to others.
#define CFG_IDLE_MS 10
// GL errors reported after one pass at most (a driver without a context could answer forever).
#define CFG_GL_ERRORS_MAX 16

/* ---- internal functions ---- */

static void _cfgLogNumber(const char *label, int32 value) {
    char line[64];
    snprintf(line, sizeof(line), "%s%d", label, value);
    appLog(line);
}

static const cfg_resolution_t *_cfgResolution(int32 width, int32 height) {
    for (int32 i = 0; i < CFG_RESOLUTION_COUNT; i++)
        if (cfgResolutions[i].width == width && cfgResolutions[i].height == height) return &cfgResolutions[i];
    return nullptr;
}

// The resolution the dialog starts with among those offered: the display's own size, else the largest.
static const cfg_resolution_t *_cfgPreferred(const bool offered[CFG_RESOLUTION_COUNT]) {
    int32 screenWidth = (int32)wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0);
    int32 screenHeight = (int32)wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0);
    const cfg_resolution_t *best = nullptr;
    for (int32 i = 0; i < CFG_RESOLUTION_COUNT; i++) {
        const cfg_resolution_t *r = &cfgResolutions[i];
        if (!offered[i]) continue;
        if (r->width == screenWidth && r->height == screenHeight) return r;
        if (best == nullptr || r->width * r->height > best->width * best->height) best = r;
    }
    return best;
}

// Ticks the resolution's option button (and no other), so the user sees which size full screen plays.
static void _cfgTick(const cfg_resolution_t *ticked) {
    for (int32 i = 0; i < CFG_RESOLUTION_COUNT; i++) {
        widget_item_t *button = wdgFind(cfgSet, cfgResolutions[i].id);
        if (button != nullptr) button->value = &cfgResolutions[i] == ticked ? 1 : 0;
    }
}

// Every resolution grey and unclickable, then those the display offers in 32 bits enabled again; the one
// the dialog starts with is ticked and returned (null when the display offers none of them).
static const cfg_resolution_t *_cfgOfferModes(void) {
    bool offered[CFG_RESOLUTION_COUNT] = {};
    for (int32 i = 0; i < CFG_RESOLUTION_COUNT; i++) {
        widget_item_t *button = wdgFind(cfgSet, cfgResolutions[i].id);
        wdgDisable(button);
        wdgSetTextColorRGBA(button, 100, 100, 100, 255);
    }
    SYS_List_p modes = wmGetVideoModes();
    if (modes == nullptr) {
        appLog("[cfg] ! no available video modes?");
        return nullptr;
    }
    appLog("[cfg] yep.");
    char line[96];
    for (SYS_List_p node = modes; node != nullptr; node = node->next) {
        const wm_videomode_t *mode = (const wm_videomode_t *)node->data;
        if (mode->bits != 32) continue;
        snprintf(line, sizeof(line), "[cfg] - %dx%d %dbits", mode->width, mode->height, mode->bits);
        appLog(line);
        const cfg_resolution_t *resolution = _cfgResolution(mode->width, mode->height);
        if (resolution == nullptr) continue;
        offered[resolution - cfgResolutions] = true;
        widget_item_t *button = wdgFind(cfgSet, resolution->id);
        wdgEnable(button);
        wdgSetTextColorRGBA(button, 228, 228, 228, 255);
    }
    for (SYS_List_p node = modes; node != nullptr; node = node->next) SYS_MemFree(&node->data);
    SYS_ListRemove(modes);
    const cfg_resolution_t *ticked = _cfgPreferred(offered);
    _cfgTick(ticked);
    return ticked;
}

// The initial choices from the widgets' VALUE attributes; a missing widget reads -1, which counts as set.
static void _cfgReadInitialChoices(void) {
    cfgNoSound = wdgGetValue(wdgFind(cfgSet, CFG_NO_SOUND));
    cfgVsync = wdgGetValue(wdgFind(cfgSet, CFG_VSYNC));
    cfgFullscreen = wdgGetValue(wdgFind(cfgSet, CFG_WINDOWED)) == 0 ? -1 : 0;
    if (wdgGetValue(wdgFind(cfgSet, CFG_QUALITY_HIGH)) == 1) cfgTextureQuality = 0;
    if (wdgGetValue(wdgFind(cfgSet, CFG_QUALITY_MEDIUM)) == 1) cfgTextureQuality = 1;
    if (wdgGetValue(wdgFind(cfgSet, CFG_QUALITY_LOW)) == 1) cfgTextureQuality = 2;
}

// The initial choices of the shipped "cfg.xml", for a dialog that cannot be read: windowed, vertical sync,
// sound on, high texture quality.
static void _cfgShippedChoices(void) {
    cfgFullscreen = 0;
    cfgVsync = -1;
    cfgNoSound = 0;
    cfgTextureQuality = 0;
}

static void _cfgReportGlErrors(void) {
    if (pgl::glGetError == nullptr) return;
    for (int32 n = 0; n < CFG_GL_ERRORS_MAX; n++) {
        GLenum code = pgl::glGetError();
        if (code == GL_NO_ERROR) break;
        const GLubyte *text = pgl::gluErrorString != nullptr ? pgl::gluErrorString(code) : nullptr;
        appLog(text != nullptr ? (const char *)text : "GL error");
    }
}

// Shows the dialog and waits for the user; a cancel ends the process here. A window the system did not make
// could never answer: the initial choices then stand.
static void _cfgRun(void) {
    appLog("anyad");
    wdgShowSet(cfgSet);
    dlgCheckBackground(cfgSet);
    if (!dlgSetShown(cfgSet)) {
        appLog("[cfg] ! the dialog's window could not be opened; the initial choices stand.");
        wdgHideSet(cfgSet);
        return;
    }
    dlgState = DLG_RUNNING;
    appLog("anyad1");
    for (;;) {
        wdgProcess(cfgSet);
        if (dlgState == DLG_CANCELLED) {
            dmRestore();  // nothing was switched yet; the desktop stays as the user left it
            exit(0);
        }
        if (dlgState == DLG_CONFIRMED) break;
        SYS_Sleep(CFG_IDLE_MS);
        _cfgReportGlErrors();
    }
    wdgHideSet(cfgSet);
}

static void _cfgLogChoices(void) {
    static const char *quality[3] = {
        "[cfg] texture quality high",    // 0
        "[cfg] texture quality medium",  // 1
        "[cfg] texture quality low",     // 2
    };
    _cfgLogNumber("[cfg] width: ", cfgWidth);
    _cfgLogNumber("[cfg] height: ", cfgHeight);
    appLog(cfgFullscreen != 0 ? "[cfg] windowed: false" : "[cfg] windowed: true");
    appLog(cfgVsync != 0 ? "[cfg] vsync on" : "[cfg] vsync off");
    appLog(cfgNoSound != 0 ? "[cfg] nosound" : "[cfg] sound on");
    if (cfgTextureQuality >= 0 && cfgTextureQuality <= 2) appLog(quality[cfgTextureQuality]);
}

// Without "cfg.xml" there is no dialog to show, which is no reason to end the program: the initial choices
// stand. Only its absence is checked first; anything the description names that cannot be opened still
// reaches the error unit.
static SYS_List_p _cfgLoad(void) {
    if (SYS_FileExist("cfg.xml") != 0) {
        appLog("[cfg] ! the dialog \"cfg.xml\" cannot be loaded: no such file.");
        return nullptr;
    }
    return wdgLoad(WDG_SOURCE_FILE, "cfg.xml");
}

/* ---- public functions ---- */

int32 cfgDialog(void) {
    dlgInit();
    if (cfgSet == nullptr) {
        cfgSet = _cfgLoad();
        if (cfgSet != nullptr) wdgSetCallback(cfgSet, cfgDialogEvent);
    }
    const cfg_resolution_t *ticked = _cfgOfferModes();
    cfgWidth = 800;
    cfgHeight = 600;
    cfgFullscreen = -1;
    if (dlgSetUsable(cfgSet)) {
        _cfgReadInitialChoices();
        SYS_CfgRead(cfgOptionTable);
        if (!cfgSkipDialog) {
            // Start without a pick plays the ticked size: always one the display has.
            if (ticked != nullptr) {
                cfgWidth = ticked->width;
                cfgHeight = ticked->height;
            }
            _cfgRun();
        }
    } else {
        appLog("[cfg] ! the dialog \"cfg.xml\" cannot be shown; the initial choices stand.");
        _cfgShippedChoices();
    }
    if (cfgFullscreen == 0) {
        cfgWidth = CFG_WINDOW_WIDTH;
        cfgHeight = CFG_WINDOW_HEIGHT;
    }
    _cfgLogChoices();
    return 0;
}

void cfgDone(void) {
    if (cfgSet != nullptr) wdgUnload(cfgSet);
    cfgSet = nullptr;
}

int32 cfgDialogEvent(widget_item_t *widget, widget_event_t *event) {
    if (widget == nullptr || event == nullptr) return 0;
    if (!dlgSetShown(cfgSet)) return 0;  // a hidden dialog hears no close request (a stop signal closes all)
    if (event->type == WMEV_CONF && event->conf.code == WMCONF_CLOSE) {
        dlgState = DLG_CANCELLED;
    } else if (event->type == WMEV_KEY && event->key.action == WMKEY_UP) {
        if (event->key.code == DLG_KEY_ESCAPE) dlgState = DLG_CANCELLED;
        if (event->key.code == DLG_KEY_ENTER) dlgState = DLG_CONFIRMED;
    } else if (event->mouse.left == 1) {
        int32 id = widget->id;
        if (id >= CFG_RES_FIRST && id <= CFG_RES_LAST) {
            cfgWidth = cfgResolutions[id - CFG_RES_FIRST].width;
            cfgHeight = cfgResolutions[id - CFG_RES_FIRST].height;
        }
        switch (id) {
            case CFG_QUIT: dlgState = DLG_CANCELLED; break;
            case CFG_QUALITY_HIGH: cfgTextureQuality = 0; break;
            case CFG_QUALITY_MEDIUM: cfgTextureQuality = 1; break;
            case CFG_QUALITY_LOW: cfgTextureQuality = 2; break;
            case CFG_NO_SOUND: cfgNoSound = widget->value; break;
            case CFG_VSYNC: cfgVsync = widget->value; break;
            case CFG_WINDOWED: cfgFullscreen = widget->value == 0 ? -1 : 0; break;
            case CFG_START: dlgState = DLG_CONFIRMED; break;
            default: break;
        }
    }
    return 0;
}

SYS_List_p cfgDialogSet(void) { return cfgSet; }
