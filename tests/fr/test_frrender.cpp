// The frrender tool end to end: its PAM pictures against the same rendering done in-process, read back
// by ImageMagick, fonts from a pack written by the pack tool, UCS-2 from a UTF-8 argument, and its
// refusals of bad command lines and bad fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "base/sys.h"
#include "fr/FR.h"
#include "oracle.h"
#include "testutil.h"
#include "tl/TL.h"

using testutil::Args;
using testutil::binaryDir;
using testutil::ScratchDir;

namespace {

// The font file that both sides use: the tool gets this path as FONTFILE and the fixture loads the
// same file in-process.
const std::string sans = oracle::sansPath;

// The build tree: VELTROM_BINARY_DIR, else two levels above this test program (build/tests/fr/).

std::string quote(const std::string &word) {
    // Wraps the word in single quotes for the shell. A quote inside it closes the string, adds an
    // escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a program of the build tree; standard output and error are captured.
int run(const std::string &program, const std::vector<std::string> &args, std::string *out = nullptr,
        std::string *err = nullptr) {
    // The program path is quoted too, so a build directory with blanks in its name stays one word.
    std::string command = quote(binaryDir() + "/" + program);
    for (const std::string &arg : args) command += " " + quote(arg);
    // The child inherits the test's current directory, so these relative names are the files read
    // back below. Each run overwrites the output of the one before.
    command += " >tool.out 2>tool.err";
    int status = system(command.c_str());
    if (out != nullptr) *out = testutil::readFile("tool.out");
    if (err != nullptr) *err = testutil::readFile("tool.err");
    // system() returns a wait status, not the exit code. A shell ended by a signal gives -1, which
    // matches none of the codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Pam {
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::string tuple;
    std::vector<uint8> pixels;
};

// Splits the file into a text header of keyword and value pairs and the raw bytes after it. It
// returns false when either marker is absent, which covers an empty file.
bool readPam(const std::string &path, Pam *pam) {
    std::string data = testutil::readFile(path);
    // The first match is taken, so pixel bytes that happen to spell the marker do no harm. After a
    // leading "P7\n" the match cannot lie before offset 3, which keeps end - 3 from wrapping.
    size_t end = data.find("ENDHDR\n");
    if (data.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
    std::istringstream header(data.substr(3, end - 3));
    std::string key;
    // Keywords may come in any order. A value that is not a number puts the stream into a failed
    // state and ends the loop, leaving the later fields at their defaults.
    while (header >> key) {
        if (key == "WIDTH") header >> pam->width;
        else if (key == "HEIGHT") header >> pam->height;
        else if (key == "DEPTH") header >> pam->depth;
        else if (key == "MAXVAL") header >> pam->maxval;
        else if (key == "TUPLTYPE") header >> pam->tuple;
    }
    // 7 is the length of "ENDHDR\n". Everything after it is kept, so missing or surplus bytes show
    // up when the pixels are compared.
    pam->pixels.assign(data.begin() + end + 7, data.end());
    return true;
}

// Keeps the in-process renderer ready beside the tool. GoogleTest builds a new fixture for each
// test, so the directory and the arguments last from SetUp through TearDown and are not shared
// between tests.
class FrRenderTool : public ::testing::Test {
protected:
    ScratchDir dir{"frrender"};
    Args args{"test_frrender"};

    void SetUp() override {
        // The base comes up first, then the font library, then the face; TearDown goes the other
        // way. A failed ASSERT here skips the test body, but TearDown still runs.
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        ASSERT_EQ(ftInit(), 0);
        ASSERT_EQ(ftLoadFace(sans.c_str()), 0);
    }
    void TearDown() override {
        ftDone();
        SYS_BaseDone();
    }

    // The same request rendered in-process: the pixels and "WIDTH HEIGHT\n".
    std::pair<std::vector<uint8>, std::string> inProcess(int32 bits, int32 size, int32 encoding, uint32 color,
                                                         int32 halign, int32 valign, int32 width, int32 height,
                                                         const std::string &text) {
        ft_font_t *font = ftNewFont(encoding, color, halign, valign);
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_EQ(ftSetFont(font, sans.c_str(), size, 100, 0), 0);
        // Picks the bitmap format from the depth: 8 gives 3, 24 gives 0, and anything else, here
        // 32, gives 2.
        pxBitmap bitmap = txCreateDummy(bits == 8 ? 3 : bits == 24 ? 0 : 2, width, height);
        int32 w = 0, h = 0;
        EXPECT_EQ(ftRender(font, bitmap, text.c_str(), &w, &h), 0);
        // The pixels are copied out before txFree gives up the bitmap that holds them.
        std::vector<uint8> pixels(bitmap->image[0], bitmap->image[0] + bitmap->imagesize[0]);
        txFree(&bitmap);
        ftFreeFont(font);
        // Written exactly as the tool prints it, newline included, so callers can compare it with
        // captured standard output.
        return {pixels, std::to_string(w) + " " + std::to_string(h) + "\n"};
    }
};

// color is the text for the command line and colorValue the same number for the in-process call,
// so the two must be changed together.
struct ToolCase {
    int32 bits, size;
    const char *color;
    uint32 colorValue;
    int32 halign, valign, width, height;
    const char *text;
    const char *tuple;
};

// Runs each request through the tool and in-process, then compares the printed size, the header
// and every pixel byte. The rows cover the three depths, hex digits in both cases and a text too
// wide for its bitmap.
TEST_F(FrRenderTool, WritesThePictureTheRendererDraws) {
    const ToolCase cases[] = {
        {32, 24, "336699FF", 0x336699FFu, 2, 2, 256, 48, "Veltrom title", "RGB_ALPHA"},
        {24, 16, "ff8000c0", 0xFF8000C0u, 1, 4, 120, 30, "right, bottom", "RGB"},
        {8, 40, "C0000000", 0xC0000000u, 0, 3, 90, 60, "Ag", "GRAYSCALE"},
        {32, 20, "FFFFFFFF", 0xFFFFFFFFu, 2, 2, 40, 16, "cut at both sides of the bitmap", "RGB_ALPHA"},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        ASSERT_EQ(run("frrender", {"-bits", std::to_string(c.bits), "-size", std::to_string(c.size), "-color",
                                   c.color, "-halign", std::to_string(c.halign), "-valign", std::to_string(c.valign),
                                   "-enc", "1", sans, std::to_string(c.width), std::to_string(c.height), c.text,
                                   "out.pam"},
                      &out),
                  0);
        auto expected = inProcess(c.bits, c.size, FT_ENC_ISO8859_1, c.colorValue, c.halign, c.valign, c.width,
                                  c.height, c.text);
        // Standard output carries the size reported by ftRender, which is separate from the bitmap
        // size checked in the header.
        EXPECT_EQ(out, expected.second);
        Pam pam;
        ASSERT_TRUE(readPam("out.pam", &pam));
        EXPECT_EQ(pam.width, c.width);
        EXPECT_EQ(pam.height, c.height);
        // One byte per channel: 32 bits give depth 4, 24 give 3 and 8 give 1.
        EXPECT_EQ(pam.depth, c.bits / 8);
        EXPECT_EQ(pam.maxval, 255);
        EXPECT_EQ(pam.tuple, c.tuple);
        EXPECT_EQ(pam.pixels, expected.first);
        // Someone else's reader agrees on the picture's size.
        FILE *identify = popen("identify -format '%w %h' out.pam 2>&1", "r");
        // The format has no newline, so fgets reads to the end of the stream. With 2>&1 an error
        // from identify lands in the answer and shows in the failure message.
        char answer[128] = "";
        ASSERT_NE(fgets(answer, sizeof(answer), identify), nullptr);
        pclose(identify);
        EXPECT_EQ(std::string(answer), std::to_string(c.width) + " " + std::to_string(c.height));
    }
}

TEST_F(FrRenderTool, EncodingsReachTheRenderer) {
    std::string out;
    // UTF-8 is the default; -enc 30 turns the UTF-8 argument into UCS-2.
    ASSERT_EQ(run("frrender", {"-size", "18", sans, "100", "30", "\xCE\xA9mega \xC2\xB1", "utf8.pam"}, &out), 0);
    // Output is not captured here, so out still holds what the UTF-8 run printed.
    ASSERT_EQ(run("frrender", {"-size", "18", "-enc", "30", sans, "100", "30", "\xCE\xA9mega \xC2\xB1", "ucs2.pam"}),
              0);
    // Byte B1 is U+0105 in ISO-8859-2, so the picture must equal the one drawn in-process from the
    // UTF-8 bytes C4 85.
    ASSERT_EQ(run("frrender", {"-size", "18", "-enc", "2", sans, "100", "30", "\xB1", "latin2.pam"}), 0);
    // The tool was given no depth, color or alignment, so this call also pins its defaults: 32
    // bits, FFFFFFFF, halign 0 and valign 3.
    auto expected = inProcess(32, 18, FT_ENC_UTF8, 0xFFFFFFFFu, 0, 3, 100, 30, "\xCE\xA9mega \xC2\xB1");
    auto latin2 = inProcess(32, 18, FT_ENC_UTF8, 0xFFFFFFFFu, 0, 3, 100, 30, "\xC4\x85");  // U+0105
    EXPECT_EQ(out, expected.second);
    Pam utf8, ucs2, iso;
    ASSERT_TRUE(readPam("utf8.pam", &utf8));
    ASSERT_TRUE(readPam("ucs2.pam", &ucs2));
    ASSERT_TRUE(readPam("latin2.pam", &iso));
    EXPECT_EQ(utf8.pixels, expected.first);
    EXPECT_EQ(ucs2.pixels, expected.first);
    EXPECT_EQ(iso.pixels, latin2.first);
}

TEST_F(FrRenderTool, FontsComeFromAPack) {
    // Each list line holds the name inside the pack and then the file to read. The tool is later
    // asked for the former.
    testutil::writeFile("pack.list", "fonts/DejaVuSans.ttf " + sans + "\n");
    ASSERT_EQ(run("qlpack", {"create", "fonts.dat", "pack.list"}), 0);
    std::string fromPack, fromFile;
    ASSERT_EQ(run("frrender", {"-pack", "fonts.dat", "-size", "20", "fonts/DejaVuSans.ttf", "120", "30", "Packed",
                               "pack.pam"},
                  &fromPack),
              0);
    ASSERT_EQ(run("frrender", {"-size", "20", sans, "120", "30", "Packed", "file.pam"}, &fromFile), 0);
    EXPECT_EQ(fromPack, fromFile);
    // Whole files are compared, so header and pixels must agree byte for byte.
    EXPECT_EQ(testutil::readFile("pack.pam"), testutil::readFile("file.pam"));
}

TEST_F(FrRenderTool, TextAfterTwoDashesMayStartWithADash) {
    std::string out;
    // Without the two dashes, -v would stand where options are parsed; after them it has to arrive
    // as the text.
    ASSERT_EQ(run("frrender", {"-size", "14", "--", sans, "80", "20", "-v", "dash.pam"}, &out), 0);
    EXPECT_EQ(out, inProcess(32, 14, FT_ENC_UTF8, 0xFFFFFFFFu, 0, 3, 80, 20, "-v").second);
}

struct BadCall {
    std::vector<std::string> args;
    int exitCode;
    const char *message;  // part of standard error
};

TEST_F(FrRenderTool, BadRequestsAreRefusedAndWriteNothing) {
    std::string noise(4096, '\0');
    // Repeatable filler: the bytes run 13, 110, 207, 48 and so on, modulo 256, so the font error
    // is the same on every run.
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (char)(i * 97 + 13);
    testutil::writeFile("noise.ttf", noise);
    // Exit code 2 marks a command line refused as written. Code 1 marks a well-formed one that
    // fails on its font, pack or text.
    const BadCall calls[] = {
        {{}, 2, "usage"},
        {{sans, "10", "10", "x"}, 2, "expected FONTFILE"},
        {{"-bits", "16", sans, "10", "10", "x", "out.pam"}, 2, "-bits"},
        {{"-color", "12345", sans, "10", "10", "x", "out.pam"}, 2, "-color"},
        {{"-color", "GG0000FF", sans, "10", "10", "x", "out.pam"}, 2, "-color"},
        {{"-size", "0", sans, "10", "10", "x", "out.pam"}, 2, "-size"},
        {{"-enc", "3", sans, "10", "10", "x", "out.pam"}, 2, "-enc"},
        {{"-halign", "3", sans, "10", "10", "x", "out.pam"}, 2, "-halign"},
        {{"-valign", "1", sans, "10", "10", "x", "out.pam"}, 2, "-valign"},
        {{"-frobnicate", "1", sans, "10", "10", "x", "out.pam"}, 2, "unknown option"},
        {{"-size"}, 2, "needs a value"},
        {{sans, "0", "10", "x", "out.pam"}, 2, "WIDTH"},
        {{sans, "10", "99999", "x", "out.pam"}, 2, "HEIGHT"},
        {{sans, "10x", "10", "x", "out.pam"}, 2, "WIDTH"},
        {{"missing.ttf", "10", "10", "x", "out.pam"}, 1, "cannot load the font missing.ttf"},
        {{"noise.ttf", "10", "10", "x", "out.pam"}, 1, "cannot load the font noise.ttf (error 11)"},
        {{"-pack", "missing.dat", sans, "10", "10", "x", "out.pam"}, 1, "cannot mount missing.dat"},
        {{"-enc", "30", sans, "10", "10", "\xC3", "out.pam"}, 1, "not UTF-8"},
    };
    for (const BadCall &call : calls) {
        SCOPED_TRACE(testing::PrintToString(call.args));
        std::string err;
        EXPECT_EQ(run("frrender", call.args, nullptr, &err), call.exitCode);
        EXPECT_NE(err.find(call.message), std::string::npos) << err;
        // The cases share one directory, so an out.pam left by one call would also fail the cases
        // after it.
        EXPECT_FALSE(testutil::fileExists("out.pam"));
    }
    std::string err;
    // Kept out of the table because its output name differs: here the font is good and only the
    // writing can fail.
    EXPECT_EQ(run("frrender", {sans, "10", "10", "x", "no-such-dir/out.pam"}, nullptr, &err), 1);
    EXPECT_NE(err.find("cannot write no-such-dir/out.pam"), std::string::npos) << err;
}

}  // namespace
