// The fixed-function GL the program draws with, drawn for real into a small window and read back. The suite runs
// twice: on the driver's own fixed function (a compatibility context) and, with VELTROM_GL=gles, through the
// shader layer on a GLES 3 context. Every expectation holds for both, so the layer is checked against what the
// fixed function shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/sys.h"
#include "ffgl/ffgl.h"
#include "testutil.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"

namespace {

const int W = 64, H = 64;
typedef std::array<int, 4> Pixel;

std::string logPath() {
    const char *base = getenv("VELTROM_BINARY_DIR");
    return std::string(base ? base : "/tmp") + "/ffgl-test-" + std::to_string(getpid()) + ".log";
}

bool shadersAsked() {
    const char *way = getenv("VELTROM_GL");
    return way != nullptr && strcmp(way, "gles") == 0;
}

// The framework, the window manager and one window of W x H, for the whole suite.
class FixedFunctionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        args_.reset(new testutil::Args({"test_ffgl", "-debug-log", logPath()}));
        SYS_BaseInit(nullptr, args_->count(), args_->argv(), nullptr);
        wmAllowOffscreen(1);  // without a display the window's context comes from EGL off screen
        ASSERT_EQ(wmInit(), 0);
        ASSERT_EQ(glu_stub(), 0);
        window = wmNewWindow(0, 0, W, H);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(wmShowWindow(window), 0);
    }
    void TearDown() override {
        if (window != nullptr) wmDestroyWindow(window);
        unlink(logPath().c_str());
    }
    static wm_window_t *window;

private:
    std::unique_ptr<testutil::Args> args_;
};
wm_window_t *FixedFunctionEnvironment::window = nullptr;

const auto *environment = ::testing::AddGlobalTestEnvironment(new FixedFunctionEnvironment);

// Each case starts from a black picture with pixel coordinates (origin lower left), white colour, nothing on.
class FixedFunction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FixedFunctionEnvironment::window, nullptr);
        fwgl::glViewport(0, 0, W, H);
        fwgl::glClearColor(0, 0, 0, 1);
        fwgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fwgl::glMatrixMode(GL_PROJECTION);
        fwgl::glLoadIdentity();
        fwgl::glOrtho(0, W, 0, H, -1, 1);
        fwgl::glMatrixMode(GL_MODELVIEW);
        fwgl::glLoadIdentity();
        fwgl::glDisable(GL_TEXTURE_2D);
        fwgl::glDisable(GL_BLEND);
        fwgl::glDisable(GL_DEPTH_TEST);
        fwgl::glLineWidth(1.0f);
        fwgl::glColor4f(1, 1, 1, 1);
        fwgl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        fwgl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    void TearDown() override {
        if (!textures.empty()) fwgl::glDeleteTextures((GLsizei)textures.size(), textures.data());
        EXPECT_EQ(fwgl::glGetError(), (GLenum)GL_NO_ERROR);
    }

    static Pixel pixel(int x, int y) {
        uint8 rgba[4] = {0, 0, 0, 0};
        fwgl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], 255};  // the window may have no alpha channel
    }
    static void quad(float x0, float y0, float x1, float y1) {
        fwgl::glBegin(GL_QUADS);
        fwgl::glTexCoord2f(0, 0), fwgl::glVertex2f(x0, y0);
        fwgl::glTexCoord2f(1, 0), fwgl::glVertex2f(x1, y0);
        fwgl::glTexCoord2f(1, 1), fwgl::glVertex2f(x1, y1);
        fwgl::glTexCoord2f(0, 1), fwgl::glVertex2f(x0, y1);
        fwgl::glEnd();
    }
    GLuint newTexture() {
        GLuint name = 0;
        fwgl::glGenTextures(1, &name);
        textures.push_back(name);
        fwgl::glBindTexture(GL_TEXTURE_2D, name);
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        return name;
    }
    std::vector<GLuint> textures;
};

const Pixel black = {0, 0, 0, 255}, red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};

TEST(FixedFunctionWay, TheContextIsTheOneAskedFor) {
    ASSERT_NE(FixedFunctionEnvironment::window, nullptr);
    const char *version = (const char *)fwgl::glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(ffglInUse(), shadersAsked() ? 1 : 0);
    EXPECT_EQ(strncmp(version, "OpenGL ES 3", 11) == 0, shadersAsked()) << version;
    char way[200];
    ffglDescribe(way, sizeof(way));
    EXPECT_EQ(strstr(way, "shaders") != nullptr, shadersAsked()) << way;
}

// Every immediate-mode primitive fills what it covers and nothing else.
TEST_F(FixedFunction, ImmediatePrimitivesCoverTheirArea) {
    struct Case {
        GLenum mode;
        std::vector<std::array<float, 2>> vertices;
    } cases[] = {
        {GL_QUADS, {{16, 16}, {48, 16}, {48, 48}, {16, 48}}},
        {GL_TRIANGLES, {{16, 16}, {48, 16}, {48, 48}, {16, 16}, {48, 48}, {16, 48}}},
        {GL_TRIANGLE_STRIP, {{16, 16}, {48, 16}, {16, 48}, {48, 48}}},
        {GL_TRIANGLE_FAN, {{16, 16}, {48, 16}, {48, 48}, {16, 48}}},
        {GL_QUAD_STRIP, {{16, 16}, {48, 16}, {16, 32}, {48, 32}, {16, 48}, {48, 48}}},
        {GL_POLYGON, {{16, 16}, {48, 16}, {48, 48}, {32, 56}, {16, 48}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        fwgl::glClear(GL_COLOR_BUFFER_BIT);
        fwgl::glColor3f(1, 0, 0);
        fwgl::glBegin(c.mode);
        for (const auto &v : c.vertices) fwgl::glVertex2f(v[0], v[1]);
        fwgl::glEnd();
        EXPECT_EQ(pixel(20, 20), red);
        EXPECT_EQ(pixel(44, 44), red);
        EXPECT_EQ(pixel(32, 32), red);
        EXPECT_EQ(pixel(8, 8), black);
        EXPECT_EQ(pixel(56, 20), black);
    }
}

TEST_F(FixedFunction, ColoursFollowEachVertex) {
    fwgl::glBegin(GL_QUADS);
    fwgl::glColor3f(1, 0, 0), fwgl::glVertex2i(0, 0), fwgl::glVertex2i(32, 0), fwgl::glVertex2i(32, 64), fwgl::glVertex2i(0, 64);
    fwgl::glColor3f(0, 0, 1), fwgl::glVertex2i(32, 0), fwgl::glVertex2i(64, 0), fwgl::glVertex2i(64, 64), fwgl::glVertex2i(32, 64);
    fwgl::glEnd();
    EXPECT_EQ(pixel(10, 30), red);
    EXPECT_EQ(pixel(50, 30), blue);
    // a colour ramp: the middle of a quad from black to white is grey
    fwgl::glBegin(GL_QUADS);
    fwgl::glColor3f(0, 0, 0), fwgl::glVertex2i(0, 0), fwgl::glVertex2i(64, 0);
    fwgl::glColor3f(1, 1, 1), fwgl::glVertex2i(64, 64), fwgl::glVertex2i(0, 64);
    fwgl::glEnd();
    Pixel middle = pixel(32, 31);
    EXPECT_NEAR(middle[0], 125, 3);
    EXPECT_EQ(middle[0], middle[2]);
}

// The camera the presentation sets: a perspective and a look-at, with a turn and a shift of the model.
TEST_F(FixedFunction, PerspectiveLookAtRotateTranslate) {
    fwgl::glMatrixMode(GL_PROJECTION);
    fwgl::glLoadIdentity();
    fwgl::gluPerspective(60.0, 1.0, 0.1, 100.0);
    fwgl::glMatrixMode(GL_MODELVIEW);
    fwgl::glLoadIdentity();
    fwgl::gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    fwgl::glColor3f(0, 1, 0);
    quad(-1, -1, 1, 1);  // half the height of the view is 5 tan 30 = 2.89: the square spans 11 pixels each way
    EXPECT_EQ(pixel(32, 32), green);
    EXPECT_EQ(pixel(32 + 9, 32 - 9), green);
    EXPECT_EQ(pixel(32 + 13, 32), black);
    EXPECT_EQ(pixel(32, 32 + 13), black);
    // a bar along x turned a quarter about z and moved up stands upright above the centre
    fwgl::glClear(GL_COLOR_BUFFER_BIT);
    fwgl::glTranslatef(0, 1.5f, 0);
    fwgl::glRotatef(90, 0, 0, 1);
    quad(-1, -0.2f, 1, 0.2f);
    EXPECT_EQ(pixel(32, 32 + 17), green);
    EXPECT_EQ(pixel(32, 32 + 8), green);
    EXPECT_EQ(pixel(32 + 8, 32 + 17), black);
    EXPECT_EQ(pixel(32, 32), black);
}

// One texel of each upload format, drawn over the whole window with modulate texturing.
TEST_F(FixedFunction, UploadFormatsAndInternalFormats) {
    struct Case {
        GLint internal;
        GLenum format;
        std::vector<uint8> texel;
        Pixel seen;
    } cases[] = {
        {1, GL_LUMINANCE, {100}, {100, 100, 100, 255}},
        {GL_LUMINANCE, GL_LUMINANCE, {7}, {7, 7, 7, 255}},
        {3, GL_BGR_EXT, {10, 20, 30}, {30, 20, 10, 255}},
        {4, GL_RGB, {10, 20, 30}, {10, 20, 30, 255}},
        {1, GL_RGB, {90, 20, 30}, {90, 90, 90, 255}},
        {3, GL_RGBA, {10, 20, 30, 40}, {10, 20, 30, 255}},
        {GL_RGBA, GL_BGRA, {10, 20, 30, 40}, {30, 20, 10, 255}},
        {2, GL_LUMINANCE_ALPHA, {50, 60}, {50, 50, 50, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "internal " << c.internal << " format " << c.format);
        newTexture();
        fwgl::glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 1, 1, 0, c.format, GL_UNSIGNED_BYTE, c.texel.data());
        fwgl::glEnable(GL_TEXTURE_2D);
        fwgl::glColor3f(1, 1, 1);
        quad(0, 0, W, H);
        EXPECT_EQ(pixel(32, 32), c.seen);
        fwgl::glColor3f(0.5f, 1, 1);  // modulate: the colour scales the texel
        quad(0, 0, W, H);
        EXPECT_NEAR(pixel(32, 32)[0], c.seen[0] / 2, 1);
        fwgl::glDisable(GL_TEXTURE_2D);
    }
}

// Modulation keeps the texel's full precision: products just above a half round up, as the fixed function's do.
TEST_F(FixedFunction, ModulateRoundsAtFullPrecision) {
    const struct { uint8 texel; float colour; int seen; } cases[] = {
        {72, 0.145857f, 11},   // 10.502
        {120, 0.3542f, 43},    // 42.504
        {200, 0.80255f, 161},  // 160.51
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.texel);
        newTexture();
        const uint8 texel[3] = {c.texel, c.texel, c.texel};
        fwgl::glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
        fwgl::glEnable(GL_TEXTURE_2D);
        fwgl::glColor3f(c.colour, c.colour, c.colour);
        quad(0, 0, W, H);
        fwgl::glDisable(GL_TEXTURE_2D);
        EXPECT_EQ(pixel(32, 32)[0], c.seen);
    }
}

// Rows padded to the unpack alignment are read as rows, not as a run of texels.
TEST_F(FixedFunction, UnpackAlignmentOfRgbRows) {
    for (GLint alignment : {1, 4}) {
        SCOPED_TRACE(alignment);
        size_t row = alignment == 4 ? 12 : 9;  // 3 RGB texels, padded to 4 bytes
        std::vector<uint8> image(row * 2, 0);
        const Pixel texels[2][3] = {{red, green, blue}, {green, blue, red}};
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                for (int k = 0; k < 3; k++) image[row * y + 3 * x + k] = (uint8)texels[y][x][k];
        newTexture();
        fwgl::glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        fwgl::glTexImage2D(GL_TEXTURE_2D, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        fwgl::glEnable(GL_TEXTURE_2D);
        quad(0, 0, 48, 32);  // each texel 16 x 16 pixels
        fwgl::glDisable(GL_TEXTURE_2D);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) EXPECT_EQ(pixel(16 * x + 8, 16 * y + 8), texels[y][x]) << x << "," << y;
    }
}

// gluBuild2DMipmaps rounds a size to a power of two and makes every level; each level reads back as GLU made it.
TEST_F(FixedFunction, MipmapsSizesAndLevelsReadBack) {
    newTexture();
    std::vector<uint8> grey(3 * 3 * 3, 77);
    ASSERT_EQ(fwgl::gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, grey.data()), 0);
    const GLint sizes[][2] = {{4, 4}, {2, 2}, {1, 1}, {0, 0}};
    for (GLint level = 0; level < 4; level++) {
        GLint w = -1, h = -1;
        fwgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        fwgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, sizes[level][0]) << "level " << level;
        EXPECT_EQ(h, sizes[level][1]) << "level " << level;
    }
    std::vector<uint8> level0(4 * 4 * 4, 0);
    fwgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    fwgl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    EXPECT_EQ(level0[0], 77);
    EXPECT_EQ(level0[4 * 4 * 4 - 1], 255);

    // a 2 x 2 picture: its one-texel level is the rounded mean of the four
    newTexture();
    const uint8 four[] = {0, 10, 200, 255, 1, 20, 100, 255, 2, 30, 0, 255, 3, 41, 1, 255};
    ASSERT_EQ(fwgl::gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, four), 0);
    uint8 mean[4] = {0, 0, 0, 0};
    fwgl::glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, mean);
    EXPECT_EQ(mean[0], (0 + 1 + 2 + 3 + 2) / 4);
    EXPECT_EQ(mean[1], (10 + 20 + 30 + 41 + 2) / 4);
    EXPECT_EQ(mean[2], (200 + 100 + 0 + 1 + 2) / 4);
    std::vector<uint8> back(16, 0);
    fwgl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(0, memcmp(back.data(), four, sizeof(four)));
}

// GL_GENERATE_MIPMAP on: an upload of level 0 brings the other levels, which sample as the picture.
TEST_F(FixedFunction, GenerateMipmapFollowsUploads) {
    newTexture();
    fwgl::glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    fwgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    std::vector<uint8> blueImage(32 * 32 * 3, 0);
    for (size_t i = 2; i < blueImage.size(); i += 3) blueImage[i] = 255;
    fwgl::glTexImage2D(GL_TEXTURE_2D, 0, 3, 32, 32, 0, GL_RGB, GL_UNSIGNED_BYTE, blueImage.data());
    GLint w = 0;
    fwgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 1);
    fwgl::glEnable(GL_TEXTURE_2D);
    quad(0, 0, 4, 4);  // minified eight times: drawn from level 3
    fwgl::glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(pixel(2, 2), blue);
}

TEST_F(FixedFunction, ReadBackInRgbaAndBgra) {
    fwgl::glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    fwgl::glClear(GL_COLOR_BUFFER_BIT);
    fwgl::glColor3f(0, 0, 1);
    quad(0, 0, 2, 1);
    uint8 rgba[4 * 4], bgra[4 * 4];
    fwgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    fwgl::glReadPixels(0, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    fwgl::glReadPixels(0, 0, 4, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    const uint8 wantRgb[4][3] = {{0, 0, 255}, {0, 0, 255}, {255, 0, 0}, {255, 0, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(rgba[4 * i + 0], wantRgb[i][0]) << i;
        EXPECT_EQ(rgba[4 * i + 2], wantRgb[i][2]) << i;
        EXPECT_EQ(bgra[4 * i + 0], wantRgb[i][2]) << i;
        EXPECT_EQ(bgra[4 * i + 2], wantRgb[i][0]) << i;
    }
}

// Lines as wide as asked, horizontal and vertical, through pixel centres.
TEST_F(FixedFunction, WideLinesCoverTheirWidth) {
    for (float width : {1.0f, 3.0f, 5.0f}) {
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << (horizontal ? " horizontal" : " vertical"));
            fwgl::glClear(GL_COLOR_BUFFER_BIT);
            fwgl::glLineWidth(width);
            fwgl::glColor3f(1, 0, 0);
            fwgl::glBegin(GL_LINES);
            if (horizontal) fwgl::glVertex2f(8, 32.5f), fwgl::glVertex2f(56, 32.5f);
            else fwgl::glVertex2f(32.5f, 8), fwgl::glVertex2f(32.5f, 56);
            fwgl::glEnd();
            int covered = 0;
            for (int k = 0; k < 64; k++) covered += (horizontal ? pixel(32, k) : pixel(k, 32)) == red;
            EXPECT_EQ(covered, (int)width);
        }
    }
}

// Client arrays: positions with colours drawn as quads by glDrawArrays, a subset of them by glDrawElements.
TEST_F(FixedFunction, ClientArraysDrawArraysAndElements) {
    const float positions[] = {0, 0, 0, 32, 0, 0, 32, 64, 0, 0, 64, 0, 32, 0, 0, 64, 0, 0, 64, 64, 0, 32, 64, 0};
    const float colours[] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    fwgl::glEnableClientState(GL_VERTEX_ARRAY);
    fwgl::glVertexPointer(3, GL_FLOAT, 0, positions);
    fwgl::glEnableClientState(GL_COLOR_ARRAY);
    fwgl::glColorPointer(3, GL_FLOAT, 0, colours);
    fwgl::glDrawArrays(GL_QUADS, 0, 8);
    EXPECT_EQ(pixel(16, 32), red);
    EXPECT_EQ(pixel(48, 32), green);
    fwgl::glDisableClientState(GL_COLOR_ARRAY);
    fwgl::glClear(GL_COLOR_BUFFER_BIT);
    fwgl::glColor3f(0, 0, 1);  // without a colour array every vertex takes the current colour
    const GLubyte right[] = {4, 5, 6, 4, 6, 7};
    fwgl::glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, right);
    fwgl::glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(pixel(16, 32), black);
    EXPECT_EQ(pixel(48, 32), blue);
}

// Blending sees the colour's alpha; the additive pair adds.
TEST_F(FixedFunction, BlendFactorPairs) {
    fwgl::glEnable(GL_BLEND);
    fwgl::glBlendFunc(GL_ONE, GL_ONE);
    fwgl::glColor3f(0.25f, 0, 0);
    quad(0, 0, W, H);
    quad(0, 0, W, H);
    EXPECT_NEAR(pixel(32, 32)[0], 128, 1);
    fwgl::glClear(GL_COLOR_BUFFER_BIT);
    fwgl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fwgl::glColor3f(0, 0, 1);
    quad(0, 0, W, H);
    fwgl::glColor4f(1, 0, 0, 0.25f);
    quad(0, 0, W, H);
    Pixel mixed = pixel(32, 32);
    EXPECT_NEAR(mixed[0], 64, 1);
    EXPECT_NEAR(mixed[2], 191, 1);
    fwgl::glDisable(GL_BLEND);
}

// GL_TEXTURE_2D on with a texture that has no picture: the fixed function draws untextured.
TEST_F(FixedFunction, IncompleteTextureDrawsUntextured) {
    newTexture();
    fwgl::glEnable(GL_TEXTURE_2D);
    fwgl::glColor3f(0, 1, 0);
    quad(0, 0, W, H);
    fwgl::glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(pixel(32, 32), green);
    EXPECT_EQ(fwgl::glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
}

// glClipControl's upper-left origin draws the picture upside down (the capture stores rows top first).
TEST_F(FixedFunction, UpperLeftOriginTurnsThePictureOver) {
    typedef void (*clip_control_t)(GLenum, GLenum);
    void *address = ffglInUse() ? ffglGetProcAddress("glClipControl") : SDL_GL_GetProcAddress("glClipControl");
    ASSERT_NE(address, nullptr);
    clip_control_t clipControl = (clip_control_t)address;
    clipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    fwgl::glColor3f(1, 0, 0);
    quad(0, 0, W, 16);
    clipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    EXPECT_EQ(pixel(32, 60), red);
    EXPECT_EQ(pixel(32, 4), black);
}

}  // namespace
