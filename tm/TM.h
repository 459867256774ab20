/*
 * TM.h: the framework texture manager: a named list of texture nodes, each keeping its bitmap so that the
 * texture can be rebuilt; uploads through the framework GL table with filters chosen by a mode number.
 * Depends on: tl (bitmaps), wm/gl_stub (GL and GLU entry points), base (list, tracked memory, log, error word).
 */
#ifndef VELTROM_TM_TM_H
#define VELTROM_TM_TM_H

#include "base/cfg.h"
#include "base/types.h"
#include "tl/TL.h"
#include "wm/gl_stub.h"

/* ---- types ---- */

// Mode numbers: filters and upload kind.
enum {
    TM_NEAREST = 0,         // nearest, level 0 only
    TM_LINEAR = 1,          // linear, level 0 only
    TM_MIPMAP_NEAREST = 2,  // nearest, mipmap chain
    TM_MIPMAP_LINEAR = 3,   // linear, mipmap chain
};

typedef struct tmNode_s {
    char *name;      // key, compared exactly
    uint32 texture;  // GL texture name, 0 until the first upload
    int32 uploaded;  // 1 after a successful upload
    int32 refs;      // users: loads that returned this node and not yet unloaded
    int32 filter;    // mode number of the last load
    pxBitmap bitmap; // owned by the node
} tmNode, *tmNode_p;

// The GL entry points an upload goes through: the framework's table here, the presentation's own table in
// its texture table; both uploads follow one set of rules (tmUploadBitmap).
typedef struct tmGL_s {
    decltype(&::glTexParameteri) glTexParameteri;
    decltype(&::glTexImage2D) glTexImage2D;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB;  // null: compressed levels are not uploaded
    decltype(&::gluBuild2DMipmaps) gluBuild2DMipmaps;
    decltype(&::glGetError) glGetError;
    decltype(&::glPixelStorei) glPixelStorei;
} tmGL_t;

// Upload formats of the subtypes 0-3 (every other subtype uploads as GL_RGBA).
typedef GLenum tmFormats_t[4];

/* ---- public ---- */

int32 tmInit(void);
// The texture manager's option "debug-tm", read by tmInit.
extern const SYS_Option_t tmOptionTable[];
int32 tmLoad(const char *name, int32 mode);
int32 tmLoadFromBitmap(const char *name, pxBitmap bitmap, int32 mode);
int32 tmReloadFromBitmap(const char *name, pxBitmap bitmap);
// Gives up one use of the node (one tmLoad, or the bitmap of a tmLoadFromBitmap); the node and its texture
// are released with the last use.
int32 tmUnload(const char *name);
int32 tmBind(const char *name);
pxBitmap tmGetBitmap(const char *name);
int32 tmUpload(tmNode_p node);

// Uploads the bitmap into the texture bound to GL_TEXTURE_2D (filters already set): a compressed chain level
// by level, several levels one by one, one level as it is (chain 0) or with mipmaps built. 16-bit samples
// are brought to 8 bits first (the record changes). A layout whose format does not fit its pixel size is
// uploaded by the pixel size; one GL cannot read as bytes is not uploaded. name: given, upload errors are
// logged under it.
void tmUploadBitmap(const tmGL_t *gl, pxBitmap bitmap, const tmFormats_t formats, int32 chain, const char *name);

// The node of a name, or null (for tests and tools; no error word change).
tmNode_p tmFind(const char *name);

#endif
