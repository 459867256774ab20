// The txinfo tool: its record line, its PAM output against ImageMagick's decode, packs, and its errors.
#include <gtest/gtest.h>

#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using namespace tltest;

namespace {

std::string txinfo(const std::string &arguments, int *status) {
    return run(binaryDir() + "/txinfo " + arguments + " 2>&1", status);
}

// The pixel bytes of a PAM file (everything after "ENDHDR\n").
std::string pamPixels(const std::string &pam) {
    size_t at = pam.find("ENDHDR\n");
    return at == std::string::npos ? "" : pam.substr(at + 7);
}

}  // namespace

TEST(Txinfo, PrintsTheRecordAndWritesLevelZero) {
    ScratchDir dir("txinfo");
    ASSERT_TRUE(convert("-seed 8 -size 13x9 plasma:fractal -depth 8 -type TrueColor pic.tga"));
    int status = -1;
    std::string out = txinfo("pic.tga pic.pam", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "format=9 width=13 height=9 bits=24 type=0 subtype=0 mipmaps=1\n");
    std::string pam = readFile("pic.pam");
    EXPECT_EQ(pam.rfind("P7\nWIDTH 13\nHEIGHT 9\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 0), 0u);
    EXPECT_TRUE(pamPixels(pam) == reference("pic.tga", "rgb"));
    // ImageMagick reads the PAM back as the same picture.
    EXPECT_TRUE(reference("pic.pam", "rgb") == reference("pic.tga", "rgb"));

    out = txinfo("-q 1 -order 0 pic.tga", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "format=9 width=6 height=4 bits=24 type=0 subtype=0 mipmaps=1\n");
}

TEST(Txinfo, CompressedLevelsAreDecodedForThePam) {
    ScratchDir dir("txinfo-dxt");
    ASSERT_TRUE(convert("-size 16x16 gradient:red-blue -alpha set -channel A -fx 'i/16' +channel "
                        "-define dds:compression=dxt5 g.dds"));
    int status = -1;
    std::string kept = txinfo("-dxt5 g.dds kept.pam", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kept, "format=4 width=16 height=16 bits=32 type=5 subtype=33779 mipmaps=5\n");
    std::string decoded = txinfo("g.dds decoded.pam", &status);
    EXPECT_EQ(decoded, "format=4 width=16 height=16 bits=32 type=1 subtype=2 mipmaps=5\n");
    EXPECT_EQ(readFile("kept.pam"), readFile("decoded.pam"));
}

TEST(Txinfo, LoadsFromAPackAndReportsErrorsWithTheirCode) {
    ScratchDir dir("txinfo-pack");
    ASSERT_TRUE(convert("-size 4x4 xc:red -type TrueColor red.tga"));
    writeFile("list", "art/red.tga red.tga\n");
    int status = -1;
    run(binaryDir() + "/qlpack create art.dat list 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::string out = txinfo("-pack art.dat art/red.tga", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("format=9 width=4 height=4", 0), 0u);

    struct Case {
        const char *arguments;
        const char *message;
    } cases[] = {
        {"missing.tga", "error 1\n"},
        {"list", "error 1000\n"},
        {"-pack nothing.dat red.tga", "error 11\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        out = txinfo(c.arguments, &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

// Palette images come out as the colours their indices stand for (in every index depth, with rows padded to
// whole bytes), sub-byte grey widened to 8 bits, and 16-bit samples with all 16 bits, against ImageMagick's
// own decode of the same file.
TEST(Txinfo, PaletteAndSixteenBitImagesKeepTheirColours) {
    ScratchDir dir("txinfo-pam");
    struct Case {
        const char *make;  // convert arguments that write the file
        const char *file;
        const char *header;  // DEPTH, MAXVAL and TUPLTYPE lines
        const char *map;     // ImageMagick's raw layout of the same samples
        int depth;           // bits per sample of that layout
    } cases[] = {
        {"-seed 3 -size 9x7 plasma:fractal -colors 40 PNG8:pal8.png", "pal8.png",
         "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", "rgb", 8},
        {"-seed 3 -size 9x7 plasma:fractal -colors 12 -define png:bit-depth=4 -define png:color-type=3 pal4.png",
         "pal4.png",
         "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", "rgb", 8},
        {"-size 5x7 xc:red -size 4x7 xc:blue +append -define png:bit-depth=2 -define png:color-type=3 pal2.png",
         "pal2.png",
         "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", "rgb", 8},
        {"-seed 3 -size 9x7 plasma:fractal -colors 40 -type Palette -compress None BMP3:pal.bmp", "pal.bmp",
         "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", "rgb", 8},
        {"-size 9x7 gradient: -colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 grey2.png",
         "grey2.png", "DEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n", "gray", 8},
        {"-seed 3 -size 9x7 plasma:fractal -depth 16 PNG48:rgb16.png", "rgb16.png",
         "DEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\n", "rgb", 16},
        {"-seed 3 -size 9x7 plasma:fractal -alpha set -channel A -fx 'i/9' +channel -depth 16 PNG64:rgba16.png",
         "rgba16.png", "DEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\n", "rgba", 16},
        {"-size 9x7 gradient: -colorspace Gray -depth 16 -define png:color-type=0 grey16.png", "grey16.png",
         "DEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\n", "gray", 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(convert(c.make));
        int status = -1;
        std::string out = txinfo(std::string(c.file) + " out.pam", &status);
        ASSERT_EQ(status, 0) << out;
        std::string pam = readFile("out.pam");
        EXPECT_EQ(pam.rfind("P7\nWIDTH 9\nHEIGHT 7\n" + std::string(c.header) + "ENDHDR\n", 0), 0u) << pam.substr(0, 80);
        std::string expected = run("convert '" + std::string(c.file) + "' -endian MSB -depth " + std::to_string(c.depth) +
                                   " " + c.map + ":- 2>/dev/null");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(pamPixels(pam) == expected);
    }
    // Blue first on request: the palette's colours come out in that order too.
    int status = -1;
    txinfo("-order 0 pal.bmp bgr.pam", &status);
    ASSERT_EQ(status, 0);
    std::string bgr = pamPixels(readFile("bgr.pam"));
    EXPECT_TRUE(bgr == run("convert pal.bmp -depth 8 bgr:- 2>/dev/null"));
}
