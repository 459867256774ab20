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
    int64 sum[4];  // wide: a large shrink adds many pixels into one cell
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

// Writes the averages of one row of cells into target row ty.
static void _ShrinkFlush(const txCell *cells, uint8 *result, int32 width, int32 ty, int32 bytes, int32 channels) {
    uint8 *out = result + (int64)ty * width * bytes;
    for (int32 i = 0; i < width; i++) {
        if (cells[i].count == 0) continue;
        float scale = 1.0f / (float)cells[i].count;
        for (int32 c = 0; c < channels; c++) {
            float value = (float)cells[i].sum[c] * scale;
            value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
            out[(int64)i * bytes + c] = (uint8)value;
        }
    }
}

// Box filter. Source rows map onto target rows in order, so one row of sums at a time is enough: the work
// memory follows the target's width, not the size of the image.
static int32 _Shrink(pxBitmap bitmap, int32 width, int32 height) {
    int32 bytes = bitmap->bits / 8;
    int32 channels = txShrinkChannels(bytes);
    int64 cells = (int64)width * height;
    int64 resultSize = txLevelBytes(width, height, bitmap->bits);
    if (resultSize < 0) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    const uint8 *source = bitmap->image[0];
    // Only whole source pixels that the level really holds are read; an empty target takes none. The work
    // buffers are sized by what is read, never by a width alone (an image 0 rows high may claim any width).
    int64 sourcePixels = bytes > 0 && source != nullptr ? (int64)bitmap->imagesize[0] / bytes : 0;
    bool work = cells > 0 && sourcePixels > 0;
    int64 columnCount = work ? (bitmap->width < sourcePixels ? bitmap->width : sourcePixels) : 0;
    txCell *sums = work ? (txCell *)TX_ALLOC((int64)width * (int64)sizeof(txCell), "_Shrink: pixel buffer") : nullptr;
    int32 *columns = work ? (int32 *)TX_ALLOC(columnCount * (int64)sizeof(int32), "_Shrink: columns") : nullptr;
    uint8 *result = (uint8 *)TX_ALLOC(resultSize, "_Shrink: bitmap");
    if ((work && (sums == nullptr || columns == nullptr)) || result == nullptr) {
        SYS_MemFree(&sums);
        SYS_MemFree(&columns);
        SYS_MemFree(&result);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    if (work) {
        float sx = (float)bitmap->width / (float)width;
        float sy = (float)bitmap->height / (float)height;
        float stepX = 1.0f / sx, stepY = 1.0f / sy;
        for (int32 x = 0; x < columnCount; x++) {
            int32 tx = (int32)((float)x * stepX);
            columns[x] = tx >= width ? width - 1 : tx;
        }
        int32 current = -1;
        for (int32 y = 0; y < bitmap->height && (int64)y * bitmap->width < sourcePixels; y++) {
            int32 ty = (int32)((float)y * stepY);
            if (ty >= height) ty = height - 1;
            if (ty != current) {
                if (current >= 0) _ShrinkFlush(sums, result, width, current, bytes, channels);
                memset(sums, 0, (size_t)width * sizeof(txCell));
                current = ty;
            }
            for (int32 x = 0; x < bitmap->width; x++) {
                int64 at = (int64)y * bitmap->width + x;
                if (at >= sourcePixels) break;
                txCell *cell = &sums[columns[x]];
                const uint8 *pixel = source + at * bytes;
                for (int32 c = 0; c < channels; c++) cell->sum[c] += pixel[c];
                cell->count++;
            }
        }
        if (current >= 0) _ShrinkFlush(sums, result, width, current, bytes, channels);
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->imagesize[0] = (uint32)resultSize;
    SYS_MemFree(&bitmap->image[0]);
    bitmap->image[0] = result;
    SYS_MemFree(&sums);
    SYS_MemFree(&columns);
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

// Widens every level of a 24-bit record (a DDS decoded in software has a whole mip chain), so that no
// level is left narrower than the 32 bits the record then claims. Alpha becomes 255.
int32 _tx24to32(pxBitmap bitmap) {
    if (bitmap->bits != 24) return 0;
    uint8 *wide[TX_MAX_LEVELS] = {};
    uint32 wideSize[TX_MAX_LEVELS] = {};
    int32 levels = bitmap->mipmaps < 1 ? 1 : bitmap->mipmaps > TX_MAX_LEVELS ? TX_MAX_LEVELS : bitmap->mipmaps;
    for (int32 level = 0; level < levels; level++) {
        // Level 0 takes the record's size; smaller levels as many pixels as their buffers hold.
        int64 pixels = level == 0 ? txLevelBytes(bitmap->width, bitmap->height, 32) / 4
                                  : (int64)(bitmap->imagesize[level] / 3);
        int64 size = pixels >= 0 && (uint64)pixels * 4 <= TX_MAX_BYTES ? pixels * 4 : -1;
        wide[level] = size >= 0 ? (uint8 *)TX_ALLOC(size, "tx24to32") : nullptr;
        if (wide[level] == nullptr) {
            for (int32 i = 0; i < level; i++) SYS_MemFree(&wide[i]);
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
        wideSize[level] = (uint32)size;
    }
    for (int32 level = 0; level < levels; level++) {
        memset(wide[level], 255, wideSize[level]);
        const uint8 *narrow = bitmap->image[level];
        int64 pixels = wideSize[level] / 4;
        int64 available = narrow != nullptr ? bitmap->imagesize[level] / 3 : 0;
        for (int64 i = 0; i < pixels && i < available; i++) memcpy(wide[level] + i * 4, narrow + i * 3, 3);
        SYS_MemFree(&bitmap->image[level]);
        bitmap->image[level] = wide[level];
        bitmap->imagesize[level] = wideSize[level];
    }
    bitmap->bits = 32;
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

int32 txTo8BitSamples(pxBitmap bitmap) {
    errClear();
    if (bitmap == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (bitmap->sample_bits != 16 || bitmap->type == TX_TYPE_COMPRESSED || bitmap->image[0] == nullptr) return 0;
    static const int32 layouts[] = {TX_SUB_LUMINANCE, TX_SUB_OTHER, TX_SUB_RGB, TX_SUB_RGBA};  // by channels
    int32 channels = bitmap->bits / 16;
    if (channels < 1 || channels > 4) return 0;
    // Level 0 only: the records with 16-bit samples (PNG) have one level.
    uint32 samples = bitmap->imagesize[0] / 2;
    uint8 *narrow = (uint8 *)TX_ALLOC(samples > 0 ? samples : 1, "txTo8BitSamples");
    if (narrow == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    const uint8 *wide = bitmap->image[0];
    for (uint32 i = 0; i < samples; i++) {
        uint32 value = (uint32)wide[2 * i] << 8 | wide[2 * i + 1];
        narrow[i] = (uint8)((value + 128) / 257);  // value x 255 / 65535, rounded
    }
    SYS_MemFree(&bitmap->image[0]);
    bitmap->image[0] = narrow;
    bitmap->imagesize[0] = samples;
    bitmap->bits = channels * 8;
    bitmap->subtype = layouts[channels - 1];
    bitmap->sample_bits = 0;
    return 0;
}

int32 txScale(pxBitmap bitmap, int32 width, int32 height) {
    errClear();
    return _txScale(bitmap, width, height);
}
