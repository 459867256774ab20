/*
 * TL.h: the texture library: the bitmap record, the file-input operations, the format filters and the public
 * calls that load, convert, shrink and release bitmaps.
 *
 * txLoad reads a whole file through the file-input table (by default the framework file layer, packs
 * included), picks the filter by the file's contents, decodes, then merges a companion alpha map, brings the
 * colour bytes into the requested byte order and shrinks by the texture quality.
 * Depends on: base (error word, log, tracked memory, options, file layer).
 */
#ifndef VELTROM_TL_TL_H
#define VELTROM_TL_TL_H

#include "base/cfg.h"
#include "base/types.h"

/* ---- types ---- */

#define TX_MAX_LEVELS 13

typedef uint32 TImageSizeArray[TX_MAX_LEVELS];
typedef uint8 *TImageArray[TX_MAX_LEVELS];

// Byte order of the colour data (`type`).
enum {
    TX_TYPE_BGR = 0,         // blue-green-red(-alpha), as TGA and BMP store it
    TX_TYPE_RGB = 1,         // red-green-blue(-alpha)
    TX_TYPE_COMPRESSED = 5,  // the levels hold DXT blocks; `subtype` is the GL compressed-format code
};

// Pixel layout (`subtype`) of uncompressed bitmaps.
enum {
    TX_SUB_RGB = 0,        // three channels
    TX_SUB_BGR = 1,        // three channels uploaded in BGR order
    TX_SUB_RGBA = 2,       // colour and alpha
    TX_SUB_LUMINANCE = 3,  // one grey channel
    TX_SUB_INDEXED = 4,    // one channel of palette indices
    TX_SUB_OTHER = -1,     // anything else
};

// Filter ids (`format`).
enum {
    TX_FORMAT_MEMORY = 0,
    TX_FORMAT_JPEG = 1,
    TX_FORMAT_BMP = 2,
    TX_FORMAT_PNG = 3,
    TX_FORMAT_DDS = 4,
    TX_FORMAT_QTX = 5,
    TX_FORMAT_PNM = 6,
    TX_FORMAT_DICOM = 7,
    TX_FORMAT_TGA = 9,
};

// Error codes of the texture library.
enum {
    TX_ERR_READ = 3,            // the file delivered fewer bytes than its size
    TX_ERR_FORMAT = 1000,       // no filter recognises the data / header not usable / fewer than 24 bits
    TX_ERR_SHORT = 1002,        // the file is shorter than its header promises
    TX_ERR_NO_ALPHA_MAP = 1003, // the companion alpha map is missing (the load still succeeds)
    TX_ERR_DEPTH = 1004,        // BMP depth of 1, 4, 16 bits or less
    TX_ERR_LOAD = 1005,         // the texture manager could not load the file
};

// txOptions codes.
enum {
    TX_OPT_QUALITY = 2,
    TX_OPT_BYTE_ORDER = 3,
    TX_OPT_GET_BYTE_ORDER = 12,
    TX_OPT_DXT1 = 0x83F0,  // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
    TX_OPT_DXT3 = 0x83F2,  // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
    TX_OPT_DXT5 = 0x83F3,  // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
};

// The bitmap record; it and every buffer are tracked allocations released with txFree.
typedef struct txBitmap_s {
    int32 type;
    int32 subtype;
    int32 format;
    int32 width;
    int32 height;
    int32 bits;
    int32 mipmaps;
    uint8 *palette;  // 256 entries of (red, green, blue, 0) for indexed images, else null
    TImageSizeArray imagesize;
    TImageArray image;
    int32 sample_bits;  // 16 when every sample has two bytes, most significant first (16-bit PNG); else 0
} txBitmap, *pxBitmap;

// File-input operations; at most one file is open at a time.
typedef struct txFunctions_s {
    int32 (*fOpen)(const char *name);  // 0 or non-zero
    uint8 *(*fRead)(void);             // the whole open file in a new tracked buffer, or null
    int32 (*fFSize)(void);             // size of the open file
    int32 (*fClose)(void);             // 0
    int32 (*fSize)(const char *name);  // size by name, negative when missing (carried, not called)
} txFunctions, *pxFunctions;

// One format filter. The detector sees the buffer and the number of file bytes in it.
typedef struct txFilter_s {
    int32 id;
    const char *name;
    const char *description;
    int32 (*detect)(const uint8 *buffer, int32 size);  // 0 when the data are this format
    pxBitmap (*read)(const uint8 *buffer, int32 size); // a new record, or null with an error code
} txFilter;

/* ---- public ---- */

void txInit(pxFunctions functions);
// The texture library's options ("debug-tl", "disable-dxt1" ...), read by txInit.
extern const SYS_Option_t txOptionTable[];
pxBitmap txLoad(const char *name);
int32 txFree(pxBitmap *bitmap);
int32 txOptions(int32 code, int32 value);
pxBitmap txCreateDummy(int32 kind, int32 width, int32 height);
int32 txScale(pxBitmap bitmap, int32 width, int32 height);
int32 tx24to32(pxBitmap bitmap);
int32 txSwapRB(pxBitmap bitmap);
// Brings a record of 16-bit samples to 8 bits per sample (rounded), with the layout of its channel count:
// grey, grey and alpha, RGB or RGBA. Other records are left as they are. 0, or -1 with error 5.
int32 txTo8BitSamples(pxBitmap bitmap);

// The filter table in detection order, and its length (for tools and tests).
const txFilter *txFilters(int32 *count);

// DXT software decoders: blocks of one level into w x h pixels of 24 or 32 bits, red first.
void dxt1Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits);
void dxt3Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits);
void dxt5Decompress(const uint8 *blocks, uint8 *out, int32 width, int32 height, int32 bits);

#endif
