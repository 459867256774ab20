/*
 * WM.cpp: the window manager. Starts the graphics side of the framework (GL library and entry points, SDL's
 * video subsystem, driver probe, screen saver, desktop mode), keeps the list of window records, creates the
 * SDL window with its GL context on request, translates SDL events into the framework's event record for the
 * window's callback (SDL_QUIT, which SIGINT and SIGTERM raise, closes every window), and owns the message
 * pump, the buffer swap and the emulated cursor display counter. A video driver that shows nothing is no
 * display; a program that asks for it renders off screen through EGL when there is none.
 * Depends on: base (log, error word, tracked memory, lists, module loader), wgl, gl_stub, dm, dpms, ddraw;
 * SDL2.
 */
#include "wm/WM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "wm/gl_stub.h"

/* ---- types ---- */

// One entry of the key table: an SDL key and the framework code it maps to.
typedef struct wm_keymap_s {
    SDL_Keycode key;
    int32 code;
} wm_keymap_t;

/* ---- state ---- */

static struct WmState {
    SYS_List_p windows;  // window records, newest first
    char *driverName;  // from the driver probe, or null
    int32 videoMemory;  // MB, from the driver probe, or 0
    int32 cursorCount;  // cursor display counter; the cursor shows while it is >= 0
    char displayText[256];  // why the video start found no usable display, or ""
    int32 offscreenAllowed;  // no display: render off screen instead of failing
    int32 offscreen;  // the video start found no display and renders off screen
} wmState;

// SDL keys to framework key codes, by the meaning of the framework's key table. Keys not listed map to 0.
static const wm_keymap_t wmKeyTable[] = {
    {SDLK_ESCAPE, 1},         // Escape
    {SDLK_F1, 2},             // F1
    {SDLK_F2, 3},             // F2
    {SDLK_F3, 4},             // F3
    {SDLK_F4, 5},             // F4
    {SDLK_F5, 6},             // F5
    {SDLK_F6, 7},             // F6
    {SDLK_F7, 8},             // F7
    {SDLK_F8, 9},             // F8
    {SDLK_F9, 10},            // F9
    {SDLK_F10, 11},           // F10
    {SDLK_F11, 12},           // F11
    {SDLK_F12, 13},           // F12
    {SDLK_SCROLLLOCK, 15},    // Scroll Lock
    {SDLK_PAUSE, 16},         // Pause
    {SDLK_BACKQUOTE, 17},     // back-quote key
    {SDLK_1, 18},             // digit 1
    {SDLK_2, 19},             // digit 2
    {SDLK_3, 20},             // digit 3
    {SDLK_4, 21},             // digit 4
    {SDLK_5, 22},             // digit 5
    {SDLK_6, 23},             // digit 6
    {SDLK_7, 24},             // digit 7
    {SDLK_8, 25},             // digit 8
    {SDLK_9, 26},             // digit 9
    {SDLK_0, 27},             // digit 0
    {SDLK_MINUS, 28},         // minus key
    {SDLK_EQUALS, 29},        // equals key
    {SDLK_BACKSPACE, 30},     // Backspace
    {SDLK_INSERT, 31},        // Insert
    {SDLK_HOME, 32},          // Home
    {SDLK_PAGEUP, 33},        // Page Up
    {SDLK_NUMLOCKCLEAR, 34},  // Num Lock
    {SDLK_KP_DIVIDE, 35},     // keypad /
    {SDLK_KP_MULTIPLY, 36},   // keypad *
    {SDLK_KP_MINUS, 37},      // keypad -
    {SDLK_TAB, 38},           // Tab
    {SDLK_q, 39},             // Q
    {SDLK_w, 40},             // W
    {SDLK_e, 41},             // E
    {SDLK_r, 42},             // R
    {SDLK_t, 43},             // T
    {SDLK_y, 44},             // Y
    {SDLK_u, 45},             // U
    {SDLK_i, 46},             // I
    {SDLK_o, 47},             // O
    {SDLK_p, 48},             // P
    {SDLK_LEFTBRACKET, 49},   // left bracket key
    {SDLK_RIGHTBRACKET, 50},  // right bracket key
    {SDLK_RETURN, 51},        // Enter
    {SDLK_KP_ENTER, 51},      // keypad Enter (the same key code as Enter)
    {SDLK_DELETE, 52},        // Delete
    {SDLK_END, 53},           // End
    {SDLK_PAGEDOWN, 54},      // Page Down
    {SDLK_KP_7, 55},          // keypad 7
    {SDLK_KP_8, 56},          // keypad 8
    {SDLK_KP_9, 57},          // keypad 9
    {SDLK_KP_PLUS, 58},       // keypad +
    {SDLK_CAPSLOCK, 59},      // Caps Lock
    {SDLK_a, 60},             // A
    {SDLK_s, 61},             // S
    {SDLK_d, 62},             // D
    {SDLK_f, 63},             // F
    {SDLK_g, 64},             // G
    {SDLK_h, 65},             // H
    {SDLK_j, 66},             // J
    {SDLK_k, 67},             // K
    {SDLK_l, 68},             // L
    {SDLK_SEMICOLON, 69},     // semicolon key
    {SDLK_QUOTE, 70},         // quote key
    {SDLK_LESS, 71},          // the extra key of 102-key keyboards
    {SDLK_KP_4, 72},          // keypad 4
    {SDLK_KP_5, 73},          // keypad 5
    {SDLK_KP_6, 74},          // keypad 6
    {SDLK_LSHIFT, 75},        // left Shift
    {SDLK_BACKSLASH, 76},     // backslash key
    {SDLK_z, 77},             // Z
    {SDLK_x, 78},             // X
    {SDLK_c, 79},             // C
    {SDLK_v, 80},             // V
    {SDLK_b, 81},             // B
    {SDLK_n, 82},             // N
    {SDLK_m, 83},             // M
    {SDLK_COMMA, 84},         // comma key
    {SDLK_PERIOD, 85},        // period key
    {SDLK_SLASH, 86},         // slash key
    {SDLK_RSHIFT, 87},        // right Shift
    {SDLK_UP, 88},            // Up arrow
    {SDLK_KP_1, 89},          // keypad 1
    {SDLK_KP_2, 90},          // keypad 2
    {SDLK_KP_3, 91},          // keypad 3
    {SDLK_SPACE, 95},         // Space
    {SDLK_LEFT, 98},          // Left arrow
    {SDLK_DOWN, 99},          // Down arrow
    {SDLK_RIGHT, 100},        // Right arrow
    {SDLK_KP_0, 101},         // keypad 0
    {SDLK_KP_PERIOD, 102},    // keypad decimal point
    {SDLK_LCTRL, 107},        // Ctrl (left)
    {SDLK_RCTRL, 107},        // Ctrl (right)
    {SDLK_LGUI, 108},         // left Windows key
    {SDLK_RGUI, 108},         // right Windows key
    {SDLK_LALT, 109},         // Alt (left)
    {SDLK_RALT, 109},         // Alt (right)
};

/* ---- internal ---- */

static const char *wmGlString(GLenum name) {
    const GLubyte *text = wgl::glGetString ? wgl::glGetString(name) : nullptr;
    return text != nullptr ? (const char *)text : "";
}

static GLint wmGlInteger(GLenum name) {
    GLint value = 0;
    if (wgl::glGetIntegerv != nullptr) wgl::glGetIntegerv(name, &value);
    return value;
}

// Logs the GL implementation of the current context.
static void wmLogGl(void) {
    SYS_MSG(2, "wm", " - GL_VENDOR: %s\n", wmGlString(GL_VENDOR));
    SYS_MSG(2, "wm", " - GL_RENDERER: %s\n", wmGlString(GL_RENDERER));
    SYS_MSG(2, "wm", " - GL_VERSION: %s\n", wmGlString(GL_VERSION));
    SYS_MSG(2, "wm", " - GL_SHADING_LANGUAGE_VERSION: %s\n", wmGlString(GL_SHADING_LANGUAGE_VERSION));
    SYS_MSG(2, "wm", " - GL_EXTENSIONS: %s\n", wmGlString(GL_EXTENSIONS));
    SYS_MSG(2, "wm", " - GL_MAX_TEXTURE_UNITS: %d\n", wmGlInteger(GL_MAX_TEXTURE_UNITS));
    SYS_MSG(2, "wm", " - GL_MAX_VERTEX_ATTRIBS_ARB: %d\n", wmGlInteger(GL_MAX_VERTEX_ATTRIBS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB: %d\n",
            wmGlInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB: %d\n",
            wmGlInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_VARYING_FLOATS_ARB: %d\n", wmGlInteger(GL_MAX_VARYING_FLOATS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", wmGlInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_TEXTURE_COORDS_ARB: %d\n", wmGlInteger(GL_MAX_TEXTURE_COORDS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB: %d\n",
            wmGlInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB));
    SYS_MSG(2, "wm", " - GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB: %d\n",
            wmGlInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB));
}

// Records and logs why no usable display was found; always error 3008.
static int32 wmNoDisplay(const char *format, const char *detail) {
    char reason[200];
    snprintf(reason, sizeof(reason), format, detail);
    snprintf(wmState.displayText, sizeof(wmState.displayText), "no usable display: %s", reason);
    SYS_MSG(2, "wm", " ! %s\n", wmState.displayText);
    errSetLastError(WM_ERR_CLASS);
    return -1;
}

// SDL falls back to drivers that show nothing ("offscreen", "dummy") when no window system answers; they
// count only when SDL_VIDEODRIVER asks for them by name.
static bool wmDriverShows(const char *driver) {
    if (driver == nullptr) return false;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0) return true;
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked != nullptr && strcasecmp(asked, driver) == 0;
}

// The video subsystem on a driver that shows something; -1 with the reason recorded when there is none.
static int32 wmStartDisplay(void) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return wmNoDisplay("%s", SDL_GetError());
    const char *driver = SDL_GetCurrentVideoDriver();
    if (wmDriverShows(driver)) return 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        return wmNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set (SDL offers only '%s')", driver);
    return wmNoDisplay("SDL offers only the video driver '%s', which shows nothing", driver);
}

// No display: SDL's offscreen driver, whose GL contexts come from EGL without any window system. The hint
// overrides a driver the environment names, which is the one that just failed.
static int32 wmStartOffscreen(void) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return wmNoDisplay("the offscreen driver failed too: %s", SDL_GetError());
    SYS_MSG(2, "wm", " - %s: rendering off screen through EGL\n", wmState.displayText);
    wmState.displayText[0] = '\0';
    wmState.offscreen = 1;
    return 0;
}

// Starts SDL's video subsystem on the same GL library the framework loaded. SDL's own SIGINT and SIGTERM
// handlers come with it: they queue SDL_QUIT, which the message pump turns into close events.
static int32 wmStartVideo(void) {
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // closing a window only produces WMCONF_CLOSE
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");    // the screen-saver module decides, not SDL
    wmState.displayText[0] = '\0';
    wmState.offscreen = 0;
    if (wmStartDisplay() != 0 && (!wmState.offscreenAllowed || wmStartOffscreen() != 0)) return -1;
    wglRequestProfile();  // SDL picks the GL or GLES library by the profile asked for
    if (SDL_GL_LoadLibrary(SYS_DL_LIB_GL) != 0) {
        SYS_MSG(2, "wm", " ! FATAL ERROR in OpenGL initialization.\n");
        errSetLastError(WM_ERR_INIT);
        return -1;
    }
    return 0;
}

static wm_window_t *wmFindWindow(Uint32 windowId) {
    for (SYS_List_p node = wmState.windows; node != nullptr; node = node->next) {
        wm_window_t *window = (wm_window_t *)node->data;
        if (window->hwnd != nullptr && SDL_GetWindowID(window->hwnd) == windowId) return window;
    }
    return nullptr;
}

// Fills the mouse part of an event from a position and an action, updating the window's mouse state.
static void wmMouseEvent(wm_window_t *window, wm_event_t *event, int32 action, int32 x, int32 y) {
    event->type = WMEV_MOUSE;
    event->mouse.action = action;
    event->mouse.left = window->left_button;
    event->mouse.right = window->right_button;
    event->mouse.middle = window->middle_button;
    event->mouse.x = x;
    event->mouse.y = y;
    event->mouse.dx = x - window->last_x;
    event->mouse.dy = y - window->last_y;
    window->last_x = x;
    window->last_y = y;
}

// Button press or release: updates the held flag and returns the action, or -1 for other buttons.
static int32 wmButtonAction(wm_window_t *window, Uint8 button, int32 down) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        window->left_button = down;
        return down ? WMMOUSE_LEFT_DOWN : WMMOUSE_LEFT_UP;
    case SDL_BUTTON_RIGHT:
        window->right_button = down;
        return down ? WMMOUSE_RIGHT_DOWN : WMMOUSE_RIGHT_UP;
    case SDL_BUTTON_MIDDLE:
        window->middle_button = down;
        return down ? WMMOUSE_MIDDLE_DOWN : WMMOUSE_MIDDLE_UP;
    default:
        return -1;
    }
}

// Window events: close and size changes become configuration events; 0 for events that are not translated.
static int32 wmTranslateWindowEvent(wm_window_t *window, const SDL_WindowEvent &source, wm_event_t *event) {
    if (source.event == SDL_WINDOWEVENT_CLOSE) {
        event->type = WMEV_CONF;
        event->conf.code = WMCONF_CLOSE;
        return 1;
    }
    if (source.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int32 width = 0, height = 0;
        SDL_GetWindowSize(window->hwnd, &width, &height);
        window->width = width;
        window->height = height;
        event->type = WMEV_CONF;
        event->conf.code = WMCONF_SIZE;
        event->conf.width = width;
        event->conf.height = height;
        return 1;
    }
    return 0;
}

// Translates one SDL event for its window; returns 0 when the event produces no framework event.
static int32 wmTranslate(wm_window_t *window, const SDL_Event &source, wm_event_t *event) {
    switch (source.type) {
    case SDL_WINDOWEVENT:
        return wmTranslateWindowEvent(window, source.window, event);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->type = WMEV_KEY;
        event->key.action = source.type == SDL_KEYDOWN ? WMKEY_DOWN : WMKEY_UP;
        event->key.code = wmKeyCode(source.key.keysym.sym);
        return 1;
    case SDL_MOUSEMOTION:
        wmMouseEvent(window, event, WMMOUSE_MOVE, source.motion.x, source.motion.y);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int32 action = wmButtonAction(window, source.button.button, source.type == SDL_MOUSEBUTTONDOWN);
        if (action < 0) return 0;
        wmMouseEvent(window, event, action, source.button.x, source.button.y);
        return 1;
    }
    case SDL_MOUSEWHEEL:
        if (source.wheel.y == 0 && source.wheel.x != 0) return 0;  // sideways scrolling is not translated
        wmMouseEvent(window, event, 0, source.wheel.mouseX, source.wheel.mouseY);
        if (source.wheel.y > 0) event->mouse.wheel_up = 1;
        else event->mouse.wheel_down = 1;
        return 1;
    default:
        return 0;
    }
}

// The SDL window id an event belongs to, or 0.
static Uint32 wmEventWindowId(const SDL_Event &event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
    }
}

// True while the record is in the window list (a callback may have destroyed it).
static bool wmListed(const wm_window_t *window) {
    for (SYS_List_p node = wmState.windows; node != nullptr; node = node->next) {
        if (node->data == window) return true;
    }
    return false;
}

// SDL_QUIT (SIGINT, SIGTERM, the session ending) belongs to no window: every window gets a close event, as if
// the user had closed it, and each client ends its own way.
static void wmCloseAll(void) {
    wm_window_t *windows[64];
    int32 count = 0;
    for (SYS_List_p node = wmState.windows; node != nullptr && count < 64; node = node->next)
        windows[count++] = (wm_window_t *)node->data;
    for (int32 i = 0; i < count; i++) {
        if (!wmListed(windows[i]) || windows[i]->callback == nullptr) continue;
        wm_event_t event{};
        event.type = WMEV_CONF;
        event.window = windows[i];
        event.conf.code = WMCONF_CLOSE;
        windows[i]->callback(&event);
    }
}

static void wmDispatch(const SDL_Event &source) {
    if (source.type == SDL_QUIT) {
        wmCloseAll();
        return;
    }
    wm_window_t *window = wmFindWindow(wmEventWindowId(source));
    if (window == nullptr) return;
    wm_event_t event{};
    event.window = window;
    if (!wmTranslate(window, source, &event)) return;
    if (window->callback != nullptr) window->callback(&event);
}

static intptr_t wmSetRect(wm_window_t *window, const wm_conf_t *rect) {
    if (rect == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    window->x = rect->x;
    window->y = rect->y;
    window->width = rect->width;
    window->height = rect->height;
    if (window->hwnd != nullptr) {
        SDL_SetWindowPosition(window->hwnd, window->x, window->y);
        SDL_SetWindowSize(window->hwnd, window->width, window->height);
        SDL_ShowWindow(window->hwnd);
    }
    return 0;
}

static intptr_t wmSetCaption(wm_window_t *window, const char *caption) {
    SYS_MemFree(&window->caption);
    if (caption != nullptr) window->caption = SYS_StrDup(caption);
    if (window->hwnd != nullptr) SDL_SetWindowTitle(window->hwnd, window->caption ? window->caption : "");
    return 0;
}

static intptr_t wmSetNoBorder(wm_window_t *window, int32 noBorder) {
    window->no_border = noBorder;
    if (noBorder) window->style &= ~WM_STYLE_INITIAL;
    else window->style |= WM_STYLE_INITIAL;
    if (window->hwnd != nullptr) {
        SDL_HideWindow(window->hwnd);
        SDL_SetWindowBordered(window->hwnd, noBorder ? SDL_FALSE : SDL_TRUE);
        SDL_ShowWindow(window->hwnd);
    }
    return 0;
}

static intptr_t wmSetResizable(wm_window_t *window, int32 resizable) {
    window->resizable = resizable;
    if (resizable) window->style |= WM_STYLE_THICKFRAME;
    else window->style &= ~WM_STYLE_THICKFRAME;
    if (window->hwnd != nullptr) SDL_SetWindowResizable(window->hwnd, resizable ? SDL_TRUE : SDL_FALSE);
    return 0;
}

// Options that need no window; returns 1 and the value in result when the code is one of them.
static int32 wmGlobalOption(uint32 option, intptr_t *result) {
    switch (option) {
    case WMOPT_DRIVER_NAME: *result = (intptr_t)wmState.driverName; return 1;
    case WMOPT_VIDEO_MEMORY: *result = wmState.videoMemory; return 1;
    case WMOPT_SCREEN_WIDTH: *result = dmScreenWidth(); return 1;
    case WMOPT_SCREEN_HEIGHT: *result = dmScreenHeight(); return 1;
    case WMOPT_SCREEN_BITS: *result = dmScreenBits(); return 1;
    case WMOPT_SCREEN_FREQUENCY: *result = dmScreenFrequency(); return 1;
    default: return 0;
    }
}

// Creates the SDL window for a record: hidden, then full screen in the recorded mode when one is in force.
static SDL_Window *wmCreateNative(wm_window_t *window) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (window->no_border) flags |= SDL_WINDOW_BORDERLESS;
    if (window->resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window *native = SDL_CreateWindow(window->caption ? window->caption : "", window->x, window->y,
                                          window->width, window->height, flags);
    if (native == nullptr) {
        SYS_MSG(2, "wm", " ! window creation: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_DisplayMode mode;
    if (dmFullscreenMode(&mode)) {
        SDL_SetWindowDisplayMode(native, &mode);
        SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN);
    }
    return native;
}

/* ---- public ---- */

int32 wmInit(void) {
    errClear();
    SYS_MSG(2, "wm", "  - initialize WGL subsystem...\n");
    if (wglInit() != 0) {
        SYS_MSG(2, "wm", " ! FATAL ERROR in WGL initialization.\n");
        errSetLastError(WM_ERR_INIT);
        return -1;
    }
    SYS_MSG(2, "wm", " ...done.\n");
    if (gl_stub() != 0) {
        SYS_MSG(2, "wm", " ! FATAL ERROR in OpenGL initialization.\n");
        errSetLastError(WM_ERR_INIT);
        return -1;
    }
    if (wmStartVideo() != 0) return -1;

    SYS_MSG(2, "wm", "  - initialize DirectX subsystem...\n");
    if (ddInit() == 0) {
        SYS_MemFree(&wmState.driverName);
        wmState.driverName = ddGetDriverName();
        wmState.videoMemory = ddCheckVideoMemory();
    }
    SYS_MSG(2, "wm", " ...done.\n");
    dpmsInit();
    dpmsEnable(0);
    dmInit();
    errClear();
    return 0;
}

wm_window_t *wmNewWindow(int32 x, int32 y, int32 width, int32 height) {
    errClear();
    wm_window_t *window = (wm_window_t *)SYS_MemGet(sizeof(wm_window_t), "New Window");
    if (window == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->style = WM_STYLE_INITIAL;
    SYS_List_p list = SYS_ListAddFirst(wmState.windows, window);
    if (list == nullptr) {
        SYS_MemFree(&window);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    wmState.windows = list;
    errClear();
    return window;
}

intptr_t wmOptions(wm_window_t *window, uint32 option, intptr_t value) {
    errClear();
    intptr_t result = 0;
    if (wmGlobalOption(option, &result)) return result;
    if (window == nullptr) {
        errSetLastError(WM_ERR_NO_WINDOW);
        return -1;
    }
    switch (option) {
    case WMOPT_CALLBACK: window->callback = (wm_callback_t)value; return 0;
    case WMOPT_SET_RECT: return wmSetRect(window, (const wm_conf_t *)value);
    case WMOPT_WIDTH: return window->width;
    case WMOPT_HEIGHT: return window->height;
    case WMOPT_X: return window->x;
    case WMOPT_Y: return window->y;
    case WMOPT_GET_RECT:
        if (value != 0) {
            wm_conf_t *rect = (wm_conf_t *)value;
            rect->x = window->x;
            rect->y = window->y;
            rect->width = window->width;
            rect->height = window->height;
        }
        return 0;
    case WMOPT_HIDE_CURSOR:
        window->hide_cursor = (int32)value;
        wmShowCursor(value == 0);
        wmShowCursor(value == 0);
        return 0;
    case WMOPT_FULLSCREEN:
        window->fullscreen = (int32)value;
        if (window->hwnd != nullptr) SYS_MSG(2, "wm", " ! TODO: switch fullscreen (%s:%d)\n", SYS_SRC, __LINE__);
        return 0;
    case WMOPT_CAPTION: return wmSetCaption(window, (const char *)value);
    case WMOPT_NO_BORDER: return wmSetNoBorder(window, (int32)value);
    case WMOPT_SET_USER_DATA: window->user_data = (void *)value; return 0;
    case WMOPT_GET_USER_DATA: return (intptr_t)window->user_data;
    case WMOPT_RESIZABLE: return wmSetResizable(window, (int32)value);
    default: return 0;
    }
}

int32 wmShowWindow(wm_window_t *window) {
    errClear();
    if (window == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    wmOptions(window, WMOPT_RESIZABLE, window->resizable);
    wglSetPixelFormat(window);  // SDL picks the window's visual from these at creation
    window->hwnd = wmCreateNative(window);
    if (window->hwnd == nullptr) {
        errSetLastError(WM_ERR_CREATE);
        return -1;
    }
    wmOptions(window, WMOPT_HIDE_CURSOR, window->hide_cursor);
    SDL_ShowWindow(window->hwnd);
    SDL_RaiseWindow(window->hwnd);
    SDL_SetWindowInputFocus(window->hwnd);
    if (wglContextCreate(window) != 0) {
        errSetLastError(WM_ERR_INIT);
        return -1;
    }
    wmLogGl();
    errClear();
    return 0;
}

int32 wmHideWindow(wm_window_t *window) {
    errClear();
    if (window == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (window->hwnd != nullptr) SDL_HideWindow(window->hwnd);
    return 0;
}

int32 wmDestroyWindow(wm_window_t *window) {
    errClear();
    if (window == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (window->hwnd != nullptr) SDL_HideWindow(window->hwnd);
    wmShowCursor(1);
    wglContextDestroy(window);
    if (window->hwnd != nullptr) SDL_DestroyWindow(window->hwnd);
    window->hwnd = nullptr;
    wmState.windows = SYS_ListDelItem(wmState.windows, window);
    SYS_MemFree(&window->caption);
    SYS_MemFree(&window);
    errClear();
    return 0;
}

int32 wmDestroyAll(void) {
    errClear();
    int32 count = 0;
    while (wmState.windows != nullptr) {
        wmDestroyWindow((wm_window_t *)wmState.windows->data);
        count++;
    }
    return count;
}

int32 wmDone(void) {
    wmDestroyAll();
    SYS_MemFree(&wmState.driverName);
    errClear();
    return 0;
}

void wmPumpMessages(void) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) wmDispatch(event);
}

int32 wmSwapBuffers(wm_window_t *window) {
    if (window == nullptr || window->hdc == nullptr) return 0;
    SDL_GL_SwapWindow(window->hdc);
    return 1;
}

int32 wmMakeCurrent(wm_window_t *window) {
    if (window == nullptr || window->hdc == nullptr) return 0;
    return SDL_GL_MakeCurrent(window->hdc, window->hglrc) == 0 ? 1 : 0;
}

int32 wmShowCursor(int32 show) {
    wmState.cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(wmState.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return wmState.cursorCount;
}

int32 wmCursorCounter(void) { return wmState.cursorCount; }

int32 wmKeyCode(SDL_Keycode key) {
    for (const wm_keymap_t &entry : wmKeyTable) {
        if (entry.key == key) return entry.code;
    }
    return 0;
}

SYS_List_p wmGetWindowList(void) { return wmState.windows; }

const char *wmDisplayProblem(void) { return wmState.displayText; }

void wmAllowOffscreen(int32 allow) { wmState.offscreenAllowed = allow != 0 ? 1 : 0; }

int32 wmRendersOffscreen(void) { return wmState.offscreen; }
