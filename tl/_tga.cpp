/*
 * _tga.cpp: the TGA filter: uncompressed true-colour, greyscale and colour-mapped Targa files. True colour
 * keeps the file's blue-green-red(-alpha) order; colour-mapped images are expanded to 24-bit red-first
 * pixels; bottom-up files are turned top row first.
 * Depends on: tl_int (record helpers), base (tracked memory, error word).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

enum {
    TGA_HEADER = 18,
    TGA_TOP_LEFT = 0x20,  // descriptor bit: rows stored top first
};

/* ---- internal ---- */

// Exchanges row i with row height-1-i; false when the line buffer cannot be had.
static bool tgaFlipRows(uint8 *data, int32 width, int32 height, int32 bits, const char *label) {
    int64 row = txLevelBytes(width, 1, bits);
    if (row <= 0 || height < 2) return true;
    uint8 *line = (uint8 *)TX_ALLOC(row, label);
    if (line == nullptr) return false;
    for (int32 i = 0; i < height / 2; i++) {
        uint8 *top = data + (int64)i * row;
        uint8 *bottom = data + (int64)(height - 1 - i) * row;
        memcpy(line, top, (size_t)row);
        memcpy(top, bottom, (size_t)row);
        memcpy(bottom, line, (size_t)row);
    }
    SYS_MemFree(&line);
    return true;
}

// Reads the colour map at `map` into a 256-entry red-first palette (24- and 32-bit entries).
static void tgaReadMap(const uint8 *map, int32 length, int32 entryBits, uint8 *palette) {
    int32 step = entryBits / 8;
    if (entryBits != 24 && entryBits != 32) return;  // other entry sizes leave the palette black
    for (int32 i = 0; i < length && i < 256; i++) {
        const uint8 *entry = map + (int64)i * step;
        palette[i * 4 + 0] = entry[2];
        palette[i * 4 + 1] = entry[1];
        palette[i * 4 + 2] = entry[0];
        palette[i * 4 + 3] = 0;
    }
}

/* ---- filter ---- */

int32 tgaDetect(const uint8 *buffer, int32 size) {
    static const uint8 trueColour[] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    static const uint8 colourMapped[] = {0x01, 0x01, 0x00, 0x00, 0x00};
    static const uint8 greyscale[] = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (size < 8) return TX_ERR_FORMAT;
    if (memcmp(buffer + 1, trueColour, sizeof(trueColour)) == 0) return 0;
    if (memcmp(buffer + 1, colourMapped, sizeof(colourMapped)) == 0) return 0;
    if (memcmp(buffer + 1, greyscale, sizeof(greyscale)) == 0) return 0;
    return TX_ERR_FORMAT;
}

pxBitmap tgaRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < TGA_HEADER) return txFail(nullptr, TX_ERR_SHORT);
    int32 idLength = buffer[0];
    int32 mapLength = SYS_ReadLE16(buffer + 5);
    int32 mapEntryBits = buffer[7];
    int32 width = (int16)SYS_ReadLE16(buffer + 12);
    int32 height = (int16)SYS_ReadLE16(buffer + 14);
    int32 bits = buffer[16];
    int32 descriptor = buffer[17];
    int64 pixelBytes = txLevelBytes(width, height, bits);
    if (pixelBytes < 0) return txFail(nullptr, TX_ERR_SHORT);

    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "tgaRead: struct");
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits = bits;
    bitmap->type = TX_TYPE_BGR;
    bitmap->mipmaps = 1;
    bitmap->imagesize[0] = (uint32)pixelBytes;
    bitmap->subtype = bits == 24 ? TX_SUB_RGB
                      : bits == 32 ? TX_SUB_RGBA
                      : bits == 8  ? (mapLength != 0 ? TX_SUB_INDEXED : TX_SUB_LUMINANCE)
                                   : TX_SUB_OTHER;

    int64 dataStart = TGA_HEADER + idLength;
    // The expansion below takes one byte per index: other index depths cannot be colour-mapped pixels.
    if (mapLength != 0 && bits != 8) return txFail(&bitmap, TX_ERR_FORMAT);
    if (mapLength != 0) {
        int64 mapBytes = (int64)mapLength * ((mapEntryBits + 7) / 8);
        if (dataStart + mapBytes + pixelBytes > size) return txFail(&bitmap, TX_ERR_SHORT);
        bitmap->palette = (uint8 *)SYS_MemGet(1024, "tgaRead: palette");
        if (bitmap->palette == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
        tgaReadMap(buffer + dataStart, mapLength, mapEntryBits, bitmap->palette);
        dataStart += mapBytes;
        // Expand every index to the three colour bytes of its entry.
        int64 expanded = pixelBytes * 3;
        if ((uint64)expanded > TX_MAX_BYTES) return txFail(&bitmap, TX_ERR_SHORT);
        bitmap->image[0] = (uint8 *)TX_ALLOC(expanded, "tgaRead: bitmap");
        if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
        const uint8 *indices = buffer + dataStart;
        for (int64 i = 0; i < pixelBytes; i++) memcpy(bitmap->image[0] + i * 3, bitmap->palette + indices[i] * 4, 3);
        bitmap->imagesize[0] = (uint32)expanded;
        bitmap->subtype = TX_SUB_RGB;
        bitmap->bits = 24;
        bitmap->type = TX_TYPE_RGB;  // the palette entries are red first
        SYS_MemFree(&bitmap->palette);
    } else {
        if (dataStart + pixelBytes > size) return txFail(&bitmap, TX_ERR_SHORT);
        bitmap->image[0] = (uint8 *)TX_ALLOC(pixelBytes, "tgaRead: bitmap");
        if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
        memcpy(bitmap->image[0], buffer + dataStart, (size_t)pixelBytes);
    }

    if (descriptor & TGA_TOP_LEFT) return bitmap;
    if (!tgaFlipRows(bitmap->image[0], bitmap->width, bitmap->height, bitmap->bits, "tgaRead: line"))
        return txFail(&bitmap, ERR_NO_MEMORY);
    return bitmap;
}
