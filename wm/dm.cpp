/*
 * dm.cpp: display modes: reads the desktop mode at start-up, lists the display's modes for the start-up
 * dialog, records a full-screen mode (a window shown afterwards opens full screen in it) and leaves it again.
 * Depends on: base (log, error word, tracked memory, lists), WM (the window list); SDL2.
 */
#include "wm/WM.h"

/* ---- state ---- */

static int32 dmWidth = 0;      // desktop metrics read by dmInit
static int32 dmHeight = 0;
static int32 dmBits = 0;
static int32 dmFrequency = 0;
static int32 dmSwitched = 0;   // 1 once wmSetVideoMode succeeded; stays set
static int32 dmActive = 0;     // 1 while the recorded mode is in force (until dmRestore)
static SDL_DisplayMode dmMode;  // the recorded full-screen mode

/* ---- internal ---- */

// Bits per pixel as Windows reports them: the storage size of a pixel.
static int32 dmModeBits(const SDL_DisplayMode &mode) { return SDL_BYTESPERPIXEL(mode.format) * 8; }

// Finds a display mode of the given size and bits, and of the given frequency unless that is 0.
static int32 dmFindMode(int32 width, int32 height, int32 bits, float frequency, SDL_DisplayMode *found) {
    int32 count = SDL_GetNumDisplayModes(0);
    for (int32 i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        if (mode.w != width || mode.h != height || dmModeBits(mode) != bits) continue;
        // A mode whose rate the display does not report (0) is taken for any requested rate.
        if (frequency != 0.0f && mode.refresh_rate != 0 && mode.refresh_rate != (int32)frequency) continue;
        *found = mode;
        return 1;
    }
    return 0;
}

/* ---- public ---- */

int32 dmInit(void) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        dmWidth = mode.w;
        dmHeight = mode.h;
        dmBits = dmModeBits(mode);
        dmFrequency = mode.refresh_rate;
    }
    SYS_MSG(2, "wm][dm", "Screen size: %dx%d %.2fHz %dbits\n", dmWidth, dmHeight, (double)dmFrequency, dmBits);
    return 0;
}

int32 dmScreenWidth(void) { return dmWidth; }
int32 dmScreenHeight(void) { return dmHeight; }
int32 dmScreenBits(void) { return dmBits; }
int32 dmScreenFrequency(void) { return dmFrequency; }

SYS_List_p wmGetVideoModes(void) {
    errClear();
    SYS_List_p list = nullptr;
    int32 count = SDL_GetNumDisplayModes(0);
    for (int32 i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
        wm_videomode_t *record = (wm_videomode_t *)SYS_MemGet(sizeof(wm_videomode_t), "wmGetVideoModes");
        if (record == nullptr) break;
        record->width = mode.w;
        record->height = mode.h;
        record->bits = dmModeBits(mode);
        record->frequency = (float)(uint32)mode.refresh_rate;
        SYS_List_p grown = SYS_ListAddLast(list, record);
        if (grown == nullptr) {
            SYS_MemFree(&record);
            break;
        }
        list = grown;
    }
    return list;
}

int32 wmSetVideoMode(int32 width, int32 height, int32 bits, float frequency) {
    errClear();
    if (width == dmWidth && height == dmHeight && bits == dmBits && frequency == (float)dmFrequency) return 0;
    SYS_MSG(2, "wm][dm", "switch to %dx%d (%.2fHz) %d bits\n", width, height, (double)frequency, bits);
    SDL_DisplayMode mode;
    if (!dmFindMode(width, height, bits, frequency, &mode)) {
        SYS_MSG(2, "wm][dm", " ! unable to switch to requested mode.\n");
        errSetLastError(WM_ERR_VIDEO_MODE);
        return -1;
    }
    dmMode = mode;
    dmSwitched = 1;
    dmActive = 1;
    return 0;
}

int32 dmRestore(void) {
    if (!dmSwitched) return 0;
    dmActive = 0;
    int32 result = 0;
    for (SYS_List_p node = wmGetWindowList(); node != nullptr; node = node->next) {
        wm_window_t *window = (wm_window_t *)node->data;
        if (window->hwnd == nullptr) continue;
        if ((SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_FULLSCREEN) == 0) continue;
        if (SDL_SetWindowFullscreen(window->hwnd, 0) != 0) result = -1;
    }
    return result;
}

int32 dmFullscreenMode(SDL_DisplayMode *mode) {
    if (!dmActive) return 0;
    *mode = dmMode;
    return 1;
}
