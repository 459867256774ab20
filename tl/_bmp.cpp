/*
 * _bmp.cpp: the BMP filter: uncompressed Windows bitmaps of 8, 24 and 32 bits per pixel. Pixels keep the
 * file's blue-green-red(-alpha) order; 8-bit files keep their palette as the file stores it. Rows are
 * returned top row first without the format's 4-byte row padding.
 * Depends on: tl_int (record helpers, debug lines), base (tracked memory, error word).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

enum {
    BMP_HEADER = 54,         // file header and the classic 40-byte information header
    BMP_FILE_HEADER = 14,    // the information header starts here
    BMP_DATA_OFFSET = 10,    // offset of the pixel data
    BMP_INFO_SIZE = 14,      // size of the information header
    BMP_WIDTH = 18,
    BMP_HEIGHT = 22,
    BMP_BITS = 28,
    BMP_COMPRESSION = 30,
    BMP_IMAGE_SIZE = 34,
    BMP_COLOURS_USED = 46,
    BMP_PALETTE_BYTES = 1024,  // 256 entries of 4 bytes
};

/* ---- internal ---- */

// Where the pixel data start: the file's own data offset when it points inside the file past the headers,
// else the end of the file minus the image size when a palette is present, else right after the header.
static int64 bmpDataStart(const uint8 *buffer, int32 size, int32 coloursUsed) {
    int64 offset = SYS_ReadLE32(buffer + BMP_DATA_OFFSET);
    if (offset >= BMP_HEADER && offset <= size) return offset;
    if (coloursUsed != 0) return (int64)size - SYS_ReadLE32(buffer + BMP_IMAGE_SIZE);
    return BMP_HEADER;
}

/* ---- filter ---- */

int32 bmpDetect(const uint8 *buffer, int32 size) {
    return size >= 2 && buffer[0] == 'B' && buffer[1] == 'M' ? 0 : TX_ERR_FORMAT;
}

pxBitmap bmpRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < BMP_HEADER) return txFail(nullptr, TX_ERR_SHORT);
    int32 width = (int32)SYS_ReadLE32(buffer + BMP_WIDTH);
    int32 fileHeight = (int32)SYS_ReadLE32(buffer + BMP_HEIGHT);
    int32 bits = (int16)SYS_ReadLE16(buffer + BMP_BITS);
    int32 compression = (int32)SYS_ReadLE32(buffer + BMP_COMPRESSION);
    int32 coloursUsed = (int32)SYS_ReadLE32(buffer + BMP_COLOURS_USED);
    if (bits <= 7 || bits == 16) return txFail(nullptr, TX_ERR_DEPTH);
    // A negative height marks a top-down file.
    bool topDown = fileHeight < 0;
    int32 height = topDown ? (fileHeight == INT32_MIN ? -1 : -fileHeight) : fileHeight;
    int64 pixelBytes = txLevelBytes(width, height, bits);
    int64 rowBytes = txLevelBytes(width, 1, bits);
    if (pixelBytes < 0 || rowBytes < 0) return txFail(nullptr, TX_ERR_SHORT);

    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "bmpRead: struct");
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits = bits;
    bitmap->mipmaps = 1;
    bitmap->type = TX_TYPE_BGR;
    bitmap->imagesize[0] = (uint32)pixelBytes;
    bitmap->subtype = bits == 24 ? TX_SUB_RGB
                      : bits == 32 ? TX_SUB_RGBA
                      : bits == 8  ? (coloursUsed != 0 ? TX_SUB_INDEXED : TX_SUB_LUMINANCE)
                                   : TX_SUB_OTHER;
    TX_MSG("TL][bmp", "BMP: %s\n", txCurrentName);
    TX_MSG("TL][bmp", " size: %dx%d bits: %d\n", width, height, bits);
    TX_MSG("TL][bmp", " clr used: %d\n", coloursUsed);
    TX_MSG("TL][bmp", " compression: %d\n", compression);
    TX_MSG("TL][bmp", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);

    int64 dataStart = bmpDataStart(buffer, size, coloursUsed);
    if (dataStart < BMP_HEADER || dataStart > size) return txFail(&bitmap, TX_ERR_SHORT);
    if (coloursUsed != 0) {
        int64 paletteStart = BMP_FILE_HEADER + (int64)SYS_ReadLE32(buffer + BMP_INFO_SIZE);
        if (paletteStart < BMP_HEADER || paletteStart > dataStart) paletteStart = BMP_HEADER;
        int64 paletteBytes = dataStart - paletteStart;
        if (paletteBytes > BMP_PALETTE_BYTES) paletteBytes = BMP_PALETTE_BYTES;
        bitmap->palette = (uint8 *)SYS_MemGet(BMP_PALETTE_BYTES, "bmpRead: palette");
        if (bitmap->palette == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
        memcpy(bitmap->palette, buffer + paletteStart, (size_t)paletteBytes);
    }

    // Rows in the file are padded to 4 bytes; the last row must be there in full.
    int64 stride = (rowBytes + 3) / 4 * 4;
    if (height > 0 && dataStart + stride * (height - 1) + rowBytes > size) return txFail(&bitmap, TX_ERR_SHORT);
    bitmap->image[0] = (uint8 *)TX_ALLOC(pixelBytes, "bmpRead: bitmap");
    if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
    // Empty rows (width 0) copy nothing, however many the header claims.
    for (int32 row = 0; rowBytes > 0 && row < height; row++) {
        int32 fileRow = topDown ? row : height - 1 - row;
        memcpy(bitmap->image[0] + (int64)row * rowBytes, buffer + dataStart + (int64)fileRow * stride,
               (size_t)rowBytes);
    }
    return bitmap;
}
