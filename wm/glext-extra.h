/*
 * glext-extra.h: GL function types and GLU 1.3 functions the entry-point tables name that not every
 * platform's headers declare (mingw-w64's glext.h is older than Mesa's, its glu.h is GLU 1.2). C++ lets a typedef be repeated with the same type, so these
 * stand beside the system's own declarations where those exist; the same holds for the function declarations,
 * which only give the tables their types (every call goes through a table).
 */
#ifndef VELTROM_WM_GLEXT_EXTRA_H
#define VELTROM_WM_GLEXT_EXTRA_H

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

/* APIENTRYP supplies both the pointer and GL's calling convention, which is stdcall on 32-bit
   Windows; a plain pointer type there would unbalance the stack on a call. The parameter lists
   must stay identical to the system header's, since a repeated typedef that differs in any type
   does not compile. */
typedef void (APIENTRYP PFNGLBLENDEQUATIONSEPARATEATIPROC) (GLenum modeRGB, GLenum modeA);
/* memOffset is 64 bits wide on every platform, while offset and size follow the pointer size, so
   the two kinds must not be swapped in a 32-bit build. */
typedef void (APIENTRYP PFNGLBUFFERPAGECOMMITMENTMEMNVPROC) (GLenum target, GLintptr offset, GLsizeiptr size, GLuint memory, GLuint64 memOffset, GLboolean commit);
typedef void (APIENTRYP PFNGLCREATESEMAPHORESNVPROC) (GLsizei n, GLuint *semaphores);
/* v holds a near/far pair for each viewport, so count = 2 reads four doubles. */
typedef void (APIENTRYP PFNGLDEPTHRANGEARRAYDVNVPROC) (GLuint first, GLsizei count, const GLdouble *v);
typedef void (APIENTRYP PFNGLDEPTHRANGEINDEXEDDNVPROC) (GLuint index, GLdouble n, GLdouble f);
typedef void (APIENTRYP PFNGLFRAMEBUFFERPARAMETERIMESAPROC) (GLenum target, GLenum pname, GLint param);
typedef void (APIENTRYP PFNGLGETFRAMEBUFFERPARAMETERIVMESAPROC) (GLenum target, GLenum pname, GLint *params);
typedef void (APIENTRYP PFNGLGETSEMAPHOREPARAMETERIVNVPROC) (GLuint semaphore, GLenum pname, GLint *params);
typedef void (APIENTRYP PFNGLNAMEDBUFFERPAGECOMMITMENTMEMNVPROC) (GLuint buffer, GLintptr offset, GLsizeiptr size, GLuint memory, GLuint64 memOffset, GLboolean commit);
typedef void (APIENTRYP PFNGLSEMAPHOREPARAMETERIVNVPROC) (GLuint semaphore, GLenum pname, const GLint *params);
typedef void (APIENTRYP PFNGLTEXPAGECOMMITMENTMEMNVPROC) (GLenum target, GLint layer, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLuint memory, GLuint64 offset, GLboolean commit);
typedef void (APIENTRYP PFNGLTEXSTORAGE1DEXTPROC) (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width);
typedef void (APIENTRYP PFNGLTEXSTORAGE2DEXTPROC) (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height);
typedef void (APIENTRYP PFNGLTEXSTORAGE3DEXTPROC) (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth);
typedef void (APIENTRYP PFNGLTEXTUREPAGECOMMITMENTMEMNVPROC) (GLuint texture, GLint layer, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLuint memory, GLuint64 offset, GLboolean commit);

extern "C" {
/* level says which mipmap level the passed image is, and only the levels from base to max are
   loaded. With level 0, width 64, base 2 and max 4, the loaded widths are 16, 8 and 4. The result
   is 0 on success, otherwise a GLU error code. */
GLint APIENTRY gluBuild1DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLenum format,
                                      GLenum type, GLint level, GLint base, GLint max, const void *data);
GLint APIENTRY gluBuild2DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                      GLenum format, GLenum type, GLint level, GLint base, GLint max,
                                      const void *data);
GLint APIENTRY gluBuild3DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                      GLsizei depth, GLenum format, GLenum type, GLint level, GLint base,
                                      GLint max, const void *data);
GLint APIENTRY gluBuild3DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLsizei depth, GLenum format, GLenum type, const void *data);
/* Matches a whole name in a space-separated list, unlike a plain substring search, which would
   find GL_EXT_texture inside GL_EXT_texture3D. */
GLboolean APIENTRY gluCheckExtension(const GLubyte *extName, const GLubyte *extString);
/* userData is handed back to the NURBS callbacks of the _DATA kinds as the pointer itself, so what
   it points to must outlive their use. */
void APIENTRY gluNurbsCallbackData(GLUnurbs *nurb, GLvoid *userData);
void APIENTRY gluNurbsCallbackDataEXT(GLUnurbs *nurb, GLvoid *userData);
/* Unlike gluUnProject, this takes the clip-space w and the depth range, and returns objW without
   dividing by it; the caller divides when it needs a 3D point. GL_FALSE means the matrices could
   not be inverted. */
GLint APIENTRY gluUnProject4(GLdouble winX, GLdouble winY, GLdouble winZ, GLdouble clipW, const GLdouble *model,
                             const GLdouble *proj, const GLint *view, GLdouble nearVal, GLdouble farVal,
                             GLdouble *objX, GLdouble *objY, GLdouble *objZ, GLdouble *objW);
}

#endif
