/*
 * dm.cpp: display modes: reads the desktop mode at start-up, lists the display's modes for the start-up
 * dialog, records a full-screen mode (a window shown afterwards opens full screen in it) and leaves it again.
 * Depends on: base (log, error word, tracked memory, lists), WM (the window list); SDL2.
 */
#include "wm/WM.h"

/* ---- state ---- */

static struct DmState {
    int32 width;  // desktop metrics read by dmInit
    int32 height;
    int32 bits;
    int32 frequency;
    int32 switched;  // 1 once wmSetVideoMode succeeded; stays set
    int32 active;  // 1 while the recorded mode is in force (until dmRestore)
    SDL_DisplayMode mode;  // the recorded full-screen mode
} dmState;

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
        dmState.width = mode.w;
        dmState.height = mode.h;
        dmState.bits = dmModeBits(mode);
        dmState.frequency = mode.refresh_rate;
    }
    SYS_MSG(2, "wm][dm", "Screen size: %dx%d %.2fHz %dbits\n", dmState.width, dmState.height, (double)dmState.frequency, dmState.bits);
    return 0;
}

int32 dmScreenWidth(void) { return dmState.width; }
int32 dmScreenHeight(void) { return dmState.height; }
int32 dmScreenBits(void) { return dmState.bits; }
int32 dmScreenFrequency(void) { return dmState.frequency; }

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
    if (width == dmState.width && height == dmState.height && bits == dmState.bits && frequency == (float)dmState.frequency) return 0;
    SYS_MSG(2, "wm][dm", "switch to %dx%d (%.2fHz) %d bits\n", width, height, (double)frequency, bits);
    SDL_DisplayMode mode;
    if (!dmFindMode(width, height, bits, frequency, &mode)) {
        SYS_MSG(2, "wm][dm", " ! unable to switch to requested mode.\n");
        errSetLastError(WM_ERR_VIDEO_MODE);
        return -1;
    }
    dmState.mode = mode;
    dmState.switched = 1;
    dmState.active = 1;
    return 0;
}

int32 dmRestore(void) {
    if (!dmState.switched) return 0;
    dmState.active = 0;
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
    if (!dmState.active) return 0;
    *mode = dmState.mode;
    return 1;
}
