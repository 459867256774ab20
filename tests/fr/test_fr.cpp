// Font renderer with the DejaVu fonts: layout and origin against FreeType's own glyph data, alignment,
// colour and opacity rules per depth, cutting at the bitmap's edges, refused bitmaps, the ISO-8859 and
// UTF-8 / UCS-2 decoding, kerning, the face list (same face twice, missing faces, damaged files), the
// argument checks and the log lines.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <regex>

#include "base/sys.h"
#include "fr/FR.h"
#include "fr/fr_int.h"
#include "oracle.h"
#include "testutil.h"
#include "tl/TL.h"

using testutil::Args;
using testutil::ScratchDir;

namespace {

const std::string sans = oracle::sansPath;

// A bitmap from txCreateDummy, every byte set to fill, released at the end of the scope.
struct Bitmap {
    pxBitmap bm = nullptr;
    Bitmap(int32 bits, int32 width, int32 height, uint8 fill = 0) {
        bm = txCreateDummy(bits == 8 ? 3 : bits == 24 ? 1 : 2, width, height);
        if (bm != nullptr) memset(bm->image[0], fill, bm->imagesize[0]);
    }
    ~Bitmap() {
        if (bm != nullptr) txFree(&bm);
    }
    std::vector<uint8> pixels() const { return std::vector<uint8>(bm->image[0], bm->image[0] + bm->imagesize[0]); }
};

struct Result {
    int32 status = 0;
    int32 code = 0;
    int32 width = -7, height = -7;  // -7: left untouched
};

Result render(ft_font_t *font, pxBitmap bitmap, const std::string &text) {
    Result r;
    r.status = ftRender(font, bitmap, text.c_str(), &r.width, &r.height);
    r.code = errGetLastError();
    return r;
}

// The oracle's picture of a line with its origin at (x0, y0) on a bitmap filled with fill.
std::vector<uint8> picture(int32 bits, int32 width, int32 height, uint8 fill, const oracle::Line &line, long x0,
                           long y0, uint32 color) {
    std::vector<uint8> pixels((size_t)width * height * (bits / 8), fill);
    oracle::paint(pixels, width, height, bits / 8, line, x0, y0, color);
    return pixels;
}

class FontTest : public ::testing::Test {
protected:
    ScratchDir dir{"fr"};
    Args args{"test_fr", "-v", "-debug-fr", "-debug-log", "fr.log"};
    std::vector<ft_font_t *> fonts;
    int32 blocksBefore = 0;

    void SetUp() override {
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        blocksBefore = SYS_MemCount();
        ASSERT_EQ(ftInit(), 0);
    }
    void TearDown() override {
        for (ft_font_t *font : fonts) ftFreeFont(font);
        ftDone();
        EXPECT_EQ(SYS_MemCount(), blocksBefore) << "tracked blocks left behind";
        SYS_BaseDone();
    }

    ft_font_t *font(const std::string &path, int32 size, int32 encoding = FT_ENC_ISO8859_1,
                    uint32 color = 0xFFFFFFFFu, int32 halign = FT_HALIGN_LEFT, int32 valign = FT_VALIGN_TOP) {
        EXPECT_EQ(ftLoadFace(path.c_str()), 0);
        ft_font_t *f = ftNewFont(encoding, color, halign, valign);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(ftSetFont(f, path.c_str(), size, 100, 0), 0);
        fonts.push_back(f);
        return f;
    }

    static int32 faceCount() {
        int32 n = 0;
        for (SYS_List_p node = ftGetFaceList(); node != nullptr; node = node->next) n++;
        return n;
    }
};

/* ---- layout and origin ---- */

TEST_F(FontTest, LineSitsAtTheOriginWithTheFirstGlyphsBearingDropped) {
    oracle::Face face(sans);
    ft_font_t *f = font(sans, 24);
    Bitmap bitmap(8, 64, 40);
    Result r = render(f, bitmap.bm, "Hg");
    ASSERT_EQ(r.status, 0);
    oracle::Line line = face.layout(oracle::codesOf("Hg"), 24);
    EXPECT_EQ(r.width, line.width);
    EXPECT_EQ(r.height, line.height());
    EXPECT_EQ(bitmap.pixels(), picture(8, 64, 40, 0, line, 0, 0, 0xFFFFFFFFu));
    // 'H' has a positive left bearing in DejaVu Sans, yet its ink starts in column 0.
    ASSERT_GT(line.glyphs[0].glyph.left, 0);
    bool column0 = false;
    for (int32 y = 0; y < 40; y++) column0 |= bitmap.bm->image[0][y * 64] != 0;
    EXPECT_TRUE(column0);
}

struct AlignCase {
    int32 halign, valign;
    int32 width, height;
    const char *text;
    int32 size;
};

TEST_F(FontTest, AlignmentPlacesTheLineBoxInsideTheBitmap) {
    const AlignCase cases[] = {
        {FT_HALIGN_CENTER, FT_VALIGN_MIDDLE, 256, 32, "Veltrom", 16},  // centred on 256 x 32
        {FT_HALIGN_RIGHT, FT_VALIGN_BOTTOM, 200, 60, "Right", 20},
        {FT_HALIGN_LEFT, FT_VALIGN_MIDDLE, 120, 50, "Ag", 24},
        {FT_HALIGN_CENTER, FT_VALIGN_TOP, 91, 30, "x", 12},
        // Negative origins: one of each pair leaves an odd difference, which is halved toward zero.
        {FT_HALIGN_CENTER, FT_VALIGN_MIDDLE, 41, 11, "much wider than the bitmap", 16},
        {FT_HALIGN_CENTER, FT_VALIGN_MIDDLE, 42, 12, "much wider than the bitmap", 16},
        {FT_HALIGN_RIGHT, FT_VALIGN_BOTTOM, 30, 12, "cut on the left", 18},
    };
    oracle::Face face(sans);
    for (const AlignCase &c : cases) {
        SCOPED_TRACE(c.text);
        ft_font_t *f = font(sans, c.size, FT_ENC_ISO8859_1, 0xFFFFFFFFu, c.halign, c.valign);
        Bitmap bitmap(8, c.width, c.height);
        Result r = render(f, bitmap.bm, c.text);
        ASSERT_EQ(r.status, 0);
        oracle::Line line = face.layout(oracle::codesOf(c.text), c.size);
        long boxHeight = face.lineHeight(c.size);
        long x0 = c.halign == FT_HALIGN_LEFT ? 0 : c.halign == FT_HALIGN_RIGHT ? c.width - line.width
                                                                                : (c.width - line.width) / 2;
        long y0 = c.valign == FT_VALIGN_TOP ? 0 : c.valign == FT_VALIGN_BOTTOM ? c.height - boxHeight
                                                                                : (c.height - boxHeight) / 2;
        EXPECT_EQ(bitmap.pixels(), picture(8, c.width, c.height, 0, line, x0, y0, 0xFFFFFFFFu))
            << "origin " << x0 << "," << y0;
    }
}

TEST_F(FontTest, ExplicitPositionMovesTheLine) {
    oracle::Face face(sans);
    ft_font_t *f = font(sans, 20);
    const int32 positions[][2] = {{0, 0}, {7, 5}, {-3, 9}, {50, -6}};
    for (const auto &pos : positions) {
        ASSERT_EQ(ftSetPosition(f, pos[0], pos[1]), 0);
        EXPECT_EQ(f->halign, FT_ALIGN_POSITION);
        EXPECT_EQ(f->valign, FT_ALIGN_POSITION);
        Bitmap bitmap(8, 80, 36);
        ASSERT_EQ(render(f, bitmap.bm, "Pos").status, 0);
        oracle::Line line = face.layout(oracle::codesOf("Pos"), 20);
        EXPECT_EQ(bitmap.pixels(), picture(8, 80, 36, 0, line, pos[0], pos[1], 0xFFFFFFFFu))
            << pos[0] << "," << pos[1];
    }
}

TEST_F(FontTest, LineBoxPixelsPerEmFollowTheNominalSize) {
    // DejaVu Sans: 2048 units per em, usWinAscent + usWinDescent = 2384.
    const int32 cases[][2] = {
        {16, 2048 * 13 / 2384},  // h = trunc(16 x 62/81) + 1 = 13
        {48, 2048 * 37 / 2384},
        {-20, 14},               // h = -14: its magnitude is the result
        {-2, 2048 * 16 / 2384},  // h = 0 counts as 16
        {0, 0},                  // h = 1: less than one pixel
    };
    ft_font_t *f = font(sans, 16);
    for (const auto &c : cases) {
        f->size = c[0];
        EXPECT_EQ(calc_ppem_for_height(f), (float)c[1]) << "size " << c[0];
    }
    // Without an OS/2 table the line box falls back to one pixel per em, with a warning.
    std::string data = testutil::readFile(sans);
    int tables = ((uint8)data[4] << 8) | (uint8)data[5];
    for (int i = 0; i < tables; i++)
        if (data.compare(12 + 16 * i, 4, "OS/2") == 0) data.replace(12 + 16 * i, 4, "XS/2");
    testutil::writeFile("no-os2.ttf", data);
    ft_font_t *bare = font(dir.file("no-os2.ttf"), 16);
    EXPECT_EQ(calc_ppem_for_height(bare), 1.0f);
    Bitmap bitmap(8, 60, 30);
    EXPECT_EQ(render(bare, bitmap.bm, "ok").status, 0);
    std::string log = testutil::readFile(dir.file("fr.log"));
    EXPECT_NE(log.find("calc_ppem_for_height()]  ! Warning: pOS2 table is NULL."), std::string::npos) << log;
}

/* ---- colour and opacity ---- */

struct BlendCase {
    int32 bits;
    uint32 color;
    uint8 fill;
};

TEST_F(FontTest, ColourAndOpacityBlendPerDepth) {
    const BlendCase cases[] = {
        {32, 0x336699FFu, 0x00}, {32, 0x33669980u, 0x7F}, {32, 0xFFFFFF00u, 0x55}, {32, 0x0000FF01u, 0xFF},
        {24, 0xFF0000FFu, 0x10}, {24, 0x00FF0040u, 0xF0}, {24, 0x12345600u, 0x99},
        {8, 0xC01234FFu, 0x00},  {8, 0x80FFFF99u, 0x40}, {8, 0x00FFFFFFu, 0xFF},
    };
    oracle::Face face(sans);
    oracle::Line line = face.layout(oracle::codesOf("Hi!"), 20);
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, colour " << std::hex << c.color);
        ft_font_t *f = font(sans, 20, FT_ENC_ISO8859_1, c.color);
        Bitmap bitmap(c.bits, 60, 30, c.fill);
        ASSERT_EQ(render(f, bitmap.bm, "Hi!").status, 0);
        std::vector<uint8> expected = picture(c.bits, 60, 30, c.fill, line, 0, 0, c.color);
        EXPECT_EQ(bitmap.pixels(), expected);
        if ((c.color & 0xFF) == 0) {
            EXPECT_EQ(bitmap.pixels(), std::vector<uint8>(expected.size(), c.fill));
        }
    }
}

TEST_F(FontTest, OpaqueFullCoverageTakesTheColourAndFullAlpha) {
    oracle::Face face(sans);
    oracle::Line line = face.layout(oracle::codesOf("H"), 40);
    ft_font_t *f = font(sans, 40, FT_ENC_ISO8859_1, 0x336699FFu);
    Bitmap bitmap(32, 50, 50, 0x00);
    ASSERT_EQ(render(f, bitmap.bm, "H").status, 0);
    const oracle::Placed &h = line.glyphs[0];
    int32 solid = 0;
    for (int32 r = 0; r < h.glyph.rows; r++) {
        for (int32 c = 0; c < h.glyph.width; c++) {
            if (h.glyph.coverage[r * h.glyph.width + c] != 255) continue;
            const uint8 *px = bitmap.bm->image[0] + ((h.y + r) * 50 + h.x + c) * 4;
            EXPECT_EQ(std::vector<uint8>(px, px + 4), (std::vector<uint8>{0x33, 0x66, 0x99, 0xFF}));
            solid++;
        }
    }
    EXPECT_GT(solid, 20);
}

/* ---- cutting at the edges ---- */

TEST_F(FontTest, TextIsCutAtTheBitmapsEdgesAndNothingOutsideIsWritten) {
    const int32 width = 48, height = 16, guard = 256, margin = 300;
    const int32 positions[][2] = {{-5, -4}, {30, 8}, {-200, 0}, {0, 14}, {40, -10}, {2, 2}, {47, 15}, {-9, -9}};
    ft_font_t *f = font(sans, 16, FT_ENC_ISO8859_1, 0xFFEEDDCCu);
    for (const auto &pos : positions) {
        SCOPED_TRACE(testing::Message() << "position " << pos[0] << "," << pos[1]);
        // A bitmap whose pixels sit between two guard zones of one buffer.
        std::vector<uint8> memory(guard + width * height * 4 + guard, 0xA5);
        txBitmap small{};
        small.type = TX_TYPE_RGB;
        small.subtype = TX_SUB_RGBA;
        small.width = width;
        small.height = height;
        small.bits = 32;
        small.mipmaps = 1;
        small.imagesize[0] = width * height * 4;
        small.image[0] = memory.data() + guard;
        memset(small.image[0], 0x10, small.imagesize[0]);
        ASSERT_EQ(ftSetPosition(f, pos[0], pos[1]), 0);
        ASSERT_EQ(render(f, &small, "Clipping at every edge").status, 0);
        for (int32 i = 0; i < guard; i++) {
            ASSERT_EQ(memory[i], 0xA5) << "written before the bitmap";
            ASSERT_EQ(memory[memory.size() - 1 - i], 0xA5) << "written after the bitmap";
        }
        // The same line drawn into a large bitmap with room all round: the small one is its crop.
        Bitmap large(32, width + 2 * margin, height + 2 * margin, 0x10);
        ASSERT_EQ(ftSetPosition(f, pos[0] + margin, pos[1] + margin), 0);
        ASSERT_EQ(render(f, large.bm, "Clipping at every edge").status, 0);
        for (int32 y = 0; y < height; y++) {
            const uint8 *want = large.bm->image[0] + ((size_t)(y + margin) * (width + 2 * margin) + margin) * 4;
            ASSERT_EQ(memcmp(small.image[0] + y * width * 4, want, width * 4), 0) << "row " << y;
        }
    }
}

/* ---- refused bitmaps ---- */

struct KindCase {
    const char *what;
    int32 type, subtype, bits;
    int32 sizeDelta;  // added to the real level size
    bool noPixels;
    int32 code;
};

TEST_F(FontTest, BitmapsThatCannotBeDrawnAreRefusedUntouched) {
    const KindCase cases[] = {
        {"DXT blocks", TX_TYPE_COMPRESSED, 0x83F1, 32, 0, false, FT_ERR_BITMAP_KIND},
        {"type 4", 4, TX_SUB_RGB, 24, 0, false, FT_ERR_BITMAP_KIND},
        {"palette indices", TX_TYPE_RGB, TX_SUB_INDEXED, 8, 0, false, FT_ERR_BITMAP_KIND},
        {"16 bits per pixel", TX_TYPE_RGB, TX_SUB_RGB, 16, 0, false, FT_ERR_BITMAP_KIND},
        {"level smaller than its size", TX_TYPE_RGB, TX_SUB_RGBA, 32, -1, false, ERR_INVALID_ARG},
        {"no pixels", TX_TYPE_RGB, TX_SUB_RGB, 24, 0, true, ERR_INVALID_ARG},
    };
    ft_font_t *f = font(sans, 16);
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> memory(32 * 16 * 4, 0x3C);
        txBitmap bitmap{};
        bitmap.type = c.type;
        bitmap.subtype = c.subtype;
        bitmap.width = 32;
        bitmap.height = 16;
        bitmap.bits = c.bits;
        bitmap.mipmaps = 1;
        bitmap.imagesize[0] = (uint32)(32 * 16 * (c.bits / 8) + c.sizeDelta);
        bitmap.image[0] = c.noPixels ? nullptr : memory.data();
        Result r = render(f, &bitmap, "Refused");
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.width, -7);
        EXPECT_EQ(r.height, -7);
        EXPECT_EQ(memory, std::vector<uint8>(memory.size(), 0x3C));
    }
}

/* ---- encodings ---- */

struct IsoCase {
    int32 encoding;
    uint8 byte;
    uint32 code;  // the published mapping
};

TEST_F(FontTest, IsoBytesDrawTheirPublishedCharacters) {
    const IsoCase cases[] = {
        {FT_ENC_ISO8859_1, 0xB1, 0x00B1}, {FT_ENC_ISO8859_2, 0xB1, 0x0105}, {FT_ENC_ISO8859_2, 0xA3, 0x0141},
        {FT_ENC_ISO8859_1, 0xFF, 0x00FF}, {FT_ENC_ISO8859_2, 0xFF, 0x02D9}, {FT_ENC_ISO8859_2, 0x41, 0x0041},
    };
    oracle::Face face(sans);
    for (const IsoCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " byte " << std::hex << (int)c.byte);
        ft_font_t *f = font(sans, 30, c.encoding);
        Bitmap bitmap(8, 40, 40);
        Result r = render(f, bitmap.bm, std::string(1, (char)c.byte));
        ASSERT_EQ(r.status, 0);
        oracle::Line line = face.layout({c.code}, 30);
        EXPECT_EQ(r.width, line.width);
        EXPECT_EQ(bitmap.pixels(), picture(8, 40, 40, 0, line, 0, 0, 0xFFFFFFFFu));
    }
}

// Renders text in the encoding on a fresh 8-bit bitmap; the pixels and the measured width.
struct Drawn {
    std::vector<uint8> pixels;
    int32 width = 0;
    int32 status = 0;
};

TEST_F(FontTest, MalformedUtf8DrawsReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"A\xC3", "A\xEF\xBF\xBD"},                                         // cut after the lead byte
        {"\xE2\x82", "\xEF\xBF\xBD"},                                       // cut three-byte sequence: one U+FFFD
        {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},                             // ... inside the text
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                           // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"x\xFFy", "x\xEF\xBF\xBDy"},                                       // byte that never occurs
        {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                           // stray continuation bytes
    };
    ft_font_t *f = font(sans, 16, FT_ENC_UTF8);
    auto draw = [&](const std::string &text) {
        Bitmap bitmap(8, 90, 24);
        Drawn d;
        d.status = ftRender(f, bitmap.bm, text.c_str(), &d.width, nullptr);
        d.pixels = bitmap.pixels();
        return d;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first));
        Drawn bad = draw(c.first), good = draw(c.second);
        ASSERT_EQ(bad.status, 0);
        EXPECT_EQ(bad.width, good.width);
        EXPECT_EQ(bad.pixels, good.pixels);
    }
}

TEST_F(FontTest, Utf8AndUcs2DrawTheSameCharacters) {
    oracle::Face face(sans);
    ASSERT_TRUE(face.hasGlyph(0x1F600));
    struct Case {
        std::string utf8, ucs2;  // ucs2 with its zero unit
        std::vector<uint32_t> codes;
    } cases[] = {
        {"A\xCE\xA9\xC2\xB1", std::string("\0A\x03\xA9\0\xB1\0\0", 8), {0x41, 0x3A9, 0xB1}},
        {"\xF0\x9F\x98\x80!", std::string("\xD8\x3D\xDE\x00\0!\0\0", 8), {0x1F600, 0x21}},
        {"\xEF\xBF\xBD", std::string("\xD8\x3D\0\0", 4), {0xFFFD}},  // unpaired surrogate
    };
    ft_font_t *utf8 = font(sans, 18, FT_ENC_UTF8);
    ft_font_t *ucs2 = font(sans, 18, FT_ENC_UCS2);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        oracle::Line line = face.layout(c.codes, 18);
        std::vector<uint8> expected = picture(8, 80, 30, 0, line, 0, 0, 0xFFFFFFFFu);
        Bitmap a(8, 80, 30), b(8, 80, 30);
        ASSERT_EQ(ftRender(utf8, a.bm, c.utf8.c_str(), nullptr, nullptr), 0);
        ASSERT_EQ(ftRender(ucs2, b.bm, c.ucs2.c_str(), nullptr, nullptr), 0);
        EXPECT_EQ(a.pixels(), expected);
        EXPECT_EQ(b.pixels(), expected);
    }
}

TEST_F(FontTest, Ucs2ByteOrderMarkChoosesTheOrder) {
    ft_font_t *f = font(sans, 16, FT_ENC_UCS2);
    const std::string texts[] = {
        std::string("\0O\0k\0\0", 6),          // high byte first, no mark
        std::string("\xFE\xFF\0O\0k\0\0", 8),  // high byte first, marked
        std::string("\xFF\xFEO\0k\0\0\0", 8),  // low byte first, marked
    };
    std::vector<uint8> first;
    for (const std::string &text : texts) {
        Bitmap bitmap(8, 40, 24);
        int32 width = 0;
        ASSERT_EQ(ftRender(f, bitmap.bm, text.c_str(), &width, nullptr), 0);
        EXPECT_GT(width, 0);
        if (first.empty()) first = bitmap.pixels();
        EXPECT_EQ(bitmap.pixels(), first);
    }
}

TEST_F(FontTest, CutUtf8AtTheEndOfReadableMemoryIsNotReadPast) {
    long page = sysconf(_SC_PAGESIZE);
    uint8 *pages = (uint8 *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const char tails[][4] = {"\xF0\x9F", "\xE2\x82", "\xC3"};
    ft_font_t *f = font(sans, 16, FT_ENC_UTF8);
    for (const char *tail : tails) {
        size_t n = strlen(tail) + 1;
        char *text = (char *)pages + page - n;  // the NUL is the last readable byte
        memcpy(text, tail, n);
        Bitmap bitmap(8, 40, 24);
        int32 width = 0;
        EXPECT_EQ(ftRender(f, bitmap.bm, text, &width, nullptr), 0);
        EXPECT_GT(width, 0);
    }
    munmap(pages, 2 * page);
}

/* ---- empty texts and blanks ---- */

TEST_F(FontTest, EmptyTextDrawsNothingAndLeavesTheOutputs) {
    ft_font_t *latin = font(sans, 16);
    ft_font_t *ucs2 = font(sans, 16, FT_ENC_UCS2);
    Bitmap bitmap(32, 20, 20, 0x5A);
    Result r = render(latin, bitmap.bm, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.width, -7);
    EXPECT_EQ(r.height, -7);
    const char noUnits[2] = {0, 0};
    int32 w = -7;
    EXPECT_EQ(ftRender(ucs2, bitmap.bm, noUnits, &w, nullptr), 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(bitmap.pixels(), std::vector<uint8>(20 * 20 * 4, 0x5A));
}

TEST_F(FontTest, BlanksOnlyMeasureZeroHeight) {
    oracle::Face face(sans);
    ft_font_t *f = font(sans, 16);
    Bitmap bitmap(32, 60, 20, 0x5A);
    Result r = render(f, bitmap.bm, "   ");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(r.width, 3 * face.glyph(' ', 16).advance);
    EXPECT_EQ(bitmap.pixels(), std::vector<uint8>(60 * 20 * 4, 0x5A));
}

/* ---- kerning ---- */

TEST_F(FontTest, KerningPairsMoveTheSecondGlyph) {
    oracle::Face face(sans);
    ft_font_t *f = font(sans, 48);
    ASSERT_EQ(f->face->kerning, 1);
    for (const char *pair : {"AV", "To", "LT"}) {
        SCOPED_TRACE(pair);
        ASSERT_LT(face.kerning(pair[0], pair[1], 48), 0) << "DejaVu Sans kerns this pair";
        Bitmap kerned(8, 100, 60), plain(8, 100, 60);
        f->face->kerning = 1;
        Result a = render(f, kerned.bm, pair);
        f->face->kerning = 0;  // as for a face without kerning data
        Result b = render(f, plain.bm, pair);
        f->face->kerning = 1;
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(kerned.pixels(), picture(8, 100, 60, 0, face.layout(oracle::codesOf(pair), 48, true), 0, 0, ~0u));
        EXPECT_EQ(plain.pixels(), picture(8, 100, 60, 0, face.layout(oracle::codesOf(pair), 48, false), 0, 0, ~0u));
        EXPECT_NE(kerned.pixels(), plain.pixels());
        EXPECT_EQ(a.width, b.width) << "the measured width leaves kerning out";
    }
}

/* ---- the face list ---- */

TEST_F(FontTest, TheSameFaceAddedTwiceIsKeptOnce) {
    ASSERT_EQ(ftLoadFace(sans.c_str()), 0);
    int32 blocks = SYS_MemCount();
    ft_face_t *face = ftFindFace(sans.c_str());
    ASSERT_NE(face, nullptr);
    int32 size = face->data_size;
    EXPECT_EQ(ftLoadFace(sans.c_str()), 0);
    std::string serif = testutil::readFile(oracle::serifPath);
    EXPECT_EQ(ftAddFace(sans.c_str(), (const uint8 *)serif.data(), (int32)serif.size()), 0);
    EXPECT_EQ(faceCount(), 1);
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(ftFindFace(sans.c_str()), face);
    EXPECT_EQ(face->data_size, size) << "the first face's data stay";
    // Another name for the same data is another face; the caller's buffer stays the caller's.
    EXPECT_EQ(ftAddFace("serif", (const uint8 *)serif.data(), (int32)serif.size()), 0);
    EXPECT_EQ(faceCount(), 2);
    EXPECT_NE(ftFindFace("serif")->data, (const uint8 *)serif.data());
    EXPECT_EQ(((ft_face_t *)ftGetFaceList()->data)->name, std::string("serif")) << "new faces go first";
}

TEST_F(FontTest, AMissingFaceLeavesTheFontWithoutOne) {
    EXPECT_EQ(ftFindFace("no such face"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
    ft_font_t *f = font(sans, 16);
    ASSERT_NE(f->face, nullptr);
    EXPECT_EQ(ftSetFont(f, "no such face", 20, 800, 1), -1);
    EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
    EXPECT_EQ(f->face, nullptr);
    EXPECT_STREQ(f->face_name, "no such face");
    EXPECT_EQ(f->size, 20);
    Bitmap bitmap(24, 30, 20, 0x11);
    Result r = render(f, bitmap.bm, "text");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.code, ERR_UNSUPPORTED);
    EXPECT_EQ(bitmap.pixels(), std::vector<uint8>(30 * 20 * 3, 0x11));
    // A file that does not exist adds no face.
    EXPECT_EQ(ftLoadFace("missing-font.ttf"), -1);
    EXPECT_NE(errGetLastError(), 0);
    EXPECT_EQ(faceCount(), 1);
}

// One way to damage a copy of the DejaVu file, and what must come of it.
enum Outcome {
    REFUSED,      // FreeType refuses the file: no face
    GLYPHS_FAIL,  // the face opens, the glyphs do not: rendering fails with code 10
    EITHER,       // FreeType may open it lazily; a rendering that fails says 10
};
struct Damage {
    const char *what;
    std::function<std::string(std::string)> apply;
    Outcome outcome;
};

TEST_F(FontTest, DamagedFontFilesFailCleanly) {
    const std::string original = testutil::readFile(sans);
    ASSERT_GT(original.size(), 100000u);
    auto setBE32 = [](std::string &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (24 - 8 * i));
    };
    // Offset of a table, from the file's table directory.
    auto tableOffset = [](const std::string &s, const char *tag) -> size_t {
        int tables = ((uint8)s[4] << 8) | (uint8)s[5];
        for (int i = 0; i < tables; i++) {
            const uint8 *record = (const uint8 *)s.data() + 12 + 16 * i;
            if (memcmp(record, tag, 4) == 0)
                return ((size_t)record[8] << 24) | (record[9] << 16) | (record[10] << 8) | record[11];
        }
        return s.size();
    };
    const Damage damages[] = {
        {"empty file", [](std::string) { return std::string(); }, REFUSED},
        {"header only", [](std::string s) { return s.substr(0, 12); }, REFUSED},
        {"table directory cut", [](std::string s) { return s.substr(0, 100); }, REFUSED},
        {"wrong signature", [](std::string s) { return "XXXX" + s.substr(4); }, REFUSED},
        {"noise", [](std::string s) {
             std::mt19937 random(9);
             for (char &c : s) c = (char)random();
             return s.substr(0, 4096);
         }, REFUSED},
        {"cut in half", [](std::string s) { return s.substr(0, s.size() / 2); }, EITHER},
        {"cut at 90%", [](std::string s) { return s.substr(0, s.size() * 9 / 10); }, EITHER},
        {"tables beyond the end", [&](std::string s) {
             int tables = ((uint8)s[4] << 8) | (uint8)s[5];
             for (int i = 0; i < tables; i++) setBE32(s, 12 + 16 * i + 8, 0x7FFFFFF0u);
             return s;
         }, EITHER},
        {"glyph outlines overwritten", [&](std::string s) {
             size_t glyf = tableOffset(s, "glyf");
             for (size_t i = glyf; i < glyf + 40000 && i < s.size(); i++) s[i] = (char)0xFF;
             return s;
         }, GLYPHS_FAIL},
        {"glyph locations beyond the end", [&](std::string s) {
             size_t loca = tableOffset(s, "loca");
             for (size_t i = loca; i < loca + 4000 && i < s.size(); i++) s[i] = (char)0x7F;
             return s;
         }, EITHER},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        std::string path = dir.file(std::string("damaged-") + std::to_string(&d - damages) + ".ttf");
        testutil::writeFile(path, d.apply(original));
        int32 blocks = SYS_MemCount();
        int32 loaded = ftLoadFace(path.c_str());
        if (loaded != 0) {
            EXPECT_NE(d.outcome, GLYPHS_FAIL) << "FreeType should have opened this file";
            EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED) << "no back-end accepted it";
            EXPECT_EQ(ftFindFace(path.c_str()), nullptr);
            EXPECT_EQ(SYS_MemCount(), blocks) << "the buffer and the face record are released";
            continue;
        }
        EXPECT_NE(d.outcome, REFUSED) << "FreeType should have refused this file";
        ft_font_t *f = ftNewFont(FT_ENC_ISO8859_1, 0xFFFFFFFFu, 0, 3);
        fonts.push_back(f);
        ftSetFont(f, path.c_str(), 24, 100, 0);
        Bitmap bitmap(32, 120, 40, 0x22);
        int32 glyphBlocks = SYS_MemCount();
        Result r = render(f, bitmap.bm, "Damaged glyphs 0123");
        EXPECT_EQ(SYS_MemCount(), glyphBlocks) << "the work buffers are released";
        if (d.outcome == GLYPHS_FAIL) {
            EXPECT_EQ(r.status, -1);
        }
        if (r.status != 0) {
            EXPECT_EQ(r.code, ERR_INVALID_ARG);
            EXPECT_EQ(r.width, -7);
            EXPECT_EQ(bitmap.pixels(), std::vector<uint8>(120 * 40 * 4, 0x22)) << "nothing drawn";
        }
    }
}

TEST_F(FontTest, TheBackEndReportsFreeTypesRefusal) {
    std::string noise(2048, '\0');
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (char)(i * 131 + 7);
    ft_face_t face{};
    face.name = (char *)"noise";
    face.data = (uint8 *)noise.data();
    face.data_size = (int32)noise.size();
    EXPECT_EQ(FR_AddFontFace(&face), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(face.ftface, nullptr);
    EXPECT_EQ(face.render, nullptr);
}

/* ---- argument checks ---- */

TEST_F(FontTest, BadArgumentsAreRefusedWithCode10) {
    ft_font_t *f = font(sans, 16);
    Bitmap bitmap(8, 10, 10);
    const std::pair<const char *, std::function<int64()>> calls[] = {
        {"ftNewFont encoding 3", [] { return ftNewFont(3, 0, 0, 3) == nullptr ? -1 : 0; }},
        {"ftNewFont encoding 0", [] { return ftNewFont(0, 0, 0, 3) == nullptr ? -1 : 0; }},
        {"ftSetEncoding 21", [&] { return ftSetEncoding(f, 21); }},
        {"ftSetHAlign 3", [&] { return ftSetHAlign(f, 3); }},
        {"ftSetHAlign -1", [&] { return ftSetHAlign(f, -1); }},
        {"ftSetVAlign 1", [&] { return ftSetVAlign(f, 1); }},
        {"ftSetVAlign 5", [&] { return ftSetVAlign(f, 5); }},
        {"ftSetSize null", [] { return ftSetSize(nullptr, 3); }},
        {"ftSetColor null", [] { return ftSetColor(nullptr, 3); }},
        {"ftSetPosition null", [] { return ftSetPosition(nullptr, 1, 2); }},
        {"ftSetWeight null", [] { return ftSetWeight(nullptr, 800); }},
        {"ftSetItalic null", [] { return ftSetItalic(nullptr, 1); }},
        {"ftSetEncoding null", [] { return ftSetEncoding(nullptr, 1); }},
        {"ftSetFont null font", [] { return ftSetFont(nullptr, "x", 10, 100, 0); }},
        {"ftSetFont null name", [&] { return ftSetFont(f, nullptr, 10, 100, 0); }},
        {"ftFreeFont null", [] { return ftFreeFont(nullptr); }},
        {"ftRender null font", [&] { return ftRender(nullptr, bitmap.bm, "x", nullptr, nullptr); }},
        {"ftRender null bitmap", [&] { return ftRender(f, nullptr, "x", nullptr, nullptr); }},
        {"ftRender null text", [&] { return ftRender(f, bitmap.bm, nullptr, nullptr, nullptr); }},
        {"ftAddFace null name", [] { return ftAddFace(nullptr, (const uint8 *)"x", 1); }},
        {"ftAddFace no data", [] { return ftAddFace("x", nullptr, 1); }},
        {"ftAddFace zero size", [] { return ftAddFace("x", (const uint8 *)"x", 0); }},
        {"ftLoadFace null", [] { return ftLoadFace(nullptr); }},
        {"ftFindFace null", [] { return ftFindFace(nullptr) == nullptr ? -1 : 0; }},
    };
    for (const auto &call : calls) {
        EXPECT_EQ(call.second(), -1) << call.first;
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG) << call.first;
    }
    EXPECT_EQ(f->encoding, FT_ENC_ISO8859_1);
    EXPECT_EQ(f->halign, FT_HALIGN_LEFT);
    EXPECT_EQ(f->valign, FT_VALIGN_TOP);
}

/* ---- log lines ---- */

TEST_F(FontTest, DebugSwitchWritesTheRenderersLines) {
    struct FaceFlags {
        std::string file;
        std::string flags;
        bool fixed;
    } faces[] = {
        {"DejaVuSans.ttf", "b: 0 i: 0 s: 1 k: 1", false},
        {"DejaVuSans-Bold.ttf", "b: 1 i: 0 s: 1 k: 1", false},
        {"DejaVuSerif-Italic.ttf", "b: 0 i: 1 s: 1 k: 1", false},
        {"DejaVuSansMono.ttf", "b: 0 i: 0 s: 1 k: 0", true},
    };
    for (const FaceFlags &face : faces) ASSERT_EQ(ftLoadFace((oracle::fontDir + face.file).c_str()), 0);
    ft_font_t *f = font(sans, 16);
    Bitmap bitmap(8, 80, 20);
    int32 width = 0, height = 0;
    ASSERT_EQ(ftRender(f, bitmap.bm, "Logged", &width, &height), 0);
    ftDone();
    std::string log = testutil::readFile(dir.file("fr.log"));
    auto has = [&](const std::string &pattern) {
        return std::regex_search(log, std::regex(pattern, std::regex::multiline));
    };
    EXPECT_TRUE(has(R"(^\[fr\]\[FR\.cpp:\d+:ftInit\(\)\]  - initialize: TTF$)")) << log;
    EXPECT_TRUE(has(R"(^\[fr\]\[FR\.cpp:\d+:ftInit\(\)\]  \.\.\.done\.$)"));
    EXPECT_TRUE(has(R"(^\[fr\]\[FR\.cpp:\d+:ftDone\(\)\]  - closing: TTF$)"));
    EXPECT_TRUE(has(R"(^\[fr\]\[FR\.cpp:\d+:ftSetFont\(\)\] ! set font: )" + sans + R"( \(handler: 0x[0-9a-f]+\)$)"));
    for (const FaceFlags &face : faces) {
        SCOPED_TRACE(face.file);
        EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_AddFontFace\(\)\] New font: ')" + oracle::fontDir +
                        face.file + "' \\(" + face.flags + "\\)$"));
    }
    EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_AddFontFace\(\)\]  ! added font is fixed width$)"));
    EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_AddFontFace\(\)\]  - encodings:$)"));
    // The encoding tag's bytes as they lie in memory: "unic" read as a little-endian word.
    EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_AddFontFace\(\)\]    - cinu$)"));
    EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_Render\(\)\]  - rendering: Logged\.\.\.$)"));
    EXPECT_TRUE(has(R"(^\[fr\]\[ttf\]\[ttf\.cpp:\d+:FR_Render\(\)\]  - bitmap size: )" + std::to_string(width) + "x" +
                    std::to_string(height) + R"(, top: \d+$)"));
}

TEST(FontLog, WithoutTheDebugSwitchNothingIsLogged) {
    ScratchDir dir("fr-quiet");
    Args args{"test_fr", "-v", "-debug-all", "-debug-log", "fr.log"};
    SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    ASSERT_EQ(ftInit(), 0);
    ASSERT_EQ(ftLoadFace(sans.c_str()), 0);
    ft_font_t *f = ftNewFont(FT_ENC_ISO8859_1, ~0u, 0, 3);
    ASSERT_EQ(ftSetFont(f, sans.c_str(), 12, 100, 0), 0);
    {
        Bitmap bitmap(8, 40, 20);
        EXPECT_EQ(ftRender(f, bitmap.bm, "quiet", nullptr, nullptr), 0);
    }
    ftFreeFont(f);
    ftDone();
    std::string log = testutil::readFile(dir.file("fr.log"));
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("[fr]"), std::string::npos) << log;
    SYS_BaseDone();
}

}  // namespace

TEST_F(FontTest, BitmapFontGlyphWithoutBitmapDataDrawsNothing) {
    // In a BDF font, "A" has a bounding box but no BITMAP section: FreeType gives it rows and a width but no
    // data. The line still renders; the empty glyph is left out, "B" is drawn.
    const std::string bdf =
        "STARTFONT 2.1\nFONT -misc-empty-medium-r-normal--8-80-75-75-c-40-iso8859-1\nSIZE 8 75 75\n"
        "FONTBOUNDINGBOX 4 8 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 2\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 4 8 0 -1\nENDCHAR\n"
        "STARTCHAR B\nENCODING 66\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 4 8 0 -1\nBITMAP\nF0\n90\nF0\n90\n90\nF0\n00\n00\n"
        "ENDCHAR\nENDFONT\n";
    std::string path = dir.file("empty-glyph.bdf");
    testutil::writeFile(path, bdf);
    ft_font_t *f = font(path, 8);
    Bitmap bitmap(8, 16, 16, 0);
    Result r = render(f, bitmap.bm, "AB");
    EXPECT_EQ(r.status, 0) << r.code;
    std::vector<uint8> pixels = bitmap.pixels();
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), (long)pixels.size()) << "B is drawn";
}
