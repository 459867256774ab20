/*
 * gl_stub.cpp: the framework GL table and its loader: opens the GL library through the module loader and
 * resolves every entry point by name, then completes the GL tables from each new GL context.
 * Depends on: base (module loader, error word, log), wgl (the shared library handle), ffgl (the shader layer's
 * functions, which take the place of the library's while the layer draws).
 */
#include "wm/gl_stub.h"

#include <cstring>

#include "ffgl/ffgl.h"
#include "wm/WM.h"

/* ---- state ---- */

namespace fwgl {
#define ENTRY(name, type) type name = nullptr;
#include "wm/gl_stub_names.inc"
#undef ENTRY
}  // namespace fwgl

// The framework GL table in its two groups: core entries a driver must offer, and the optional ones (an
// extension's, which the program asks for before it uses it, or one of GL 1.2's imaging subset).
#define ENTRY(name, type) {#name, &fwgl::name},
static const wm_entry_t glStubCoreTable[] = {
#include "wm/gl_stub_core_names.inc"
};
static const wm_entry_t glStubOptionalTable[] = {
#include "wm/gl_stub_ext_names.inc"
#include "wm/gl_imaging_names.inc"
};
#undef ENTRY

// The GL tables to complete once a context is current.
#define GL_TABLES_MAX 8
static struct {
    struct {
        const wm_entry_t *table;
        size_t count;
        wm_gl_need_t need;
    } tables[GL_TABLES_MAX];
    int32 count;
} glTables;

/* ---- public ---- */

void wmResolveTable(void *library, const wm_entry_t *table, size_t count) {
    for (size_t i = 0; i < count; i++) {
        void *address = ffglGetProcAddress(table[i].name);  // the shader layer's function, when it draws
        if (address == nullptr) address = SYS_DlGetProc(library, table[i].name);
        memcpy(table[i].variable, &address, sizeof(address));
    }
}

void wmResolveGLTable(void *library, const wm_entry_t *table, size_t count, wm_gl_need_t need) {
    wmResolveTable(library, table, count);
    for (int32 i = 0; i < glTables.count; i++)
        if (glTables.tables[i].table == table) return;
    if (glTables.count < GL_TABLES_MAX) glTables.tables[glTables.count++] = {table, count, need};
    if (SDL_GL_GetCurrentContext() != nullptr) wmCompleteGLTables();  // a table loaded after the window
}

int32 wmCompleteGLTables(void) {
    int32 missing = 0, optional = 0;
    for (int32 t = 0; t < glTables.count; t++) {
        for (size_t i = 0; i < glTables.tables[t].count; i++) {
            const wm_entry_t &entry = glTables.tables[t].table[i];
            void *address = nullptr;
            memcpy(&address, entry.variable, sizeof(address));
            if (address != nullptr) continue;
            address = SDL_GL_GetProcAddress(entry.name);
            memcpy(entry.variable, &address, sizeof(address));
            if (address != nullptr) continue;
            if (glTables.tables[t].need == WM_GL_OPTIONAL) {
                optional++;
                continue;
            }
            SYS_MSG(2, "wm][gl", "GL entry point missing: %s\n", entry.name);
            missing++;
        }
    }
    if (optional > 0) SYS_MSG(2, "wm][gl", "%d extension entry points the driver lacks stay empty\n", optional);
    return missing == 0 ? 0 : -1;
}

int32 gl_stub(void) {
    errClear();
    SYS_DbgPrintf(1, "[gl_stub]  ! load GL module.\n");
    wglLibrary = SYS_DlOpen(SYS_DL_LIB_GL);
    if (wglLibrary == nullptr) return -1;
    wmResolveGLTable(wglLibrary, glStubCoreTable, sizeof(glStubCoreTable) / sizeof(glStubCoreTable[0]), WM_GL_CORE);
    wmResolveGLTable(wglLibrary, glStubOptionalTable, sizeof(glStubOptionalTable) / sizeof(glStubOptionalTable[0]),
                     WM_GL_OPTIONAL);
    errClear();
    return 0;
}
