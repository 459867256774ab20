/*
 * imgwrite.h: the picture files the tools write: 24-bit TGA (the pack's generated textures) and 8-bit RGBA PNG
 * (the icon, dialog pictures). A file that cannot be written whole is removed, so no half picture is left for a
 * build step to pick up.
 * Depends on: libpng.
 */
#ifndef VELTROM_TOOLS_IMGWRITE_H
#define VELTROM_TOOLS_IMGWRITE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Linear values of 0..1 as bytes, rounded to the nearest; values outside are clipped.
std::vector<uint8_t> imgLinearToBytes(const float *values, size_t count);

// rgb: width x height pixels of red, green and blue bytes, top row first; stored uncompressed, top row first.
bool imgWriteTga(const char *path, int width, int height, const uint8_t *rgb);

// rgba: width x height pixels of red, green, blue and alpha bytes, top row first, or bottom row first (as GL
// reads a frame buffer) when bottomUp is set.
bool imgWritePng(const char *path, int width, int height, const uint8_t *rgba, bool bottomUp);

#endif
