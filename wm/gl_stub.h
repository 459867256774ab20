/*
 * gl_stub.h: the framework's GL and GLU entry-point tables. Every framework module calls OpenGL and GLU
 * through these variables (fwgl::glBindTexture(...), fwgl::gluBuild2DMipmaps(...)); a variable is null until
 * gl_stub / glu_stub ran and stays null for every name the library does not export.
 * The system GL headers give the constants and the function types; nothing here links a GL library.
 * Depends on: base (module loader, error word, log).
 */
#ifndef VELTROM_WM_GL_STUB_H
#define VELTROM_WM_GL_STUB_H

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "wm/glext-extra.h"

#include "base/types.h"

namespace fwgl {
#define ENTRY(name, type) extern type name;
#include "wm/gl_stub_names.inc"
#include "wm/glu_stub_names.inc"
#undef ENTRY
}  // namespace fwgl

// Opens the GL library (again) and resolves the framework GL table: 0, or -1 with the loader's code.
int32 gl_stub(void);
// Opens the GLU library and resolves the framework GLU table: 0, or -1 with the loader's code.
int32 glu_stub(void);

// One name of a table and the variable it fills.
typedef struct wm_entry_s {
    const char *name;
    void *variable;  // address of a function-pointer variable
} wm_entry_t;

// Resolves every entry of a table: the shader layer's function while the layer draws and has one of that name,
// else the library's (names the library lacks leave their variable null).
void wmResolveTable(void *library, const wm_entry_t *table, size_t count);

// A GL table: resolved from the GL library now and completed whenever a GL context becomes current, since
// a GL library may export only its oldest entry points (Windows' opengl32.dll stops at GL 1.1) and hand the
// others out through the context (wglGetProcAddress, reached through SDL_GL_GetProcAddress).
// A table is core (every entry must be found) or optional (extensions, GL 1.2's imaging subset); the lists are
// generated in these two groups, so nothing is decided from an entry's name.
typedef enum wm_gl_need_e { WM_GL_CORE, WM_GL_OPTIONAL } wm_gl_need_t;
void wmResolveGLTable(void *library, const wm_entry_t *table, size_t count, wm_gl_need_t need);
// Fills the entries of every GL table that are still null from the current context. 0 when every core entry
// is set; otherwise -1, and each missing core name is logged: a program must not start with a hole in its
// table. Optional entries the driver lacks stay null and are counted in one log line.
int32 wmCompleteGLTables(void);

#endif
