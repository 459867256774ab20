// The runtime on the virtual display: the real units and start list (window manager, GL and GLU units), the
// capability probe on the real driver, and the veltrom executable (its log and its dynamic section).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/sys.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "stoplist.h"
#include "testutil.h"
#include "wm/WM.h"
#include "xinput.h"

namespace {

using testutil::binaryDir;
using testutil::has;

// The runtime's start (the window manager runs, no pack is mounted) with a fatal error right after it; the
// message box waits for the user.
void fatalAfterStart(const std::string &log) {
    static testutil::Args args({"runtime-test", "-v", "-debug-log", log});
    appInitUnits(args.count(), args.argv());
    appInitAll();
    appFatal("Test fatal message.");
}

}  // namespace

TEST(Runtime, StartListOpensLibrariesAndProbeReadsTheRealDriver) {
    std::string log = binaryDir() + "/runtime-display-" + std::to_string(getpid()) + ".log";
    unlink(log.c_str());
    testutil::Args args({"runtime-test", "-v", "-debug-log", log});
    appInitUnits(args.count(), args.argv());
    appInitAll();
    ASSERT_NE(appGlLibrary(), nullptr);
    ASSERT_NE(appGluLibrary(), nullptr);
    EXPECT_NE(pgl::glBegin, nullptr);
    EXPECT_NE(pgl::glWindowPos3sv, nullptr);
    EXPECT_NE(pgl::gluPerspective, nullptr);
    EXPECT_NE(pgl::gluBuild2DMipmaps, nullptr);
    EXPECT_NE(pgl::wglGetProcAddress, nullptr);
    EXPECT_EQ(pgl::wglCreateContext, nullptr);   // no WGL here
    EXPECT_EQ(pgl::glCompressedTexImage2DARB, nullptr);  // extensions wait for the probe

    wm_window_t *window = wmNewWindow(0, 0, 320, 180);
    ASSERT_EQ(wmShowWindow(window), 0);
    glInitExt();
    std::string extensions = (const char *)pgl::glGetString(GL_EXTENSIONS);
    EXPECT_EQ(glExtMultitexture, has(extensions, "GL_ARB_multitexture"));
    EXPECT_EQ(glExtTextureCompression, has(extensions, "GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(glExtVertexShader, has(extensions, "GL_ARB_vertex_shader"));
    GLint maxSize = 0;
    pgl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(glMaxTextureSize, maxSize);
    if (glExtTextureCompression) {
        GLint count = 0;
        pgl::glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        std::vector<GLint> formats(count + 1);
        pgl::glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        auto listed = [&](GLint code) { return std::find(formats.begin(), formats.begin() + count, code) != formats.begin() + count; };
        EXPECT_EQ(glDXT1, listed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
        EXPECT_EQ(glDXT5, listed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    }
    ASSERT_NE(pgl::glCompressedTexImage2DARB, nullptr);
    ASSERT_NE(pgl::wglSwapIntervalEXT, nullptr);
    EXPECT_NE(pgl::wglGetSwapIntervalEXT, nullptr);
    EXPECT_EQ(pgl::wglCreateContextAttribsARB, nullptr);
    pgl::wglSwapIntervalEXT(1);  // the driver may refuse; the call must be safe
    pgl::glClearColor(0, 0, 0, 0);
    pgl::glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pgl::glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(wmSwapBuffers(window), 1);

    std::string text = testutil::readFile(log);
    EXPECT_TRUE(has(text, "[init] call : Window manager ...\n"));
    EXPECT_TRUE(has(text, "[gl] --- check extensions:\n"));
    EXPECT_TRUE(has(text, "[gl] - renderer: "));
    EXPECT_TRUE(has(text, "[gl] - Maximum texture size : " + std::to_string(maxSize) + "\n"));
    wmDestroyWindow(window);
    unlink(log.c_str());
}

TEST(Executable, RunsTheStartListAndLinksNoGlLibrary) {
    std::string program = binaryDir() + "/veltrom";
    std::string log = binaryDir() + "/veltrom-run-" + std::to_string(getpid()) + ".log";
    unlink(log.c_str());
    int status = -1;
    testutil::output("'" + program + "' -v -debug-log '" + log + "' -capture '" + log + ".capture' -to 1 2>&1", &status);
    EXPECT_EQ(status, 0);
    // The start list's lines, between the version line before it and the pack line after it.
    std::vector<std::string> init;
    std::string version, pack;
    for (const std::string &line : testutil::lines(testutil::readFile(log))) {
        if (line.rfind("[init] version : ", 0) == 0) version = line;
        else if (line.rfind("[init] pack : ", 0) == 0) pack = line;
        else if (line.rfind("[init]", 0) == 0) init.push_back(line);
    }
    EXPECT_EQ(version.rfind("[init] version : veltrom ", 0), 0u) << version;
    EXPECT_EQ(pack, "[init] pack : " + binaryDir() + "/veltrom.dat");
    std::vector<std::string> expected = {
        "[init] --- subsystems",
        "[init] -------------------------",
        "[init] call : Window manager ...",
        "[init] -------------------------",
        "[init] call : GL unit ...",
        "[init] -------------------------",
        "[init] call : GLU unit ...",
        "[init] -------------------------",
        "[init] call : Texture loader ...",
        "[init] --- end",
    };
    EXPECT_EQ(init, expected);
    unlink(log.c_str());

    std::string dynamic = testutil::output("readelf -d '" + program + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(has(dynamic, "(NEEDED)"));
    EXPECT_TRUE(has(dynamic, "libSDL2"));
    EXPECT_FALSE(has(dynamic, "libGL.so")) << dynamic;
    EXPECT_FALSE(has(dynamic, "libGLU")) << dynamic;
    EXPECT_FALSE(has(dynamic, "libOpenGL")) << dynamic;
    EXPECT_FALSE(has(dynamic, "libGLX")) << dynamic;
}

TEST(FatalDeathTest, MessageBoxWaitsForTheUserThenTheProcessEndsWithOne) {
    testdisplay::PrivateDisplay display;  // no other program's "Error!" box can be there
    ASSERT_TRUE(display.start());
    std::string log = binaryDir() + "/runtime-fatal-" + std::to_string(getpid()) + ".log";
    std::string pressed = log + ".pressed";
    unlink(log.c_str());
    unlink(pressed.c_str());
    // The user (a background shell): presses Return on the message box as soon as it is shown and notes that
    // it did. Its output goes nowhere, so the test's own output ends with the test.
    ASSERT_EQ(system(("(for i in $(seq 300); do for w in $(xdotool search --onlyvisible --classname '.*' 2>/dev/null); do"
                      " case \"$(xdotool getwindowname $w 2>/dev/null)\" in 'Error!'|'veltrom message')"
                      " xdotool key --window $w Return >/dev/null 2>&1 && touch '" + pressed + "' && exit 0;; esac;"
                      " done; sleep 0.1; done) >/dev/null 2>&1 &").c_str()),
              0);
    EXPECT_EXIT(fatalAfterStart(log), ::testing::ExitedWithCode(1), "Error!: Test fatal message.");
    display.stop();
    EXPECT_TRUE(testutil::fileExists(pressed)) << "no message box was shown";
    unlink(pressed.c_str());
    std::vector<std::string> lines = testutil::lines(testutil::readFile(log));
    auto message = std::find(lines.begin(), lines.end(), "Test fatal message.");
    ASSERT_NE(message, lines.end());
    std::vector<std::string> after(message + 1, lines.end());
    std::vector<std::string> expected = stoplist::lines();
    ASSERT_GE(after.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + expected.size()), expected);
    unlink(log.c_str());
}
