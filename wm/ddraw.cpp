/*
 * ddraw.cpp: the display-driver probe. The driver's renderer name and video memory are read through
 * GLX_MESA_query_renderer on a display connection of the probe's own (no window or context needed). Where the
 * display or the driver does not offer it, the probe finds nothing and the window manager keeps driver name
 * and video memory at 0, as on a system without the probe's libraries.
 * Depends on: base (module loader, log, tracked memory); Xlib; the GL library's GLX entry points.
 */
#include "wm/WM.h"

#include <X11/Xlib.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <cstring>

/* ---- types ---- */

typedef const char *(*ddQueryExtensions_t)(Display *display, int screen);
typedef void *(*ddGetProcAddress_t)(const GLubyte *name);

/* ---- state ---- */

static Display *ddDisplay = nullptr;  // the probe's own display connection (the adapter source)
static void *ddLibrary = nullptr;     // the GL library holding the GLX entry points
static PFNGLXQUERYRENDERERINTEGERMESAPROC ddQueryInteger = nullptr;
static PFNGLXQUERYRENDERERSTRINGMESAPROC ddQueryString = nullptr;

/* ---- internal ---- */

static int32 ddScreen(void) { return DefaultScreen(ddDisplay); }

// Resolves the query-renderer entry points when the display's GLX lists the extension.
static void ddResolveQueries(void) {
    auto extensions = reinterpret_cast<ddQueryExtensions_t>(SYS_DlGetProc(ddLibrary, "glXQueryExtensionsString"));
    auto getProc = reinterpret_cast<ddGetProcAddress_t>(SYS_DlGetProc(ddLibrary, "glXGetProcAddressARB"));
    if (ddDisplay == nullptr || extensions == nullptr || getProc == nullptr) return;
    const char *list = extensions(ddDisplay, ddScreen());
    if (list == nullptr || strstr(list, "GLX_MESA_query_renderer") == nullptr) return;
    ddQueryInteger = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
        getProc((const GLubyte *)"glXQueryRendererIntegerMESA"));
    ddQueryString = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
        getProc((const GLubyte *)"glXQueryRendererStringMESA"));
}

/* ---- public ---- */

int32 ddInit(void) {
    SYS_MSG(2, "wm][ddraw", "lib: X display ...\n");
    ddDisplay = XOpenDisplay(nullptr);
    if (ddDisplay != nullptr) SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    else SYS_MSG(2, "wm][ddraw", "...failed.\n");

    SYS_MSG(2, "wm][ddraw", "lib: %s ...\n", SYS_DL_LIB_GL);
    ddLibrary = SYS_DlOpen(SYS_DL_LIB_GL);
    if (ddLibrary == nullptr) {
        SYS_MSG(2, "wm][ddraw", "...failed\n");
        return 1;
    }
    SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    SYS_MSG(2, "wm][ddraw", "%s: 0x%016llx\n", "ddLib", (unsigned long long)(uintptr_t)ddLibrary);

    ddResolveQueries();
    if (ddQueryInteger == nullptr || ddQueryString == nullptr) {
        SYS_MSG(2, "wm][ddraw", "glXQueryRendererIntegerMESA function not found.\n");
        return 1;
    }
    return 0;
}

int32 ddCheckVideoMemory(void) {
    if (ddQueryInteger == nullptr) return 0;
    unsigned int megabytes = 0;
    if (!ddQueryInteger(ddDisplay, ddScreen(), 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes)) {
        SYS_MSG(2, "wm][ddraw", "Could not get caps (%d)\n", 0);
        return 0;
    }
    SYS_MSG(2, "wm][ddraw", "Total video memory: %d MB\n", (int32)megabytes);
    return (int32)megabytes;
}

char *ddGetDriverName(void) {
    const char *device = ddQueryString ? ddQueryString(ddDisplay, ddScreen(), 0, GLX_RENDERER_DEVICE_ID_MESA) : nullptr;
    if (device == nullptr) return SYS_StrDup("Unknown");
    const char *vendor = ddQueryString(ddDisplay, ddScreen(), 0, GLX_RENDERER_VENDOR_ID_MESA);
    SYS_MSG(2, "wm][ddraw", "GLX renderers: %d\n", 1);
    SYS_MSG(2, "wm][ddraw", " - %d: %s (%s)\n", 0, device, vendor ? vendor : "");
    return SYS_StrDup(device);
}
