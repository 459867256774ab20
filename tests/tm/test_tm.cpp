// Both texture caches on the virtual display with Mesa's software GL: the framework's named nodes and the
// presentation's 1000-slot table, their upload paths (single image, mipmap chain, DXT blocks where the
// driver offers S3TC, decoded DXT with "disable-dxt1"), the size limit and the table's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/sys.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "testutil.h"
#include "tga.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"

using testutil::ScratchDir;
using testutil::writeFile;
using testutil::pattern;
using testutil::tga;

namespace {

// Starts the runtime's units and start list with the given options, opens a small GL window and runs the
// capability probe; the texture library then reads red first.
void startDisplay(std::initializer_list<std::string> options = {}) {
    static std::vector<std::string> items;
    static std::vector<char *> argv;
    items = {"tm-test"};
    argv.clear();  // the pointers of an earlier start point into strings that are gone
    items.insert(items.end(), options.begin(), options.end());
    for (auto &item : items) argv.push_back(&item[0]);
    argv.push_back(nullptr);
    appInitUnits((int)items.size(), argv.data());
    appInitAll();
    wm_window_t *window = wmNewWindow(0, 0, 64, 64);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(wmShowWindow(window), 0);
    glInitExt();
    ASSERT_EQ(glu_stub(), 0);
    tmInit();
    txOptions(TX_OPT_BYTE_ORDER, 1);
}

std::string ddsHeader(uint32 width, uint32 height, const char *fourcc, uint32 levels) {
    std::string header(128, '\0');
    auto set32 = [&](size_t at, uint32 v) {
        for (int i = 0; i < 4; i++) header[at + i] = (char)(v >> (8 * i));
    };
    for (int i = 0; i < 4; i++) header[i] = "DDS "[i];
    set32(4, 124);
    set32(12, height);
    set32(16, width);
    set32(28, levels);
    for (int i = 0; i < 4; i++) header[84 + i] = fourcc[i];
    return header;
}

// A DXT1 DDS of w x h with a full chain, every block red/blue with index pattern `indices`.
std::string dxt1Chain(uint32 width, uint32 height, uint32 levels) {
    std::string data = ddsHeader(width, height, "DXT1", levels);
    for (uint32 level = 0, w = width, h = height; level < levels; level++, w = w > 1 ? w / 2 : 1,
                h = h > 1 ? h / 2 : 1) {
        uint32 blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (uint32 b = 0; b < blocks; b++) data += std::string("\x00\xF8\x1F\x00\xE4\xE4\xE4\xE4", 8);
    }
    return data;
}

struct Level {
    GLint width = 0, height = 0, format = 0, compressed = 0;
};

Level levelOf(int level) {
    Level l;
    pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
    pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
    pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &l.format);
    pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &l.compressed);
    return l;
}

std::string readBack(GLenum format, int bytes, int width, int height, int level = 0) {
    std::string out((size_t)width * height * bytes, '\0');
    pgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    pgl::glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, &out[0]);
    return out;
}

GLint parameter(GLenum name) {
    GLint value = 0;
    pgl::glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

app_string_t name(const std::string &text) { return appString(text.c_str()); }

uint32 texLoad(const std::string &file, int32 mode) {
    app_string_t text = name(file);
    return appTexLoad(&text, mode);
}

const appTexEntry *slotOf(uint32 texture) {
    const appTexEntry *table = appTexTable();
    for (int i = 0; i < APP_TEX_SLOTS; i++) {
        if (!table[i].free && table[i].texture == texture) return &table[i];
    }
    return nullptr;
}

}  // namespace

/* ---- framework texture manager ---- */

TEST(FrameworkTextures, ModesSetFiltersAndUploadUnalignedRowsExactly) {
    startDisplay();
    ScratchDir dir("tm-modes");
    // Rows of 21 and 6 bytes are not 4-byte aligned; the chain modes go through gluBuild2DMipmaps, which
    // would rescale a size that is not a power of two, so they get 2 x 4.
    struct Case {
        int32 mode;
        GLint mag, min;
        int width, height;
        bool chain;
    } cases[] = {
        {0, GL_NEAREST, GL_NEAREST, 7, 5, false},
        {1, GL_LINEAR, GL_LINEAR, 7, 5, false},
        {2, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, 2, 4, true},
        {3, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 2, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        std::string pixels = pattern((size_t)c.width * c.height * 3, c.mode);
        std::string rgb = pixels;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
        std::string file = "m" + std::to_string(c.mode) + ".tga";
        writeFile(file, tga(c.width, c.height, 24, pixels));
        int32 texture = tmLoad(file.c_str(), c.mode);
        ASSERT_GT(texture, 0);
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
        EXPECT_EQ(readBack(GL_RGB, 3, c.width, c.height), rgb);
        EXPECT_EQ(levelOf(1).width > 0, c.chain);
    }
    EXPECT_EQ(pgl::glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(FrameworkTextures, CacheReloadUnloadAndUnknownNames) {
    startDisplay();
    ScratchDir dir("tm-cache");
    writeFile("a.tga", tga(2, 2, 32, pattern(16, 2)));
    int32 first = tmLoad("a.tga", 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(tmLoad("a.tga", 3), first);  // cached: same texture, mode unchanged
    tmNode_p node = tmFind("a.tga");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->refs, 2);
    EXPECT_EQ(node->filter, 1);

    pxBitmap replacement = txCreateDummy(2, 2, 2);
    memset(replacement->image[0], 0x7F, 16);
    EXPECT_EQ(tmReloadFromBitmap("a.tga", replacement), 0);
    int32 rebuilt = tmLoad("a.tga", 1);
    EXPECT_EQ(tmGetBitmap("a.tga"), replacement);
    EXPECT_EQ(readBack(GL_RGBA, 4, 2, 2), std::string(16, '\x7F'));
    EXPECT_GT(rebuilt, 0);

    // Three loads, three users: the node goes with the last unload.
    EXPECT_EQ(tmFind("a.tga")->refs, 3);
    for (int32 users = 2; users >= 1; users--) {
        EXPECT_EQ(tmUnload("a.tga"), 0);
        ASSERT_NE(tmFind("a.tga"), nullptr);
        EXPECT_EQ(tmFind("a.tga")->refs, users);
        EXPECT_EQ(tmGetBitmap("a.tga"), replacement);
    }
    EXPECT_EQ(tmUnload("a.tga"), 0);
    EXPECT_EQ(tmFind("a.tga"), nullptr);
    ASSERT_GT(tmLoad("a.tga", 1), 0);  // read from the file again
    EXPECT_EQ(tmFind("a.tga")->refs, 1);
    EXPECT_NE(readBack(GL_RGBA, 4, 2, 2), std::string(16, '\x7F'));

    struct Case {
        const char *what;
        int32 result;
    } cases[] = {
        {"unload", tmUnload("nope")},
        {"bind", tmBind("nope")},
        {"reload", tmReloadFromBitmap("nope", nullptr)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, -1);
    }
    EXPECT_EQ(tmGetBitmap("nope"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
    EXPECT_EQ(tmLoad("missing.tga", 1), -1);
    EXPECT_EQ(errGetLastError(), TX_ERR_LOAD);
    EXPECT_EQ(tmFind("missing.tga"), nullptr);
}

TEST(FrameworkTextures, BitmapNodesAndLayoutsOfEveryKind) {
    startDisplay();
    // One-byte layouts (grey, indexed) upload one byte per pixel; BGR uploads in its own order.
    struct Case {
        int32 kind;
        GLenum readFormat;
        int bytes;
    } cases[] = {{0, GL_RGB, 3}, {1, GL_RGB, 3}, {2, GL_RGBA, 4}, {3, GL_LUMINANCE, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        pxBitmap bitmap = txCreateDummy(c.kind, 3, 3);
        for (uint32 i = 0; i < bitmap->imagesize[0]; i++) bitmap->image[0][i] = (uint8)(i * 9);
        std::string nodeName = "dummy" + std::to_string(c.kind);
        ASSERT_GT(tmLoadFromBitmap(nodeName.c_str(), bitmap, 0), 0);
        std::string got = readBack(c.readFormat, c.bytes, 3, 3);
        std::string want((const char *)bitmap->image[0], bitmap->imagesize[0]);
        if (c.kind == 1) {
            for (size_t i = 0; i + 2 < want.size(); i += 3) std::swap(want[i], want[i + 2]);
        }
        EXPECT_EQ(got, want);
    }
    pxBitmap indexed = txCreateDummy(3, 2, 2);
    indexed->subtype = TX_SUB_INDEXED;
    ASSERT_GT(tmLoadFromBitmap("indexed", indexed, 0), 0);
    EXPECT_EQ(levelOf(0).width, 2);
    EXPECT_EQ(pgl::glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(FrameworkTextures, CompressedChainUploadsOrFailsCleanly) {
    startDisplay();
    ScratchDir dir("tm-dxt");
    writeFile("c.dds", dxt1Chain(16, 16, 5));
    txOptions(TX_OPT_DXT1, 1);
    int32 texture = tmLoad("c.dds", 3);
    ASSERT_GT(texture, 0);
    tmNode_p node = tmFind("c.dds");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bitmap->type, TX_TYPE_COMPRESSED);
    EXPECT_EQ(node->uploaded, 1);
    if (fwgl::glCompressedTexImage2DARB != nullptr && glDXT1) {
        Level level = levelOf(0);
        EXPECT_EQ(level.compressed, GL_TRUE);
        EXPECT_EQ(level.format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
        EXPECT_EQ(parameter(GL_TEXTURE_MAX_LEVEL), 4);
    }
}

/* ---- presentation texture table ---- */

TEST(PresentationTextures, TextureLoaderUnitHoldsSlotFourAndTheTableStartsEmpty) {
    startDisplay();
    EXPECT_EQ(appInitList()[4].active, -1);
    EXPECT_STREQ(appInitList()[4].name, "Texture loader ...");
    EXPECT_STREQ(appExitList()[4].name, "Uninit texture loader ...");
    for (int i = 0; i < APP_TEX_SLOTS; i++) {
        const appTexEntry &entry = appTexTable()[i];
        ASSERT_TRUE(entry.free && !entry.loaded && entry.mode == 3 && entry.refs == 0) << i;
        ASSERT_STREQ(entry.name, "empty");
    }
}

TEST(PresentationTextures, SameNameAndModeShareASlotOtherModesDoNot) {
    startDisplay();
    ScratchDir dir("app-cache");
    writeFile("p.tga", tga(4, 4, 24, pattern(48, 3)));
    uint32 first = texLoad("p.tga", 3);
    uint32 again = texLoad("p.tga", 3);
    uint32 other = texLoad("p.tga", 1);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    ASSERT_NE(slotOf(first), nullptr);
    EXPECT_EQ(slotOf(first)->refs, 2);
    EXPECT_EQ(slotOf(first)->bits, 24);
    EXPECT_STREQ(slotOf(first)->name, "p.tga");
    EXPECT_EQ(slotOf(other)->refs, 1);
    EXPECT_EQ(slotOf(other)->mode, 1);
    EXPECT_STREQ(appTexTable()[2].name, "empty");
    EXPECT_TRUE(appTexTable()[2].free);
}

TEST(PresentationTextures, DxtBlocksGoToTheDriverWhenItOffersS3tc) {
    startDisplay();
    if (!glDXT1 || pgl::glCompressedTexImage2DARB == nullptr) GTEST_SKIP() << "driver without S3TC";
    ScratchDir dir("app-dxt");
    writeFile("c.dds", dxt1Chain(16, 8, 5));
    uint32 texture = texLoad("c.dds", 3);
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    Level level0 = levelOf(0), level4 = levelOf(4);
    EXPECT_EQ(level0.compressed, GL_TRUE);
    EXPECT_EQ(level0.format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(level0.width, 16);
    EXPECT_EQ(level0.height, 8);
    EXPECT_EQ(level4.width, 1);
    EXPECT_EQ(parameter(GL_TEXTURE_MAX_LEVEL), 4);
    // The driver's own decode of the blocks: red, blue and the two thirds between them.
    std::string pixels = readBack(GL_RGB, 3, 16, 8);
    EXPECT_GT((uint8)pixels[0], 240);  // red
    EXPECT_GT((uint8)pixels[5], 240);  // blue
    EXPECT_EQ(pgl::glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(PresentationTextures, DisabledDxt1ArrivesDecodedAndUploadsAsRgb) {
    startDisplay({"-disable-dxt1"});
    ScratchDir dir("app-nodxt");
    writeFile("single.dds", dxt1Chain(8, 8, 1));
    writeFile("chain.dds", dxt1Chain(8, 8, 4));
    for (const char *file : {"single.dds", "chain.dds"}) {
        SCOPED_TRACE(file);
        uint32 texture = texLoad(file, 3);
        pgl::glBindTexture(GL_TEXTURE_2D, texture);
        Level level0 = levelOf(0);
        EXPECT_EQ(level0.compressed, GL_FALSE);
        EXPECT_EQ(slotOf(texture)->bits, 24);
        EXPECT_EQ(levelOf(3).width, 1);  // gluBuild2DMipmaps or the file's own chain
        // Row 0 of every block: red (248,0,0), blue, then the two mixes, as the expansion rules give.
        std::string pixels = readBack(GL_RGB, 3, 8, 8);
        EXPECT_EQ(pixels.substr(0, 12), std::string("\xF8\x00\x00\x00\x00\xF8\xA5\x00\x53\x53\x00\xA5", 12));
    }
}

TEST(PresentationTextures, LargeImagesAreCappedAtTheMaximumTextureSize) {
    startDisplay();
    ScratchDir dir("app-scale");
    glMaxTextureSize = 256;
    writeFile("wide.tga", tga(512, 128, 24, pattern(512 * 128 * 3, 4)));
    writeFile("square.tga", tga(1024, 1024, 24, pattern(1024 * 1024 * 3, 5)));
    writeFile("chain.dds", dxt1Chain(1024, 512, 11));
    struct Case {
        const char *file;
        GLint width, height;
    } cases[] = {{"wide.tga", 256, 128}, {"square.tga", 256, 256}, {"chain.dds", 256, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        uint32 texture = texLoad(c.file, 3);
        pgl::glBindTexture(GL_TEXTURE_2D, texture);
        Level level0 = levelOf(0);
        EXPECT_EQ(level0.width, c.width);
        EXPECT_EQ(level0.height, c.height);
    }
    EXPECT_EQ(pgl::glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(PresentationTextures, FullTableAndMissingFilesEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startDisplay();
            ScratchDir dir("app-full");
            for (int i = 0; i < APP_TEX_SLOTS; i++) {
                std::string file = "s" + std::to_string(i) + ".tga";
                writeFile(file, tga(1, 1, 24, "\x01\x02\x03"));
                if (texLoad(file, 0) == 0) abort();
            }
            writeFile("last.tga", tga(1, 1, 24, "\x01\x02\x03"));
            unsetenv("DISPLAY");  // the message goes to standard error
            texLoad("last.tga", 0);
        },
        ::testing::ExitedWithCode(1), "Texture table full");
    EXPECT_EXIT(
        {
            startDisplay();
            unsetenv("DISPLAY");
            texLoad("not-there.tga", 3);
        },
        ::testing::ExitedWithCode(1), "Error occoured ! Texture Loader Error. \\( not-there.tga \\)");
}
