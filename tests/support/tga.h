/*
 * tga.h: tiny image fixtures written by hand: an uncompressed top-down TGA and a repeatable byte pattern.
 */
#ifndef VELTROM_TESTS_TGA_H
#define VELTROM_TESTS_TGA_H

#include <string>

namespace testutil {

// An 18-byte TGA header: the image type (1 colour-mapped, 2 true colour, 3 grey), the size, the bits a pixel
// and the descriptor (0x20: top row first). The ID length and the colour map fields are 0 for the caller to set.
inline std::string tgaHeader(int type, int width, int height, int bits, int descriptor) {
    std::string header(18, '\0');
    header[2] = (char)type;
    header[12] = (char)(width & 0xFF);
    header[13] = (char)(width >> 8);
    header[14] = (char)(height & 0xFF);
    header[15] = (char)(height >> 8);
    header[16] = (char)bits;
    header[17] = (char)descriptor;
    return header;
}

// An uncompressed TGA, top row first, from raw pixels in the file's byte order (blue-green-red(-alpha)).
inline std::string tga(int width, int height, int bits, const std::string &pixels) {
    return tgaHeader(bits == 8 ? 3 : 2, width, height, bits, 0x20) + pixels;
}

// size bytes that differ from pixel to pixel and from seed to seed.
inline std::string pattern(size_t size, int seed) {
    std::string out;
    for (size_t i = 0; i < size; i++) out.push_back((char)((i * 37 + seed * 11) & 0xFF));
    return out;
}

}  // namespace testutil

#endif
