/*
 * gl_stub.cpp: the framework GL table and its loader: opens the GL library through the module loader and
 * resolves every entry point by name, then completes the GL tables from each new GL context.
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

// The GL tables to complete once a context is current.
#define GL_TABLES_MAX 8
static struct {
    const wm_entry_t *table;
    size_t count;
} glTables[GL_TABLES_MAX];
static int32 glTableCount = 0;

/* ---- public ---- */

void wmResolveTable(void *library, const wm_entry_t *table, size_t count) {
    for (size_t i = 0; i < count; i++) {
        void *address = SYS_DlGetProc(library, table[i].name);
        memcpy(table[i].variable, &address, sizeof(address));
    }
}

void wmResolveGLTable(void *library, const wm_entry_t *table, size_t count) {
    wmResolveTable(library, table, count);
    for (int32 i = 0; i < glTableCount; i++)
        if (glTables[i].table == table) return;
    if (glTableCount < GL_TABLES_MAX) glTables[glTableCount++] = {table, count};
    if (SDL_GL_GetCurrentContext() != nullptr) wmCompleteGLTables();  // a table loaded after the window
}

// Whether an entry point may be missing from a driver: an extension's (the program asks for an extension before
// it uses one) or one of the optional imaging subset of GL 1.2. A missing core entry point fails the context.
static bool wmOptionalEntry(const char *name) {
    static const char *const vendors[] = {"ARB", "EXT", "NV", "NVX", "ATI", "AMD", "APPLE", "SGI", "SGIS", "SGIX",
                                          "SUN", "SUNX", "IBM", "INTEL", "MESA", "MESAX", "HP", "PGI", "3DFX", "OES",
                                          "KHR", "GREMEDY", "OML", "WIN", "INGR", "S3", "OVR", "QCOM", "IMG"};
    static const char *const imaging[] = {"glColorTable", "glColorSubTable", "glCopyColor", "glGetColorTable",
                                          "glConvolution", "glCopyConvolution", "glGetConvolution",
                                          "glSeparableFilter", "glGetSeparableFilter", "glHistogram",
                                          "glResetHistogram", "glGetHistogram", "glMinmax", "glResetMinmax",
                                          "glGetMinmax"};
    size_t length = strlen(name);
    for (const char *vendor : vendors) {
        size_t n = strlen(vendor);
        if (length > n && strcmp(name + length - n, vendor) == 0) return true;
    }
    for (const char *prefix : imaging)
        if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
    return false;
}

int32 wmCompleteGLTables(void) {
    int32 missing = 0, optional = 0;
    for (int32 t = 0; t < glTableCount; t++) {
        for (size_t i = 0; i < glTables[t].count; i++) {
            const wm_entry_t &entry = glTables[t].table[i];
            if (strncmp(entry.name, "wgl", 3) == 0) continue;  // context functions: SDL stands in for them
            void *address = nullptr;
            memcpy(&address, entry.variable, sizeof(address));
            if (address != nullptr) continue;
            address = SDL_GL_GetProcAddress(entry.name);
            memcpy(entry.variable, &address, sizeof(address));
            if (address != nullptr) continue;
            if (wmOptionalEntry(entry.name)) {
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
    wmResolveGLTable(wglLibrary, glStubTable, sizeof(glStubTable) / sizeof(glStubTable[0]));
    errClear();
    return 0;
}
