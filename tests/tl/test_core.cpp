// The texture library core: companion alpha maps, byte order, the quality shrink and the converters,
// options, blank bitmaps, and loading through a mounted pack.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tga.h"
#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using testutil::pattern;
using testutil::tga;
using namespace tltest;

// The expected bytes are woven together from two separate readings of the files, three colour
// bytes and then one grey byte for a pixel, so a shifted or swapped channel shows up as a
// mismatch.
TEST(AlphaMap, TwentyFourBitImageGainsTheAlphaMapAsFourthChannel) {
    ScratchDir dir("alpha-24");
    startLibrary();
    ASSERT_TRUE(convert("-seed 2 -size 9x7 plasma:fractal -depth 8 -type TrueColor logo.tga"));
    ASSERT_TRUE(convert("-size 9x7 gradient:white-black -depth 8 -type Grayscale logo_a.tga"));
    pxBitmap bitmap = txLoad("logo.tga");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->bits, 32);
    EXPECT_EQ(bitmap->subtype, TX_SUB_RGBA);
    // Rows carry no padding: 9 * 7 pixels of 4 bytes make 252.
    EXPECT_EQ(bitmap->imagesize[0], 9u * 7 * 4);
    std::string colour = reference("logo.tga", "rgb"), alpha = reference("logo_a.tga", "gray");
    std::string expected;
    for (int i = 0; i < 9 * 7; i++) expected += colour.substr(i * 3, 3) + alpha[i];
    EXPECT_TRUE(level0(bitmap) == expected);
    txFree(&bitmap);
}

TEST(AlphaMap, ThirtyTwoBitImageKeepsItsSizeAndOnlyItsAlphaChanges) {
    ScratchDir dir("alpha-32");
    startLibrary();
    // With order 0 the file's blue-green-red bytes come out unswapped, so the loaded level can be
    // compared with the written pixels directly.
    txOptions(TX_OPT_BYTE_ORDER, 0);
    std::string pixels = pattern(4 * 3 * 4, 1);
    writeFile("pic.tga", tga(4, 3, 32, pixels));
    writeFile("pic_a.tga", tga(4, 3, 8, pattern(12, 9)));
    pxBitmap bitmap = txLoad("pic.tga");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->bits, 32);
    EXPECT_EQ(bitmap->imagesize[0], 48u);
    std::string alpha = pattern(12, 9);
    for (int i = 0; i < 12; i++) {
        // The picture's own alpha gives way to the map's: pixel 0 had (3 * 37 + 11) & 0xFF = 122
        // and must now hold 9 * 11 = 99.
        pixels[i * 4 + 3] = alpha[i];
    }
    EXPECT_TRUE(level0(bitmap) == pixels);
    txFree(&bitmap);
}

// The "_a" goes before the last '.' of the whole path, even when that '.' belongs to a directory.
// The map of dir.old/logo is therefore dir_a.old/logo, which is why both directories are created.
TEST(AlphaMap, CompanionNamesAndAMissingMap) {
    ScratchDir dir("alpha-names");
    startLibrary();
    mkdir("dir.old", 0755);
    mkdir("dir_a.old", 0755);
    writeFile("dir.old/logo", tga(2, 1, 24, pattern(6, 3)));
    writeFile("dir_a.old/logo", tga(2, 1, 8, "\x11\x22"));
    writeFile("plain", tga(2, 1, 24, pattern(6, 3)));
    writeFile("plain_a", tga(2, 1, 8, "\x33\x44"));
    writeFile("lonely.tga", tga(2, 1, 24, pattern(6, 3)));
    struct Case {
        const char *name;
        int32 bits, error;
        const char *alpha;
    } cases[] = {
        {"dir.old/logo", 32, 0, "\x11\x22"},  // the last '.' is inside the directory part
        {"plain", 32, 0, "\x33\x44"},         // no '.': "_a" appended
        {"lonely.tga", 24, TX_ERR_NO_ALPHA_MAP, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pxBitmap bitmap = txLoad(c.name);
        ASSERT_NE(bitmap, nullptr);
        // A missing map is reported through the error code alone: the picture still loads, with
        // its 24 bits. The code is read straight after the load, before another library call can
        // change it.
        EXPECT_EQ(errGetLastError(), c.error);
        EXPECT_EQ(bitmap->bits, c.bits);
        if (c.alpha) {
            EXPECT_EQ(bitmap->image[0][3], (uint8)c.alpha[0]);
            EXPECT_EQ(bitmap->image[0][7], (uint8)c.alpha[1]);
        }
        txFree(&bitmap);
    }
}

TEST(AlphaMap, SmallerMapOrNarrowImageIsMergedOnlyAsFarAsBothReach) {
    ScratchDir dir("alpha-small");
    startLibrary();
    writeFile("wide.tga", tga(4, 4, 24, pattern(48, 1)));
    writeFile("wide_a.tga", tga(2, 1, 8, "\x10\x20"));  // two pixels only
    writeFile("grey.tga", tga(2, 2, 8, "\x01\x02\x03\x04"));
    writeFile("grey_a.tga", tga(2, 2, 8, "\x09\x09\x09\x09"));
    // Counted after the start, so that what the library allocates there stays out of the
    // comparison. A map buffer left behind by either load would keep the final count above this
    // one.
    size_t blocks = SYS_MemCount();
    pxBitmap wide = txLoad("wide.tga");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->bits, 32);
    // Alpha is the fourth byte of a pixel, so bytes 3, 7 and 11 belong to the first three pixels
    // of the top row. The map covers two of them.
    EXPECT_EQ(wide->image[0][3], 0x10);
    EXPECT_EQ(wide->image[0][7], 0x20);
    EXPECT_EQ(wide->image[0][11], 255);  // beyond the map: opaque
    pxBitmap grey = txLoad("grey.tga");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(level0(grey), std::string("\x01\x02\x03\x04"));  // nothing to merge into
    txFree(&wide);
    txFree(&grey);
    EXPECT_EQ((size_t)SYS_MemCount(), blocks);
}

// Both files hold a single pixel, so the order can be read off three bytes: rgb(10,20,30) is 0a 14
// 1e red first and 1e 14 0a blue first.
TEST(ByteOrder, RequestedOrderIsAppliedToEveryFilter) {
    ScratchDir dir("order");
    startLibrary();
    writeFile("bgr.tga", tga(1, 1, 24, "\x01\x02\x03"));
    ASSERT_TRUE(convert("-size 1x1 xc:'rgb(10,20,30)' PNG24:rgb.png"));
    struct Case {
        int32 order;
        const char *file;
        std::string bytes;
    } cases[] = {
        {0, "bgr.tga", "\x01\x02\x03"}, {1, "bgr.tga", "\x03\x02\x01"},
        {0, "rgb.png", "\x1e\x14\x0a"}, {1, "rgb.png", "\x0a\x14\x1e"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " order " + std::to_string(c.order));
        // The order takes effect while a file is loaded, so it has to be set before txLoad.
        txOptions(TX_OPT_BYTE_ORDER, c.order);
        EXPECT_EQ(txOptions(TX_OPT_GET_BYTE_ORDER, 0), c.order);
        pxBitmap bitmap = txLoad(c.file);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(level0(bitmap), c.bytes);
        txFree(&bitmap);
    }
}

TEST(ByteOrder, ColourMappedTgaComesOutRedFirstInBothOrders) {
    // The colour map is expanded red first, so the record says so and the requested order holds.
    ScratchDir dir("order-map");
    startLibrary();
    std::string header = testutil::tgaHeader(1, 1, 1, 8, 0);
    header[1] = 1;  // a colour map
    // The entry count is a little-endian pair in bytes 5 and 6; byte 5 stays 0, so a 1 here means
    // 1 * 256.
    header[6] = 1;  // 256 entries
    header[7] = 24;
    std::string map(256 * 3, '\0');
    map[5 * 3 + 0] = 30;  // entry 5: blue 30, green 20, red 10
    map[5 * 3 + 1] = 20;
    map[5 * 3 + 2] = 10;
    // The image data is one byte, the index 5, which picks the entry starting at byte 15 of the
    // map.
    writeFile("map.tga", header + map + "\x05");
    for (int32 order : {0, 1}) {
        txOptions(TX_OPT_BYTE_ORDER, order);
        pxBitmap bitmap = txLoad("map.tga");
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->bits, 24);
        // The subtype is the same for both orders, although order 0 puts blue first in the bytes.
        // It can't be used to tell the orders apart.
        EXPECT_EQ(bitmap->subtype, TX_SUB_RGB);
        EXPECT_EQ(level0(bitmap), order == 1 ? std::string("\x0a\x14\x1e") : std::string("\x1e\x14\x0a"));
        txFree(&bitmap);
    }
}

// Quality n divides both sides by 2 to the n, rounding down: 256 becomes 128 or 64, 3 becomes 1,
// and 2 at quality 2 becomes 0. The load still returns a bitmap in that last case.
TEST(Quality, ShrinkHalvesOrQuartersSingleLevelImages) {
    ScratchDir dir("quality");
    startLibrary();
    writeFile("big.tga", tga(256, 256, 24, pattern(256 * 256 * 3, 2)));
    writeFile("three.tga", tga(3, 3, 8, "\x01\x02\x03\x04\x05\x06\x07\x08\x0c"));
    writeFile("two.tga", tga(2, 2, 24, pattern(12, 4)));
    struct Case {
        const char *file;
        int32 quality, width, height;
        uint32 size;
    } cases[] = {
        {"big.tga", 1, 128, 128, 128 * 128 * 3},
        {"big.tga", 2, 64, 64, 64 * 64 * 3},
        {"three.tga", 1, 1, 1, 1},
        {"two.tga", 2, 0, 0, 0},  // asks for 0 x 0: an empty level
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " quality " + std::to_string(c.quality));
        txOptions(TX_OPT_QUALITY, c.quality);
        pxBitmap bitmap = txLoad(c.file);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        EXPECT_EQ(bitmap->imagesize[0], c.size);
        // The 1 x 1 result has a pixel to look at, while the 0 x 0 one has no byte to read. All
        // nine source pixels count: a plain 2 x 2 square would give (1+2+4+5) / 4 = 3.
        if (c.width == 1) {
            EXPECT_EQ(bitmap->image[0][0], 5);  // (1+2+...+8+12) / 9 = 48 / 9
        }
        txFree(&bitmap);
    }
}

TEST(Converters, ShrinkAveragesTheSourcePixelsOfEachCell) {
    startLibrary();
    pxBitmap bitmap = txCreateDummy(2, 4, 2);
    ASSERT_NE(bitmap, nullptr);
    // 4 x 2 RGBA -> 2 x 1: each target pixel averages a 2 x 2 square.
    const uint8 values[] = {10, 20, 30, 40, 50, 60};
    // The values repeat every 6 bytes but a pixel has 4, so neighbouring pixels differ and
    // averaging the wrong ones changes the result.
    for (int i = 0; i < 4 * 2 * 4; i++) bitmap->image[0][i] = values[i % 6];
    ASSERT_EQ(txScale(bitmap, 2, 1), 0);
    EXPECT_EQ(bitmap->width, 2);
    EXPECT_EQ(bitmap->height, 1);
    EXPECT_EQ(bitmap->imagesize[0], 8u);
    // Cell 0 takes source pixels (0,0),(1,0),(0,1),(1,1) = bytes 0-7 and 16-23 of the pattern.
    int sum = 0;
    // Row 1 starts at pixel 4. The first channel of the four pixels lies at bytes 0, 4, 16 and 20,
    // giving 10 + 50 + 50 + 30 = 140 and an average of 35.
    for (int p : {0, 1, 4, 5}) sum += values[(p * 4) % 6];
    EXPECT_EQ(bitmap->image[0][0], sum / 4);
    txFree(&bitmap);
}

TEST(Converters, EnlargingOnlyLogsAndSwapNeedsTwentyFourBits) {
    startLibrary();
    pxBitmap bitmap = txCreateDummy(3, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    // A marker byte, to show later that the refused swap left the pixels alone. Kind 3 has 8 bits
    // a pixel, which is what makes txSwapRB refuse it.
    bitmap->image[0][0] = 7;
    EXPECT_EQ(txScale(bitmap, 4, 4), 0);
    // One side growing is enough to leave the bitmap as it is, even though the other shrinks. The
    // result is 0 all the same, so callers must look at the size to know.
    EXPECT_EQ(txScale(bitmap, 4, 1), 0);
    EXPECT_EQ(bitmap->width, 2);
    EXPECT_EQ(txSwapRB(bitmap), -1);
    EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
    EXPECT_EQ(bitmap->image[0][0], 7);
    txFree(&bitmap);

    bitmap = txCreateDummy(0, 2, 1);
    ASSERT_NE(bitmap, nullptr);
    for (int i = 0; i < 6; i++) bitmap->image[0][i] = (uint8)(i + 1);
    ASSERT_EQ(txSwapRB(bitmap), 0);
    EXPECT_EQ(level0(bitmap), std::string("\x03\x02\x01\x06\x05\x04"));
    // The swap has to come first, since it takes 24-bit pixels; widening keeps the swapped colours
    // and adds an opaque 255 after them.
    ASSERT_EQ(tx24to32(bitmap), 0);
    EXPECT_EQ(bitmap->bits, 32);
    EXPECT_EQ(level0(bitmap), std::string("\x03\x02\x01\xff\x06\x05\x04\xff"));
    EXPECT_EQ(bitmap->type, 0);
    txFree(&bitmap);
}

TEST(Converters, CompressedBlocksAreNotRescaledAsPixels) {
    startLibrary();
    pxBitmap bitmap = txCreateDummy(0, 8, 8);
    ASSERT_NE(bitmap, nullptr);
    // Just the type is changed; the buffer is still 8 * 8 * 3 bytes. A shrink to 4 x 4 would be a
    // valid request for plain pixels, so the refusal comes from the type.
    bitmap->type = TX_TYPE_COMPRESSED;  // 8 x 8 DXT1 would be 32 bytes of blocks
    EXPECT_EQ(txScale(bitmap, 4, 4), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(bitmap->width, 8);
    txFree(&bitmap);
}

TEST(Options, CodesAndDummiesAndFree) {
    startLibrary();
    struct Case {
        int32 code, value, result, error;
    } cases[] = {
        {TX_OPT_QUALITY, 1, 0, 0},     {TX_OPT_BYTE_ORDER, 0, 0, 0}, {TX_OPT_GET_BYTE_ORDER, 0, 0, 0},
        {TX_OPT_DXT1, 1, 0, 0},        {TX_OPT_DXT3, 1, 0, 0},       {TX_OPT_DXT5, 1, 0, 0},
        {4711, 1, -1, ERR_INVALID_ARG}, {1, 0, -1, ERR_INVALID_ARG},
    };
    // The order of the rows matters: reading the byte order gives 0 because the row before it set
    // 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(txOptions(c.code, c.value), c.result);
        EXPECT_EQ(errGetLastError(), c.error);
    }
    struct Dummy {
        int32 kind, bits;
    } dummies[] = {{0, 24}, {1, 24}, {2, 32}, {3, 8}};
    for (const Dummy &d : dummies) {
        pxBitmap bitmap = txCreateDummy(d.kind, 5, 3);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->bits, d.bits);
        EXPECT_EQ(bitmap->type, d.kind);
        EXPECT_EQ(bitmap->subtype, d.kind);
        // For 5 x 3 pixels this is 45 bytes at 24 bits, 60 at 32 and 15 at 8.
        EXPECT_EQ(bitmap->imagesize[0], (uint32)(5 * 3 * d.bits / 8));
        EXPECT_EQ(bitmap->mipmaps, 1);
        EXPECT_EQ(txFree(&bitmap), 0);
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(txCreateDummy(4, 5, 3), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    pxBitmap none = nullptr;
    // txFree clears the caller's pointer, so freeing the same variable twice ends here, with an
    // error instead of a second release.
    EXPECT_EQ(txFree(&none), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(txFree(nullptr), -1);
}

// The command line wins over the option: switching DXT1 on afterwards reports success, yet the
// file is still decoded to plain RGB.
TEST(Options, DisabledDxtFormatStaysDecoded) {
    ScratchDir dir("disable-dxt");
    startLibrary({"-disable-dxt1"});
    // One 4 x 4 DXT1 block: two little-endian 16-bit colours, F800 and 001F, then zero indices
    // that give every pixel the first colour. It is built from a list because a string literal
    // would end at its first zero byte.
    std::string block = {'\0', (char)0xF8, 0x1F, 0, 0, 0, 0, 0};
    writeFile("one.dds", ddsHeader(4, 4, "DXT1", 1) + block);
    EXPECT_EQ(txOptions(TX_OPT_DXT1, 1), 0);
    pxBitmap bitmap = txLoad("one.dds");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->type, TX_TYPE_RGB);
    txFree(&bitmap);
}

TEST(Files, TexturesLoadFromAMountedPack) {
    ScratchDir dir("pack");
    startLibrary();
    writeFile("pic-src", tga(2, 1, 24, "\x01\x02\x03\x04\x05\x06"));
    // A list line names the path inside the pack, then the file on disk. No gfx/pic.tga exists in
    // the scratch directory, so the load below can succeed only through the pack.
    writeFile("list", "gfx/pic.tga pic-src\n");
    int status = -1;
    run(binaryDir() + "/qlpack create pics.dat list 2>&1", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(SYS_FilePackOpen("pics.dat"), 0);
    pxBitmap bitmap = txLoad("gfx/pic.tga");
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    // No order is requested here, and the pixels are expected red first, the reverse of the file's
    // blue-green-red.
    EXPECT_EQ(level0(bitmap), std::string("\x03\x02\x01\x06\x05\x04"));
    txFree(&bitmap);
}
