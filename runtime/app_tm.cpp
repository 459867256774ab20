/*
 * app_tm.cpp: the texture-loader unit (slot 4, appLoadBitmap) and the presentation's texture table: 1000
 * slots keyed by file name and mode, DXT flags and the size limit taken from the GL capability probe,
 * uploads through the presentation GL table.
 * Depends on: app (registry, fatal end, log, runtime strings), app_gl (pgl table, glDXT*, glMaxTextureSize),
 * tl (txInit, txLoad, txOptions, txScale, txFree), tm (the upload rules).
 */
#include <cstdio>
#include <cstring>

#include "base/sys.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "tm/TM.h"

/* ---- state ---- */

static appTexEntry appTextures[APP_TEX_SLOTS];

// Filters of the mode numbers: magnification, minification.
static const GLint appTexFilters[4][2] = {
    {GL_NEAREST, GL_NEAREST},                 // 0
    {GL_LINEAR, GL_LINEAR},                   // 1
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},  // 2
    {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},     // 3
};

/* ---- internal: texture-loader unit ---- */

static void appTlStart(void) { txInit(nullptr); }

static void appTlStop(void) {}

/* ---- internal: texture table ---- */

static void appTexFatal(const char *what, const char *name) {
    char text[2 * APP_STRING_MAX];  // appFatal cuts the text to a runtime string
    snprintf(text, sizeof(text), "Error occoured ! %s ( %s )", what, name);
    appFatal(text);
}

static void appTexLogScale(const char *name, int32 w, int32 h, int32 newW, int32 newH) {
    char line[2 * APP_STRING_MAX];  // appLog cuts the line to a runtime string
    snprintf(line, sizeof(line), " - scaling down %s", name);
    appLog(line);
    snprintf(line, sizeof(line), "   - %dx%d -> %dx%d", (int)w, (int)h, (int)newW, (int)newH);
    appLog(line);
}

// Drops the largest levels of a chain until level 0 fits; the levels move down one slot each time.
static void appTexDropLevel(pxBitmap bitmap) {
    SYS_MemFree(&bitmap->image[0]);
    memmove(&bitmap->image[0], &bitmap->image[1], sizeof(bitmap->image[0]) * (TX_MAX_LEVELS - 1));
    memmove(&bitmap->imagesize[0], &bitmap->imagesize[1], sizeof(bitmap->imagesize[0]) * (TX_MAX_LEVELS - 1));
    bitmap->image[TX_MAX_LEVELS - 1] = nullptr;
    bitmap->imagesize[TX_MAX_LEVELS - 1] = 0;
    bitmap->mipmaps--;
    bitmap->width = bitmap->width / 2 > 0 ? bitmap->width / 2 : 1;
    bitmap->height = bitmap->height / 2 > 0 ? bitmap->height / 2 : 1;
}

// Brings the bitmap within the driver's maximum texture size: a single image is shrunk with each side
// capped independently; a chain (compressed or not) loses its largest levels instead, since their blocks
// or smaller levels cannot be rescaled in place.
static void appTexFit(pxBitmap bitmap, const char *name) {
    int32 limit = glMaxTextureSize;
    if (limit <= 0 || (bitmap->width <= limit && bitmap->height <= limit)) return;
    int32 w = bitmap->width, h = bitmap->height;
    if (bitmap->mipmaps > 1) {
        while (bitmap->mipmaps > 1 && (bitmap->width > limit || bitmap->height > limit)) appTexDropLevel(bitmap);
        appTexLogScale(name, w, h, bitmap->width, bitmap->height);
        return;
    }
    int32 newW = w > limit ? limit : w, newH = h > limit ? limit : h;
    appTexLogScale(name, w, h, newW, newH);
    txScale(bitmap, newW, newH);
}

// Upload formats of the presentation: subtype 0 RGB, every other layout RGBA.
static const tmFormats_t appTexFormats = {GL_RGB, GL_RGBA, GL_RGBA, GL_RGBA};

// Filters of the mode, then the bitmap by the texture manager's upload rules through the presentation's GL
// table (without the compressed entry point the compressed levels are skipped).
static void appTexUpload(pxBitmap bitmap, int32 mode) {
    if (mode < 0 || mode > 3) return;  // other modes leave the texture empty
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, appTexFilters[mode][0]);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, appTexFilters[mode][1]);
    tmGL_t gl = {pgl::glTexParameteri, pgl::glTexImage2D, pgl::glCompressedTexImage2DARB, pgl::gluBuild2DMipmaps,
                 pgl::glGetError, pgl::glPixelStorei};
    tmUploadBitmap(&gl, bitmap, appTexFormats, mode >= 2, nullptr);
}

/* ---- public ---- */

void appTlUnit(void) {
    appAddInit("Texture loader ...", APP_SLOT_TL, appTlStart);
    appAddExit("Uninit texture loader ...", APP_SLOT_TL, appTlStop);
}

pxBitmap appLoadBitmap(const app_string_t *name) { return txLoad(appCString(name)); }

void appTmUnit(void) { appTexInit(); }

void appTexInit(void) {
    for (appTexEntry &entry : appTextures) {
        snprintf(entry.name, sizeof(entry.name), "empty");
        entry.texture = 0;
        entry.loaded = false;
        entry.free = true;
        entry.mode = 3;
        entry.refs = 0;
        entry.bits = 0;
    }
}

const appTexEntry *appTexTable(void) { return appTextures; }

// The texture of the file in that mode: a slot that has it, else a new slot loaded and uploaded. 0 with the
// reason in *failure when the table is full or the picture does not load (the slot is then free again).
static uint32 appTexLoadSlot(const app_string_t *name, int32 mode, const char **failure) {
    txOptions(TX_OPT_DXT1, glDXT1);
    txOptions(TX_OPT_DXT3, glDXT3);
    txOptions(TX_OPT_DXT5, glDXT5);
    char key[APP_STRING_MAX + 1];
    snprintf(key, sizeof(key), "%s", appCString(name));

    bool hit = false;
    uint32 result = 0;
    for (appTexEntry &entry : appTextures) {
        if (!entry.free && entry.loaded && entry.mode == mode && strcmp(entry.name, key) == 0) {
            entry.refs++;
            result = entry.texture;
            hit = true;
        }
    }
    if (hit) return result;

    appTexEntry *slot = nullptr;
    for (appTexEntry &entry : appTextures) {
        if (entry.free) {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr) {  // never write past the table
        *failure = "Texture table full.";
        return 0;
    }
    pxBitmap bitmap = appLoadBitmap(name);
    if (bitmap == nullptr) {
        *failure = "Texture Loader Error.";
        return 0;
    }
    snprintf(slot->name, sizeof(slot->name), "%s", key);
    slot->free = false;
    slot->mode = mode;
    slot->refs = 1;
    appTexFit(bitmap, key);
    pgl::glGenTextures(1, &slot->texture);
    pgl::glBindTexture(GL_TEXTURE_2D, slot->texture);
    slot->bits = bitmap->bits;
    appTexUpload(bitmap, mode);
    slot->loaded = true;
    txFree(&bitmap);
    return slot->texture;
}

uint32 appTexLoad(const app_string_t *name, int32 mode) {
    const char *failure = nullptr;
    uint32 texture = appTexLoadSlot(name, mode, &failure);
    if (texture == 0) appTexFatal(failure, appCString(name));
    return texture;
}

uint32 appTexTryLoad(const app_string_t *name, int32 mode) {
    const char *failure = nullptr;
    uint32 texture = appTexLoadSlot(name, mode, &failure);
    if (texture == 0 && errPeekLastError() == ERR_NONE) errSetLastError(ERR_NOT_FOUND);
    return texture;
}

int32 appTexReload(const char *name) {
    errClear();
    int32 count = 0;
    for (appTexEntry &entry : appTextures) {
        if (entry.free || !entry.loaded || strcmp(entry.name, name) != 0) continue;
        app_string_t texName = appString(name);
        pxBitmap bitmap = appLoadBitmap(&texName);
        if (bitmap == nullptr) {
            if (errPeekLastError() == ERR_NONE) errSetLastError(ERR_NOT_FOUND);
            return -1;
        }
        appTexFit(bitmap, name);
        // The same texture name keeps its users (effect layers, particle stages); only its picture changes.
        pgl::glBindTexture(GL_TEXTURE_2D, entry.texture);
        pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
        entry.bits = bitmap->bits;
        appTexUpload(bitmap, entry.mode);
        txFree(&bitmap);
        count++;
    }
    return count;
}
