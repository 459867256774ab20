/*
 * TM.cpp: the framework texture manager: nodes keyed by name in a framework list (newest first), uploads of
 * single images, mipmap chains and DXT-compressed chains through the framework GL table.
 * Depends on: tl (txLoad, txFree), wm/gl_stub (fwgl entry points), base (list, tracked memory, log, options).
 */
#include <cstring>

#include "base/sys.h"
#include "tm/TM.h"
#include "wm/gl_stub.h"

/* ---- state ---- */

static SYS_List_p tmNodes = nullptr;
static int32 tmDebug = 0;

const SYS_Option_t tmOptionTable[] = {
    {"debug-tm", SYS_CFG_PRESENCE, 0, &tmDebug, nullptr, nullptr, "log lines of the texture manager"},
    SYS_CFG_END,
};

// Filters of the mode numbers: magnification, minification.
static const GLint tmModeFilters[4][2] = {
    {GL_NEAREST, GL_NEAREST},                 // 0
    {GL_LINEAR, GL_LINEAR},                   // 1
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},  // 2
    {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},     // 3
};

// Upload formats of the framework manager: subtypes 0 RGB, 1 BGR, 2 RGBA, 3 luminance.
static const tmFormats_t tmFrameworkFormats = {GL_RGB, GL_BGR_EXT, GL_RGBA, GL_LUMINANCE};

#define TM_MSG(fmt, ...) \
    do { \
        if (tmDebug) SYS_MSG(2, "TM", fmt, ##__VA_ARGS__); \
    } while (0)

/* ---- internal ---- */

// The framework's GL table as an upload sees it (filled at each upload: the table is resolved after start).
static tmGL_t tmFrameworkTable(void) {
    return {fwgl::glTexParameteri, fwgl::glTexImage2D, fwgl::glCompressedTexImage2DARB, fwgl::gluBuild2DMipmaps,
            fwgl::glGetError, fwgl::glPixelStorei};
}

static tmNode_p tmLookup(const char *name) {
    if (name == nullptr) return nullptr;
    for (SYS_List_p item = tmNodes; item != nullptr; item = item->next) {
        tmNode_p node = (tmNode_p)item->data;
        if (strcmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

static void tmFreeNode(tmNode_p *node) {
    if ((*node)->bitmap != nullptr) txFree(&(*node)->bitmap);
    SYS_MemFree(&(*node)->name);
    SYS_MemFree(node);
}

// Upload format of the bitmap; when its channel count does not match the pixel size (indexed or other one-
// and two-byte layouts) the format follows the pixel size, so GL never reads past the level. 0 for pixel
// sizes GL cannot take as bytes (packed samples).
static GLenum tmFormat(const tmFormats_t formats, pxBitmap bitmap) {
    static const GLenum byBytes[] = {
        0,                   // 0 bytes: packed sub-byte pixels
        GL_LUMINANCE,        // 1
        GL_LUMINANCE_ALPHA,  // 2
        GL_RGB,              // 3
        GL_RGBA,             // 4
    };
    GLenum format = bitmap->subtype >= 0 && bitmap->subtype <= 3 ? formats[bitmap->subtype] : GL_RGBA;
    int32 channels = format == GL_LUMINANCE ? 1 : format == GL_RGB || format == GL_BGR_EXT ? 3 : 4;
    if (bitmap->bits == channels * 8) return format;
    return bitmap->bits % 8 == 0 && bitmap->bits / 8 <= 4 ? byBytes[bitmap->bits / 8] : 0;
}

// The two lines of a failed upload (only when the upload has a name to report).
static void tmUploadError(const char *name, int32 code) {
    if (name == nullptr) return;
    SYS_MSG(2, "TM", "Texture upload error: %d (0x%04x)\n", code, code);
    SYS_MSG(2, "TM", " - node's name: %s\n", name);
}

// Every level of a chain, compressed or not, with the level sizes halved (never below 1).
static void tmUploadChain(const tmGL_t *gl, pxBitmap bitmap, GLenum format, const char *name) {
    bool compressed = bitmap->type == TX_TYPE_COMPRESSED;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    int32 w = bitmap->width, h = bitmap->height;
    for (int32 level = 0; level < bitmap->mipmaps; level++) {
        if (compressed) {
            gl->glCompressedTexImage2DARB(GL_TEXTURE_2D, level, (GLenum)bitmap->subtype, w, h, 0,
                                          (GLsizei)bitmap->imagesize[level], bitmap->image[level]);
            GLenum error = name != nullptr ? gl->glGetError() : GL_NO_ERROR;
            if (error != GL_NO_ERROR) tmUploadError(name, (int32)error);
        } else {
            gl->glTexImage2D(GL_TEXTURE_2D, level, bitmap->bits / 8, w, h, 0, format, GL_UNSIGNED_BYTE,
                             bitmap->image[level]);
        }
        w = w / 2 > 0 ? w / 2 : 1;
        h = h / 2 > 0 ? h / 2 : 1;
    }
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, bitmap->mipmaps - 1);
}

static tmNode_p tmNewNode(const char *name) {
    tmNode_p node = (tmNode_p)SYS_MemGet(sizeof(tmNode), "tmLoad: New node");
    if (node == nullptr) return nullptr;
    node->name = SYS_StrDup(name);
    if (node->name == nullptr) SYS_MemFree(&node);
    return node;
}

// Puts the node at the front of the list; false (list unchanged) when the list node cannot be had.
static bool tmLink(tmNode_p node) {
    SYS_List_p head = SYS_ListAddFirst(tmNodes, node);
    if (head == nullptr) return false;
    tmNodes = head;
    return true;
}

/* ---- public ---- */

void tmUploadBitmap(const tmGL_t *gl, pxBitmap bitmap, const tmFormats_t formats, int32 chain, const char *name) {
    if (txTo8BitSamples(bitmap) != 0) return;
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // record rows are tightly packed
    GLenum format = tmFormat(formats, bitmap);
    if (bitmap->type == TX_TYPE_COMPRESSED) {
        if (gl->glCompressedTexImage2DARB != nullptr) tmUploadChain(gl, bitmap, format, name);
        else tmUploadError(name, GL_INVALID_OPERATION);
    } else if (format == 0) {
        if (name != nullptr) SYS_MSG(2, "TM", "Texture upload error: %d bits per pixel\n", bitmap->bits);
        if (name != nullptr) SYS_MSG(2, "TM", " - node's name: %s\n", name);
    } else if (bitmap->mipmaps > 1) {
        tmUploadChain(gl, bitmap, format, name);
    } else if (!chain) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, bitmap->bits / 8, bitmap->width, bitmap->height, 0, format,
                         GL_UNSIGNED_BYTE, bitmap->image[0]);
    } else {
        gl->gluBuild2DMipmaps(GL_TEXTURE_2D, bitmap->bits / 8, bitmap->width, bitmap->height, format,
                              GL_UNSIGNED_BYTE, bitmap->image[0]);
    }
}

int32 tmInit(void) {
    errClear();
    SYS_CfgRead(tmOptionTable);
    errClear();
    return 0;
}

tmNode_p tmFind(const char *name) { return tmLookup(name); }

int32 tmUpload(tmNode_p node) {
    errClear();
    if (node == nullptr || node->bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    pxBitmap bitmap = node->bitmap;
    fwgl::glEnable(GL_TEXTURE_2D);
    fwgl::glDeleteTextures(1, &node->texture);
    fwgl::glGenTextures(1, &node->texture);
    fwgl::glBindTexture(GL_TEXTURE_2D, node->texture);
    TM_MSG("Upload texture: %s\n", node->name);
    bool chain = true;
    if (node->filter >= 0 && node->filter <= 3) {
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tmModeFilters[node->filter][0]);
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, tmModeFilters[node->filter][1]);
        chain = node->filter >= 2;
    }
    fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    tmGL_t gl = tmFrameworkTable();
    tmUploadBitmap(&gl, bitmap, tmFrameworkFormats, chain, node->name);
    node->uploaded = 1;
    return 0;
}

int32 tmLoad(const char *name, int32 mode) {
    errClear();
    tmNode_p node = tmLookup(name);
    if (node != nullptr) {
        if (!node->uploaded) tmUpload(node);
        node->refs++;
        fwgl::glEnable(GL_TEXTURE_2D);
        fwgl::glBindTexture(GL_TEXTURE_2D, node->texture);
        TM_MSG("Load texture from cache: %s\n", name);
        return (int32)node->texture;
    }
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    node = tmNewNode(name);
    if (node == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    TM_MSG(" ! New node: %s\n", name);
    node->refs = 1;
    node->filter = mode;
    node->bitmap = txLoad(name);
    if (node->bitmap == nullptr) {
        SYS_MSG(2, "TM", " ! texture loading error: %d\n", errPeekLastError());
        tmFreeNode(&node);
        errSetLastError(TX_ERR_LOAD);
        return -1;
    }
    tmUpload(node);
    if (!tmLink(node)) {
        fwgl::glDeleteTextures(1, &node->texture);
        tmFreeNode(&node);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    return (int32)node->texture;
}

int32 tmLoadFromBitmap(const char *name, pxBitmap bitmap, int32 mode) {
    errClear();
    TM_MSG("New node from bitmap: %s\n", name != nullptr ? name : "");
    if (name == nullptr || bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    tmNode_p node = tmLookup(name);
    if (node == nullptr) {
        node = tmNewNode(name);
        if (node == nullptr) {
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
        if (!tmLink(node)) {
            tmFreeNode(&node);
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
    }
    // The giver of a bitmap is its node's one user: handing the same bitmap again only uploads it anew, so
    // one unload still releases it.
    if (node->bitmap != bitmap) node->refs++;
    if (node->bitmap != nullptr && node->bitmap != bitmap) txFree(&node->bitmap);
    node->bitmap = bitmap;
    node->filter = mode;
    tmUpload(node);
    return (int32)node->texture;
}

int32 tmReloadFromBitmap(const char *name, pxBitmap bitmap) {
    errClear();
    tmNode_p node = tmLookup(name);
    if (node == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return -1;
    }
    TM_MSG("Reload texture from bitmap: %s\n", name);
    if (bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    fwgl::glDisable(GL_TEXTURE_2D);
    if (node->bitmap != nullptr && node->bitmap != bitmap) txFree(&node->bitmap);
    node->bitmap = bitmap;
    fwgl::glEnable(GL_TEXTURE_2D);
    if (node->uploaded) {
        fwgl::glDeleteTextures(1, &node->texture);
        node->texture = 0;
        node->uploaded = 0;
    }
    return tmUpload(node);
}

int32 tmUnload(const char *name) {
    errClear();
    tmNode_p node = tmLookup(name);
    if (node == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return -1;
    }
    // Every load that returned the node is one user; the texture goes with the last of them.
    if (--node->refs > 0) return 0;
    TM_MSG("Remove texture: '%s'\n", name);
    if (node->uploaded) fwgl::glDeleteTextures(1, &node->texture);
    tmNodes = SYS_ListDelItem(tmNodes, node);
    tmFreeNode(&node);
    return 0;
}

int32 tmBind(const char *name) {
    errClear();
    tmNode_p node = tmLookup(name);
    if (node == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return -1;
    }
    if (node->uploaded) {
        fwgl::glEnable(GL_TEXTURE_2D);
        fwgl::glBindTexture(GL_TEXTURE_2D, node->texture);
    }
    return 0;
}

pxBitmap tmGetBitmap(const char *name) {
    errClear();
    tmNode_p node = tmLookup(name);
    if (node == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return nullptr;
    }
    return node->bitmap;
}
