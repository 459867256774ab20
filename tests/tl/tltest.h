/*
 * tltest.h: helpers of the texture suites: ImageMagick runs (fixtures and reference decodes), the framework
 * start, byte helpers for hand-made and damaged files, and comparisons of decoded pixels.
 */
#ifndef VELTROM_TESTS_TL_TLTEST_H
#define VELTROM_TESTS_TL_TLTEST_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/sys.h"
#include "testutil.h"
#include "tl/TL.h"

namespace tltest {

// The output of a shell command (standard output only); *status gets its exit code.
inline std::string run(const std::string &command, int *status = nullptr) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    int result = pclose(pipe);
    if (status) *status = testutil::exitStatus(result);
    return output;
}

// Runs ImageMagick's convert with the arguments; true when it succeeded.
inline bool convert(const std::string &arguments) {
    int status = -1;
    run("convert " + arguments + " 2>&1", &status);
    return status == 0;
}

// ImageMagick's own decode of a file as 8-bit samples, top row first: map "rgb", "rgba" or "gray".
// (ImageMagick keeps a bottom-up TGA's rows in file order and records the orientation; -auto-orient
// applies it.)
inline std::string reference(const std::string &file, const std::string &map) {
    return run("convert '" + file + "' -auto-orient -depth 8 " + map + ":- 2>/dev/null");
}

inline std::string binaryDir() {
    const char *dir = getenv("VELTROM_BINARY_DIR");
    return dir ? dir : VELTROM_BUILD_DIR;
}

// Starts the framework once (no log), replaces its command line by "tl-test" and the extra options, and
// (re)starts the texture library with red-first output and full quality.
inline void startLibrary(std::initializer_list<std::string> extra = {}) {
    static bool started = false;
    if (!started) SYS_BaseInit(nullptr, 0, nullptr, nullptr);
    started = true;
    std::vector<std::string> items = {"tl-test"};
    items.insert(items.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (auto &item : items) argv.push_back(&item[0]);
    SYS_CfgDone();
    SYS_CfgInit((int32)argv.size(), argv.data());
    txInit(nullptr);
    txOptions(TX_OPT_BYTE_ORDER, 1);
    txOptions(TX_OPT_QUALITY, 0);
    for (int32 code : {TX_OPT_DXT1, TX_OPT_DXT3, TX_OPT_DXT5}) txOptions(code, 0);
}

// Level 0 of a record as a string of bytes.
inline std::string level0(pxBitmap bitmap) {
    return std::string((const char *)bitmap->image[0], bitmap->imagesize[0]);
}

// Indexed pixels expanded through the record's palette (three bytes per pixel, in the palette's order).
inline std::string expandIndexed(pxBitmap bitmap, bool blueFirst) {
    std::string out;
    for (uint32 i = 0; i < bitmap->imagesize[0]; i++) {
        const uint8 *entry = bitmap->palette + bitmap->image[0][i] * 4;
        if (blueFirst) out += {(char)entry[2], (char)entry[1], (char)entry[0]};
        else out += {(char)entry[0], (char)entry[1], (char)entry[2]};
    }
    return out;
}

// Largest and mean absolute difference between two byte strings of the same length.
struct Difference {
    int largest = 0;
    double mean = 0;
};
inline Difference compare(const std::string &a, const std::string &b) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return {999, 999};
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int delta = abs((int)(uint8)a[i] - (int)(uint8)b[i]);
        if (delta > d.largest) d.largest = delta;
        sum += delta;
    }
    d.mean = sum / a.size();
    return d;
}

inline void putLE16(std::string &out, uint32 value) {
    out.push_back((char)(value & 0xFF));
    out.push_back((char)((value >> 8) & 0xFF));
}
inline void putLE32(std::string &out, uint32 value) {
    putLE16(out, value & 0xFFFF);
    putLE16(out, value >> 16);
}
// Out of line: g++ 12 misjudges the size of nested temporaries when these are inlined.
__attribute__((noinline)) inline void setLE32(std::string &out, size_t at, uint32 value) {
    for (int i = 0; i < 4; i++) out[at + i] = (char)(value >> (8 * i));
}
__attribute__((noinline)) inline void setLE16(std::string &out, size_t at, uint32 value) {
    for (int i = 0; i < 2; i++) out[at + i] = (char)(value >> (8 * i));
}

// A DDS header for w x h with the FourCC and the level count; the blocks follow.
inline std::string ddsHeader(uint32 width, uint32 height, const char *fourcc, uint32 levels) {
    std::string header(128, '\0');
    for (int i = 0; i < 4; i++) header[i] = "DDS "[i];
    setLE32(header, 4, 124);
    setLE32(header, 12, height);
    setLE32(header, 16, width);
    setLE32(header, 28, levels);
    setLE32(header, 76, 32);
    setLE32(header, 80, 4);
    for (int i = 0; i < 4; i++) header[84 + i] = fourcc[i];
    return header;
}

}  // namespace tltest

#endif
