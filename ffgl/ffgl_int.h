/*
 * ffgl_int.h: the fixed-function layer's records: the driver's entry points it draws with, what it keeps for
 * each GL context (matrices, current colour, switches, client arrays, its shader programs and buffers) and for
 * each texture (level sizes, the mipmap switch), and the one state record of the module.
 * Depends on: ffgl.h; the system GL headers.
 */
#ifndef VELTROM_FFGL_FFGL_INT_H
#define VELTROM_FFGL_FFGL_INT_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <unordered_map>
#include <vector>

#include "ffgl/ffgl.h"

/* ---- the driver's entry points (every one in OpenGL ES 3.0 and GL 3.3 core) ---- */
#define FFGL_DRIVER_ENTRIES(X) \
    X(glEnable, decltype(&::glEnable)) \
    X(glDisable, decltype(&::glDisable)) \
    X(glIsEnabled, decltype(&::glIsEnabled)) \
    X(glGetIntegerv, decltype(&::glGetIntegerv)) \
    X(glGetString, decltype(&::glGetString)) \
    X(glGetError, decltype(&::glGetError)) \
    X(glHint, decltype(&::glHint)) \
    X(glPixelStorei, decltype(&::glPixelStorei)) \
    X(glReadPixels, decltype(&::glReadPixels)) \
    X(glBindTexture, decltype(&::glBindTexture)) \
    X(glDeleteTextures, decltype(&::glDeleteTextures)) \
    X(glTexImage2D, decltype(&::glTexImage2D)) \
    X(glTexParameteri, decltype(&::glTexParameteri)) \
    X(glCopyTexSubImage2D, decltype(&::glCopyTexSubImage2D)) \
    X(glDrawArrays, decltype(&::glDrawArrays)) \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC) \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC) \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC) \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC) \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC) \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC) \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC) \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC) \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC) \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC) \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC) \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC) \
    X(glCreateShader, PFNGLCREATESHADERPROC) \
    X(glShaderSource, PFNGLSHADERSOURCEPROC) \
    X(glCompileShader, PFNGLCOMPILESHADERPROC) \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC) \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) \
    X(glDeleteShader, PFNGLDELETESHADERPROC) \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC) \
    X(glAttachShader, PFNGLATTACHSHADERPROC) \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC) \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC) \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC) \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC) \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC) \
    X(glUseProgram, PFNGLUSEPROGRAMPROC) \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
    X(glUniform1i, PFNGLUNIFORM1IPROC) \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC) \
    X(glGenBuffers, PFNGLGENBUFFERSPROC) \
    X(glBindBuffer, PFNGLBINDBUFFERPROC) \
    X(glBufferData, PFNGLBUFFERDATAPROC) \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC) \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC) \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC) \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC) \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC) \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)

typedef struct ffgl_driver_s {
#define FFGL_DRIVER_FIELD(name, type) type name;
    FFGL_DRIVER_ENTRIES(FFGL_DRIVER_FIELD)
#undef FFGL_DRIVER_FIELD
} ffgl_driver_t;

/* ---- what the layer keeps ---- */
#define FFGL_CONTEXTS_MAX 8   // GL contexts at once (the program has one or two windows)
#define FFGL_STACK_DEPTH 32   // matrices on each stack (GL guarantees 32 modelview, 2 projection)
#define FFGL_LEVELS_MAX 16    // mipmap levels recorded per texture
#define FFGL_SWITCHES_MAX 32  // fixed-function switches the layer answers for itself

// One vertex as the shaders read it: clip or object position, colour, texture coordinate.
typedef struct ffgl_vertex_s {
    float position[4];
    float colour[4];
    float texcoord[2];
} ffgl_vertex_t;

// A client vertex array (glVertexPointer, glColorPointer, glTexCoordPointer).
typedef struct ffgl_array_s {
    bool enabled;
    GLint size;
    GLenum type;
    GLsizei stride;
    const void *pointer;
} ffgl_array_t;

typedef struct ffgl_stack_s {
    float matrix[FFGL_STACK_DEPTH][16];  // column-major, as GL stores them
    int32 depth;                         // index of the top
} ffgl_stack_t;

// The two shader variants: untextured and modulate-textured.
enum { FFGL_PLAIN = 0, FFGL_TEXTURED = 1, FFGL_PROGRAMS = 2 };
enum { FFGL_MODELVIEW = 0, FFGL_PROJECTION = 1, FFGL_TEXTURE = 2, FFGL_STACKS = 3 };

typedef struct ffgl_switch_s {
    GLenum cap;
    bool on;
} ffgl_switch_t;

typedef struct ffgl_context_s {
    void *handle;  // the context's handle; null: the record is free
    bool made;     // its programs, buffer and vertex array exist
    GLuint program[FFGL_PROGRAMS];
    GLint mvpLocation[FFGL_PROGRAMS], textureLocation[FFGL_PROGRAMS];
    GLuint vao, buffer, readFramebuffer;
    ffgl_stack_t stacks[FFGL_STACKS];
    int32 mode;  // the stack glMatrixMode chose
    float colour[4], texcoord[2];
    ffgl_switch_t switches[FFGL_SWITCHES_MAX];
    int32 switchCount;
    float lineWidth;
    bool upperLeft;  // glClipControl's upper-left origin: the picture is drawn upside down
    GLint packAlignment, unpackAlignment;
    GLuint boundTexture;
    GLenum beginMode;
    bool inBegin;
    ffgl_array_t positions, colours, texcoords;  // the client arrays
    std::vector<ffgl_vertex_t> gathered;  // the vertices of a glBegin/glEnd pair or an array draw
    std::vector<ffgl_vertex_t> drawn;     // the same as the driver draws them (quads as triangles, ...)
} ffgl_context_t;

typedef struct ffgl_texture_s {
    GLint size[FFGL_LEVELS_MAX][2];  // width and height of each level (0: no level)
    GLint internal[FFGL_LEVELS_MAX]; // the internal format the program asked for
    bool generateMipmap;             // GL_GENERATE_MIPMAP: levels follow each upload of level 0
} ffgl_texture_t;

typedef struct ffgl_state_s {
    bool on;
    bool started;
    bool es;  // the context is OpenGL ES (else desktop GL 3.3 core)
    ffgl_driver_t gl;
    ffgl_current_t current;
    ffgl_context_t contexts[FFGL_CONTEXTS_MAX];
    ffgl_context_t *last;  // the record of the context current at the last call
    std::unordered_map<GLuint, ffgl_texture_t> textures;  // textures are shared by every context
    GLenum error;  // the layer's own error, reported by glGetError before the driver's
} ffgl_state_t;

#endif
