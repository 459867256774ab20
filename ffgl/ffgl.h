/*
 * ffgl.h: the fixed-function layer: the part of OpenGL's fixed function the framework and the presentation
 * draw with (immediate mode, client vertex arrays, the matrix stacks, modulate texturing, wide and smoothed
 * lines, luminance and BGR uploads, GLU's matrix and mipmap calls), drawn with GLSL ES 3.00 shaders on an
 * OpenGL ES 3 context (WebGL 2; GL 3.3 core with another version line).
 * The GL entry-point tables take the layer's function for every name it provides (ffglGetProcAddress) and the
 * driver's for the rest, so the drawing code calls GL as before and never knows which way it is drawn.
 * Depends on: base (error word, log); the system GL headers for the types and constants.
 */
#ifndef VELTROM_FFGL_FFGL_H
#define VELTROM_FFGL_FFGL_H

#include "base/types.h"

typedef void *(*ffgl_getproc_t)(const char *name);  // the driver's entry point of a name (null: unknown)
typedef void *(*ffgl_current_t)(void);              // the handle of the current GL context (null: none)

// Switches the layer on or off; while it is off ffglGetProcAddress knows no name, so the tables keep the
// driver's fixed function. Decided once, before the tables are filled.
void ffglUse(int32 on);
// 1 while the layer is on.
int32 ffglInUse(void);
// Resolves the driver's entry points the layer draws with, from a current context: 0, or -1 with
// ERR_UNSUPPORTED when the driver lacks one of them (each missing name is logged).
int32 ffglStart(ffgl_getproc_t getProc, ffgl_current_t current);
// The layer's function for a GL or GLU name (null while the layer is off, or for a name it leaves to the
// driver). The extension names of entry points that GLES 3 has in its core lead to the core function.
void *ffglGetProcAddress(const char *name);
// Forgets what the layer keeps for a context that is about to be destroyed (its buffers and programs go with
// the context when it is current; they are released first).
void ffglForgetContext(void *context);
// One line saying how the layer draws ("GLSL ES 3.00 shaders on OpenGL ES 3.2 Mesa ..."), for the log.
void ffglDescribe(char *out, size_t size);

#endif
