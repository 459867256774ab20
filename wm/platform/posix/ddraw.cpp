/*
 * posix/ddraw.cpp: the display-driver probe. The driver's renderer name and video memory are read through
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

static struct DdState {
    Display *display;  // the probe's own display connection (the adapter source)
    void *library;  // the GL library holding the GLX entry points
    PFNGLXQUERYRENDERERINTEGERMESAPROC queryInteger;
    PFNGLXQUERYRENDERERSTRINGMESAPROC queryString;
} ddState;

/* ---- internal ---- */

static int32 ddScreen(void) { return DefaultScreen(ddState.display); }

// Resolves the query-renderer entry points when the display's GLX lists the extension.
static void ddResolveQueries(void) {
    auto extensions = reinterpret_cast<ddQueryExtensions_t>(SYS_DlGetProc(ddState.library, "glXQueryExtensionsString"));
    auto getProc = reinterpret_cast<ddGetProcAddress_t>(SYS_DlGetProc(ddState.library, "glXGetProcAddressARB"));
    if (ddState.display == nullptr || extensions == nullptr || getProc == nullptr) return;
    const char *list = extensions(ddState.display, ddScreen());
    if (list == nullptr || strstr(list, "GLX_MESA_query_renderer") == nullptr) return;
    ddState.queryInteger = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
        getProc((const GLubyte *)"glXQueryRendererIntegerMESA"));
    ddState.queryString = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
        getProc((const GLubyte *)"glXQueryRendererStringMESA"));
}

/* ---- public ---- */

int32 ddInit(void) {
    SYS_MSG(2, "wm][ddraw", "lib: X display ...\n");
    ddState.display = XOpenDisplay(nullptr);
    if (ddState.display != nullptr) SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    else SYS_MSG(2, "wm][ddraw", "...failed.\n");

    SYS_MSG(2, "wm][ddraw", "lib: %s ...\n", SYS_DL_LIB_GL);
    ddState.library = SYS_DlOpen(SYS_DL_LIB_GL);
    if (ddState.library == nullptr) {
        SYS_MSG(2, "wm][ddraw", "...failed\n");
        return 1;
    }
    SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    SYS_MSG(2, "wm][ddraw", "%s: 0x%016llx\n", "ddLib", (unsigned long long)(uintptr_t)ddState.library);

    ddResolveQueries();
    if (ddState.queryInteger == nullptr || ddState.queryString == nullptr) {
        SYS_MSG(2, "wm][ddraw", "glXQueryRendererIntegerMESA function not found.\n");
        return 1;
    }
    return 0;
}

int32 ddCheckVideoMemory(void) {
    if (ddState.queryInteger == nullptr) return 0;
    unsigned int megabytes = 0;
    if (!ddState.queryInteger(ddState.display, ddScreen(), 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes)) {
        SYS_MSG(2, "wm][ddraw", "Could not get caps (%d)\n", 0);
        return 0;
    }
    SYS_MSG(2, "wm][ddraw", "Total video memory: %d MB\n", (int32)megabytes);
    return (int32)megabytes;
}

char *ddGetDriverName(void) {
    const char *device = ddState.queryString ? ddState.queryString(ddState.display, ddScreen(), 0, GLX_RENDERER_DEVICE_ID_MESA) : nullptr;
    if (device == nullptr) return SYS_StrDup("Unknown");
    const char *vendor = ddState.queryString(ddState.display, ddScreen(), 0, GLX_RENDERER_VENDOR_ID_MESA);
    SYS_MSG(2, "wm][ddraw", "GLX renderers: %d\n", 1);
    SYS_MSG(2, "wm][ddraw", " - %d: %s (%s)\n", 0, device, vendor ? vendor : "");
    return SYS_StrDup(device);
}
