/*
 * gl_stub.cpp: the framework GL table and its loader: opens the GL library through the module loader and
 * resolves every entry point by name.
 * Depends on: base (module loader, error word, log), wgl (the shared library handle).
 */
#include "wm/gl_stub.h"

#include <cstring>

#include "wm/WM.h"

/* ---- state ---- */

namespace fwgl {
#define ENTRY(name, type) type name = nullptr;
#include "wm/gl_stub_names.inc"
#undef ENTRY
}  // namespace fwgl

static const wm_entry_t glStubTable[] = {
#define ENTRY(name, type) {#name, &fwgl::name},
#include "wm/gl_stub_names.inc"
#undef ENTRY
};

/* ---- public ---- */

void wmResolveTable(void *library, const wm_entry_t *table, size_t count) {
    for (size_t i = 0; i < count; i++) {
        void *address = SYS_DlGetProc(library, table[i].name);
        memcpy(table[i].variable, &address, sizeof(address));
    }
}

int32 gl_stub(void) {
    errClear();
    SYS_DbgPrintf(1, "[gl_stub]  ! load GL module.\n");
    wglLibrary = SYS_DlOpen(SYS_DL_LIB_GL);
    if (wglLibrary == nullptr) return -1;
    wmResolveTable(wglLibrary, glStubTable, sizeof(glStubTable) / sizeof(glStubTable[0]));
    errClear();
    return 0;
}
