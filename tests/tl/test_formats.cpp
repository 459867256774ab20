// The image filters on files written by ImageMagick: decoded pixels against ImageMagick's own decode (exact
// for lossless formats, close for JPEG), detection by content, DICOM from hand-made elements.
#include <gtest/gtest.h>

#include <cstring>

#include "tga.h"
#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using namespace tltest;

namespace {

// A photo-like 37 x 23 picture (odd sizes exercise row padding and partial blocks), the same with a
// varying alpha, and a 16 x 16 picture of exactly 256 colours for colour maps.
void makeSources() {
    ASSERT_TRUE(convert("-seed 7 -size 37x23 plasma:fractal -depth 8 src.png"));
    ASSERT_TRUE(convert("src.png -alpha set -channel A -fx '(i+j)/60' +channel -depth 8 srca.png"));
    ASSERT_TRUE(convert("-size 16x16 xc: -channel R -fx 'i/15' -channel G -fx 'j/15' -channel B -fx '(i+j)/30' "
                        "+channel -depth 8 pal256.png"));
}

struct LosslessCase {
    const char *file;
    const char *make;  // convert arguments that write the file
    const char *map;   // ImageMagick sample map of the reference decode
    int32 format, bits, subtype;
    int indexed;       // 0 plain pixels, 1 palette in blue-first order, 2 palette in red-first order
};

const LosslessCase losslessCases[] = {
    {"t24.tga", "src.png -type TrueColor t24.tga", "rgb", TX_FORMAT_TGA, 24, TX_SUB_RGB, 0},
    {"top.tga", "src.png -type TrueColor -orient TopLeft top.tga", "rgb", TX_FORMAT_TGA, 24, TX_SUB_RGB, 0},
    {"t32.tga", "srca.png -type TrueColorAlpha t32.tga", "rgba", TX_FORMAT_TGA, 32, TX_SUB_RGBA, 0},
    {"grey.tga", "src.png -type Grayscale grey.tga", "gray", TX_FORMAT_TGA, 8, TX_SUB_LUMINANCE, 0},
    {"map.tga", "pal256.png -type Palette map.tga", "rgb", TX_FORMAT_TGA, 24, TX_SUB_RGB, 0},
    {"t24.bmp", "src.png -type TrueColor bmp3:t24.bmp", "rgb", TX_FORMAT_BMP, 24, TX_SUB_RGB, 0},
    {"t32.bmp", "srca.png -type TrueColorAlpha t32.bmp", "rgba", TX_FORMAT_BMP, 32, TX_SUB_RGBA, 0},
    {"p8.bmp", "src.png -type Palette -colors 200 -compress None bmp3:p8.bmp", "rgb", TX_FORMAT_BMP, 8,
     TX_SUB_INDEXED, 1},
    {"t.ppm", "src.png -depth 8 t.ppm", "rgb", TX_FORMAT_PNM, 24, TX_SUB_RGB, 0},
    {"t.pgm", "src.png -colorspace gray -depth 8 t.pgm", "gray", TX_FORMAT_PNM, 8, TX_SUB_LUMINANCE, 0},
    {"grey.png", "src.png -colorspace gray -depth 8 -define png:color-type=0 grey.png", "gray", TX_FORMAT_PNG, 8,
     TX_SUB_LUMINANCE, 0},
    {"rgb.png", "src.png PNG24:rgb.png", "rgb", TX_FORMAT_PNG, 24, TX_SUB_RGB, 0},
    {"rgba.png", "srca.png PNG32:rgba.png", "rgba", TX_FORMAT_PNG, 32, TX_SUB_RGBA, 0},
    {"pal.png", "src.png -colors 200 PNG8:pal.png", "rgb", TX_FORMAT_PNG, 8, TX_SUB_INDEXED, 2},
};

}  // namespace

TEST(Formats, LosslessFilesDecodeExactlyAsImageMagickDecodesThem) {
    ScratchDir dir("tl-lossless");
    makeSources();
    startLibrary();
    for (const LosslessCase &c : losslessCases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(convert(c.make));
        pxBitmap bitmap = txLoad(c.file);
        ASSERT_NE(bitmap, nullptr) << "error " << errGetLastError();
        EXPECT_EQ(bitmap->format, c.format);
        EXPECT_EQ(bitmap->bits, c.bits);
        EXPECT_EQ(bitmap->subtype, c.subtype);
        EXPECT_EQ(bitmap->mipmaps, 1);
        std::string want = reference(c.file, c.map);
        std::string got = c.indexed ? expandIndexed(bitmap, c.indexed == 1) : level0(bitmap);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        txFree(&bitmap);
    }
}

TEST(Formats, FixturesAreTheKindsTheyClaim) {
    // The top-down TGA has its descriptor bit, the colour-mapped one a 256-entry 24-bit map, the 32-bit BMP
    // a header larger than the classic one (its pixels do not start at byte 54).
    ScratchDir dir("tl-kinds");
    makeSources();
    ASSERT_TRUE(convert("src.png -type TrueColor -orient TopLeft top.tga"));
    ASSERT_TRUE(convert("pal256.png -type Palette map.tga"));
    ASSERT_TRUE(convert("srca.png -type TrueColorAlpha t32.bmp"));
    std::string top = readFile("top.tga"), map = readFile("map.tga"), bmp = readFile("t32.bmp");
    EXPECT_TRUE(top[17] & 0x20);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ((uint8)map[5] | ((uint8)map[6] << 8), 256);
    EXPECT_EQ(map[7], 24);
    EXPECT_GT((uint8)bmp[14], 40);
}

TEST(Formats, BottomUpTgaComesOutWithItsLastFileRowFirst) {
    // 2 x 3 grey, bottom-up: file rows 1,2,3 -> record rows 3,2,1; with the top-left bit the file order stays.
    ScratchDir dir("tl-orient");
    startLibrary();
    std::string header = testutil::tgaHeader(3, 2, 3, 8, 0);
    std::string rows = "\x01\x02\x03\x04\x05\x06";
    writeFile("up.tga", header + rows);
    header[17] = 0x20;
    writeFile("down.tga", header + rows);
    pxBitmap up = txLoad("up.tga"), down = txLoad("down.tga");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(level0(up), std::string("\x05\x06\x03\x04\x01\x02"));
    EXPECT_EQ(level0(down), rows);
    txFree(&up);
    txFree(&down);
}

TEST(Formats, TopDownBmpWithNegativeHeightKeepsItsRowOrder) {
    // ImageMagick's bottom-up file turned into the top-down form: height negated, rows reversed.
    ScratchDir dir("tl-bmp-down");
    makeSources();
    startLibrary();
    ASSERT_TRUE(convert("src.png -type TrueColor bmp3:up.bmp"));
    std::string up = readFile("up.bmp");
    uint32 offset = (uint8)up[10] | ((uint8)up[11] << 8);
    size_t stride = (37 * 3 + 3) / 4 * 4;
    std::string down = up.substr(0, offset);
    for (int row = 22; row >= 0; row--) down += up.substr(offset + row * stride, stride);
    setLE32(down, 22, (uint32)-23);
    writeFile("down.bmp", down);
    pxBitmap a = txLoad("up.bmp"), b = txLoad("down.bmp");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->height, 23);
    EXPECT_TRUE(level0(a) == level0(b));
    txFree(&a);
    txFree(&b);
}

TEST(Formats, TgaIdFieldIsSkipped) {
    ScratchDir dir("tl-id");
    startLibrary();
    std::string header = testutil::tgaHeader(3, 2, 1, 8, 0x20);
    header[0] = 5;  // ID length
    writeFile("id.tga", header + "IDENT" + "\x11\x22");
    pxBitmap bitmap = txLoad("id.tga");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(level0(bitmap), std::string("\x11\x22"));
    txFree(&bitmap);
}

TEST(Formats, PnmHeaderRulesFromTheFormatDescription) {
    ScratchDir dir("tl-pnm");
    startLibrary();
    txOptions(TX_OPT_BYTE_ORDER, 0);
    std::string pixels;
    for (int i = 0; i < 24; i++) pixels.push_back((char)(i + 1));
    writeFile("ok.ppm", "P6\n# made by hand\n4 2\n255\n" + pixels);
    pxBitmap bitmap = txLoad("ok.ppm");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->bits, 24);
    EXPECT_EQ(bitmap->type, TX_TYPE_BGR);
    EXPECT_EQ((uint8)bitmap->image[0][0], 3);  // stored blue-green-red
    EXPECT_EQ((uint8)bitmap->image[0][2], 1);
    txFree(&bitmap);
    writeFile("sameline.ppm", "P6\n4 2 255\n" + pixels);
    EXPECT_EQ(txLoad("sameline.ppm"), nullptr);
    EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
}

TEST(Formats, JpegColourAndGreyAreCloseToImageMagick) {
    ScratchDir dir("tl-jpeg");
    makeSources();
    startLibrary();
    struct Case {
        const char *make, *file, *map;
        int32 bits, subtype;
    } cases[] = {
        {"src.png -quality 92 c.jpg", "c.jpg", "rgb", 24, TX_SUB_RGB},
        {"src.png -colorspace gray -quality 92 g.jpg", "g.jpg", "gray", 8, TX_SUB_LUMINANCE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(convert(c.make));
        pxBitmap bitmap = txLoad(c.file);
        ASSERT_NE(bitmap, nullptr) << errGetLastError();
        EXPECT_EQ(bitmap->format, TX_FORMAT_JPEG);
        EXPECT_EQ(bitmap->type, TX_TYPE_RGB);
        EXPECT_EQ(bitmap->bits, c.bits);
        EXPECT_EQ(bitmap->subtype, c.subtype);
        Difference d = compare(level0(bitmap), reference(c.file, c.map));
        EXPECT_LE(d.largest, 2);
        EXPECT_LT(d.mean, 0.5);
        txFree(&bitmap);
    }
}

TEST(Formats, JpegWithExifMarkerFirstIsRecognisedAndDecoded) {
    // A camera-style file: ImageMagick's JPEG with its JFIF segment replaced by an Exif segment.
    ScratchDir dir("tl-exif");
    makeSources();
    startLibrary();
    ASSERT_TRUE(convert("src.png -quality 90 jfif.jpg"));
    std::string jfif = readFile("jfif.jpg");
    ASSERT_EQ(jfif.substr(6, 4), "JFIF");
    size_t app0End = 4 + (((uint8)jfif[4] << 8) | (uint8)jfif[5]);
    std::string exifBody = std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
    std::string app1 = "\xFF\xE1";
    app1.push_back((char)((exifBody.size() + 2) >> 8));
    app1.push_back((char)((exifBody.size() + 2) & 0xFF));
    writeFile("exif.jpg", jfif.substr(0, 2) + app1 + exifBody + jfif.substr(app0End));
    pxBitmap bitmap = txLoad("exif.jpg");
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    EXPECT_EQ(bitmap->format, TX_FORMAT_JPEG);
    Difference d = compare(level0(bitmap), reference("exif.jpg", "rgb"));
    EXPECT_LE(d.largest, 2);
    txFree(&bitmap);
}

TEST(Formats, DetectionLooksAtContentNotAtTheName) {
    ScratchDir dir("tl-detect");
    makeSources();
    startLibrary();
    writeFile("text.tga", "this is not a picture at all, whatever its name says");
    EXPECT_EQ(txLoad("text.tga"), nullptr);
    EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
    ASSERT_TRUE(convert("src.png PNG24:png-named.tga"));
    pxBitmap bitmap = txLoad("png-named.tga");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->format, TX_FORMAT_PNG);
    txFree(&bitmap);
    // A one-byte file is too short for every detector and reads nothing past its end.
    writeFile("tiny", "B");
    EXPECT_EQ(txLoad("tiny"), nullptr);
    EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
    EXPECT_EQ(txLoad("missing.tga"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
}

namespace {

// A DICOM file: preamble, "DICM", the meta version (the first "OB"), image elements, then pixel data.
std::string dicomFile(int32 samples, int32 rows, int32 columns, const std::string &pixels, int64 claimed = -1) {
    std::string out(128, '\0');
    out += "DICM";
    auto element16 = [&](uint32 group, uint32 number, const char *vr, const std::string &value) {
        putLE16(out, group);
        putLE16(out, number);
        out += vr;
        putLE16(out, (uint32)value.size());
        out += value;
    };
    putLE16(out, 0x0002);
    putLE16(out, 0x0001);
    out += "OB";
    putLE16(out, 0);
    putLE32(out, 2);
    out += std::string("\0\1", 2);
    std::string value;
    auto us = [](uint32 v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; };
    element16(0x0028, 0x0002, "US", us((uint32)samples));
    element16(0x0028, 0x0010, "US", us((uint32)rows));
    element16(0x0028, 0x0011, "US", us((uint32)columns));
    putLE16(out, 0x7FE0);
    putLE16(out, 0x0010);
    out += "OB";
    putLE16(out, 0);
    putLE32(out, (uint32)(claimed >= 0 ? claimed : (int64)pixels.size()));
    out += pixels;
    return out;
}

}  // namespace

TEST(Formats, DicomGreyImageFromItsElements) {
    ScratchDir dir("tl-dicom");
    startLibrary();
    std::string pixels;
    for (int i = 0; i < 12; i++) pixels.push_back((char)(i * 20));
    writeFile("scan.dcm", dicomFile(1, 3, 4, pixels));
    pxBitmap bitmap = txLoad("scan.dcm");
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    EXPECT_EQ(bitmap->format, TX_FORMAT_DICOM);
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap->height, 3);
    EXPECT_EQ(bitmap->bits, 8);
    EXPECT_EQ(bitmap->subtype, TX_SUB_LUMINANCE);
    EXPECT_EQ(level0(bitmap), pixels);
    txFree(&bitmap);
}

// Shared with the damaged-file table.
std::string tlDicomFile(int32 samples, int32 rows, int32 columns, const std::string &pixels, int64 claimed) {
    return dicomFile(samples, rows, columns, pixels, claimed);
}
