/*
 * dxt.h: the file layouts of DXT textures, in one place for the texture library's DDS and QTX filters and the
 * qtxwrite tool that turns the one into the other: where the DDS header keeps the sizes, level count and
 * FourCC, the QTX container's header, the block size of a FourCC and the bytes a level of 4 x 4 blocks takes.
 * The caller has checked that a whole header is there before reading it.
 * Depends on: base/endian.h (header only).
 */
#ifndef VELTROM_TL_DXT_H
#define VELTROM_TL_DXT_H

#include <cstring>

#include "base/endian.h"

enum {
    DDS_HEADER = 128,  // "DDS ", then the 124-byte header
    DDS_HEIGHT = 12,
    DDS_WIDTH = 16,
    DDS_MIPMAPS = 28,
    DDS_FOURCC = 84,
    QTX_HEADER = 14,  // "QTX " (or "DDZ "), int16 width and height, FourCC, int16 level count
    QTX_WIDTH = 4,
    QTX_HEIGHT = 6,
    QTX_FOURCC = 8,
    QTX_LEVELS = 12,
    QTX_MAX_SIDE = 32767,  // the container keeps sizes and the level count as int16
};

// What a header says of the texture: the first level's size, the stored level count and the FourCC.
typedef struct txDxtHeader_s {
    int64 width, height;
    int64 levels;
    const uint8 *fourcc;
} txDxtHeader;

static inline txDxtHeader txDdsHeader(const uint8 *file) {
    return {SYS_ReadLE32(file + DDS_WIDTH), SYS_ReadLE32(file + DDS_HEIGHT), SYS_ReadLE32(file + DDS_MIPMAPS),
            file + DDS_FOURCC};
}

static inline txDxtHeader txQtxHeader(const uint8 *file) {
    return {(int16)SYS_ReadLE16(file + QTX_WIDTH), (int16)SYS_ReadLE16(file + QTX_HEIGHT),
            (int16)SYS_ReadLE16(file + QTX_LEVELS), file + QTX_FOURCC};
}

// Bytes of one 4 x 4 block for a FourCC: 8 for DXT1, 16 for DXT3 and DXT5, 0 for any other.
static inline int32 txDxtBlockBytes(const uint8 *fourcc) {
    if (memcmp(fourcc, "DXT1", 4) == 0) return 8;
    return memcmp(fourcc, "DXT3", 4) == 0 || memcmp(fourcc, "DXT5", 4) == 0 ? 16 : 0;
}

// Bytes a width x height level of blocks takes (each dimension at least one block).
static inline uint64 txDxtBlocksBytes(int64 width, int64 height, int32 blockBytes) {
    uint64 across = width > 4 ? (uint64)(width + 3) / 4 : 1;
    uint64 down = height > 4 ? (uint64)(height + 3) / 4 : 1;
    return across * down * (uint64)blockBytes;
}

#endif
