/*
 * test_edit.cpp: live editing without a display: the reload entry points of effects, textures and music data
 * (GL as no-ops, files read through the framework's file layer and a mounted edit directory), and "qlpack
 * create" from a directory (the real pack tool).
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../presentation/glnoop.h"
#include "base/sys.h"
#include "presentation/ife.h"
#include "presentation/pres.h"
#include "presentation/pres_edit.h"
#include "runtime/app_tm.h"
#include "tga.h"
#include "testutil.h"

namespace {

using testutil::writeFile;

/* ---- reload entry points ---- */

int callbackCalls = 0;
int32 countCallback(int32, const char *) {
    callbackCalls++;
    return 0;
}

class EditReload : public ::testing::Test {
protected:
    testutil::ScratchDir dir{"reload"};
    testutil::Args args{"test_edit"};

    void SetUp() override {
        glnoop::startFramework(args.count(), args.argv());
        txInit(nullptr);
        txOptions(TX_OPT_BYTE_ORDER, 1);
        appTexInit();
    }
    void TearDown() override { SYS_BaseDone(); }
};

// One layer with one key whose red is the given value.
std::string effectText(const std::string &texture, int red) {
    return "1\n0\n" + texture + "\naux\n-\n1\n1\n0 640 360 0 0 1280 720 " + std::to_string(red) + " 0 0 255\n";
}

TEST_F(EditReload, EffectKeepsItsOldVersionUntilAGoodSave) {
    writeFile("fx.ife", effectText("white.tga", 10));
    ife_interface effect = {};
    ife_Load(&effect, "fx.ife", "");
    ASSERT_EQ(effect.layer_count, 1);
    app_string_t warmUp = appString("warm-up.tga");
    appTexTryLoad(&warmUp, 3);  // the texture library keeps a little state of its own after its first use
    int32 blocks = SYS_MemCount();

    const struct {
        const char *what;
        std::string text;  // "" removes the file
        const char *message;
    } bad[] = {
        {"count not a number", "1\n0\nwhite.tga\naux\n-\nfive\n1\n", "Effect file fx.ife, line 6: a decimal integer"},
        {"cut short", "2\n0\nwhite.tga\naux\n-\n1\n1\n0 1 2 0 0 1 1 1 1 1 1\n", "Effect file fx.ife, line 9: unexpected end"},
        {"key field", "1\n0\nwhite.tga\naux\n-\n1\n1\n0 1 2 0 0 1 1 red 1 1 1\n", "Effect file fx.ife, line 8: a key field"},
        {"texture missing", effectText("# no texture\nnothing.tga", 20), "Effect file fx.ife, line 4: the texture does not load"},
        {"texture damaged", effectText("broken.tga", 20), "Effect file fx.ife, line 3: the texture does not load"},
        {"file gone", "", "Unable to open fx.ife"},
    };
    writeFile("broken.tga", "not a picture at all");
    for (const auto &c : bad) {
        if (c.text.empty()) unlink("fx.ife");
        else writeFile("fx.ife", c.text);
        char error[256] = "";
        EXPECT_EQ(ife_Reload(&effect, "fx.ife", "", error, sizeof(error)), -1) << c.what;
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << c.what << ": " << error;
        ASSERT_EQ(effect.layer_count, 1) << c.what;
        EXPECT_EQ(effect.layers[0].keys[0].red, 10.0f) << c.what;
        EXPECT_EQ(SYS_MemCount(), blocks) << c.what << ": what the failed load read is released";
        EXPECT_EQ(SYS_FileGetOpenList(), nullptr) << c.what;
    }

    // A good save replaces it: the new texture comes from the table.
    writeFile("pic.tga", testutil::tga(2, 2, 24, testutil::pattern(12, 1)));
    writeFile("fx.ife", "2\n0\npic.tga\na\n-\n1\n1\n0 1 2 0 0 1 1 30 0 0 1\nwhite.tga\nb\n-\n0\n1\n");
    char error[256] = "";
    ASSERT_EQ(ife_Reload(&effect, "fx.ife", "", error, sizeof(error)), 0) << error;
    ASSERT_EQ(effect.layer_count, 2);
    EXPECT_EQ(effect.layers[0].keys[0].red, 30.0f);
    EXPECT_NE(effect.layers[0].texture, 0);
    EXPECT_STREQ(effect.layers[1].texture_name, "white.tga");
    ife_Free(&effect);
    EXPECT_EQ(effect.layer_count, 0);
}

TEST_F(EditReload, TextureKeepsItsNameAndItsOldPictureOnFailure) {
    static GLsizei uploadedWidth = 0;
    pgl::gluBuild2DMipmaps = [](GLenum, GLint, GLsizei width, GLsizei, GLenum, GLenum, const void *) -> GLint {
        uploadedWidth = width;
        return 0;
    };
    writeFile("pic.tga", testutil::tga(4, 4, 24, testutil::pattern(48, 1)));
    app_string_t name = appString("pic.tga");
    uint32 texture = appTexLoad(&name, 3);
    EXPECT_EQ(uploadedWidth, 4);
    writeFile("pic.tga", testutil::tga(8, 2, 32, testutil::pattern(64, 2)));
    EXPECT_EQ(appTexReload("pic.tga"), 1);
    EXPECT_EQ(uploadedWidth, 8);
    EXPECT_EQ(appTexLoad(&name, 3), texture) << "users keep the same texture name";
    EXPECT_EQ(appTexTable()[0].bits, 32);

    uploadedWidth = 0;
    writeFile("pic.tga", "damaged");
    EXPECT_EQ(appTexReload("pic.tga"), -1);
    EXPECT_EQ(uploadedWidth, 0) << "nothing uploaded: the old picture stays";
    EXPECT_EQ(appTexTable()[0].bits, 32);
    EXPECT_EQ(appTexReload("unused.tga"), 0);
    app_string_t missing = appString("missing.tga");
    EXPECT_EQ(appTexTryLoad(&missing, 3), 0u);
    EXPECT_TRUE(appTexTable()[1].free) << "a failed load leaves its slot free";
}

TEST_F(EditReload, EditDirectoryFilesMadeAfterTheMount) {
    mkdir("edit", 0755);
    testutil::Args options{"veltrom", "-edit", "edit"};
    ASSERT_EQ(pres_EditOptions(options.count(), options.argv()), 0);
    ASSERT_TRUE(pres_EditActive());
    pres_EditMount();
    presAssets = pres_assets_t{};
    for (int32 i = 0; i < PRES_ENVELOPES; i++) presAssets.slotMap[i] = i;
    // Made after the mount: the directory's snapshot does not have them yet.
    writeFile("edit/01.rms", std::string("\x00\x40\x00\x20", 4));  // levels 1.0, 0.5
    char error[256] = "";
    ASSERT_EQ(pres_EditReload("01.rms", error, sizeof(error)), 1) << error;
    pres_UpdateSignals(0);
    EXPECT_FLOAT_EQ(pres.level[0], 1.0f);
    pres_UpdateSignals(10);
    EXPECT_FLOAT_EQ(pres.level[0], 0.5f);

    // Two note starts on channel 3, pitches 50 and 62 (record 0 takes no part in the lowest-pitch pass).
    std::string events;
    const uint8_t records[][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 3, 50, 0}, {10, 0, 0, 0, 1, 3, 62, 0}};
    for (const auto &record : records) events.append((const char *)record, 8);
    writeFile("edit/music.msd", events);
    ASSERT_EQ(pres_EditReload("music.msd", error, sizeof(error)), 1) << error;
    EXPECT_EQ(presAssets.lowestPitch[3], 50);
    pres_UpdateSignals(100);
    EXPECT_EQ(pres.note[3], 13);

    // A file that cannot be read keeps the data loaded before (here a directory took the file's place).
    ASSERT_EQ(unlink("edit/01.rms"), 0);
    ASSERT_EQ(mkdir("edit/01.rms", 0755), 0);
    EXPECT_EQ(pres_EditReload("01.rms", error, sizeof(error)), -1);
    EXPECT_NE(std::string(error).find("01.rms"), std::string::npos) << error;
    pres_UpdateSignals(0);
    EXPECT_FLOAT_EQ(pres.level[0], 1.0f);

    // An effect whose texture is missing fails without the error callback hearing of the missing file (which
    // would end the program), and the callback is in place again afterwards.
    writeFile("edit/title.ife", effectText("white.tga", 1));
    ASSERT_EQ(pres_EditReload("title.ife", error, sizeof(error)), 1) << error;
    writeFile("edit/title.ife", effectText("missing.tga", 2));
    callbackCalls = 0;
    errSetCallback(countCallback);
    EXPECT_EQ(pres_EditReload("title.ife", error, sizeof(error)), -1);
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(errGetCallback(), &countCallback);
    errSetCallback(nullptr);
    EXPECT_EQ(presAssets.title.layers[0].keys[0].red, 1.0f);

    // A texture saved together with the effect that names it, the effect first: the effect finds it.
    writeFile("edit/new.tga", testutil::tga(2, 2, 24, testutil::pattern(12, 3)));
    writeFile("edit/title.ife", effectText("new.tga", 3));
    EXPECT_EQ(pres_EditReload("title.ife", error, sizeof(error)), 1) << error;
    EXPECT_EQ(presAssets.title.layers[0].keys[0].red, 3.0f);
    ife_Free(&presAssets.title);

    // Names of nothing loaded are not used.
    writeFile("edit/notes.txt", "x");
    EXPECT_EQ(pres_EditReload("notes.txt", error, sizeof(error)), 0);
    EXPECT_EQ(pres_EditReload("11.rms", error, sizeof(error)), 0);
    for (pres_data_t &data : presAssets.envelope) appMemFree(&data.bytes);
    appMemFree(&presAssets.events.bytes);
}

TEST_F(EditReload, DirectoryRescanFindsNewFiles) {
    mkdir("mounted", 0755);
    writeFile("mounted/old.txt", "old");
    ASSERT_EQ(SYS_FilePackOpen("mounted"), 0);
    writeFile("mounted/new.txt", "new");
    EXPECT_EQ(SYS_FileExist("new.txt"), -1) << "a mount is a snapshot";
    EXPECT_EQ(SYS_FileDirRescan("mounted"), 0);
    EXPECT_EQ(SYS_FileExist("new.txt"), 0);
    EXPECT_EQ(SYS_FileExist("old.txt"), 0);
    EXPECT_EQ(SYS_FileDirRescan("not-mounted"), -1);
}

/* ---- pack tool: create from a directory ---- */

// Bytes no compressor can shorten.
std::string noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t seed = 7;
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = (char)(seed >> 24);
    }
    return bytes;
}

int qlpack(const std::string &arguments) {
    std::string command = testutil::binaryDir() + "/qlpack " + arguments + " > qlpack.out 2> qlpack.err";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PackToolDirectory, EveryFileBelowTheDirectoryByItsRelativeName) {
    testutil::ScratchDir dir("qlpackdir");
    mkdir("src", 0755);
    mkdir("src/sub", 0755);
    mkdir("src/sub/.git", 0755);
    writeFile("src/title.ife", "2\n0\n");
    writeFile("src/b.bin", noise(3000));
    writeFile("src/sub/a.rms", std::string(4000, '\0'));
    writeFile("src/.title.ife.swp", "swap");
    writeFile("src/title.ife~", "backup");
    writeFile("src/sub/.git/HEAD", "ref");
    ASSERT_EQ(symlink("..", "src/sub/up"), 0);  // a linked directory is not followed
    ASSERT_EQ(qlpack("create src/pack.dat src"), 0) << testutil::readFile("qlpack.err");
    ASSERT_EQ(qlpack("list src/pack.dat"), 0);
    std::vector<std::string> rows = testutil::lines(testutil::readFile("qlpack.out"));
    ASSERT_EQ(rows.size(), 3u) << testutil::readFile("qlpack.out");
    EXPECT_EQ(rows[0], "b.bin 3000 3000 raw");
    EXPECT_EQ(rows[1].substr(0, 15), "sub/a.rms 4000 ");
    EXPECT_NE(rows[1].find(" compressed"), std::string::npos);
    EXPECT_EQ(rows[2], "title.ife 4 4 raw");

    // Written again into the same directory: the archive is not a member of itself.
    ASSERT_EQ(qlpack("create src/pack.dat src"), 0) << testutil::readFile("qlpack.err");
    ASSERT_EQ(qlpack("list src/pack.dat"), 0);
    EXPECT_EQ(testutil::lines(testutil::readFile("qlpack.out")).size(), 3u);
    ASSERT_EQ(qlpack("extract src/pack.dat out"), 0);
    EXPECT_EQ(testutil::readFile("out/sub/a.rms"), std::string(4000, '\0'));
    EXPECT_EQ(testutil::readFile("out/b.bin"), noise(3000));

    // The list form stays.
    writeFile("list", "one.ife src/title.ife\n");
    ASSERT_EQ(qlpack("create list.dat list"), 0);
    ASSERT_EQ(qlpack("list list.dat"), 0);
    EXPECT_EQ(testutil::readFile("qlpack.out"), "one.ife 4 4 raw\n");

    // A name the program would read as a path is refused with the file named; no archive is written.
    writeFile("src/sub/bad\\name.tga", "x");
    EXPECT_EQ(qlpack("create bad.dat src"), 1);
    EXPECT_NE(testutil::readFile("qlpack.err").find("sub/bad\\name.tga"), std::string::npos);
    EXPECT_FALSE(testutil::fileExists("bad.dat"));
}

}  // namespace
