/*
 * _pnm.cpp: the PNM filter: binary greymaps (P5) and pixmaps (P6) with a maximum value of 255. Pixmaps are
 * returned blue-green-red like the other true-colour filters.
 * Depends on: tl_int (record helpers, debug lines), base (tracked memory, error word).
 */
#include <cstdio>
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

enum {
    PNM_LINE_MAX = 127,  // longest header line
};

// The header walk: position in the file and the line just read.
typedef struct pnmHeader_s {
    const uint8 *data;
    int32 size;
    int32 at;
    char line[PNM_LINE_MAX + 1];
} pnmHeader;

/* ---- internal ---- */

// The next header line that is not a comment, without its line feed; false when the file has no further
// complete line or the line is too long.
static bool pnmNextLine(pnmHeader *header) {
    for (;;) {
        int32 start = header->at;
        const uint8 *feed = (const uint8 *)memchr(header->data + start, '\n', (size_t)(header->size - start));
        if (feed == nullptr) return false;
        int32 length = (int32)(feed - (header->data + start));
        if (length > PNM_LINE_MAX) return false;
        memcpy(header->line, header->data + start, (size_t)length);
        header->line[length] = '\0';
        header->at = start + length + 1;
        if (header->line[0] != '#') return true;
    }
}

// Kind (1-6), width and height from the header, and the offset of the pixel data; false for a header that
// does not follow the rules.
static bool pnmParseHeader(pnmHeader *header, int32 *kind, int32 *width, int32 *height) {
    if (!pnmNextLine(header)) return false;
    if (strlen(header->line) != 2 || header->line[0] != 'P' || header->line[1] < '1' || header->line[1] > '6')
        return false;
    *kind = header->line[1] - '0';
    if (!pnmNextLine(header) || sscanf(header->line, "%d %d", width, height) != 2) return false;
    do {
        if (!pnmNextLine(header)) return false;
    } while (strcmp(header->line, "255") != 0);
    return *width >= 0 && *height >= 0;
}

/* ---- filter ---- */

int32 pnmDetect(const uint8 *buffer, int32 size) {
    if (size < 3 || buffer[0] != 'P' || (buffer[1] != '6' && buffer[1] != '5') || buffer[2] != '\n')
        return TX_ERR_FORMAT;
    return 0;
}

pxBitmap pnmRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size <= 0) return txFail(nullptr, TX_ERR_FORMAT);
    pnmHeader header = {};
    header.data = buffer;
    header.size = size;
    int32 kind = 0, width = 0, height = 0;
    if (!pnmParseHeader(&header, &kind, &width, &height) || (kind != 5 && kind != 6))
        return txFail(nullptr, TX_ERR_FORMAT);
    int32 bits = kind == 5 ? 8 : 24;
    int64 pixelBytes = txLevelBytes(width, height, bits);
    if (pixelBytes < 0 || header.at + pixelBytes > size) return txFail(nullptr, TX_ERR_SHORT);

    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "pnmRead: struct");
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits = bits;
    bitmap->subtype = kind == 5 ? TX_SUB_LUMINANCE : TX_SUB_RGB;
    bitmap->type = TX_TYPE_BGR;
    bitmap->mipmaps = 1;
    bitmap->imagesize[0] = (uint32)pixelBytes;
    TX_MSG("TL][pnm", "PNM: %s\n", txCurrentName);
    TX_MSG("TL][pnm", " size: %dx%d bits: %d\n", width, height, bits);
    TX_MSG("TL][pnm", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);

    bitmap->image[0] = (uint8 *)TX_ALLOC(pixelBytes, "bmpRead: bitmap");
    if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
    memcpy(bitmap->image[0], buffer + header.at, (size_t)pixelBytes);
    if (kind == 6) _txSwapRB(bitmap);  // the file is red first; the record says blue first
    return bitmap;
}
