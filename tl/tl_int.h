/*
 * tl_int.h: what the texture library's units share among themselves: the library state the filters read,
 * the converters without the error-word reset, little-endian readers, size checks and the filter entries.
 * Depends on: TL.h, base (log, tracked memory).
 */
#ifndef VELTROM_TL_TL_INT_H
#define VELTROM_TL_TL_INT_H

#include "base/endian.h"
#include "base/sys.h"
#include "tl/TL.h"
#include "tl/dxt.h"

/* ---- library state (TL) ---- */

extern int32 txDebug;             // "debug-tl"
extern int32 txQuality;           // 0 full size, 1 half, 2 quarter
extern int32 txDxtUpload[3];      // keep DXT1 / DXT3 / DXT5 blocks compressed
extern const char *txCurrentName; // the file being loaded, for the filters' log lines

// Debug lines of the library and its filters: written at level 2 only while "debug-tl" is on.
#define TX_MSG(tag, fmt, ...) \
    do { \
        if (txDebug) SYS_MSG(2, tag, fmt, ##__VA_ARGS__); \
    } while (0)

/* ---- converters without the error-word reset (converters) ---- */

int32 _txSwapRB(pxBitmap bitmap);
int32 _tx24to32(pxBitmap bitmap);
int32 _txScale(pxBitmap bitmap, int32 width, int32 height);

/* ---- default file input (read) ---- */

extern const txFunctions txDefaultFunctions;

/* ---- helpers for the readers ---- */

// Largest level a record may hold; sizes are kept in int32 by the file layer and the uploads.
#define TX_MAX_BYTES ((uint64)INT32_MAX)

// Byte size of a width x height level of the given depth, or -1 when a dimension is negative or the size
// does not fit TX_MAX_BYTES.
static inline int64 txLevelBytes(int64 width, int64 height, int64 bits) {
    if (width < 0 || height < 0 || bits < 0) return -1;
    uint64 size = (uint64)width * (uint64)height * (uint64)(bits / 8);
    return size > TX_MAX_BYTES ? -1 : (int64)size;
}

// A tracked buffer of at least one byte (the allocator refuses zero).
#define TX_ALLOC(size, label) SYS_MemGet((size) > 0 ? (size_t)(size) : 1, (label))

// Releases a half-built record and sets the code; always null, so readers can `return txFail(&b, code)`.
pxBitmap txFail(pxBitmap *bitmap, int32 code);

/* ---- the filters ---- */

int32 bmpDetect(const uint8 *buffer, int32 size);
pxBitmap bmpRead(const uint8 *buffer, int32 size);
int32 pngDetect(const uint8 *buffer, int32 size);
pxBitmap pngRead(const uint8 *buffer, int32 size);
int32 tgaDetect(const uint8 *buffer, int32 size);
pxBitmap tgaRead(const uint8 *buffer, int32 size);
int32 jpegDetect(const uint8 *buffer, int32 size);
pxBitmap jpegRead(const uint8 *buffer, int32 size);
int32 ddsDetect(const uint8 *buffer, int32 size);
pxBitmap ddsRead(const uint8 *buffer, int32 size);
int32 ddzDetect(const uint8 *buffer, int32 size);
pxBitmap ddzRead(const uint8 *buffer, int32 size);
int32 pnmDetect(const uint8 *buffer, int32 size);
pxBitmap pnmRead(const uint8 *buffer, int32 size);
int32 dicomDetect(const uint8 *buffer, int32 size);
pxBitmap dicomRead(const uint8 *buffer, int32 size);

/* ---- shared by the DDS and QTX readers (_dds) ---- */

// Block format of a FourCC: bytes per 4 x 4 block, GL code, decoder, bits when decoded, DXT flag index.
typedef struct txDxtFormat_s {
    const char *name;   // "DXT1", "DXT3", "DXT5" or "unknown"
    int32 blockBytes;   // 8 or 16
    int32 glFormat;     // GL compressed-format code, 0 for unknown
    int32 bits;         // 24 or 32
    int32 flag;         // index into txDxtUpload, -1 for unknown
    void (*decode)(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits);
} txDxtFormat;

const txDxtFormat *txDxtFormatOf(const uint8 *fourcc);
// Bytes of blocks a w x h level takes (each dimension at least one block).
uint64 txDxtLevelBytes(const txDxtFormat *format, int64 width, int64 height);
// How a DDS or QTX texture is read: its block format, whether the blocks stay compressed for the upload and
// how many of the largest levels the texture quality drops.
typedef struct txDxtRead_s {
    const txDxtFormat *format;
    int32 keep;
    int32 skip;
} txDxtRead;
// Starts reading a texture of the FourCC with that many stored levels: fills *read and returns a new record
// set up for its levels (kept blocks or decoded pixels); null when memory runs out.
pxBitmap txDxtBegin(const uint8 *fourcc, int32 levels, txDxtRead *read);
// Levels to skip for the texture quality; never all of them.
int32 txDxtSkip(int32 levels);
// Whether the blocks are kept compressed for the upload.
int32 txDxtKeep(const txDxtFormat *format);
// Decodes one level into a new tracked buffer (w x h x bits/8 bytes, at least 64); null with error 5.
uint8 *txDxtDecodeLevel(const txDxtFormat *format, const uint8 *blocks, int32 width, int32 height,
                        uint32 *size, const char *label);

#endif
