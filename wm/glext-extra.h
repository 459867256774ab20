/*
 * glext-extra.h: GL function types the entry-point tables name that not every platform's GL headers declare
 * (mingw-w64's glext.h is older than Mesa's). C++ lets a typedef be repeated with the same type, so these
 * stand beside the system's own declarations where those exist.
 */
#ifndef VELTROM_WM_GLEXT_EXTRA_H
#define VELTROM_WM_GLEXT_EXTRA_H

#include <GL/gl.h>
#include <GL/glext.h>

typedef void (APIENTRYP PFNGLBLENDEQUATIONSEPARATEATIPROC)(GLenum modeRGB, GLenum modeA);
typedef void (APIENTRYP PFNGLDEPTHRANGEARRAYDVNVPROC)(GLuint first, GLsizei count, const GLdouble *v);
typedef void (APIENTRYP PFNGLDEPTHRANGEINDEXEDDNVPROC)(GLuint index, GLdouble n, GLdouble f);

#endif
