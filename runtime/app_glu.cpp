/*
 * app_glu.cpp: the GLU unit: the presentation's GLU table, resolved from the GLU library at start-up.
 * Depends on: base (module loader), app (registry, fatal end), wm (table resolution).
 */
#include "runtime/app_gl.h"

#include "base/sys.h"
#include "runtime/app.h"
#include "wm/gl_stub.h"

/* ---- state ---- */

namespace pgl {
#define ENTRY(name, type) type name = nullptr;
#include "runtime/glu_names.inc"
#undef ENTRY
}  // namespace pgl

static const wm_entry_t gluTable[] = {
#define ENTRY(name, type) {#name, &pgl::name},
#include "runtime/glu_names.inc"
#undef ENTRY
};

static void *gluLibrary = nullptr;  // the GLU library opened by the unit

/* ---- internal ---- */

static void appGluStart(void) {
    gluLibrary = SYS_DlOpen(SYS_DL_LIB_GLU);
    if (gluLibrary == nullptr) appFatal("Sorry, OpenGL Utils lib not loaded. Please check your configuraion.");
    wmResolveTable(gluLibrary, gluTable, sizeof(gluTable) / sizeof(gluTable[0]));
}

static void appGluStop(void) {
    if (gluLibrary != nullptr) SYS_DlClose(gluLibrary);
    gluLibrary = nullptr;
}

/* ---- public ---- */

void appGluUnit(void) {
    appAddInit("GLU unit ...", APP_SLOT_GLU, appGluStart);
    appAddExit("Uninit GLU unit ...", APP_SLOT_GLU, appGluStop);
}

void *appGluLibrary(void) { return gluLibrary; }
