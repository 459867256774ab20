/*
 * WM.h: the window manager: window records over SDL2 windows with a GL context, the framework's event record
 * and key codes, the options table, the message pump and the buffer swap; with it the display-mode module (dm),
 * the screen-saver module (dpms), the driver probe (ddraw) and the WGL layer (wgl).
 * Depends on: base (log, error word, tracked memory, lists, module loader); SDL2.
 */
#ifndef VELTROM_WM_WM_H
#define VELTROM_WM_WM_H

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include "base/sys.h"

/* ---- error codes ---- */
enum {
    WM_ERR_INIT = 3001,        // GL library, entry points or GL context failed
    WM_ERR_CREATE = 3005,      // the native window could not be created
    WM_ERR_NO_WINDOW = 3006,   // a window option was given a null record
    WM_ERR_VIDEO_MODE = 3007,  // the display mode switch was refused
    WM_ERR_CLASS = 3008,       // the window system could not be started
};

/* ---- event record ---- */
enum { WMEV_KEY = 0, WMEV_MOUSE = 1, WMEV_CONF = 2 };
enum {
    WMMOUSE_MOVE = 0,
    WMMOUSE_LEFT_DOWN = 1,
    WMMOUSE_RIGHT_DOWN = 2,
    WMMOUSE_MIDDLE_DOWN = 3,
    WMMOUSE_LEFT_UP = 4,
    WMMOUSE_RIGHT_UP = 5,
    WMMOUSE_MIDDLE_UP = 6,
};
enum { WMKEY_DOWN = 6, WMKEY_UP = 7 };
enum { WMCONF_CLOSE = 5, WMCONF_SIZE = 12 };

typedef struct wm_mouse_s {
    int32 reserved;  // always 0
    int32 action;    // WMMOUSE_*; the wheel leaves it 0
    int32 left, right, middle;  // buttons held after this event
    int32 wheel_up, wheel_down;  // 1 for a wheel step in that direction
    int32 x, y;    // position in the window
    int32 dx, dy;  // position minus the window's previous mouse position
} wm_mouse_t;

typedef struct wm_key_s {
    int32 action;    // WMKEY_DOWN or WMKEY_UP
    int32 code;      // framework key code (0 for keys outside the table)
    int32 reserved;  // always 0
} wm_key_t;

typedef struct wm_conf_s {
    int32 code;  // WMCONF_CLOSE or WMCONF_SIZE; ignored as the rectangle of WMOPT_SET_RECT / WMOPT_GET_RECT
    int32 x, y, width, height;
} wm_conf_t;

struct wm_window_s;
typedef struct wm_event_s {
    int32 type;  // WMEV_*
    struct wm_window_s *window;
    wm_mouse_t mouse;
    wm_key_t key;
    wm_conf_t conf;
} wm_event_t;

typedef void (*wm_callback_t)(wm_event_t *event);

/* ---- window record ---- */

// The pixel format a window asks for (the fields of the descriptor the GL context is made from).
typedef struct wm_pfd_s {
    int32 size;        // 40
    int32 version;     // 1
    uint32 flags;      // WM_PFD_* bits
    int32 pixel_type;  // 0: RGBA
    int32 color_bits;  // 24 on a desktop above 16 bits, else the desktop's bits
    int32 alpha_bits;  // 8 on a desktop of 17 bits or more, else 0
    int32 depth_bits;  // 24
    int32 stencil_bits;  // 0: not requested
} wm_pfd_t;
enum { WM_PFD_DRAW_TO_WINDOW = 4, WM_PFD_SUPPORT_OPENGL = 0x20, WM_PFD_DOUBLEBUFFER = 1 };

#define WM_STYLE_INITIAL 0x90CE0000u  // popup, visible, caption, system menu, thick frame, minimise box
#define WM_STYLE_THICKFRAME 0x00040000u

typedef struct wm_window_s {
    SDL_Window *hwnd;  // null until wmShowWindow succeeds
    int32 x, y;        // requested position of the client area's top-left corner
    int32 width, height;  // client-area size, kept current by the event translation
    int32 fullscreen;
    int32 no_border;
    int32 resizable;
    uint32 style;  // caption/frame bits as the options change them
    int32 hide_cursor;
    int32 last_x, last_y;  // mouse position of the previous mouse event
    int32 left_button, middle_button, right_button;
    wm_pfd_t pfd;            // requested pixel format
    SDL_Window *hdc;         // the drawable the context is made current on
    int32 pixel_format;      // chosen format: the window's SDL pixel format (0: none)
    SDL_GLContext hglrc;     // the GL context
    int32 pixel_format_set;  // 1 when the requested format was set
    wm_callback_t callback;  // null: events are dropped
    char *caption;           // tracked copy
    void *user_data;
} wm_window_t, *wm_window_p;

/* ---- options ---- */
enum {
    WMOPT_DRIVER_NAME = 0,
    WMOPT_VIDEO_MEMORY = 1,
    WMOPT_CALLBACK = 3,
    WMOPT_SET_RECT = 4,
    WMOPT_SCREEN_WIDTH = 5,
    WMOPT_SCREEN_HEIGHT = 6,
    WMOPT_SCREEN_BITS = 7,
    WMOPT_SCREEN_FREQUENCY = 8,
    WMOPT_WIDTH = 9,
    WMOPT_HEIGHT = 10,
    WMOPT_X = 11,
    WMOPT_Y = 12,
    WMOPT_GET_RECT = 13,
    WMOPT_HIDE_CURSOR = 100,
    WMOPT_FULLSCREEN = 101,
    WMOPT_CAPTION = 102,
    WMOPT_NO_BORDER = 104,
    WMOPT_SET_USER_DATA = 105,
    WMOPT_GET_USER_DATA = 106,
    WMOPT_RESIZABLE = 108,
};

/* ---- video modes ---- */
typedef struct wm_videomode_s {
    int32 width, height, bits;
    float frequency;  // Hz
} wm_videomode_t;

/* ---- window manager (WM) ---- */
int32 wmInit(void);
wm_window_t *wmNewWindow(int32 x, int32 y, int32 width, int32 height);
intptr_t wmOptions(wm_window_t *window, uint32 option, intptr_t value);
int32 wmShowWindow(wm_window_t *window);
int32 wmHideWindow(wm_window_t *window);
int32 wmDestroyWindow(wm_window_t *window);
// Destroys every window still open; returns how many there were.
int32 wmDestroyAll(void);
// Shutdown: every window destroyed and the driver probe's name released.
int32 wmDone(void);
void wmPumpMessages(void);
int32 wmSwapBuffers(wm_window_t *window);
int32 wmMakeCurrent(wm_window_t *window);

// The emulated cursor display counter: ShowCursor semantics (the cursor shows while the counter is >= 0).
int32 wmShowCursor(int32 show);
int32 wmCursorCounter(void);
// The framework key code of an SDL key (0 for keys outside the table).
int32 wmKeyCode(SDL_Keycode key);
// The window list (front = newest).
SYS_List_p wmGetWindowList(void);
// Why the last wmInit found no usable display ("no usable display: ..."), or "" when it found one.
const char *wmDisplayProblem(void);
// Set before wmInit: when no display answers, render off screen through EGL (SDL's offscreen driver) instead of
// failing. For programs whose windows nobody watches.
void wmAllowOffscreen(int32 allow);
// 1 when wmInit found no display and renders off screen, else 0.
int32 wmRendersOffscreen(void);

/* ---- display modes (dm) ---- */
int32 dmInit(void);
SYS_List_p wmGetVideoModes(void);  // list of tracked wm_videomode_t; the caller owns both
int32 wmSetVideoMode(int32 width, int32 height, int32 bits, float frequency);
int32 dmRestore(void);
// Desktop metrics read by dmInit.
int32 dmScreenWidth(void);
int32 dmScreenHeight(void);
int32 dmScreenBits(void);
int32 dmScreenFrequency(void);
// The mode a window shown now opens full screen in; 0 while no switch is in force.
int32 dmFullscreenMode(SDL_DisplayMode *mode);

/* ---- screen saver (dpms) ---- */
int32 dpmsInit(void);
int32 dpmsEnable(int32 on);

/* ---- driver probe (ddraw) ---- */
int32 ddInit(void);
int32 ddCheckVideoMemory(void);
char *ddGetDriverName(void);

/* ---- WGL layer (wgl) ---- */
int32 wglInit(void);
int32 wglContextCreate(wm_window_t *window);
int32 wglContextDestroy(wm_window_t *window);
// Fills a pixel-format request for a desktop of the given bits per pixel.
void wglFillPixelFormat(wm_pfd_t *pfd, int32 desktopBits);
// Hands the window's pixel-format request to SDL; runs before the native window is created.
int32 wglSetPixelFormat(wm_window_t *window);
// Options of the WGL layer: "gl-shaders" draws the fixed function with the shader layer on a GLES 3 context.
extern const SYS_Option_t wglOptionTable[];
// 1 when GL is drawn through the shader layer on a GLES 3 context ("gl-shaders", or VELTROM_GL=gles), else 0
// (the driver's fixed function on a compatibility context). Decided by wglInit.
int32 wglDrawsWithShaders(void);
// Asks SDL for the kind of context the drawing needs; called once video is up, before the GL library loads.
void wglRequestProfile(void);
// The WGL layer's own entry points, resolved by wglInit (the context calls are SDL's).
namespace wgl {
extern void *(*wglGetProcAddress)(const char *name);  // adapter over SDL_GL_GetProcAddress
extern decltype(&::glViewport) glViewport;
extern decltype(&::glGetString) glGetString;
extern decltype(&::glGetIntegerv) glGetIntegerv;
}  // namespace wgl
// The module handle of the GL library (shared with gl_stub).
extern void *wglLibrary;

#endif
