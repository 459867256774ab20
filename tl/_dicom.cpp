/*
 * _dicom.cpp: the DICOM filter: uncompressed files with explicit little-endian elements. Samples per pixel,
 * rows and columns come from group 0x0028, the pixels from element (0x7FE0, 0x0010).
 * Depends on: tl_int (record helpers), base (tracked memory, error word).
 */
#include <cstring>

#include "tl/tl_int.h"

/* ---- types ---- */

enum {
    DICOM_PREAMBLE = 128,      // zero bytes before "DICM"
    DICOM_FIRST_ELEMENT = 132,
    DICOM_SHORT_HEADER = 8,    // group, element, representation, 16-bit length
    DICOM_LONG_HEADER = 12,    // group, element, "OB", reserved, 32-bit length
    DICOM_FIRST_OB = 14,       // the first "OB" element is taken as a fixed 14-byte element
    DICOM_GROUP_IMAGE = 0x0028,
    DICOM_SAMPLES = 0x0002,
    DICOM_ROWS = 0x0010,
    DICOM_COLUMNS = 0x0011,
    DICOM_GROUP_PIXELS = 0x7FE0,
    DICOM_PIXELS = 0x0010,
};

// What the element walk found.
typedef struct dicomScan_s {
    int32 samples, rows, columns;
    int64 pixelLength;  // length of the second "OB" element
    int64 pixelsAt;     // offset of the pixel data, -1 when none was met
    bool cutShort;      // an element ran past the end of the file
} dicomScan;

/* ---- internal ---- */

static void dicomWalk(const uint8 *buffer, int32 size, dicomScan *scan) {
    int64 at = DICOM_FIRST_ELEMENT;
    int32 obCount = 0;
    while (at + DICOM_SHORT_HEADER <= size) {
        const uint8 *element = buffer + at;
        uint16 group = SYS_ReadLE16(element), number = SYS_ReadLE16(element + 2);
        int64 valueAt, length;
        if (element[4] == 'O' && element[5] == 'B') {
            if (at + DICOM_LONG_HEADER > size) break;
            if (++obCount == 1) {
                at += DICOM_FIRST_OB;
                continue;
            }
            length = SYS_ReadLE32(element + 8);
            valueAt = at + DICOM_LONG_HEADER;
            scan->pixelLength = length;
        } else {
            length = SYS_ReadLE16(element + 6);
            valueAt = at + DICOM_SHORT_HEADER;
        }
        if (valueAt + length > size) {
            scan->cutShort = true;
            break;
        }
        const uint8 *value = buffer + valueAt;
        if (group == DICOM_GROUP_IMAGE && length >= 2) {
            if (number == DICOM_SAMPLES) scan->samples = SYS_ReadLE16(value);
            if (number == DICOM_ROWS) scan->rows = SYS_ReadLE16(value);
            if (number == DICOM_COLUMNS) scan->columns = SYS_ReadLE16(value);
        }
        if (group == DICOM_GROUP_PIXELS && number == DICOM_PIXELS) scan->pixelsAt = valueAt;
        at = valueAt + length;
    }
}

/* ---- filter ---- */

int32 dicomDetect(const uint8 *buffer, int32 size) {
    if (size < DICOM_FIRST_ELEMENT) return TX_ERR_FORMAT;
    for (int32 i = 0; i < DICOM_PREAMBLE; i++) {
        if (buffer[i] != 0) return TX_ERR_FORMAT;
    }
    return memcmp(buffer + DICOM_PREAMBLE, "DICM", 4) == 0 ? 0 : TX_ERR_FORMAT;
}

pxBitmap dicomRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size < DICOM_FIRST_ELEMENT) return txFail(nullptr, TX_ERR_SHORT);
    dicomScan scan = {};
    scan.pixelsAt = -1;
    dicomWalk(buffer, size, &scan);
    if (scan.pixelsAt < 0) return txFail(nullptr, scan.cutShort ? TX_ERR_SHORT : TX_ERR_FORMAT);
    int32 bits = scan.samples * 8;
    int64 imageBytes = txLevelBytes(scan.columns, scan.rows, bits);
    if (imageBytes <= 0) return txFail(nullptr, TX_ERR_FORMAT);
    // The pixel data must hold the whole image and lie inside the file.
    if (scan.pixelLength < imageBytes || scan.pixelsAt + scan.pixelLength > size)
        return txFail(nullptr, TX_ERR_SHORT);

    pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "bmpRead: struct");
    if (bitmap == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    bitmap->mipmaps = 1;
    bitmap->width = scan.columns;
    bitmap->height = scan.rows;
    bitmap->bits = bits;
    bitmap->type = TX_TYPE_BGR;
    bitmap->subtype = bits == 8 ? TX_SUB_LUMINANCE : TX_SUB_OTHER;
    bitmap->imagesize[0] = (uint32)imageBytes;
    bitmap->image[0] = (uint8 *)TX_ALLOC(scan.pixelLength, "buffer");
    if (bitmap->image[0] == nullptr) return txFail(&bitmap, ERR_NO_MEMORY);
    memcpy(bitmap->image[0], buffer + scan.pixelsAt, (size_t)scan.pixelLength);
    return bitmap;
}
