/*
 * TL.cpp: the texture library core: options, the filter table, txLoad with its post-processing (companion
 * alpha map, byte order, quality shrink), blank bitmaps and txFree.
 * Depends on: base (error word, log, options, tracked memory), converters, read (default file input), the
 * filter units.
 */
#include <cstdio>
#include <cstring>

#include "tl/tl_int.h"

/* ---- state ---- */

int32 txDebug = 0;
int32 txQuality = 0;
int32 txDxtUpload[3] = {0, 0, 0};
const char *txCurrentName = "";

static txFunctions txIO = txDefaultFunctions;
static int32 txDisabledDxt[3] = {0, 0, 0};  // DXT1, DXT3, DXT5 decoded here instead of by the driver

const SYS_Option_t txOptionTable[] = {
    {"debug-tl", SYS_CFG_PRESENCE, 0, &txDebug, nullptr, nullptr, "log lines of the texture library"},
    {"disable-dxt1", SYS_CFG_PRESENCE, 0, &txDisabledDxt[0], nullptr, nullptr, "decode DXT1 textures instead of handing them to the driver"},
    {"disable-dxt3", SYS_CFG_PRESENCE, 0, &txDisabledDxt[1], nullptr, nullptr, "decode DXT3 textures instead of handing them to the driver"},
    {"disable-dxt5", SYS_CFG_PRESENCE, 0, &txDisabledDxt[2], nullptr, nullptr, "decode DXT5 textures instead of handing them to the driver"},
    SYS_CFG_END,
};
static int32 txByteOrder = 0;    // requested byte order, compared with `type`
static int32 txAlphaSwitch = 1;  // 0 only while a companion alpha map loads

// The filters in detection order.
static const txFilter txFilterTable[] = {
    {TX_FORMAT_BMP, "quill!tarnvale's BMP input filter", "Windows bitmap (BMP)", bmpDetect, bmpRead},
    {TX_FORMAT_PNG, "quill!tarnvale's PNG filter", "Portable Network Graphics format (PNG)", pngDetect, pngRead},
    {TX_FORMAT_TGA, "quill!tarnvale's TGA filter", "Targa (TGA)", tgaDetect, tgaRead},
    {TX_FORMAT_JPEG, "quill!tarnvale's JPEG filter", "JPEG format (JPG)", jpegDetect, jpegRead},
    {TX_FORMAT_DDS, "quill!tarnvale's DDS input filter", "Windows DirectDrawSurface (DDS)", ddsDetect, ddsRead},
    {TX_FORMAT_QTX, "quill!tarnvale's QTX filter", "Z packed DDS (QTX)", ddzDetect, ddzRead},
    {TX_FORMAT_PNM, "quill!tarnvale's PNM filter", "Portable Pixmap (PNM)", pnmDetect, pnmRead},
    {TX_FORMAT_DICOM, "quill!tarnvale's DICOM input filter",
     "Digital Imaging and Communications in Medicine (DICOM)", dicomDetect, dicomRead},
};
static const int32 txFilterCount = (int32)(sizeof(txFilterTable) / sizeof(txFilterTable[0]));

/* ---- internal ---- */

pxBitmap txFail(pxBitmap *bitmap, int32 code) {
    if (bitmap != nullptr && *bitmap != nullptr) txFree(bitmap);
    errSetLastError(code);
    return nullptr;
}

static const txFilter *txDetect(const uint8 *buffer, int32 size) {
    for (int32 i = 0; i < txFilterCount; i++) {
        const txFilter *filter = &txFilterTable[i];
        if (filter->detect != nullptr && filter->detect(buffer, size) == 0) return filter;
    }
    return nullptr;
}

// "logo.tga" -> "logo_a.tga"; the last '.' of the whole name counts, even inside a directory part.
static void txAlphaName(const char *name, char *out, size_t outSize) {
    const char *dot = strrchr(name, '.');
    if (dot == nullptr) {
        snprintf(out, outSize, "%s_a", name);
        return;
    }
    snprintf(out, outSize, "%.*s_a.%s", (int)(dot - name), name, dot + 1);
}

// Copies the first byte of each alpha-map pixel into the fourth byte of each image pixel. Only as many
// pixels as both records hold are merged; images other than 24- or 32-bit colour are left alone.
static void txMergeAlpha(pxBitmap image, pxBitmap alpha) {
    if ((image->bits != 24 && image->bits != 32) || image->image[0] == nullptr || alpha->image[0] == nullptr)
        return;
    if (image->bits == 24 && _tx24to32(image) != 0) return;
    uint32 alphaStep = alpha->bits == 8 ? 1 : alpha->bits == 24 ? 3 : 4;
    uint32 imagePixels = image->imagesize[0] / 4;
    uint32 alphaPixels = alpha->imagesize[0] / alphaStep;
    uint32 count = imagePixels < alphaPixels ? imagePixels : alphaPixels;
    for (uint32 i = 0; i < count; i++) image->image[0][i * 4 + 3] = alpha->image[0][i * alphaStep];
    image->subtype = TX_SUB_RGBA;
}

static void txAddAlphaChannel(pxBitmap image, const char *name) {
    char alphaName[512];
    txAlphaName(name, alphaName, sizeof(alphaName));
    txAlphaSwitch = 0;
    pxBitmap alpha = txLoad(alphaName);
    txCurrentName = name;
    if (alpha == nullptr) {
        TX_MSG("TL", "alpha map not found.\n");
        errSetLastError(TX_ERR_NO_ALPHA_MAP);
    } else {
        txMergeAlpha(image, alpha);
        txFree(&alpha);
    }
    TX_MSG("TL", "---\n");
    txAlphaSwitch = 1;
}

/* ---- public ---- */

void txInit(pxFunctions functions) {
    errClear();
    txIO = functions != nullptr ? *functions : txDefaultFunctions;
    SYS_CfgRead(txOptionTable);
    // A format switched off stays decoded here, whatever an earlier start asked of txOptions.
    for (int32 i = 0; i < 3; i++) {
        if (txDisabledDxt[i]) txDxtUpload[i] = 0;
    }
    errClear();
}

const txFilter *txFilters(int32 *count) {
    if (count != nullptr) *count = txFilterCount;
    return txFilterTable;
}

pxBitmap txLoad(const char *name) {
    errClear();
    txCurrentName = name != nullptr ? name : "";
    TX_MSG("TL", "Load bitmap: %s\n", txCurrentName);
    if (txIO.fOpen(name) != 0) {
        TX_MSG("TL", " ! unable to open texture (%s).\n", txCurrentName);
        return nullptr;
    }
    uint8 *buffer = txIO.fRead();
    if (buffer == nullptr) {
        TX_MSG("TL", " ! unable to read texture (%s).\n", txCurrentName);
        int32 code = errGetLastError();
        txIO.fClose();
        errSetLastError(code);
        return nullptr;
    }
    int32 size = txIO.fFSize();
    txIO.fClose();

    errClear();
    const txFilter *filter = txDetect(buffer, size);
    errClear();
    if (filter == nullptr) {
        SYS_MemFree(&buffer);
        errSetLastError(TX_ERR_FORMAT);
        return nullptr;
    }
    TX_MSG("TL", "type: %s\n", filter->description);
    pxBitmap bitmap = filter->read(buffer, size);
    SYS_MemFree(&buffer);
    if (bitmap == nullptr) return nullptr;  // the filter's code stays set
    bitmap->format = filter->id;
    TX_MSG("TL", "size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
    TX_MSG("TL", "imagesize: %u\n", bitmap->imagesize[0]);

    if (txAlphaSwitch == 0) return bitmap;              // this is the load of an alpha map
    if (bitmap->type == TX_TYPE_COMPRESSED) return bitmap;  // blocks go to the driver as they are

    txAddAlphaChannel(bitmap, txCurrentName);
    if (bitmap->type != txByteOrder) _txSwapRB(bitmap);
    if (txQuality != 0 && bitmap->mipmaps == 1) {
        int32 divisor = txQuality == 1 ? 2 : 4;
        _txScale(bitmap, bitmap->width / divisor, bitmap->height / divisor);
    }
    return bitmap;
}

int32 txFree(pxBitmap *bitmap) {
    errClear();
    if (bitmap == nullptr || *bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    pxBitmap record = *bitmap;
    for (int32 i = 0; i < TX_MAX_LEVELS; i++) SYS_MemFree(&record->image[i]);
    SYS_MemFree(&record->palette);
    SYS_MemFree(bitmap);
    return 0;
}

int32 txOptions(int32 code, int32 value) {
    errClear();
    switch (code) {
    case TX_OPT_QUALITY:
        SYS_MSG(2, "TL", "Set texture quality: %d\n", value);
        txQuality = value;
        return 0;
    case TX_OPT_BYTE_ORDER:
        txByteOrder = value;
        return 0;
    case TX_OPT_GET_BYTE_ORDER:
        return txByteOrder;
    case TX_OPT_DXT1:
        if (!txDisabledDxt[0]) txDxtUpload[0] = value;
        return 0;
    case TX_OPT_DXT3:
        if (!txDisabledDxt[1]) txDxtUpload[1] = value;
        return 0;
    case TX_OPT_DXT5:
        if (!txDisabledDxt[2]) txDxtUpload[2] = value;
        return 0;
    default:
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
}

pxBitmap txCreateDummy(int32 kind, int32 width, int32 height) {
    errClear();
    static const int32 bitsOfKind[] = {
        24,  // 0: three channels
        24,  // 1: three channels, BGR upload
        32,  // 2: colour and alpha
        8,   // 3: one channel
    };
    if (kind < 0 || kind > 3) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    int64 size = txLevelBytes(width, height, bitsOfKind[kind]);
    if (size < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "txCreateDummy: struct");
    if (bitmap == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    bitmap->image[0] = (uint8 *)TX_ALLOC(size, "txCreateDummy: buffer");
    if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
    bitmap->type = kind;
    bitmap->subtype = kind;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits = bitsOfKind[kind];
    bitmap->imagesize[0] = (uint32)size;
    bitmap->mipmaps = 1;
    return bitmap;
}
