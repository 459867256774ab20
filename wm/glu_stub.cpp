/*
 * glu_stub.cpp: the framework GLU table and its loader: opens the GLU library through the module loader and
 * resolves every entry point by name.
 * Depends on: base (module loader, error word, log), gl_stub (table resolution).
 */
#include "wm/gl_stub.h"

#include "base/sys.h"

/* ---- state ---- */

static void *gluLibrary = nullptr;  // never closed by the framework

namespace fwgl {
#define ENTRY(name, type) type name = nullptr;
#include "wm/glu_stub_names.inc"
#undef ENTRY
}  // namespace fwgl

static const wm_entry_t gluStubTable[] = {
#define ENTRY(name, type) {#name, &fwgl::name},
#include "wm/glu_stub_names.inc"
#undef ENTRY
};

/* ---- public ---- */

int32 glu_stub(void) {
    errClear();
    SYS_DbgPrintf(1, "[glu_stub]  ! load GLU module.\n");
    gluLibrary = SYS_DlOpen(SYS_DL_LIB_GLU);
    if (gluLibrary == nullptr) return -1;
    wmResolveTable(gluLibrary, gluStubTable, sizeof(gluStubTable) / sizeof(gluStubTable[0]));
    errClear();
    return 0;
}
