/*
 * test_ife.cpp: the interface-effect reader and the key search / interpolation of the renderer, on effect
 * files written by the tests (loose files read through the framework's file layer), GL entry points as no-ops.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "base/sys.h"
#include "glnoop.h"
#include "presentation/ife.h"
#include "testutil.h"

namespace {

class IfeTest : public ::testing::Test {
protected:
    testutil::ScratchDir dir{"ife"};
    testutil::Args args{"test_ife"};

    void SetUp() override {
        glnoop::startFramework(args.count(), args.argv());
    }
    void TearDown() override { SYS_BaseDone(); }

    ife_interface load(const std::string &name, const std::string &text) {
        testutil::writeFile(dir.file(name), text);
        ife_interface effect = {};
        ife_Load(&effect, name.c_str(), "");
        return effect;
    }
};

// One white layer with the given blend mode and key lines.
std::string oneLayer(const std::string &keys, int count, int blend = 2) {
    return "1\n0\nwhite.tga\naux one\naux two\n" + std::to_string(count) + "\n" + std::to_string(blend) + "\n" + keys;
}

TEST_F(IfeTest, ReadsLayersKeysAndComments) {
    std::string text =
        "# a comment before everything\n"
        "2\n"
        "7\n"
        "white.tga\n"
        "  first aux  \n"
        "second aux\t\n"
        "2\n"
        "1\n"
        "0 640 360 0 0 1280 720 255 255 255 0\n"
        "# a comment between two keys does not count as a key\n"
        "100 640 360 1 45 1280 720 255 128 64 255\n"
        "BUF0.JPG\n"
        "-\n"
        "-\n"
        "1\n"
        "0\n"
        "5 1 2 2 3 4 5 6 7 8 9\n";
    ife_CaptureSlot[0] = 77;
    ife_interface e = load("fx.ife", text);
    ASSERT_EQ(e.layer_count, 2);
    EXPECT_EQ(e.info, 7);
    EXPECT_STREQ(e.layers[0].texture_name, "white.tga");
    EXPECT_STREQ(e.layers[0].aux1, "first aux");
    EXPECT_STREQ(e.layers[0].aux2, "second aux");
    EXPECT_EQ(e.layers[0].texture, 0);
    EXPECT_EQ(e.layers[0].blend, 1);
    ASSERT_EQ(e.layers[0].key_count, 2);
    EXPECT_EQ(e.layers[0].keys[1].time, 100);
    EXPECT_EQ(e.layers[0].keys[1].interp, 1);
    EXPECT_FLOAT_EQ(e.layers[0].keys[1].angle, 45);
    EXPECT_FLOAT_EQ(e.layers[0].keys[1].green, 128);
    EXPECT_EQ(e.layers[1].texture, 77);  // the capture slot as it was at load time
    EXPECT_TRUE(ife_IsFlipped(&e.layers[1]));
    EXPECT_FALSE(ife_IsFlipped(&e.layers[0]));
    EXPECT_FLOAT_EQ(e.layers[1].keys[0].alpha, 9);
    ife_CaptureSlot[0] = 0;
}

TEST_F(IfeTest, KeyLineFields) {
    struct Case {
        const char *line;
        int32 time;
        float x, y, alpha;
        int interp;
    } cases[] = {
        {"10 1 2 0 0 0 0 0 0 0 9", 10, 1, 2, 9, 0},                // eleven fields
        {"10 1 2 0 0 0 0 0 0 0 9 77 88", 10, 1, 2, 9, 0},          // fields after the eleventh are ignored
        {"10 1  2 0 0 0 0 0 0 0 9", 10, 1, 0, 0, 2},               // a second blank makes an empty field: 0, shifted
        {"10 1", 10, 1, 0, 0, 0},                                  // missing fields read as 0
        {"2.5 0 0 1.5 0 0 0 0 0 0 0", 2, 0, 0, 0, 2},              // time and interp round to nearest, ties to even
        {"3.5 -1.25 1e2 0 0 0 0 0 0 0 0", 4, -1.25f, 100, 0, 0},   // signs and exponents
    };
    for (const Case &c : cases) {
        ife_keys key;
        ife_ParseKey(c.line, &key);
        EXPECT_EQ(key.time, c.time) << c.line;
        EXPECT_FLOAT_EQ(key.x, c.x) << c.line;
        EXPECT_FLOAT_EQ(key.y, c.y) << c.line;
        EXPECT_FLOAT_EQ(key.alpha, c.alpha) << c.line;
        EXPECT_EQ(key.interp, c.interp) << c.line;
    }
}

TEST_F(IfeTest, NumbersIgnoreTheLocale) {
    const char *previous = setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) setlocale(LC_NUMERIC, "C");
    ife_keys key;
    ife_ParseKey("0 0.5 0 0 0 0 0 0 0 0 0", &key);
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(key.x, 0.5f);
}

TEST_F(IfeTest, KeySearchAndInterpolation) {
    ife_interface e = load("ramp.ife", oneLayer("100 0 0 0 0 0 0 0 0 0 0\n"
                                                "200 100 0 1 0 0 0 0 0 0 0\n"
                                                "300 200 0 2 0 0 0 0 0 0 0\n"
                                                "400 300 0 0 0 0 0 0 0 0 0\n",
                                                4));
    const ife_layer *layer = &e.layers[0];
    struct Case {
        float k, x;
    } cases[] = {
        {-1000, 0},                                             // before the first key: its values
        {100, 0},                                               // at a key: exactly its values
        {150, 50},                                              // linear
        {200, 100},
        {250, 100 + 100 * sinf((float)M_PI / 4)},               // ease-out
        {300, 200},
        {350, 200 + 100 * (1 - cosf((float)M_PI / 4))},         // ease-in
        {400, 300},
        {1e6f, 300},                                            // beyond the last key: its values
    };
    for (const Case &c : cases) EXPECT_NEAR(ife_LayerState(layer, c.k).x, c.x, 1e-3) << "k = " << c.k;
}

TEST_F(IfeTest, KeysAtTheEndsOfTheTimeRangeInterpolate) {
    // The span between the keys is 2^32 - 1 milliseconds: more than an int32 holds.
    ife_interface e = load("extreme.ife", oneLayer("-2147483648 0 0 0 0 0 0 0 0 0 0\n"
                                                   "2147483647 100 0 0 0 0 0 0 0 0 0\n", 2));
    const ife_layer *layer = &e.layers[0];
    EXPECT_NEAR(ife_LayerState(layer, 0).x, 50, 0.01);
    EXPECT_NEAR(ife_LayerState(layer, -1073741824.0f).x, 25, 0.01);
    EXPECT_NEAR(ife_LayerState(layer, 3e9f).x, 100, 0.01);
}

TEST_F(IfeTest, EveryValueInterpolates) {
    ife_interface e = load("all.ife", oneLayer("0 0 0 0 0 0 0 0 0 0 0\n10 10 20 0 30 40 50 60 70 80 90\n", 2));
    ife_state s = ife_LayerState(&e.layers[0], 5);
    float expected[9] = {5, 10, 15, 20, 25, 30, 35, 40, 45};
    float got[9] = {s.x, s.y, s.angle, s.width, s.height, s.red, s.green, s.blue, s.alpha};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(got[i], expected[i]) << "value " << i;
}

TEST_F(IfeTest, LayerWithoutKeysIsKeptAndSkipped) {
    ife_interface e = load("empty.ife", "1\n0\nwhite.tga\n-\n-\n0\n1\n");
    ASSERT_EQ(e.layer_count, 1);
    EXPECT_EQ(e.layers[0].key_count, 0);
    ife_state s = ife_LayerState(&e.layers[0], 10);
    EXPECT_EQ(s.width, 0);
    ife_Render(&e, 10);  // draws nothing, must not touch keys
}

TEST_F(IfeTest, MalformedFilesEndWithFileAndLine) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"x\n", "bad.ife, line 1: a decimal integer is expected"},
        {"1\n0\nwhite.tga\n-\n-\n2 keys\n", "bad.ife, line 6: a decimal integer is expected"},
        {"1\n0\nwhite.tga\n-\n-\n2\n1\n0 0 0 0 0 0 0 0 0 0 0\n", "bad.ife, line 9: unexpected end of file"},
        {"1\n0\nwhite.tga\n-\n-\n1\n1\n0 0 zero 0 0 0 0 0 0 0 0\n", "bad.ife, line 8: a key field is not a number"},
        {"-1\n0\n", "bad.ife, line 1: the number is out of range"},
        {"1\n0\nwhite.tga\n-\n-\n1\n300\n", "bad.ife, line 7: the number is out of range"},
        {"99999999\n0\n", "bad.ife, line 1: the number is out of range"},
    };
    for (const Case &c : cases) {
        testutil::writeFile(dir.file("bad.ife"), c.text);
        EXPECT_EXIT(
            {
                ife_interface effect = {};
                ife_Load(&effect, "bad.ife", "");
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.text;
    }
}

}  // namespace
