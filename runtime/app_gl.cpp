/*
 * app_gl.cpp: the GL unit: the presentation's GL table (core part resolved from the GL library at start-up,
 * extension part resolved by the capability probe through wglGetProcAddress), the WGL adapters over SDL, and
 * the capability probe glInitExt.
 * Depends on: base (module loader, log), app (registry, fatal end, log lines, memory), wm (table resolution);
 * SDL2 (GL procedure lookup, swap interval).
 */
#include "runtime/app_gl.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>

#include "base/sys.h"
#include "ffgl/ffgl.h"
#include "runtime/app.h"
#include "wm/gl_stub.h"

/* ---- state ---- */

namespace pgl {
#define ENTRY(name, type) type name = nullptr;
#include "runtime/gl_core_names.inc"
#include "wm/gl_imaging_names.inc"
#include "runtime/gl_ext_names.inc"
#include "runtime/wgl_names.inc"
#include "runtime/wgl_core_names.inc"
#undef ENTRY
}  // namespace pgl

// The tables: each entry is a name and the variable it fills.
#define ENTRY(name, type) {#name, &pgl::name},
// The core table: GL 1.0 to 1.4, resolved from the library by name; every entry must be found.
static const wm_entry_t glCoreTable[] = {
#include "runtime/gl_core_names.inc"
};
// GL 1.2's imaging subset, resolved with the core table; a driver may lack it.
static const wm_entry_t glImagingTable[] = {
#include "wm/gl_imaging_names.inc"
};
// The core WGL names, resolved from the library only (no context hands them out).
static const wm_entry_t glWglTable[] = {
#include "runtime/wgl_core_names.inc"
};
// The extension table, resolved by the probe.
static const wm_entry_t glExtensionTable[] = {
#include "runtime/gl_ext_names.inc"
#include "runtime/wgl_names.inc"
};
#undef ENTRY

static void *glLibrary = nullptr;  // the GL library opened by the unit

bool glExtCompiledVertexArray = false;
bool glExtTextureCubeMap = false;
bool glExtMultitexture = false;
bool glExtTextureEnvCombine = false;
bool glExtTextureEnvDot3 = false;
bool glExtTextureCompression = false;
bool glExtAnisotropic = false;
bool glExtMultisample = false;
bool glExtShader = false;
bool glExtVertexShader = false;
bool glDXT1 = false, glDXT3 = false, glDXT5 = false;
int32 glMaxTextureSize = 0;

/* ---- WGL adapters ---- */

static int appSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }

static int appGetSwapInterval(void) { return SDL_GL_GetSwapInterval(); }

// wglGetProcAddress: the two swap-interval names lead to SDL, other WGL names are unknown here.
static void *appGetProcAddress(const char *name) {
    if (name == nullptr) return nullptr;
    if (strcmp(name, "wglSwapIntervalEXT") == 0) return reinterpret_cast<void *>(&appSwapInterval);
    if (strcmp(name, "wglGetSwapIntervalEXT") == 0) return reinterpret_cast<void *>(&appGetSwapInterval);
    if (strcmp(name, "wglGetProcAddress") == 0) return reinterpret_cast<void *>(&appGetProcAddress);
    if (strncmp(name, "wgl", 3) == 0) return nullptr;
    void *layer = ffglGetProcAddress(name);  // the shader layer's function first, while it draws
    return layer != nullptr ? layer : SDL_GL_GetProcAddress(name);
}

/* ---- internal ---- */

// A renderer that cannot take textures above 1024 pixels: logs its line and lowers the limit.
static void glRendererLimit(const char *renderer, const char *name, const char *alsoName, const char *line) {
    if (strstr(renderer, name) == nullptr && (alsoName == nullptr || strstr(renderer, alsoName) == nullptr)) return;
    appLog(line);
    glMaxTextureSize = 1024;
}

// Reads the driver's compressed formats and records the DXT ones.
static void glCheckDxt(void) {
    GLint count = 0;
    if (pgl::glGetIntegerv) pgl::glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    if (count < 0) count = 0;
    GLint *formats = (GLint *)appMemGet(sizeof(GLint) * (size_t)(count + 1), "glInitExt: DDS Support");
    if (formats == nullptr) count = 0;
    else if (count > 0 && pgl::glGetIntegerv) pgl::glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
    char line[64];
    snprintf(line, sizeof(line), "[gl]   - supported DXTC modes (%d):", (int)count);
    appLogPart(line);
    for (GLint i = 0; i < count; i++) {
        if (formats[i] == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) appLogPart(" DXT1"), glDXT1 = true;
        if (formats[i] == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) appLogPart(" DXT3"), glDXT3 = true;
        if (formats[i] == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) appLogPart(" DXT5"), glDXT5 = true;
    }
    appLog("");
    if (formats != nullptr) appMemFree(&formats);
}

static const char *glString(GLenum name) {
    const GLubyte *text = pgl::glGetString ? pgl::glGetString(name) : nullptr;
    return text ? (const char *)text : "";
}

static void appGlStart(void) {
    glLibrary = SYS_DlOpen(SYS_DL_LIB_GL);
    if (glLibrary == nullptr) appFatal("OpenGL lib not found.");
    wmResolveGLTable(glLibrary, glCoreTable, sizeof(glCoreTable) / sizeof(glCoreTable[0]), WM_GL_CORE);
    wmResolveGLTable(glLibrary, glImagingTable, sizeof(glImagingTable) / sizeof(glImagingTable[0]), WM_GL_OPTIONAL);
    wmResolveTable(glLibrary, glWglTable, sizeof(glWglTable) / sizeof(glWglTable[0]));
    pgl::wglGetProcAddress = appGetProcAddress;  // no library exports the WGL names here
}

static void appGlStop(void) {
    if (glLibrary != nullptr) SYS_DlClose(glLibrary);
    glLibrary = nullptr;
}

/* ---- public ---- */

void appGlUnit(void) {
    appAddInit("GL unit ...", APP_SLOT_GL, appGlStart);
    appAddExit("Uninit GL unit ...", APP_SLOT_GL, appGlStop);
}

void *appGlLibrary(void) { return glLibrary; }

void glCheckExtension(const char *extensions, const char *name, bool *flag) {
    char line[APP_STRING_MAX + 1];
    snprintf(line, sizeof(line), "[gl] - %s : ", name);
    appLogPart(line);
    *flag = extensions != nullptr && strstr(extensions, name) != nullptr;
    if (!*flag) appLogPart("not ");
    appLog("available");
}

void glInitExt(void) {
    const char *extensions = glString(GL_EXTENSIONS);
    appLog("[gl] --- check extensions:");
    glCheckExtension(extensions, "GL_EXT_compiled_vertex_array", &glExtCompiledVertexArray);
    glCheckExtension(extensions, "GL_EXT_texture_cube_map", &glExtTextureCubeMap);
    glCheckExtension(extensions, "GL_ARB_multitexture", &glExtMultitexture);
    glCheckExtension(extensions, "GL_ARB_texture_env_combine", &glExtTextureEnvCombine);
    glCheckExtension(extensions, "GL_ARB_texture_env_dot3", &glExtTextureEnvDot3);
    glCheckExtension(extensions, "GL_ARB_texture_compression", &glExtTextureCompression);
    glCheckExtension(extensions, "GL_EXT_texture_filter_anisotropic", &glExtAnisotropic);
    glCheckExtension(extensions, "GL_ARB_multisample", &glExtMultisample);
    glCheckExtension(extensions, "GL_EXT_texture_compression_s3tc", &glExtTextureCompression);
    glCheckExtension(extensions, "GL_ARB_shading_language_100", &glExtShader);
    glCheckExtension(extensions, "GL_ARB_fragment_shader", &glExtShader);
    glCheckExtension(extensions, "GL_ARB_vertex_shader", &glExtVertexShader);

    const char *renderer = glString(GL_RENDERER);
    char line[APP_STRING_MAX + 1];
    snprintf(line, sizeof(line), "[gl] - renderer: %s", renderer);
    appLog(line);

    GLint maxSize = 0;
    if (pgl::glGetIntegerv) pgl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glMaxTextureSize = maxSize;
    snprintf(line, sizeof(line), "[gl] - Maximum texture size : %d", (int)glMaxTextureSize);
    appLog(line);
    glRendererLimit(renderer, "Intel GMA 950", "Intel 965/963",
                    "[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024.");
    glRendererLimit(renderer, "Intel GMA X3100", nullptr,
                    "[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024.");
    glRendererLimit(renderer, "ATI Radeon 9200", nullptr,
                    "[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024.");

    glDXT1 = glDXT3 = glDXT5 = false;
    if (glExtTextureCompression) glCheckDxt();
    else appLog("[gl] DXTC : not available.");

    for (const wm_entry_t &entry : glExtensionTable) {
        void *address = pgl::wglGetProcAddress ? pgl::wglGetProcAddress(entry.name) : nullptr;
        memcpy(entry.variable, &address, sizeof(address));
    }

    char way[APP_STRING_MAX - 32];
    ffglDescribe(way, sizeof(way));
    snprintf(line, sizeof(line), "[gl] drawing : %s", way);  // the driver's fixed function or the shader layer
    appLog(line);
}
