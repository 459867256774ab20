/*
 * imgwrite.cpp: TGA and PNG writers for the tools (see imgwrite.h).
 * Depends on: base/endian.h (header only), libpng.
 */
#include "tools/common/imgwrite.h"

#include <png.h>

#include <cmath>
#include <cstdio>

#include "base/endian.h"

/* ---- internal ---- */

enum {
    TGA_HEADER = 18,
    TGA_TRUE_COLOUR = 2,  // uncompressed
    TGA_TOP_FIRST = 0x20,
};

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Closes the file; a failed write removes it.
static bool finish(FILE *file, const char *path, bool ok) {
    // fclose stands first in the test so that the file is closed even when ok is already false,
    // and buffered bytes that fail to reach the disk at closing still count as a failure.
    ok = fclose(file) == 0 && ok;
    if (!ok) remove(path);
    return ok;
}

/* ---- public ---- */

std::vector<uint8_t> imgLinearToBytes(const float *values, size_t count) {
    std::vector<uint8_t> bytes(count);
    // Clipping comes before the conversion, so that a bright pixel cannot wrap round in the byte:
    // 1.99 gives 255, and 0.25 gives 63.75 and so 64.
    for (size_t i = 0; i < count; i++) bytes[i] = (uint8_t)lrintf(clamp01(values[i]) * 255.0f);
    return bytes;
}

bool imgWriteTga(const char *path, int width, int height, const uint8_t *rgb) {
    // The header holds each side in 16 bits, hence the upper limit.
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) return false;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) return false;
    uint8_t header[TGA_HEADER] = {0};
    header[2] = TGA_TRUE_COLOUR;
    SYS_WriteLE16(header + 12, (uint32_t)width);
    SYS_WriteLE16(header + 14, (uint32_t)height);
    header[16] = 24;
    header[17] = TGA_TOP_FIRST;
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header);
    std::vector<uint8_t> row((size_t)width * 3);
    for (int y = 0; y < height && ok; y++) {
        const uint8_t *from = rgb + (size_t)y * width * 3;
        for (int x = 0; x < width; x++) {  // TGA keeps blue first
            row[x * 3 + 0] = from[x * 3 + 2];
            row[x * 3 + 1] = from[x * 3 + 1];
            row[x * 3 + 2] = from[x * 3 + 0];
        }
        ok = fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return finish(file, path, ok);
}

bool imgWritePng(const char *path, int width, int height, const uint8_t *rgba, bool bottomUp) {
    if (width < 1 || height < 1) return false;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    // A jump lands here with a non-zero value and takes the else branch. The locals needed
    // afterwards are not changed between setjmp and a jump, so they keep their values.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {  // libpng reports its errors by jumping back here
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            // libpng takes the top row first, so a bottom-up picture is read from its end: with
            // height 4, y = 0 takes row 3.
            int row = bottomUp ? height - 1 - y : y;
            png_write_row(png, (png_const_bytep)(rgba + (size_t)row * width * 4));
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    // Both branches meet here, so a failed picture also frees its structures before the file is
    // closed and removed.
    png_destroy_write_struct(&png, &info);
    return finish(file, path, ok);
}
