/*
 * _ddz.cpp: the QTX filter: the framework's container of DXT levels, each stored as a compressed block
 * (positive length) or raw (zero or negative length). Levels stay compressed for the driver or are decoded,
 * as in the DDS filter, and the texture quality drops the largest ones.
 * Depends on: _dds (block formats, decoders, quality skip), base (compressed blocks, tracked memory, error
 * word).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

/* ---- internal ---- */

// Puts one stored level into slot `kept`: its blocks (compressed or raw) become the level's blocks or its
// decoded pixels. 0, or the error code.
static int32 ddzPutLevel(pxBitmap bitmap, int32 kept, const txDxtFormat *format, bool keep, const uint8 *stored,
                         int64 length, int32 w, int32 h) {
    uint64 need = txDxtLevelBytes(format, w, h);
    const uint8 *blocks = stored;
    uint64 have = (uint64)(length > 0 ? 0 : -length);
    void *unpacked = nullptr;
    if (length > 0) {
        uint32 unpackedLength = 0;
        if (SYS_ZUncompressEx(stored, (uint32)length, &unpacked, &unpackedLength) != 0) return errGetLastError();
        blocks = (const uint8 *)unpacked;
        have = unpackedLength;
    }
    if (have < need) {
        SYS_MemFree(&unpacked);
        return TX_ERR_SHORT;
    }
    if (keep && unpacked != nullptr) {  // the unpacked block is the level
        bitmap->image[kept] = (uint8 *)unpacked;
        bitmap->imagesize[kept] = (uint32)have;
        return 0;
    }
    if (keep) {
        bitmap->image[kept] = (uint8 *)TX_ALLOC(have, "ddzRead: dec.nocomp.");
        if (bitmap->image[kept] == nullptr) return ERR_NO_MEMORY;
        memcpy(bitmap->image[kept], blocks, have);
        bitmap->imagesize[kept] = (uint32)have;
        return 0;
    }
    bitmap->image[kept] = txDxtDecodeLevel(format, blocks, w, h, &bitmap->imagesize[kept],
                                           "ddzRead: bitmap (mipmap, decompress)");
    SYS_MemFree(&unpacked);
    return bitmap->image[kept] != nullptr ? 0 : ERR_NO_MEMORY;
}

/* ---- filter ---- */

int32 ddzDetect(const uint8 *buffer, int32 size) {
    if (size >= 4 && (memcmp(buffer, "DDZ ", 4) == 0 || memcmp(buffer, "QTX ", 4) == 0)) return 0;
    errSetLastError(TX_ERR_FORMAT);
    return TX_ERR_FORMAT;
}

pxBitmap ddzRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < QTX_HEADER) return txFail(nullptr, TX_ERR_SHORT);
    txDxtHeader header = txQtxHeader(buffer);
    int32 width = (int32)header.width, height = (int32)header.height, levels = (int32)header.levels;
    if (width < 0 || height < 0) return txFail(nullptr, TX_ERR_SHORT);
    txDxtRead read;
    pxBitmap bitmap = txDxtBegin(header.fourcc, levels, &read);
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    TX_MSG("TL][ddz", "DDZ: %s\n", txCurrentName);
    TX_MSG("TL][ddz", " size: %dx%d bits: %d (%s)\n", width, height, bitmap->bits, read.format->name);
    TX_MSG("TL][ddz", " mipmap level: %d\n", levels);
    TX_MSG("TL][ddz", " size: %d\n", size - QTX_HEADER);
    TX_MSG("TL][ddz", " decode: %s\n", read.keep ? "no" : "yes");

    int64 at = QTX_HEADER;
    for (int32 level = 0; level < levels && (width != 0 || height != 0); level++, width >>= 1, height >>= 1) {
        if (at + 4 > size) return txFail(&bitmap, TX_ERR_SHORT);
        int64 length = (int32)SYS_ReadLE32(buffer + at);
        int64 stored = length > 0 ? length : -length;
        at += 4;
        if (stored > size - at) return txFail(&bitmap, TX_ERR_SHORT);
        int32 kept = level - read.skip;
        if (kept >= 0 && kept < TX_MAX_LEVELS) {
            int32 w = width > 0 ? width : 1, h = height > 0 ? height : 1;
            if (kept == 0) bitmap->width = w, bitmap->height = h;
            int32 code = ddzPutLevel(bitmap, kept, read.format, read.keep, buffer + at, length, w, h);
            if (code != 0) return txFail(&bitmap, code);
            bitmap->mipmaps = kept + 1;
        }
        at += stored;
    }
    if (bitmap->mipmaps == 0) return txFail(&bitmap, TX_ERR_FORMAT);
    return bitmap;
}
