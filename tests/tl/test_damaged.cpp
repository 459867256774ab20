// Damaged files: one table per format of files cut short, inconsistent headers and broken streams, each
// made from a good file (ImageMagick's or hand-made); every case fails with its code and leaves no block.
#include <gtest/gtest.h>

#include <functional>

#include <zlib.h>

#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using namespace tltest;

std::string tlDicomFile(int32 samples, int32 rows, int32 columns, const std::string &pixels, int64 claimed);

namespace {

struct Damage {
    const char *what;
    const char *source;                               // the good file it starts from
    std::function<std::string(std::string)> damage;   // turns the good bytes into the damaged ones
    int32 code;
};

std::string cut(const std::string &data, size_t keep) { return data.substr(0, keep); }

std::string with32(std::string data, size_t at, uint32 value) {
    setLE32(data, at, value);
    return data;
}

std::string with16(std::string data, size_t at, uint32 value) {
    setLE16(data, at, value);
    return data;
}

std::string withByte(std::string data, size_t at, int value) {
    data[at] = (char)value;
    return data;
}

void setBE32(std::string &data, size_t at, uint32 value) {
    for (int i = 0; i < 4; i++) data[at + i] = (char)(value >> (24 - 8 * i));
}

// A PNG whose header claims width x height, with the header's checksum made right again.
std::string pngClaiming(std::string data, uint32 width, uint32 height) {
    setBE32(data, 16, width);
    setBE32(data, 20, height);
    setBE32(data, 29, (uint32)crc32(0, (const Bytef *)data.data() + 12, 17));
    return data;
}

// A PNG with a text chunk after the header that announces `length` bytes (none of which follow).
std::string pngWithTextChunk(const std::string &data, uint32 length) {
    std::string chunk(8, '\0');
    setBE32(chunk, 0, length);
    chunk.replace(4, 4, "tEXt");
    return data.substr(0, 33) + chunk + data.substr(33);
}

// A JPEG whose frame header claims width x height.
std::string jpegClaiming(std::string data, uint32 width, uint32 height) {
    size_t at = data.find("\xFF\xC0");
    data[at + 5] = (char)(height >> 8), data[at + 6] = (char)height;
    data[at + 7] = (char)(width >> 8), data[at + 8] = (char)width;
    return data;
}

// The good files, made by ImageMagick and qtxwrite, plus a hand-made DICOM.
void makeGoodFiles() {
    ASSERT_TRUE(convert("-seed 3 -size 16x8 plasma:fractal -depth 8 src.png"));
    ASSERT_TRUE(convert("src.png -type TrueColor t.tga"));
    ASSERT_TRUE(convert("-size 16x16 xc: -channel R -fx 'i/15' -channel G -fx 'j/15' +channel -type Palette "
                        "map.tga"));
    ASSERT_TRUE(convert("src.png -type TrueColor bmp3:t.bmp"));
    ASSERT_TRUE(convert("src.png -type Palette -colors 100 -compress None bmp3:p.bmp"));
    ASSERT_TRUE(convert("src.png PNG24:t.png"));
    ASSERT_TRUE(convert("src.png -quality 90 t.jpg"));
    ASSERT_TRUE(convert("src.png -depth 8 t.ppm"));
    ASSERT_TRUE(convert("src.png -define dds:compression=dxt1 t.dds"));
    int status = -1;
    run(binaryDir() + "/qtxwrite t.dds t.qtx 2>&1", &status);
    ASSERT_EQ(status, 0);
    writeFile("t.dcm", tlDicomFile(1, 2, 3, "abcdef", -1));
}

}  // namespace

TEST(Damaged, EveryFilterRefusesBrokenFilesWithItsCode) {
    ScratchDir dir("damaged");
    makeGoodFiles();
    startLibrary();
    const Damage cases[] = {
        // TGA
        {"tga header cut", "t.tga", [](std::string d) { return cut(d, 12); }, TX_ERR_SHORT},
        {"tga pixels cut", "t.tga", [](std::string d) { return cut(d, d.size() - 40); }, TX_ERR_SHORT},
        {"tga id past end", "t.tga", [](std::string d) { return withByte(cut(d, 60), 0, 255); }, TX_ERR_SHORT},
        {"tga negative width", "t.tga", [](std::string d) { return with16(d, 12, 0xFFF0); }, TX_ERR_SHORT},
        {"tga huge size", "t.tga", [](std::string d) { return with16(with16(d, 12, 0x7FFF), 14, 0x7FFF); },
         TX_ERR_SHORT},
        {"tga colour map cut", "map.tga", [](std::string d) { return cut(d, 18 + 300); }, TX_ERR_SHORT},
        {"tga indices cut", "map.tga", [](std::string d) { return cut(d, d.size() - 1); }, TX_ERR_SHORT},
        {"tga colour-mapped 16-bit indices", "map.tga", [](std::string d) { return withByte(d, 16, 16); },
         TX_ERR_FORMAT},
        {"tga colour-mapped 0-bit indices", "map.tga", [](std::string d) { return withByte(d, 16, 0); },
         TX_ERR_FORMAT},
        // BMP
        {"bmp header cut", "t.bmp", [](std::string d) { return cut(d, 50); }, TX_ERR_SHORT},
        {"bmp 16 bits", "t.bmp", [](std::string d) { return with16(d, 28, 16); }, TX_ERR_DEPTH},
        {"bmp 4 bits", "t.bmp", [](std::string d) { return with16(d, 28, 4); }, TX_ERR_DEPTH},
        {"bmp pixels cut", "t.bmp", [](std::string d) { return cut(d, d.size() - 30); }, TX_ERR_SHORT},
        {"bmp huge width", "t.bmp", [](std::string d) { return with32(d, 18, 0x7FFFFFFF); }, TX_ERR_SHORT},
        {"bmp wide rows", "t.bmp", [](std::string d) { return with32(d, 18, 4000); }, TX_ERR_SHORT},
        {"bmp palette offset past end", "p.bmp",
         [](std::string d) { return with32(with32(d, 10, 0xFFFFFF), 34, 0xFFFFFF); }, TX_ERR_SHORT},
        // PNG
        {"png signature only", "t.png", [](std::string d) { return cut(d, 8); }, TX_ERR_SHORT},
        {"png cut in half", "t.png", [](std::string d) { return cut(d, d.size() / 2); }, TX_ERR_SHORT},
        {"png broken header crc", "t.png", [](std::string d) { return withByte(d, 29, d[29] ^ 0x55); },
         ERR_NO_MEMORY},
        {"png zero width", "t.png", [](std::string d) { return with32(d, 16, 0); }, ERR_NO_MEMORY},
        {"png header claims a huge image", "t.png", [](std::string d) { return pngClaiming(d, 20000, 20000); },
         TX_ERR_SHORT},
        {"png text chunk of 2 GB", "t.png", [](std::string d) { return pngWithTextChunk(d, 0x7FFFFFFF); },
         TX_ERR_SHORT},
        {"png text chunk of 7 MB", "t.png", [](std::string d) { return pngWithTextChunk(d, 7000000); },
         TX_ERR_SHORT},
        // JPEG
        {"jpeg cut in half", "t.jpg", [](std::string d) { return cut(d, d.size() / 2); }, TX_ERR_SHORT},
        {"jpeg header only", "t.jpg", [](std::string d) { return cut(d, 20); }, TX_ERR_SHORT},
        {"jpeg header claims a huge image", "t.jpg", [](std::string d) { return jpegClaiming(d, 60000, 60000); },
         TX_ERR_SHORT},
        {"jpeg broken tables", "t.jpg",
         [](std::string d) {
             size_t at = d.find("\xFF\xC4");  // the first Huffman table loses its lengths
             for (size_t i = at + 4; i < at + 24 && i < d.size(); i++) d[i] = (char)0xFF;
             return d;
         },
         ERR_NO_MEMORY},
        // PNM
        {"pnm pixels cut", "t.ppm", [](std::string d) { return cut(d, d.size() - 1); }, TX_ERR_SHORT},
        {"pnm no line feed", "t.ppm", [](std::string d) { return cut(d, 5); }, TX_ERR_FORMAT},
        {"pnm long line", "t.ppm",
         [](std::string d) { return "P6\n#" + std::string(200, 'x') + "\n16 8\n255\n" + d.substr(13); },
         TX_ERR_FORMAT},
        {"pnm negative size", "t.ppm", [](std::string) { return std::string("P6\n-4 2\n255\nxxxxxx"); },
         TX_ERR_FORMAT},
        {"pnm huge size", "t.ppm", [](std::string) { return std::string("P6\n99999 99999\n255\nxxxxxx"); },
         TX_ERR_SHORT},
        // DICOM
        {"dicom pixels past end", "t.dcm", [](std::string d) { return cut(d, d.size() - 2); }, TX_ERR_SHORT},
        {"dicom image larger than its pixels", "t.dcm",
         [](std::string) { return tlDicomFile(1, 20, 30, "abcdef", -1); }, TX_ERR_SHORT},
        {"dicom claimed length past end", "t.dcm",
         [](std::string) { return tlDicomFile(1, 2, 3, "abcdef", 0x7FFFFFF0); }, TX_ERR_SHORT},
        {"dicom without pixel data", "t.dcm", [](std::string d) { return cut(d, 132 + 14 + 30); },
         TX_ERR_FORMAT},
        // DDS
        {"dds header cut", "t.dds", [](std::string d) { return cut(d, 100); }, TX_ERR_SHORT},
        {"dds level cut", "t.dds", [](std::string d) { return cut(d, d.size() - 1); }, TX_ERR_SHORT},
        {"dds zero size", "t.dds", [](std::string d) { return with32(with32(d, 12, 0), 16, 0); }, TX_ERR_FORMAT},
        {"dds huge size", "t.dds",
         [](std::string d) { return with32(with32(d, 12, 0xFFFFFFFF), 16, 0xFFFFFFFF); }, TX_ERR_SHORT},
        // QTX
        {"qtx negative width", "t.qtx", [](std::string d) { return with16(d, 4, 0xFFF0); }, TX_ERR_SHORT},
        {"qtx header cut", "t.qtx", [](std::string d) { return cut(d, 10); }, TX_ERR_SHORT},
        {"qtx level length past end", "t.qtx", [](std::string d) { return with32(d, 14, 0x7FFFFFF0); },
         TX_ERR_SHORT},
        {"qtx raw length past end", "t.qtx", [](std::string d) { return with32(d, 14, 0x80000000); },
         TX_ERR_SHORT},
        {"qtx empty raw level", "t.qtx", [](std::string d) { return cut(d, 14) + std::string(4, '\0'); },
         TX_ERR_SHORT},
        {"qtx last level cut", "t.qtx", [](std::string d) { return cut(d, d.size() - 1); }, TX_ERR_SHORT},
        {"qtx broken stream", "t.qtx",
         [](std::string d) {
             for (size_t i = 14 + 4 + 12; i < 14 + 4 + 20; i++) d[i] = (char)0xAA;
             return d;
         },
         ERR_COMPRESSION},
        {"qtx unpacked size too small", "t.qtx", [](std::string d) { return with32(d, 18, 8); }, ERR_COMPRESSION},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        std::string good = readFile(c.source);
        ASSERT_FALSE(good.empty());
        std::string name = std::string("damaged-") + c.source;
        std::string damaged = c.damage(good);
        writeFile(name, damaged);
        int32 blocks = SYS_MemCount();
        SYS_MemLargestRequest(1);
        pxBitmap bitmap = txLoad(name.c_str());
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(errGetLastError(), c.code);
        EXPECT_EQ(SYS_MemCount(), blocks);
        // Nothing is allocated at a size the file cannot back (the loader's buffer is twice the file).
        EXPECT_LE(SYS_MemLargestRequest(0), 2 * damaged.size() + 65536);
        if (bitmap != nullptr) txFree(&bitmap);
    }
}

TEST(Damaged, GoodFilesOfTheTableLoad) {
    // The table's sources are sound, so each refusal above comes from the damage alone.
    ScratchDir dir("damaged-good");
    makeGoodFiles();
    startLibrary();
    for (const char *name : {"t.tga", "map.tga", "t.bmp", "p.bmp", "t.png", "t.jpg", "t.ppm", "t.dcm", "t.dds",
                             "t.qtx"}) {
        SCOPED_TRACE(name);
        pxBitmap bitmap = txLoad(name);
        EXPECT_NE(bitmap, nullptr) << errGetLastError();
        if (bitmap != nullptr) txFree(&bitmap);
    }
}

TEST(Damaged, EmptyBmpRowsCostNothingHoweverManyAreClaimed) {
    ScratchDir dir("damaged-empty-rows");
    makeGoodFiles();
    startLibrary();
    writeFile("empty.bmp", with32(with32(readFile("t.bmp"), 18, 0), 22, 0x7FFFFFFF));
    pxBitmap bitmap = txLoad("empty.bmp");
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    EXPECT_EQ(bitmap->width, 0);
    EXPECT_EQ(bitmap->imagesize[0], 0u);
    txFree(&bitmap);
}

TEST(Damaged, AlphaMapWidensEveryLevelOfADecodedDds) {
    // DXT1 decoded in software has 24-bit levels; the companion alpha map makes the record 32-bit, so every
    // level must hold 32-bit pixels, not only the first.
    ScratchDir dir("damaged-dds-alpha");
    ASSERT_TRUE(convert("-seed 5 -size 32x16 plasma:fractal -define dds:compression=dxt1 -define dds:mipmaps=3 "
                        "m.dds"));
    ASSERT_TRUE(convert("-size 32x16 gradient: -define dds:compression=dxt1 -define dds:mipmaps=0 m_a.dds"));
    startLibrary();
    pxBitmap bitmap = txLoad("m.dds");
    ASSERT_NE(bitmap, nullptr) << errGetLastError();
    EXPECT_EQ(bitmap->bits, 32);
    ASSERT_GT(bitmap->mipmaps, 1);
    for (int32 level = 0; level < bitmap->mipmaps; level++) {
        SCOPED_TRACE(level);
        uint32 w = std::max(1, bitmap->width >> level), h = std::max(1, bitmap->height >> level);
        EXPECT_EQ(bitmap->imagesize[level], w * h * 4);
    }
    txFree(&bitmap);
}

TEST(Damaged, QualityShrinkWorksRowByRow) {
    // The shrink's work memory follows one row of the target, not the image: nothing larger than the
    // decoded picture is asked for.
    ScratchDir dir("damaged-shrink");
    ASSERT_TRUE(convert("-seed 7 -size 400x300 plasma:fractal -quality 80 big.jpg"));
    startLibrary();
    for (int32 quality : {1, 2}) {
        SCOPED_TRACE(quality);
        txOptions(TX_OPT_QUALITY, quality);
        SYS_MemLargestRequest(1);
        pxBitmap bitmap = txLoad("big.jpg");
        ASSERT_NE(bitmap, nullptr) << errGetLastError();
        EXPECT_EQ(bitmap->width, 400 / (quality == 1 ? 2 : 4));
        EXPECT_LE(SYS_MemLargestRequest(0), 400u * 300u * 3u);
        txFree(&bitmap);
    }
    txOptions(TX_OPT_QUALITY, 0);
}
