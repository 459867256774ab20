/*
 * wgl.cpp: the WGL layer of the window manager: loads the GL library for the few calls the window manager
 * makes itself, and makes and releases a window's pixel format and GL context (through SDL's GL functions).
 * Chooses the way GL is drawn: the driver's fixed function on a compatibility context (the default), or the
 * shader layer (ffgl) on a GLES 3 context through EGL.
 * Depends on: base (module loader, log, options), dm (desktop bits), ffgl (the shader layer); SDL2.
 */
#include <cstring>

#include "ffgl/ffgl.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"

/* ---- state ---- */

void *wglLibrary = nullptr;  // the GL library; never closed by the framework
static int32 wglShadersOption = 0;  // "gl-shaders" given
static bool wglWayLogged = false;   // the log has said which way GL is drawn

const SYS_Option_t wglOptionTable[] = {
    {"gl-shaders", SYS_CFG_PRESENCE, 0, &wglShadersOption, nullptr, nullptr,
     "draw GL through the shader layer on an OpenGL ES 3 context (also VELTROM_GL=gles)"},
    SYS_CFG_END,
};

namespace wgl {
void *(*wglGetProcAddress)(const char *name) = nullptr;
decltype(&::glViewport) glViewport = nullptr;
decltype(&::glGetString) glGetString = nullptr;
decltype(&::glGetIntegerv) glGetIntegerv = nullptr;
}  // namespace wgl

/* ---- internal ---- */

static void *wglProcAdapter(const char *name) { return SDL_GL_GetProcAddress(name); }

static void *wglCurrentContext(void) { return SDL_GL_GetCurrentContext(); }

// The shader layer is asked for by the option or by VELTROM_GL=gles in the environment.
static int32 wglChooseShaders(void) {
    SYS_CfgRead(wglOptionTable);
    const char *way = getenv("VELTROM_GL");
    return wglShadersOption || (way != nullptr && strcasecmp(way, "gles") == 0);
}

template <typename Function>
static void wglResolve(Function &variable, const char *name) {
    variable = reinterpret_cast<Function>(SYS_DlGetProc(wglLibrary, name));
}

// The red/green/blue split of a colour depth.
static void wglColorSizes(int32 colorBits, int32 *red, int32 *green, int32 *blue) {
    if (colorBits >= 24) {
        *red = *green = *blue = 8;
    } else if (colorBits == 16) {
        *red = 5, *green = 6, *blue = 5;
    } else {
        *red = *green = *blue = colorBits / 3;
    }
}

/* ---- public ---- */

int32 wglInit(void) {
    ffglUse(wglChooseShaders());
    // SDL's X11 driver makes GLES contexts through GLX unless asked for EGL; the web and GLES devices have only EGL.
    if (ffglInUse()) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SYS_MSG(2, "wm][gl", "loading %s ...\n", SYS_DL_LIB_GL);
    wglLibrary = SYS_DlOpen(SYS_DL_LIB_GL);
    if (wglLibrary == nullptr) {
        SYS_MSG(2, "wm][gl", "... failed.\n");
        return 1;
    }
    SYS_MSG(2, "wm][gl", "... loaded.\n");
    wgl::wglGetProcAddress = wglProcAdapter;  // the WGL context calls are SDL's; no library exports them here
    wglResolve(wgl::glViewport, "glViewport");
    wglResolve(wgl::glGetString, "glGetString");
    wglResolve(wgl::glGetIntegerv, "glGetIntegerv");
    return 0;
}

int32 wglDrawsWithShaders(void) { return ffglInUse(); }

void wglRequestProfile(void) {
    if (!ffglInUse()) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

void wglFillPixelFormat(wm_pfd_t *pfd, int32 desktopBits) {
    *pfd = wm_pfd_t{};
    pfd->size = 40;
    pfd->version = 1;
    pfd->flags = WM_PFD_DRAW_TO_WINDOW | WM_PFD_SUPPORT_OPENGL | WM_PFD_DOUBLEBUFFER;
    pfd->pixel_type = 0;
    pfd->color_bits = desktopBits > 16 ? 24 : desktopBits;
    pfd->alpha_bits = desktopBits >= 17 ? 8 : 0;
    pfd->depth_bits = 24;
}

int32 wglSetPixelFormat(wm_window_t *window) {
    wglFillPixelFormat(&window->pfd, dmScreenBits());
    int32 red, green, blue;
    wglColorSizes(window->pfd.color_bits, &red, &green, &blue);
    int32 failures = 0;
    failures += SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, window->pfd.alpha_bits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, window->pfd.depth_bits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, window->pfd.stencil_bits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0;
    wglRequestProfile();
    window->pixel_format_set = failures == 0 ? 1 : 0;
    return window->pixel_format_set;
}

int32 wglContextCreate(wm_window_t *window) {
    window->hdc = window->hwnd;
    window->pixel_format = (int32)SDL_GetWindowPixelFormat(window->hwnd);
    if (window->pixel_format == (int32)SDL_PIXELFORMAT_UNKNOWN) {
        SYS_MSG(2, "wm][gl", "error in choose pixel format.\n");
        return 1;
    }
    if (!window->pixel_format_set) {
        SYS_MSG(2, "wm][gl", "error in pixel format setting.\n");
        return 1;
    }
    // Every window's context shares textures with the one current now: the texture manager keeps one texture
    // per picture for all windows, so a picture two dialogs show is valid in both.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    window->hglrc = SDL_GL_CreateContext(window->hdc);
    if (window->hglrc == nullptr) {
        SYS_MSG(2, "wm][gl", "error in GL context creating.\n");
        return 1;
    }
    if (SDL_GL_MakeCurrent(window->hdc, window->hglrc) != 0) {
        SYS_MSG(2, "wm][gl", "error in context switching.\n");
        return 1;
    }
    if (ffglInUse() && ffglStart(wglProcAdapter, wglCurrentContext) != 0) {
        SYS_MSG(2, "wm][gl", "error in GL context creating: the context cannot draw through the shader layer.\n");
        return 1;
    }
    if (!wglWayLogged) {
        char way[200];
        ffglDescribe(way, sizeof(way));
        SYS_MSG(2, "wm][gl", "drawing : %s\n", way);
        wglWayLogged = true;
    }
    if (wmCompleteGLTables() != 0) {
        SYS_MSG(2, "wm][gl", "error in GL context creating.\n");
        return 1;
    }
    return 0;
}

int32 wglContextDestroy(wm_window_t *window) {
    if (window->hdc == nullptr) return 0;
    if (window->hglrc != nullptr) {
        if (ffglInUse() && SDL_GL_MakeCurrent(window->hdc, window->hglrc) == 0) ffglForgetContext(window->hglrc);
        SDL_GL_MakeCurrent(window->hdc, nullptr);
        SDL_GL_DeleteContext(window->hglrc);
        window->hglrc = nullptr;
    }
    window->hdc = nullptr;
    return 0;
}
