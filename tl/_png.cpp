/*
 * _png.cpp: the PNG filter: libpng reads the file from memory without pixel transformations; the record
 * holds the rows as libpng delivers them (red first), with the palette of indexed images.
 * Depends on: libpng, tl_int (record helpers), base (tracked memory, error word).
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

// What the decoder works on; it lives in the caller's frame so that it survives a jump out of libpng.
typedef struct pngJob_s {
    const uint8 *data;
    int32 size;
    int32 at;           // next byte the library reads
    bool ranOut;        // the library asked for bytes past the end of the file
    int32 failCode;     // set by the reader itself before it stops the library
    pxBitmap bitmap;
    png_bytep *rows;
} pngJob;

enum {
    PNG_SIGNATURE = 8,
    PNG_MAX_RATIO = 1032,  // deflate codes at most this many bytes of rows per byte of the file
};

/* ---- internal ---- */

// Hands the library the next bytes of the file; running past its end is an error of the file.
static void pngReadData(png_structp png, png_bytep out, png_size_t length) {
    pngJob *job = (pngJob *)png_get_io_ptr(png);
    if (length > (png_size_t)(job->size - job->at)) {
        job->ranOut = true;
        png_error(png, "file ends before the image does");
    }
    memcpy(out, job->data + job->at, length);
    job->at += (int32)length;
}

static void pngWarning(png_structp, png_const_charp) {}

// Errors of the library end the decode quietly; the reader gives its own code.
static void pngErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The library's own memory is tracked too, so its requests show in the leak report and the size checks.
static png_voidp pngAlloc(png_structp, png_alloc_size_t size) { return SYS_MemGet(size, "pngRead: library"); }

static void pngRelease(png_structp, png_voidp data) { SYS_MemFree(&data); }

[[noreturn]] static void pngStop(png_structp png, pngJob *job, int32 code, const char *why) {
    job->failCode = code;
    png_error(png, why);
}

static int32 pngChannels(int32 colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1;
    }
}

static int32 pngSubtype(int32 bits, int32 colourType) {
    if (bits == 8) return colourType == PNG_COLOR_TYPE_PALETTE ? TX_SUB_INDEXED : TX_SUB_LUMINANCE;
    if (bits == 24) return TX_SUB_RGB;
    if (bits == 32) return TX_SUB_RGBA;
    return TX_SUB_OTHER;
}

// Decodes into job->bitmap; 0, or the error code. Everything taken stays in the job for the caller.
static int32 pngDecode(pngJob *job) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning, nullptr,
                                               pngAlloc, pngRelease);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_infop endInfo = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || endInfo == nullptr) {
        png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr,
                                endInfo != nullptr ? &endInfo : nullptr);
        return ERR_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        if (job->failCode != 0) return job->failCode;
        return job->ranOut ? (int32)TX_ERR_SHORT : (int32)ERR_NO_MEMORY;
    }
    png_set_read_fn(png, job, pngReadData);
    // No chunk can hold more than the file, and the ancillary chunks (texts, profiles) are not used: they
    // are skipped unread instead of being allocated at the size they announce.
    png_set_chunk_malloc_max(png, (png_alloc_size_t)job->size);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_sig_bytes(png, PNG_SIGNATURE);
    job->at = PNG_SIGNATURE;
    png_read_info(png, info);
    int32 width = (int32)png_get_image_width(png, info);
    int32 height = (int32)png_get_image_height(png, info);
    int32 depth = png_get_bit_depth(png, info);
    int32 colourType = png_get_color_type(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    uint64 rowBytes = png_get_rowbytes(png, info);
    uint64 imageBytes = rowBytes * (uint64)height;
    if (width <= 0 || height <= 0 || imageBytes > TX_MAX_BYTES) png_error(png, "image too large");
    // The rows must fit what the file's compressed data can code before they are allocated.
    if (imageBytes > (uint64)job->size * PNG_MAX_RATIO) pngStop(png, job, TX_ERR_SHORT, "image larger than its data");

    pxBitmap bitmap = job->bitmap;
    bitmap->image[0] = (uint8 *)TX_ALLOC(imageBytes, "pngRead: bitmap");
    job->rows = (png_bytep *)TX_ALLOC(sizeof(png_bytep) * (uint64)height, "pngRead: row");
    if (bitmap->image[0] == nullptr || job->rows == nullptr) pngStop(png, job, ERR_NO_MEMORY, "out of memory");
    for (int32 y = 0; y < height; y++) job->rows[y] = bitmap->image[0] + (uint64)y * rowBytes;
    png_read_image(png, job->rows);
    SYS_MemFree(&job->rows);

    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        bitmap->palette = (uint8 *)SYS_MemGet(1024, "pngRead: palette");
        if (bitmap->palette == nullptr) png_error(png, "out of memory");
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            for (int32 i = 0; i < count && i < 256; i++) {
                bitmap->palette[i * 4 + 0] = entries[i].red;
                bitmap->palette[i * 4 + 1] = entries[i].green;
                bitmap->palette[i * 4 + 2] = entries[i].blue;
            }
        }
    }
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);

    bitmap->width = width;
    bitmap->height = height;
    bitmap->mipmaps = 1;
    bitmap->type = TX_TYPE_RGB;
    bitmap->bits = pngChannels(colourType) * depth;
    bitmap->imagesize[0] = (uint32)imageBytes;
    bitmap->subtype = pngSubtype(bitmap->bits, colourType);
    bitmap->sample_bits = depth == 16 ? 16 : 0;
    return 0;
}

/* ---- filter ---- */

int32 pngDetect(const uint8 *buffer, int32 size) {
    static const uint8 signature[] = {0x89, 'P', 'N', 'G'};
    return size >= 4 && memcmp(buffer, signature, 4) == 0 ? 0 : TX_ERR_FORMAT;
}

pxBitmap pngRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < PNG_SIGNATURE) return txFail(nullptr, TX_ERR_SHORT);
    pngJob job = {};
    job.data = buffer;
    job.size = size;
    job.bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "pngRead: struct");
    if (job.bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    int32 code = pngDecode(&job);
    if (code != 0) {
        SYS_MemFree(&job.rows);
        return txFail(&job.bitmap, code);
    }
    return job.bitmap;
}
