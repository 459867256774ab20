/*
 * tga.h: tiny image fixtures written by hand: an uncompressed top-down TGA and a repeatable byte pattern.
 */
#ifndef VELTROM_TESTS_TGA_H
#define VELTROM_TESTS_TGA_H

#include <string>

namespace testutil {

// An uncompressed TGA, top row first, from raw pixels in the file's byte order (blue-green-red(-alpha)).
inline std::string tga(int width, int height, int bits, const std::string &pixels) {
    std::string header(18, '\0');
    header[2] = bits == 8 ? 3 : 2;
    header[12] = (char)(width & 0xFF);
    header[13] = (char)(width >> 8);
    header[14] = (char)(height & 0xFF);
    header[15] = (char)(height >> 8);
    header[16] = (char)bits;
    header[17] = 0x20;
    return header + pixels;
}

// size bytes that differ from pixel to pixel and from seed to seed.
inline std::string pattern(size_t size, int seed) {
    std::string out;
    for (size_t i = 0; i < size; i++) out.push_back((char)((i * 37 + seed * 11) & 0xFF));
    return out;
}

}  // namespace testutil

#endif
