// Allocation failure at every site: each reader runs once on a sound file to count its tracked allocations,
// then once per allocation with exactly that one failing (the allocator's failure injection). Every run must
// end with success or the reader's documented code (a fatal end with its message for the runtime's readers),
// leave no tracked block and no open file behind, and not hang.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <set>
#include <type_traits>

#include "../presentation/glnoop.h"
#include "base/base_int.h"
#include "base/sys.h"
#include "fr/FR.h"
#include "presentation/ife.h"
#include "presentation/pres.h"
#include "qss/Vorbis.h"
#include "runtime/app.h"
#include "runtime/app_tm.h"
#include "testutil.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "widget/widget.h"
#include "wm/gl_stub.h"

namespace {

using testutil::sourceDir;

std::string seed(const std::string &path) { return sourceDir() + "/fuzz/seeds/" + path; }

// What one run of a reader ended with.
struct Outcome {
    bool ok;
    int32 code;  // the error word (or 1 for a fatal end of the runtime)
};

Outcome success() { return {true, 0}; }
Outcome failure() { return {false, errGetLastError()}; }

// A fatal end of the runtime comes back here through the last slot of the stop list.
jmp_buf fatalJump;
bool catching = false;
void backFromFatalEnd(void) {
    if (catching) longjmp(fatalJump, 1);
}

// Runs the reader counting its allocations, then once per allocation with that one failing.
void failEach(const char *reader, const std::function<Outcome()> &read, const std::set<int32> &codes) {
    int32 blocks = SYS_MemCount();
    SYS_List_p open = SYS_FileGetOpenList();
    SYS_MemFailure(0, 0);
    Outcome good = read();
    int64 sites = SYS_MemAttempts();
    ASSERT_TRUE(good.ok) << reader << " fails on its sound input with code " << good.code;
    ASSERT_EQ(SYS_MemCount(), blocks);
    ASSERT_GT(sites, 0);
    int64 refused = 0;
    std::set<int32> seen;
    for (int64 n = 1; n <= sites; n++) {
        SCOPED_TRACE(std::string(reader) + ", allocation " + std::to_string(n));
        SYS_MemFailure(n, 0);
        Outcome outcome = read();
        SYS_MemFailure(0, 0);
        EXPECT_EQ(SYS_MemCount(), blocks) << "tracked blocks left behind";
        EXPECT_EQ(SYS_FileGetOpenList(), open) << "a file left open";
        if (!outcome.ok) {
            refused++;
            seen.insert(outcome.code);
            EXPECT_TRUE(codes.count(outcome.code)) << "code " << outcome.code;
        }
    }
    std::string list;
    for (int32 code : seen) list += " " + std::to_string(code);
    printf("[memfail] %s: %lld allocation sites failed, %lld refused (codes:%s), %lld still succeeded\n", reader,
           (long long)sites, (long long)refused, list.c_str(), (long long)(sites - refused));
}

class MemFail : public ::testing::Test {
protected:
    testutil::ScratchDir dir{"memfail"};
    testutil::Args args{"test_memfail"};

    void SetUp() override {
        unsetenv("DISPLAY");
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        ASSERT_EQ(chdir(dir.file("").c_str()), 0);
    }
    void TearDown() override {
        SYS_MemFailure(0, 0);
        SYS_BaseDone();
    }
    // A seed without its settings byte (the image harnesses keep their options in the first byte).
    void unprefixed(const std::string &from, const std::string &to) {
        std::string data = testutil::readFile(seed(from));
        ASSERT_FALSE(data.empty()) << from;
        testutil::writeFile(to, data.substr(1));
    }
};

TEST_F(MemFail, ImageFilters) {
    txInit(nullptr);
    txOptions(TX_OPT_BYTE_ORDER, 1);
    const char *names[] = {"t.tga", "map.tga", "t.bmp", "p.bmp", "t.png", "p.png", "gi.png", "t.jpg", "p.jpg", "t.ppm",
                           "t1.dds", "t5.dds", "t1.qtx", "t5.qtx"};
    for (const char *name : names) unprefixed(std::string("image/") + name + ".000", name);
    unprefixed("image/t1.dds.000", "t1_a.dds");  // an alpha map for the decoded DDS
    for (int32 quality : {0, 1}) {
        txOptions(TX_OPT_QUALITY, quality);
        for (const char *name : names) {
            std::string what = std::string(name) + " at quality " + std::to_string(quality);
            failEach(what.c_str(), [&] {
                pxBitmap bitmap = txLoad(name);
                if (bitmap == nullptr) return failure();
                txFree(&bitmap);
                return success();
            }, {ERR_NO_MEMORY});
        }
    }
    txOptions(TX_OPT_QUALITY, 0);
}

TEST_F(MemFail, PackArchive) {
    std::string pack = seed("pack/small.dat");
    failEach("pack mount and members", [&] {
        Outcome outcome = success();
        if (SYS_FilePackOpen(pack.c_str()) != 0) return failure();
        SYS_Pack_p mounted = (SYS_Pack_p)SYS_PackGetList()->data;
        for (int32 i = 0; i < mounted->count && outcome.ok; i++) {
            SYS_File_p file = SYS_FileOpen(mounted->entries[i].name, SYS_FILE_READ);
            if (file == nullptr) {
                outcome = failure();
                break;
            }
            char buffer[4096];
            while (SYS_FileRead(file, buffer, sizeof(buffer)) > 0) {
            }
            SYS_FileClose(file);
        }
        // Taken down again (the file layer keeps archives for the whole run).
        SYS_FileClose(mounted->file);
        for (int32 i = 0; i < mounted->count; i++) SYS_MemFree(&mounted->entries[i].name);
        SYS_MemFree(&mounted->entries);
        SYS_MemFree(&mounted->name);
        SYS_MemFree(&mounted);
        SYS_ListRemove(SYS_PackGetList());
        _SYS_PackForget();
        return outcome;
    }, {ERR_NO_MEMORY});
}

void xmlNothing(SYS_XML_p, const char *, int32, char **, char **) {}

TEST_F(MemFail, XmlConfigurationAndPhraseFiles) {
    std::string document = testutil::readFile(seed("xml/msgbox.xml"));
    failEach("xml", [&] {
        SYS_XML_p xml = SYS_XMLOpen(SYS_XML_TEXT, document.c_str());
        if (xml == nullptr) return failure();
        SYS_XMLSetCB(xml, xmlNothing, nullptr, nullptr, nullptr);
        int32 result = SYS_XMLParse(xml);
        Outcome outcome = result == 0 ? success() : failure();
        SYS_XMLClose(xml);
        return outcome;
    }, {ERR_NO_MEMORY});

    testutil::writeFile("settings.cfg", testutil::readFile(seed("text/settings.cfg")));
    failEach("configuration file", [&] {
        int32 number = 0;
        char *text = nullptr;
        SYS_CFG_t table[] = {
            {"n", &number, SYS_CFGTYPE_INT, nullptr},
            {"s", &text, SYS_CFGTYPE_STRING, nullptr},
            {nullptr, nullptr, 0, nullptr},
        };
        Outcome outcome = SYS_CfgLoad("settings.cfg", table) == 0 ? success() : failure();
        // A value the load could not keep is a failure of the load, not a success without the value.
        if (outcome.ok && (text == nullptr || strcmp(text, "again") != 0)) outcome = {false, -1};
        SYS_MemFree(&text);
        return outcome;
    }, {ERR_NO_MEMORY});

    char *programDir = SYS_PathGet(system_dir, "");
    std::string phrases = std::string(programDir) + "/memfail-phrases.txt";
    SYS_MemFree(&programDir);
    testutil::writeFile(phrases, testutil::readFile(seed("text/phrases.txt")));
    failEach("phrase file", [&] {
        SYS_List_p list = SYS_LangSetFile("memfail-phrases.txt");
        if (list == nullptr) return failure();
        Outcome outcome = strcmp(SYS_LangGetPhrase(list, "title"), "The title") == 0 ? success() : Outcome{false, -1};
        SYS_LangDestroy(list);
        return outcome;
    }, {ERR_NO_MEMORY});
    unlink(phrases.c_str());
}

TEST_F(MemFail, VorbisStream) {
    std::string stream = seed("vorbis/s.ogg");
    failEach("vorbis stream", [&] {
        Vorbis_p vorbis = Vorbis_Open(stream.c_str());
        if (vorbis == nullptr) return failure();
        char buffer[8192];
        while (Vorbis_Read(vorbis, buffer, sizeof(buffer)) > 0) {
        }
        Vorbis_TimeSeek(vorbis, 50);
        Vorbis_Close(vorbis);
        return success();
    }, {ERR_NO_MEMORY});
}

TEST_F(MemFail, FontFace) {
    std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    failEach("font face and rendering", [&] {
        if (ftInit() != 0) return failure();
        Outcome outcome = success();
        ft_font_t *font = nullptr;
        pxBitmap bitmap = nullptr;
        if ((bitmap = txCreateDummy(2, 64, 24)) == nullptr || ftLoadFace(face.c_str()) != 0 ||
            (font = ftNewFont(FT_ENC_ISO8859_1, 0xFFFFFFFFu, FT_HALIGN_CENTER, FT_VALIGN_MIDDLE)) == nullptr ||
            ftSetFont(font, face.c_str(), 16, 100, 0) != 0 || ftRender(font, bitmap, "Memory", nullptr, nullptr) != 0)
            outcome = failure();
        if (font != nullptr) ftFreeFont(font);
        if (bitmap != nullptr) txFree(&bitmap);
        ftDone();
        return outcome;
    }, {ERR_NO_MEMORY});
}

TEST_F(MemFail, EffectAndDataFiles) {
    glnoop::install();
    appAddExit("memfail: back to the test", 31, backFromFatalEnd);
    testutil::writeFile("whiteflash.ife", testutil::readFile(sourceDir() + "/assets/effects/whiteflash.ife"));
    // A failure ends the runtime fatally ("Out of memory.", or the file that could not be opened); the
    // reader releases what it had read before.
    failEach("effect file", [&] {
        static ife_interface effect;
        effect = ife_interface{};
        catching = true;
        if (setjmp(fatalJump) != 0) {
            catching = false;
            return Outcome{false, 1};
        }
        ife_Load(&effect, "whiteflash.ife", "");
        catching = false;
        for (int32 i = 0; i < effect.layer_count; i++) appMemFree(&effect.layers[i].keys);
        appMemFree(&effect.layers);
        return success();
    }, {1});

    // A layer with a texture: a failure inside the texture table ends the runtime too, after the reader has
    // released its file and layers.
    testutil::writeFile("tex.tga", testutil::readFile(seed("image/t.tga.000")).substr(1));
    testutil::writeFile("textured.ife", "1\n0\ntex.tga\n-\n-\n1\n2\n0 640 360 0 0 100 100 255 255 255 255\n");
    appTexInit();
    app_string_t longest = appString(std::string(APP_STRING_MAX, 'x').c_str());
    appCString(&longest);  // the runtime's shared string buffer lives for the process: made at its largest first
    failEach("effect file with a texture", [&] {
        static ife_interface effect;
        effect = ife_interface{};
        appTexInit();  // the texture loads afresh every run
        catching = true;
        if (setjmp(fatalJump) != 0) {
            catching = false;
            return Outcome{false, 1};
        }
        ife_Load(&effect, "textured.ife", "");
        catching = false;
        for (int32 i = 0; i < effect.layer_count; i++) appMemFree(&effect.layers[i].keys);
        appMemFree(&effect.layers);
        return success();
    }, {1});

    testutil::writeFile("01.rms", std::string(2000, '\x10'));
    failEach("envelope data", [&] {
        static pres_data_t data;
        catching = true;
        if (setjmp(fatalJump) != 0) {
            catching = false;
            return Outcome{false, 1};
        }
        data = pres_LoadFile("01.rms");
        catching = false;
        appMemFree(&data.bytes);
        return success();
    }, {1});
}

template <typename R, typename... A>
R glNothing(A...) {
    if constexpr (std::is_void_v<R>) return;
    else return R();
}

template <typename R, typename... A>
void setGlNothing(R (*&entry)(A...)) {
    entry = &glNothing<R, A...>;
}

TEST_F(MemFail, WidgetSet) {
    // The framework's GL table does nothing (no display needed); the dialog's faces are found by name.
#define ENTRY(name, type) setGlNothing(fwgl::name);
#include "wm/gl_stub_names.inc"
#include "wm/glu_stub_names.inc"
#undef ENTRY
    fwgl::glGenTextures = [](GLsizei n, GLuint *names) {
        for (GLsizei i = 0; i < n; i++) names[i] = (GLuint)(i + 1);
    };
    for (const char *face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        ASSERT_TRUE(std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + face, face));
    ASSERT_EQ(ftInit(), 0);
    ASSERT_EQ(ftLoadFace("DejaVuSans-Bold.ttf"), 0);  // faces live until the renderer stops
    tmInit();
    txOptions(TX_OPT_BYTE_ORDER, 1);
    ASSERT_EQ(wdgInit(), 0);
    std::string document = testutil::readFile(seed("widgets/msgbox.xml"));
    failEach("widget set", [&] {
        SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, document.c_str());
        if (set == nullptr) return failure();
        wdgDrawSet(set);
        wdgUnload(set);
        return success();
    }, {ERR_NO_MEMORY});
    ftDone();
}

}  // namespace
