/*
 * qtxwrite.cpp: writes the framework's compressed texture container (QTX) from a DDS file with DXT1, DXT3
 * or DXT5 blocks: the level sizes of the DDS header, each level stored as a compressed block (or raw with
 * -raw).
 *   qtxwrite [-raw] IN.dds OUT.qtx
 * Depends on: base (compressed blocks, tracked memory), tl/dxt.h (the DDS and QTX layouts, header only).
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/sys.h"
#include "base/version.h"
#include "tl/dxt.h"

/* ---- internal ---- */

static void put16(std::string &out, uint32 value) {
    uint8 bytes[2];
    SYS_WriteLE16(bytes, value);
    out.append((const char *)bytes, sizeof(bytes));
}

static void put32(std::string &out, uint32 value) {
    uint8 bytes[4];
    SYS_WriteLE32(bytes, value);
    out.append((const char *)bytes, sizeof(bytes));
}

static bool readAll(const char *name, std::vector<uint8> *data) {
    FILE *in = fopen(name, "rb");
    if (in == nullptr) return false;
    uint8 chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0) data->insert(data->end(), chunk, chunk + n);
    // fread returns 0 both at the end of the file and on an error, so ferror tells a complete read
    // from a broken one. It has to be asked before fclose.
    bool ok = ferror(in) == 0;
    fclose(in);
    return ok;
}

// One level: a signed length, then a compressed block (length > 0) or the raw blocks (length <= 0).
static bool putLevel(std::string &out, const uint8 *blocks, uint32 bytes, bool raw) {
    if (!raw) {
        void *block = nullptr;
        uint32 blockLength = 0;
        if (SYS_ZCompress(blocks, bytes, &block, &blockLength) != 0) return false;
        put32(out, blockLength);
        out.append((const char *)block, blockLength);
        SYS_MemFree(&block);
        return true;
    }
    // The minus sign marks a raw level. Widening to int64 first makes the negation signed: 8 bytes
    // become -8, stored as F8 FF FF FF.
    put32(out, (uint32)(-(int64)bytes));
    out.append((const char *)blocks, bytes);
    return true;
}

static int convert(const char *inName, const char *outName, bool raw) {
    std::vector<uint8> dds;
    if (!readAll(inName, &dds)) {
        fprintf(stderr, "qtxwrite: cannot read %s\n", inName);
        return 1;
    }
    if (dds.size() < DDS_HEADER || memcmp(dds.data(), "DDS ", 4) != 0) {
        fprintf(stderr, "qtxwrite: %s is not a DDS file\n", inName);
        return 1;
    }
    txDxtHeader header = txDdsHeader(dds.data());
    int32 blockBytes = txDxtBlockBytes(header.fourcc);
    int64 width = header.width, height = header.height, levels = header.levels;
    // A header that lists no levels is taken to hold the base image, so it counts as one level.
    if (levels == 0) levels = 1;
    if (blockBytes == 0) {
        fprintf(stderr, "qtxwrite: %s does not hold DXT1, DXT3 or DXT5 blocks\n", inName);
        return 1;
    }
    if (width < 1 || height < 1 || width > QTX_MAX_SIDE || height > QTX_MAX_SIDE || levels > QTX_MAX_SIDE) {
        fprintf(stderr, "qtxwrite: %s has a size the container cannot hold\n", inName);
        return 1;
    }
    std::string out("QTX ");
    put16(out, (uint32)width);
    put16(out, (uint32)height);
    out.append((const char *)header.fourcc, 4);
    // The level count is known only after the loop, so a zero holds its place. An offset is kept,
    // not a pointer, because out may move its storage as it grows.
    size_t countAt = out.size();
    put16(out, 0);
    uint64 at = DDS_HEADER;
    int32 written = 0;
    // Sides halve until both are 0, which ends the chain even if the header asks for more levels.
    // An 8 by 2 image gives 8x2, 4x1, 2x0 and 1x0, so at most four levels; the shorter side
    // reaches txDxtBlocksBytes as 0.
    for (int64 w = width, h = height; written < levels && (w != 0 || h != 0); written++, w >>= 1, h >>= 1) {
        uint64 bytes = txDxtBlocksBytes(w, h, blockBytes);
        // Comparing with the bytes left cannot wrap: at starts at DDS_HEADER, which the size test
        // above covers, and grows only by sizes that passed here.
        if (bytes > dds.size() - at) {
            fprintf(stderr, "qtxwrite: %s ends inside level %d\n", inName, (int)written);
            return 1;
        }
        if (!putLevel(out, dds.data() + at, (uint32)bytes, raw)) {
            fprintf(stderr, "qtxwrite: level %d cannot be compressed: error %d\n", (int)written, errGetLastError());
            return 1;
        }
        at += bytes;
    }
    SYS_WriteLE16((uint8 *)&out[countAt], (uint32)written);
    // The file is opened only once the whole container is in memory, so an unusable DDS leaves an
    // existing output as it was.
    FILE *file = fopen(outName, "wb");
    bool ok = file != nullptr && fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first in the condition so the file is closed even after a failed fwrite. Its
    // result counts because buffered data may fail to reach the disk only then.
    if (file != nullptr) ok = fclose(file) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "qtxwrite: cannot write %s\n", outName);
        return 1;
    }
    return 0;
}

static const char *qtxwriteUsage =
    "usage: qtxwrite [-raw] IN.dds OUT.qtx\n"
    "Writes the framework's compressed texture container OUT.qtx from IN.dds, a DDS file with DXT1, DXT3 or\n"
    "DXT5 blocks: every mip level the DDS header lists, each stored as a compressed block.\n"
    "  -raw        store the levels as they are instead of compressing them\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "Exit code 0 on success, 1 when the DDS file cannot be used or OUT.qtx cannot be written, 2 for a wrong\n"
    "command line.\n";

/* ---- main ---- */

int main(int argc, char **argv) {
    if (SYS_VersionAsked(argc, argv, "qtxwrite")) return 0;
    bool raw = false;
    const char *names[2] = {nullptr, nullptr};
    // Counts the names, and 3 marks a wrong command line: no branch lowers it, so the test after
    // the loop fails. A lone "-" passes as a name.
    int32 count = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            fputs(qtxwriteUsage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "-raw") == 0) raw = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0') count = 3;  // no other options
        else if (count < 2) names[count++] = argv[i];
        else count = 3;
    }
    if (count != 2) {
        fputs(qtxwriteUsage, stderr);
        return 2;
    }
    return convert(names[0], names[1], raw);
}
