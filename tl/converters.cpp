/*
 * converters.cpp: pixel converters of the texture library: red/blue exchange, 24 to 32 bits, and the
 * box-filter shrink used by the quality setting and the texture table's size limit.
 * Depends on: base (error word, log, tracked memory).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

// One accumulator cell of the shrink: four channel sums and the number of source pixels.
typedef struct txCell_s {
    int32 sum[4];
    int32 count;
} txCell;

/* ---- internal ---- */

// Channels summed and written per pixel of c bytes: c itself, at most four.
static int32 txShrinkChannels(int32 bytes) { return bytes < 4 ? bytes : 4; }

static int32 _Magnify(pxBitmap bitmap, int32 width, int32 height) {
    (void)bitmap, (void)width, (void)height;
    SYS_MSG(2, "TL", "!!! Magnify ... please implement me.\n");
    return 0;
}

static int32 _Shrink(pxBitmap bitmap, int32 width, int32 height) {
    int32 bytes = bitmap->bits / 8;
    int32 channels = txShrinkChannels(bytes);
    int64 cells = (int64)width * height;
    int64 resultSize = txLevelBytes(width, height, bitmap->bits);
    if (resultSize < 0 || (uint64)cells * sizeof(txCell) > TX_MAX_BYTES) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    txCell *sums = (txCell *)TX_ALLOC(cells * sizeof(txCell), "_Shrink: pixel buffer");
    uint8 *result = (uint8 *)TX_ALLOC(resultSize, "_Shrink: bitmap");
    if (sums == nullptr || result == nullptr) {
        SYS_MemFree(&sums);
        SYS_MemFree(&result);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    const uint8 *source = bitmap->image[0];
    // Only whole source pixels that the level really holds are read; an empty target takes none.
    int64 sourcePixels = bytes > 0 ? (int64)bitmap->imagesize[0] / bytes : 0;
    if (cells > 0 && source != nullptr && bytes > 0) {
        float sx = (float)bitmap->width / (float)width;
        float sy = (float)bitmap->height / (float)height;
        float stepX = 1.0f / sx, stepY = 1.0f / sy;
        for (int32 y = 0; y < bitmap->height; y++) {
            int32 ty = (int32)((float)y * stepY);
            if (ty >= height) ty = height - 1;
            for (int32 x = 0; x < bitmap->width; x++) {
                int64 at = (int64)y * bitmap->width + x;
                if (at >= sourcePixels) break;
                int32 tx = (int32)((float)x * stepX);
                if (tx >= width) tx = width - 1;
                txCell *cell = &sums[(int64)ty * width + tx];
                const uint8 *pixel = source + at * bytes;
                for (int32 c = 0; c < channels; c++) cell->sum[c] += pixel[c];
                cell->count++;
            }
        }
        for (int64 i = 0; i < cells; i++) {
            if (sums[i].count == 0) continue;
            float scale = 1.0f / (float)sums[i].count;
            for (int32 c = 0; c < channels; c++) {
                float value = (float)sums[i].sum[c] * scale;
                value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
                result[i * bytes + c] = (uint8)value;
            }
        }
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->imagesize[0] = (uint32)resultSize;
    SYS_MemFree(&bitmap->image[0]);
    bitmap->image[0] = result;
    SYS_MemFree(&sums);
    return 0;
}

/* ---- shared ---- */

int32 _txSwapRB(pxBitmap bitmap) {
    if (bitmap == nullptr || bitmap->bits < 24 || bitmap->type == TX_TYPE_COMPRESSED) {
        errSetLastError(TX_ERR_FORMAT);
        return -1;
    }
    uint32 step = (uint32)bitmap->bits / 8;
    for (int32 level = 0; level < bitmap->mipmaps && level < TX_MAX_LEVELS; level++) {
        uint8 *data = bitmap->image[level];
        if (data == nullptr) continue;
        uint32 size = bitmap->imagesize[level];
        for (uint32 at = 0; at + step <= size; at += step) {
            uint8 red = data[at];
            data[at] = data[at + 2];
            data[at + 2] = red;
        }
    }
    return 0;
}

int32 _tx24to32(pxBitmap bitmap) {
    if (bitmap->bits != 24) return 0;
    int64 size = txLevelBytes(bitmap->width, bitmap->height, 32);
    uint8 *wide = size >= 0 ? (uint8 *)TX_ALLOC(size, "tx24to32") : nullptr;
    if (wide == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    memset(wide, 255, (size_t)size);
    const uint8 *narrow = bitmap->image[0];
    int64 pixels = size / 4;
    int64 available = narrow != nullptr ? bitmap->imagesize[0] / 3 : 0;
    for (int64 i = 0; i < pixels && i < available; i++) memcpy(wide + i * 4, narrow + i * 3, 3);
    bitmap->bits = 32;
    bitmap->imagesize[0] = (uint32)size;
    SYS_MemFree(&bitmap->image[0]);
    bitmap->image[0] = wide;
    return 0;
}

int32 _txScale(pxBitmap bitmap, int32 width, int32 height) {
    SYS_MSG(2, "TL", "!!! --- scale to %dx%d\n", width, height);
    if (bitmap == nullptr || width < 0 || height < 0 || bitmap->type == TX_TYPE_COMPRESSED) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (bitmap->bits < 8) {  // packed sub-byte pixels have no per-pixel bytes to average
        errSetLastError(TX_ERR_FORMAT);
        return -1;
    }
    if (width > bitmap->width && height > bitmap->height) return _Magnify(bitmap, width, height);
    if (width > bitmap->width || height > bitmap->height) {
        SYS_MSG(2, "TL", "!!! Scale ... please implement me.\n");
        return 0;
    }
    return _Shrink(bitmap, width, height);
}

/* ---- public ---- */

int32 txSwapRB(pxBitmap bitmap) {
    errClear();
    return _txSwapRB(bitmap);
}

int32 tx24to32(pxBitmap bitmap) {
    errClear();
    if (bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return _tx24to32(bitmap);
}

int32 txScale(pxBitmap bitmap, int32 width, int32 height) {
    errClear();
    return _txScale(bitmap, width, height);
}
