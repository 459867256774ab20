// DDS and QTX: the DXT1/3/5 expansion rules on hand-made blocks, ImageMagick's DDS files with mipmaps
// (decoded close to ImageMagick's decode, or kept as blocks), the quality skip, and QTX files written by
// qtxwrite from the same DDS files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using namespace tltest;

namespace {

std::string block8(uint16 c0, uint16 c1, uint32 indices) {
    std::string out;
    putLE16(out, c0);
    putLE16(out, c1);
    putLE32(out, indices);
    return out;
}

// Pixel (x, y) of a decoded level of `bytes` per pixel.
std::string pixelAt(pxBitmap bitmap, int x, int y, int bytes) {
    return std::string((const char *)bitmap->image[0] + (y * bitmap->width + x) * bytes, bytes);
}

std::string rgb(int r, int g, int b) { return {(char)r, (char)g, (char)b}; }
std::string rgba(int r, int g, int b, int a) { return {(char)r, (char)g, (char)b, (char)a}; }

pxBitmap loadBytes(const std::string &name, const std::string &bytes) {
    writeFile(name, bytes);
    return txLoad(name.c_str());
}

std::string qtxwrite(const std::string &arguments) {
    int status = -1;
    std::string out = run(binaryDir() + "/qtxwrite " + arguments + " 2>&1", &status);
    return status == 0 ? "" : out.empty() ? "failed" : out;
}

}  // namespace

TEST(Dxt, Dxt1FourColourBlockFollowsTheExpansionRules) {
    ScratchDir dir("dxt1-four");
    startLibrary();
    // c0 red 0xF800 > c1 blue 0x001F; pixels 0..3 of row 0 use indices 0, 1, 2, 3.
    pxBitmap bitmap = loadBytes("four.dds", ddsHeader(4, 4, "DXT1", 1) + block8(0xF800, 0x001F, 0xE4));
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    EXPECT_EQ(bitmap->type, TX_TYPE_RGB);
    EXPECT_EQ(bitmap->bits, 24);
    EXPECT_EQ(pixelAt(bitmap, 0, 0, 3), rgb(248, 0, 0));
    EXPECT_EQ(pixelAt(bitmap, 1, 0, 3), rgb(0, 0, 248));
    EXPECT_EQ(pixelAt(bitmap, 2, 0, 3), rgb(165, 0, 83));  // (2*248+0+1)/3, (0+248+1)/3
    EXPECT_EQ(pixelAt(bitmap, 3, 0, 3), rgb(83, 0, 165));
    EXPECT_EQ(pixelAt(bitmap, 0, 3, 3), rgb(248, 0, 0));  // index 0 everywhere else
    txFree(&bitmap);
}

TEST(Dxt, Dxt1EqualColoursUseTheThreeColourRuleWithBlackForIndexThree) {
    ScratchDir dir("dxt1-three");
    startLibrary();
    // Green 0x07E0 expands to 252 without bit replication; c0 == c1 -> colour 2 is the mean, 3 is black.
    pxBitmap bitmap = loadBytes("three.dds", ddsHeader(4, 4, "DXT1", 1) + block8(0x07E0, 0x07E0, 0xE4));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelAt(bitmap, 0, 0, 3), rgb(0, 252, 0));
    EXPECT_EQ(pixelAt(bitmap, 2, 0, 3), rgb(0, 252, 0));
    EXPECT_EQ(pixelAt(bitmap, 3, 0, 3), rgb(0, 0, 0));
    txFree(&bitmap);
    // c0 < c1: white 0xFFFF and black; colour 2 = (248+0)>>1 etc.
    bitmap = loadBytes("three2.dds", ddsHeader(4, 4, "DXT1", 1) + block8(0x0000, 0xFFFF, 0x08));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelAt(bitmap, 1, 0, 3), rgb(124, 126, 124));
    txFree(&bitmap);
}

TEST(Dxt, Dxt3ExplicitAlphaAndDxt5InterpolatedAlpha) {
    ScratchDir dir("dxt35");
    startLibrary();
    std::string colour = block8(0xFFFF, 0x0000, 0);  // all pixels white
    std::string alpha3;
    putLE16(alpha3, 0x3210);  // row 0: nibbles 0, 1, 2, 3
    putLE16(alpha3, 0xFFFF);
    putLE16(alpha3, 0x0000);
    putLE16(alpha3, 0x000F);
    pxBitmap bitmap = loadBytes("a.dds", ddsHeader(4, 4, "DXT3", 1) + alpha3 + colour);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->bits, 32);
    EXPECT_EQ(bitmap->subtype, TX_SUB_RGBA);
    EXPECT_EQ(pixelAt(bitmap, 0, 0, 4), rgba(248, 252, 248, 0));
    EXPECT_EQ(pixelAt(bitmap, 1, 0, 4), rgba(248, 252, 248, 17));
    EXPECT_EQ(pixelAt(bitmap, 3, 0, 4), rgba(248, 252, 248, 51));
    EXPECT_EQ(pixelAt(bitmap, 2, 1, 4), rgba(248, 252, 248, 255));
    EXPECT_EQ(pixelAt(bitmap, 0, 3, 4), rgba(248, 252, 248, 255));
    txFree(&bitmap);

    // DXT5. a0 = 200 > a1 = 100: index 2 -> (6*200+100+3)/7 = 186, index 7 -> (200+600+3)/7 = 114; pixel 0 has
    // index 2, pixel 1 index 7, pixel 8 (row 2) index 1. a0 = 100 <= a1 = 200: index 2 -> (400+200+2)/5 = 120,
    // 5 -> (100+800+2)/5 = 180, 6 -> 0, 7 -> 255.
    auto alpha5 = [](int a0, int a1, uint32 upper, uint32 lower) {
        std::string out{(char)a0, (char)a1};
        for (int i = 0; i < 3; i++) out.push_back((char)(upper >> (8 * i)));
        for (int i = 0; i < 3; i++) out.push_back((char)(lower >> (8 * i)));
        return out;
    };
    struct Alpha {
        int x, y, alpha;
    };
    const struct {
        const char *file;
        int a0, a1;
        uint32 upper, lower;  // the 3-bit indices of rows 0 and 1, rows 2 and 3
        std::vector<Alpha> expected;
    } dxt5[] = {
        {"b.dds", 200, 100, 2 | (7 << 3), 1, {{0, 0, 186}, {1, 0, 114}, {2, 0, 200}, {0, 2, 100}}},
        {"c.dds", 100, 200, 2 | (5 << 3) | (6 << 6) | (7 << 9), 0, {{0, 0, 120}, {1, 0, 180}, {2, 0, 0}, {3, 0, 255}}},
    };
    for (const auto &c : dxt5) {
        SCOPED_TRACE(c.file);
        bitmap = loadBytes(c.file, ddsHeader(4, 4, "DXT5", 1) + alpha5(c.a0, c.a1, c.upper, c.lower) + colour);
        ASSERT_NE(bitmap, nullptr);
        for (const Alpha &e : c.expected)
            EXPECT_EQ((uint8)pixelAt(bitmap, e.x, e.y, 4)[3], e.alpha) << "pixel " << e.x << "," << e.y;
        txFree(&bitmap);
    }
}

TEST(Dxt, SmallLevelsWriteOnlyTheirPixelsIntoAtLeast64Bytes) {
    ScratchDir dir("dxt-small");
    startLibrary();
    pxBitmap bitmap = loadBytes("two.dds", ddsHeader(2, 2, "DXT1", 1) + block8(0xF800, 0x001F, 0xFFFFFFFF));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->imagesize[0], 12u);
    EXPECT_GE(SYS_MemSize(bitmap->image[0]), 64);
    EXPECT_EQ(pixelAt(bitmap, 1, 1, 3), rgb(83, 0, 165));
    for (int i = 12; i < 64; i++) EXPECT_EQ(bitmap->image[0][i], 0) << i;
    txFree(&bitmap);
}

TEST(Dxt, ImageMagickDdsFilesWithMipmaps) {
    ScratchDir dir("dxt-im");
    startLibrary();
    ASSERT_TRUE(convert("-seed 11 -size 64x64 plasma:fractal -alpha set -channel A -fx '(i+j)/128' +channel "
                        "-depth 8 src.png"));
    ASSERT_TRUE(convert("src.png -define dds:compression=dxt1 dxt1.dds"));
    ASSERT_TRUE(convert("src.png -define dds:compression=dxt5 dxt5.dds"));
    // ImageMagick writes no DXT3; its DXT5 file becomes one with explicit alpha rows in place of the
    // interpolated alpha (ImageMagick still decodes it as the reference).
    std::string dxt3 = readFile("dxt5.dds");
    ASSERT_EQ(dxt3.substr(84, 4), "DXT5");
    for (int i = 0; i < 4; i++) dxt3[84 + i] = "DXT3"[i];
    for (size_t at = 128, n = 0; at + 16 <= dxt3.size(); at += 16, n++) {
        for (int i = 0; i < 8; i++) dxt3[at + i] = (char)((n * 29 + i * 71) & 0xFF);
    }
    writeFile("dxt3.dds", dxt3);
    struct Case {
        const char *file, *fourcc;
        int32 bits, glFormat, option;
        const char *map;
    } cases[] = {
        {"dxt1.dds", "DXT1", 24, TX_OPT_DXT1, TX_OPT_DXT1, "rgb"},
        {"dxt3.dds", "DXT3", 32, TX_OPT_DXT3, TX_OPT_DXT3, "rgba"},
        {"dxt5.dds", "DXT5", 32, TX_OPT_DXT5, TX_OPT_DXT5, "rgba"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = c.file;
        std::string dds = readFile(file);
        ASSERT_EQ(dds.substr(84, 4), c.fourcc);
        uint32 fileLevels = (uint8)dds[28];
        ASSERT_EQ(fileLevels, 7u);  // 64 down to 1

        // Decoded: every level, level 0 close to ImageMagick's decode (which replicates the high bits).
        pxBitmap decoded = txLoad(file.c_str());
        ASSERT_NE(decoded, nullptr) << errGetLastError();
        EXPECT_EQ(decoded->type, TX_TYPE_RGB);
        EXPECT_EQ(decoded->bits, c.bits);
        EXPECT_EQ(decoded->mipmaps, 7);
        EXPECT_EQ(decoded->imagesize[6], (uint32)c.bits / 8);
        Difference d = compare(level0(decoded), reference(file, c.map));
        EXPECT_LE(d.largest, 8);
        EXPECT_LT(d.mean, 4.0);

        // Kept: the blocks exactly as the file holds them, level by level.
        txOptions(c.option, 1);
        pxBitmap kept = txLoad(file.c_str());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->type, TX_TYPE_COMPRESSED);
        EXPECT_EQ(kept->subtype, c.glFormat);
        EXPECT_EQ(kept->mipmaps, 7);
        size_t at = 128;
        for (int level = 0; level < kept->mipmaps; level++) {
            std::string blocks((const char *)kept->image[level], kept->imagesize[level]);
            EXPECT_EQ(blocks, dds.substr(at, blocks.size())) << level;
            at += blocks.size();
        }
        EXPECT_EQ(at, dds.size());
        txOptions(c.option, 0);
        txFree(&decoded);
        txFree(&kept);
    }
}

TEST(Dxt, QtxRoundTripThroughTheWriter) {
    ScratchDir dir("dxt-qtx");
    startLibrary();
    ASSERT_TRUE(convert("-seed 5 -size 32x16 plasma:fractal -alpha set -channel A -fx 'i/32' +channel "
                        "-define dds:compression=dxt5 in.dds"));
    ASSERT_EQ(qtxwrite("in.dds packed.qtx"), "");
    ASSERT_EQ(qtxwrite("-raw in.dds raw.qtx"), "");
    EXPECT_EQ(readFile("packed.qtx").substr(0, 4), "QTX ");
    EXPECT_LT(readFile("packed.qtx").size(), readFile("raw.qtx").size());
    for (int keep = 0; keep < 2; keep++) {
        txOptions(TX_OPT_DXT5, keep);
        pxBitmap dds = txLoad("in.dds");
        ASSERT_NE(dds, nullptr);
        for (const char *name : {"packed.qtx", "raw.qtx"}) {
            SCOPED_TRACE(std::string(name) + (keep ? " kept" : " decoded"));
            pxBitmap qtx = txLoad(name);
            ASSERT_NE(qtx, nullptr) << errGetLastError();
            EXPECT_EQ(qtx->format, TX_FORMAT_QTX);
            EXPECT_EQ(qtx->type, dds->type);
            EXPECT_EQ(qtx->subtype, dds->subtype);
            EXPECT_EQ(qtx->width, 32);
            EXPECT_EQ(qtx->height, 16);
            ASSERT_EQ(qtx->mipmaps, dds->mipmaps);
            for (int level = 0; level < qtx->mipmaps; level++) {
                ASSERT_EQ(qtx->imagesize[level], dds->imagesize[level]);
                EXPECT_EQ(memcmp(qtx->image[level], dds->image[level], qtx->imagesize[level]), 0) << level;
            }
            txFree(&qtx);
        }
        txFree(&dds);
    }
}

TEST(Dxt, QualitySkipDropsTheLargestLevels) {
    ScratchDir dir("dxt-quality");
    startLibrary();
    ASSERT_TRUE(convert("-size 256x256 gradient:red-blue -alpha set -channel A -fx 'j/256' +channel "
                        "-define dds:compression=dxt5 big.dds"));
    ASSERT_EQ(qtxwrite("big.dds big.qtx"), "");
    struct Case {
        int32 quality, keep, width, levels;
    } cases[] = {
        {0, 1, 256, 9}, {1, 1, 128, 8}, {2, 1, 64, 7}, {1, 0, 128, 8},
    };
    for (const Case &c : cases) {
        for (const char *name : {"big.dds", "big.qtx"}) {
            SCOPED_TRACE(std::string(name) + " quality " + std::to_string(c.quality));
            txOptions(TX_OPT_QUALITY, c.quality);
            txOptions(TX_OPT_DXT5, c.keep);
            pxBitmap bitmap = txLoad(name);
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->width, c.width);
            EXPECT_EQ(bitmap->height, c.width);
            EXPECT_EQ(bitmap->mipmaps, c.levels);
            uint32 expected = c.keep ? (uint32)(c.width / 4) * (c.width / 4) * 16 : (uint32)c.width * c.width * 4;
            EXPECT_EQ(bitmap->imagesize[0], expected);
            txFree(&bitmap);
        }
    }
}

TEST(Dxt, SingleLevelFilesSkipNothingAndDecodedOnesShrinkLikeAnyImage) {
    ScratchDir dir("dxt-single");
    startLibrary();
    std::string blocks;
    for (int i = 0; i < 16; i++) blocks += block8(0xF800, 0x001F, 0);
    writeFile("one.dds", ddsHeader(16, 16, "DXT1", 1) + blocks);
    txOptions(TX_OPT_QUALITY, 1);
    pxBitmap decoded = txLoad("one.dds");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 8);  // shrunk after decoding
    EXPECT_EQ(decoded->imagesize[0], 8u * 8 * 3);
    txOptions(TX_OPT_DXT1, 1);
    pxBitmap kept = txLoad("one.dds");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->width, 16);  // blocks keep their size
    EXPECT_EQ(kept->mipmaps, 1);
    EXPECT_EQ(errGetLastError(), 0);  // no alpha map is looked for
    txFree(&decoded);
    txFree(&kept);
}

TEST(Dxt, UnknownFourCcIsKeptAsSixteenByteBlocks) {
    ScratchDir dir("dxt-unknown");
    startLibrary();
    pxBitmap bitmap = loadBytes("x.dds", ddsHeader(8, 4, "ATI2", 1) + std::string(32, '\x55'));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->type, TX_TYPE_COMPRESSED);
    EXPECT_EQ(bitmap->subtype, 0);
    EXPECT_EQ(bitmap->imagesize[0], 32u);
    txFree(&bitmap);
}
