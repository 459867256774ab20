/*
 * types.h: fixed-width types and the source-position helpers shared by every framework module.
 * Depends on: nothing.
 */
#ifndef VELTROM_BASE_TYPES_H
#define VELTROM_BASE_TYPES_H

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

// The source file name without its directory, as log lines and allocation labels print it.
#define SYS_SRC __FILE_NAME__

#endif
