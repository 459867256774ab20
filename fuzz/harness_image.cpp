/*
 * harness_image.cpp: the texture loader on the input as a file: detection picks the filter, the filter
 * decodes, the same bytes serve as the companion alpha map, then byte order, quality shrink and the
 * converters run on the record. Every level must hold the bytes its size promises.
 * The first byte chooses the settings: bits 0-1 texture quality, bit 2 an alpha map, bits 3-5 keep DXT1 /
 * DXT3 / DXT5 blocks compressed, bit 6 red-first output.
 * Depends on: fuzz.h, tl (loader, filters, converters), base.
 */
#include <cstring>

#include "fuzz.h"
#include "tl/TL.h"
#include "tl/tl_int.h"

static const uint8_t *input = nullptr;
static int32 inputSize = 0;
static bool alphaMap = false;

// File input from the fuzzer's buffer: the image itself, and (when asked for) the same bytes as its alpha map.
static int32 memOpen(const char *name) {
    if (strstr(name, "_a.") != nullptr && !alphaMap) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}

static uint8 *memRead(void) {
    // Like the file layer's reader: a zero-filled buffer of twice the file's size.
    uint8 *buffer = (uint8 *)SYS_MemGet(inputSize > 0 ? (size_t)inputSize * 2 : 1, "fuzz: file");
    if (buffer == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    if (inputSize > 0) memcpy(buffer, input, (size_t)inputSize);
    return buffer;
}

static int32 memFSize(void) { return inputSize; }
static int32 memClose(void) { return 0; }
static int32 memSize(const char *) { return inputSize; }

static txFunctions memFunctions = {memOpen, memRead, memFSize, memClose, memSize};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    txInit(&memFunctions);
    return 0;
}

// The record must be what it claims: every level's buffer holds its size, and uncompressed levels hold the
// pixels of their dimensions.
static void checkRecord(pxBitmap bitmap) {
    if (bitmap->mipmaps < 1 || bitmap->mipmaps > TX_MAX_LEVELS) fuzz::finding("mip level count out of range");
    for (int32 level = 0; level < bitmap->mipmaps; level++) {
        if (bitmap->image[level] == nullptr) fuzz::finding("a level without a buffer");
        int32 held = SYS_MemSize(bitmap->image[level]);
        if (held < 0 || (uint32)held < bitmap->imagesize[level]) fuzz::finding("a level smaller than its size");
        fuzz::touch(bitmap->image[level], bitmap->imagesize[level]);
        if (bitmap->type == TX_TYPE_COMPRESSED || bitmap->bits < 8) continue;
        int64 w = bitmap->width >> level, h = bitmap->height >> level;
        if (w < 1) w = 1;
        if (h < 1) h = 1;
        if (bitmap->width == 0 || bitmap->height == 0) w = h = 0;
        if ((uint64)bitmap->imagesize[level] < (uint64)w * (uint64)h * (uint64)(bitmap->bits / 8))
            fuzz::finding("a level holds fewer pixels than its dimensions");
    }
    if (bitmap->palette != nullptr) fuzz::touch(bitmap->palette, 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    uint8_t settings = data[0];
    input = data + 1;
    inputSize = (int32)size - 1;
    alphaMap = settings & 4;
    {
        // PNG and JPEG may code about a kilobyte of pixels per byte, a QTX level eight times its unpacked
        // blocks; the loader and the shrink add their buffers.
        fuzz::Watch watch(size, 8 * 1040, 1 << 20);
        txOptions(TX_OPT_QUALITY, settings & 3);
        txOptions(TX_OPT_DXT1, (settings >> 3) & 1);
        txOptions(TX_OPT_DXT3, (settings >> 4) & 1);
        txOptions(TX_OPT_DXT5, (settings >> 5) & 1);
        txOptions(TX_OPT_BYTE_ORDER, (settings >> 6) & 1);
        pxBitmap bitmap = txLoad("fuzz.img");
        if (bitmap != nullptr) {
            checkRecord(bitmap);
            if (bitmap->type != TX_TYPE_COMPRESSED && bitmap->mipmaps == 1) {
                txScale(bitmap, bitmap->width / 3, bitmap->height / 3);
                checkRecord(bitmap);
                tx24to32(bitmap);
                checkRecord(bitmap);
                txSwapRB(bitmap);
            }
            txFree(&bitmap);
        }
    }
    errClear();
    return 0;
}
