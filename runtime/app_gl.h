/*
 * app_gl.h: the presentation's own GL and GLU entry-point tables, the GL and GLU units that fill their core
 * parts at start-up, and the capability probe glInitExt with the capability flags it records.
 * The presentation calls GL only through these variables (pgl::glBegin(...), pgl::gluPerspective(...),
 * pgl::wglSwapIntervalEXT(...)); a variable stays null for every name the library or driver does not know.
 * Depends on: base (module loader, log), app (registry, fatal end, log lines, memory); SDL2 (GL adapters).
 */
#ifndef VELTROM_RUNTIME_APP_GL_H
#define VELTROM_RUNTIME_APP_GL_H

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "wm/glext-extra.h"

#include "base/types.h"

/* ---- WGL entry-point types ---- */
typedef void (*app_wglproc_t)(void);                  // WGL functions this platform does not provide
typedef void *(*app_wglgetprocaddress_t)(const char *name);
typedef int (*app_wglswapinterval_t)(int interval);    // 1 on success
typedef int (*app_wglgetswapinterval_t)(void);

/* ---- the presentation tables ---- */
namespace pgl {
#define ENTRY(name, type) extern type name;
#include "runtime/gl_core_names.inc"
#include "wm/gl_imaging_names.inc"
#include "runtime/gl_ext_names.inc"
#include "runtime/wgl_names.inc"
#include "runtime/glu_names.inc"
#include "runtime/wgl_core_names.inc"  // wglGetProcAddress: an adapter over SDL_GL_GetProcAddress
#undef ENTRY
}  // namespace pgl

/* ---- capabilities recorded by the probe ---- */
extern bool glExtCompiledVertexArray;
extern bool glExtTextureCubeMap;
extern bool glExtMultitexture;
extern bool glExtTextureEnvCombine;
extern bool glExtTextureEnvDot3;
extern bool glExtTextureCompression;
extern bool glExtAnisotropic;
extern bool glExtMultisample;
extern bool glExtShader;
extern bool glExtVertexShader;
extern bool glDXT1, glDXT3, glDXT5;
extern int32 glMaxTextureSize;

// Logs and records the capabilities of the current context and resolves the extension table.
void glInitExt(void);
// Sets the flag to whether name occurs in the extension string and logs "[gl] - name : (not) available".
void glCheckExtension(const char *extensions, const char *name, bool *flag);

// The library handles of the two units (null while closed).
void *appGlLibrary(void);
void *appGluLibrary(void);

#endif
