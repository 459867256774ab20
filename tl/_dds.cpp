/*
 * _dds.cpp: the DDS filter and the DXT1/3/5 software decoders shared with the QTX filter. DDS levels stay
 * compressed for the driver when the matching DXT upload flag is set, otherwise they are decoded into
 * red-first RGB (DXT1) or RGBA (DXT3, DXT5) levels. The texture quality drops the largest levels.
 * Depends on: tl_int (library state, record helpers, debug lines), dxt.h (file layouts), base (tracked memory,
 * error word, log).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

// One decoded 4 x 4 block: red, green, blue, alpha of each pixel, row by row.
typedef uint8 dxtBlock[16][4];

/* ---- state ---- */

// Block formats by FourCC; the last entry serves every other FourCC (kept as 16-byte blocks).
static const txDxtFormat dxtFormats[] = {
    {"DXT1", 8, TX_OPT_DXT1, 24, 0, dxt1Decompress},   // DXT1: colour, 1-bit alpha
    {"DXT3", 16, TX_OPT_DXT3, 32, 1, dxt3Decompress},  // DXT3: explicit 4-bit alpha
    {"DXT5", 16, TX_OPT_DXT5, 32, 2, dxt5Decompress},  // DXT5: interpolated alpha
    {"unknown", 16, 0, 32, -1, nullptr},               // anything else
};

/* ---- internal: block decoding ---- */

// 5:6:5 colour to 8-bit channels, without replicating the high bits into the low ones.
static void dxtExpand(uint16 colour, uint8 *out) {
    out[0] = (uint8)((colour >> 8) & 0xF8);
    out[1] = (uint8)(((colour >> 5) << 2) & 0xFF);
    out[2] = (uint8)((colour & 0x1F) << 3);
    out[3] = 255;
}

// The colour part of a block; `fourColours` forces the four-colour rule (DXT3, DXT5).
static void dxtColourBlock(const uint8 *block, bool fourColours, dxtBlock out) {
    uint16 c0 = SYS_ReadLE16(block), c1 = SYS_ReadLE16(block + 2);
    uint8 palette[4][4];
    dxtExpand(c0, palette[0]);
    dxtExpand(c1, palette[1]);
    if (fourColours || c0 > c1) {
        for (int32 c = 0; c < 3; c++) {
            palette[2][c] = (uint8)((2 * palette[0][c] + palette[1][c] + 1) / 3);
            palette[3][c] = (uint8)((palette[0][c] + 2 * palette[1][c] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int32 c = 0; c < 3; c++) palette[2][c] = (uint8)((palette[0][c] + palette[1][c]) >> 1);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
    uint32 indices = SYS_ReadLE32(block + 4);
    for (int32 p = 0; p < 16; p++) memcpy(out[p], palette[(indices >> (2 * p)) & 3], 4);
}

static void dxt3AlphaBlock(const uint8 *block, dxtBlock out) {
    for (int32 row = 0; row < 4; row++) {
        uint16 nibbles = SYS_ReadLE16(block + 2 * row);
        for (int32 i = 0; i < 4; i++) out[row * 4 + i][3] = (uint8)(((nibbles >> (4 * i)) & 0xF) * 17);
    }
}

static void dxt5AlphaBlock(const uint8 *block, dxtBlock out) {
    uint8 alpha[8];
    int32 a0 = block[0], a1 = block[1];
    alpha[0] = (uint8)a0;
    alpha[1] = (uint8)a1;
    if (a0 > a1) {
        for (int32 k = 2; k < 8; k++) alpha[k] = (uint8)(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    } else {
        for (int32 k = 2; k < 6; k++) alpha[k] = (uint8)(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint32 upper = block[2] | (block[3] << 8) | (block[4] << 16);  // rows 0 and 1
    uint32 lower = block[5] | (block[6] << 8) | (block[7] << 16);  // rows 2 and 3
    for (int32 p = 0; p < 8; p++) out[p][3] = alpha[(upper >> (3 * p)) & 7];
    for (int32 p = 0; p < 8; p++) out[p + 8][3] = alpha[(lower >> (3 * p)) & 7];
}

// Writes the pixels of a decoded block that lie inside the level.
static void dxtPutBlock(dxtBlock block, uint8 *out, int32 width, int32 height, int32 bx, int32 by,
                        int32 bytes) {
    for (int32 j = 0; j < 4 && by * 4 + j < height; j++) {
        uint8 *row = out + ((int64)(by * 4 + j) * width + bx * 4) * bytes;
        for (int32 i = 0; i < 4 && bx * 4 + i < width; i++) memcpy(row + i * bytes, block[j * 4 + i], bytes);
    }
}

// Walks the blocks of a level: 0 DXT1, 1 DXT3, 2 DXT5.
static void dxtDecode(int32 kind, const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits) {
    int32 bytes = bits / 8;
    int32 across = width > 4 ? (width + 3) / 4 : 1;
    int32 down = height > 4 ? (height + 3) / 4 : 1;
    int32 blockBytes = kind == 0 ? 8 : 16;
    dxtBlock block;
    for (int32 by = 0; by < down; by++) {
        for (int32 bx = 0; bx < across; bx++, blocks += blockBytes) {
            if (kind == 0) {
                dxtColourBlock(blocks, false, block);
            } else {
                dxtColourBlock(blocks + 8, true, block);
                if (kind == 1) dxt3AlphaBlock(blocks, block);
                else dxt5AlphaBlock(blocks, block);
            }
            dxtPutBlock(block, out, width, height, bx, by, bytes);
        }
    }
}

/* ---- shared with the QTX filter ---- */

const txDxtFormat *txDxtFormatOf(const uint8 *fourcc) {
    for (int32 i = 0; i < 3; i++) {
        if (memcmp(fourcc, dxtFormats[i].name, 4) == 0) return &dxtFormats[i];
    }
    return &dxtFormats[3];
}

uint64 txDxtLevelBytes(const txDxtFormat *format, int64 width, int64 height) {
    return txDxtBlocksBytes(width, height, format->blockBytes);
}

pxBitmap txDxtBegin(const uint8 *fourcc, int32 levels, txDxtRead *read) {
    read->format = txDxtFormatOf(fourcc);
    read->keep = txDxtKeep(read->format);
    read->skip = txDxtSkip(levels);
    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "ddsRead: struct");
    if (bitmap == nullptr) return nullptr;
    bitmap->bits = read->format->bits;
    bitmap->type = read->keep ? TX_TYPE_COMPRESSED : TX_TYPE_RGB;
    bitmap->subtype = read->keep ? read->format->glFormat : read->format->bits == 24 ? TX_SUB_RGB : TX_SUB_RGBA;
    return bitmap;
}

int32 txDxtSkip(int32 levels) {
    if (levels <= 1) return 0;
    int32 skip = txQuality == 1 ? 1 : txQuality == 2 ? 2 : 0;
    return skip < levels ? skip : levels - 1;
}

int32 txDxtKeep(const txDxtFormat *format) { return format->flag < 0 || txDxtUpload[format->flag] != 0; }

uint8 *txDxtDecodeLevel(const txDxtFormat *format, const uint8 *blocks, int32 width, int32 height,
                        uint32 *size, const char *label) {
    int64 bytes = txLevelBytes(width, height, format->bits);
    uint8 *out = bytes >= 0 ? (uint8 *)SYS_MemGet(bytes < 64 ? 64 : (size_t)bytes, label) : nullptr;
    if (out == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    format->decode(blocks, out, width, height, format->bits);
    *size = (uint32)bytes;
    return out;
}

/* ---- public decoders ---- */

void dxt1Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits) {
    SYS_MSG(2, "TL][dds", "wxh %dx%d\n", width, height);
    SYS_MSG(2, "TL][dds", "d: %d\n", bits / 8);
    dxtDecode(0, blocks, out, width, height, bits);
}

void dxt3Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits) {
    dxtDecode(1, blocks, out, width, height, bits);
}

void dxt5Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits) {
    dxtDecode(2, blocks, out, width, height, bits);
}

/* ---- filter ---- */

int32 ddsDetect(const uint8 *buffer, int32 size) {
    return size >= 4 && memcmp(buffer, "DDS ", 4) == 0 ? 0 : TX_ERR_FORMAT;
}

pxBitmap ddsRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < DDS_HEADER) return txFail(nullptr, TX_ERR_SHORT);
    txDxtHeader header = txDdsHeader(buffer);
    int64 width = header.width, height = header.height;
    int32 levels = (int32)header.levels;
    if (levels <= 0) levels = 1;
    txDxtRead read;
    pxBitmap bitmap = txDxtBegin(header.fourcc, levels, &read);
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    TX_MSG("TL][dds", "DDS: %s\n", txCurrentName);
    TX_MSG("TL][dds", " size: %dx%d bits: %d (%s)\n", (int32)width, (int32)height, bitmap->bits, read.format->name);
    TX_MSG("TL][dds", " mipmap level: %d\n", levels);
    TX_MSG("TL][dds", " size: %d\n", size - DDS_HEADER);
    TX_MSG("TL][dds", " decode: %s\n", read.keep ? "no" : "yes");

    int64 at = DDS_HEADER;
    for (int32 level = 0; level < levels && (width != 0 || height != 0); level++, width >>= 1, height >>= 1) {
        uint64 bytes = txDxtLevelBytes(read.format, width, height);
        if (bytes > (uint64)(size - at)) return txFail(&bitmap, TX_ERR_SHORT);
        int32 kept = level - read.skip;
        if (kept >= 0 && kept < TX_MAX_LEVELS) {
            int32 w = width > 0 ? (int32)width : 1, h = height > 0 ? (int32)height : 1;
            if (kept == 0) bitmap->width = w, bitmap->height = h;
            if (read.keep) {
                bitmap->image[kept] = (uint8 *)TX_ALLOC(bytes, "ddsRead: bitmap (mipmap)");
                if (bitmap->image[kept] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
                memcpy(bitmap->image[kept], buffer + at, bytes);
                bitmap->imagesize[kept] = (uint32)bytes;
            } else {
                bitmap->image[kept] = txDxtDecodeLevel(read.format, buffer + at, w, h, &bitmap->imagesize[kept],
                                                       "ddsRead: bitmap (mipmap, decompress)");
                if (bitmap->image[kept] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
            }
            bitmap->mipmaps = kept + 1;
        }
        at += (int64)bytes;
    }
    if (bitmap->mipmaps == 0) return txFail(&bitmap, TX_ERR_FORMAT);
    return bitmap;
}
