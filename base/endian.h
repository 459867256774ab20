/*
 * endian.h: little-endian numbers in byte buffers, as the file formats, packs and headers of the framework and
 * its tools store them; the caller has checked that the bytes are there.
 * Depends on: nothing (header only, so the tools that link no framework library use it too).
 */
#ifndef VELTROM_BASE_ENDIAN_H
#define VELTROM_BASE_ENDIAN_H

#include "base/types.h"

static inline uint16 SYS_ReadLE16(const uint8 *p) { return (uint16)(p[0] | p[1] << 8); }

static inline uint32 SYS_ReadLE32(const uint8 *p) {
    return (uint32)p[0] | (uint32)p[1] << 8 | (uint32)p[2] << 16 | (uint32)p[3] << 24;
}

static inline void SYS_WriteLE16(uint8 *p, uint32 value) {
    p[0] = (uint8)value;
    p[1] = (uint8)(value >> 8);
}

static inline void SYS_WriteLE32(uint8 *p, uint32 value) {
    SYS_WriteLE16(p, value);
    SYS_WriteLE16(p + 2, value >> 16);
}

#endif
