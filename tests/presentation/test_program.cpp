/*
 * test_program.cpp: the whole presentation program under the virtual display: started with "-default" it opens
 * its 1024 x 576 window and ends with exit code 0 on an Escape sent by xdotool; "-capture" writes exactly the
 * frames of the span (1280 x 720 PNG files) and a WAV file of the span's length, at decimal frame rates too,
 * and prints the ffmpeg command for them at the same rate; "-debug-frames" ends a run by itself, and a failure
 * in such a run is told without a message box. Captures at other sizes show the same picture scaled; without
 * any display a capture renders the same frames through EGL; a piece of a span ("-frames") holds exactly those
 * frames of the whole span's capture; a capture tells its progress at every tenth when nobody watches.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "testutil.h"

namespace {

using testutil::run;
using testutil::waitExit;

std::string program() { return testutil::binaryDir() + "/veltrom"; }

uint32_t bigEndian32(const std::string &bytes, size_t at) {
    return ((uint32_t)(uint8_t)bytes[at] << 24) | ((uint32_t)(uint8_t)bytes[at + 1] << 16) |
           ((uint32_t)(uint8_t)bytes[at + 2] << 8) | (uint32_t)(uint8_t)bytes[at + 3];
}

// The pixels of a PNG file as ImageMagick decodes them (8-bit RGB), scaled to WxH first when asked.
std::string pixels(const std::string &png, const std::string &scale = "") {
    return testutil::output("convert " + png + (scale.empty() ? "" : " -filter box -resize " + scale + "!") +
                            " -depth 8 rgb:-");
}

// The mean absolute difference of two pictures of the same size, per colour value (0 to 255).
double meanDifference(const std::string &a, const std::string &b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += abs((int)(uint8_t)a[i] - (int)(uint8_t)b[i]);
    return sum / (double)a.size();
}

double meanValue(const std::string &picture) { return meanDifference(picture, std::string(picture.size(), '\0')); }

std::string frame(const std::string &dir, int i) {
    char name[32];
    snprintf(name, sizeof(name), "/frame-%05d.png", i);
    return dir + name;
}

TEST(Program, DefaultRunEndsOnEscape) {
    testutil::ScratchDir dir("program");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string binary = program();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(binary.c_str(), binary.c_str(), "-default", "-v", "-debug-log", "run.log", (char *)nullptr);
        _exit(127);
    }
    std::string id = testutil::waitForWindow("veltrom", 60);
    ASSERT_FALSE(id.empty()) << "no presentation window appeared";
    std::string geometry = run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("1024x576"), std::string::npos) << geometry;
    EXPECT_TRUE(testutil::waitForLogLine("run.log", "first frame shown\n", 60)) << "the frame loop did not start";
    testutil::key(id, "Escape");
    EXPECT_EQ(waitExit(pid, 60), 0);
}

TEST(Program, CaptureWritesTheSpan) {
    testutil::ScratchDir dir("capture");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    // Relative to the directory the program was started in, not to its own directory.
    std::string command = program() + " -seed 5 -capture out -fps 10 -from 20000 -to 20450";
    ASSERT_EQ(system(command.c_str()), 0);
    for (int i = 0; i < 5; i++) {  // t = 20000, 20100, 20200, 20300, 20400
        char name[64];
        snprintf(name, sizeof(name), "out/frame-%05d.png", i);
        std::string png = testutil::readFile(dir.file(name));
        ASSERT_GT(png.size(), 33u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(bigEndian32(png, 16), 1280u);
        EXPECT_EQ(bigEndian32(png, 20), 720u);
    }
    EXPECT_FALSE(testutil::fileExists(dir.file("out/frame-00005.png")));
    std::string wav = testutil::readFile(dir.file("out/music.wav"));
    uint32_t expected = 450 * 44100 / 1000 * 4;  // 16-bit stereo at 44100 Hz
    ASSERT_EQ(wav.size(), 44 + expected);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The sound system's decode of the same span is not silent there.
    bool sound = false;
    for (size_t i = 44; i < wav.size() && !sound; i++) sound = wav[i] != 0;
    EXPECT_TRUE(sound);
    // An independent decoder agrees on the length (sox reads the header).
    std::string samples = run("soxi -s " + dir.file("out/music.wav"));
    EXPECT_EQ(std::stoul(samples), expected / 4);
}

// The log says which way GL is drawn: the driver's fixed function by default, the shader layer on a GLES 3
// context with -gl-shaders; the two draw the same picture (only the ends of wide lines round apart).
TEST(Program, TheLogSaysWhichWayGLIsDrawnAndBothDrawTheSame) {
    testutil::ScratchDir dir("glway");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string command = "env -u VELTROM_GL " + program() + " -seed 5 -fps 10 -from 40000 -to 40100 -v";
    ASSERT_EQ(system((command + " -debug-log fixed.log -capture fixed").c_str()), 0);
    ASSERT_EQ(system((command + " -debug-log shaders.log -capture shaders -gl-shaders").c_str()), 0);
    std::string fixedLog = testutil::readFile(dir.file("fixed.log"));
    std::string shadersLog = testutil::readFile(dir.file("shaders.log"));
    EXPECT_NE(fixedLog.find("[gl] drawing : the driver's fixed function"), std::string::npos) << fixedLog;
    EXPECT_NE(shadersLog.find("[gl] drawing : GLSL ES 3.00 shaders (fixed-function layer) on OpenGL ES 3"),
              std::string::npos)
        << shadersLog;
    std::string fixed = pixels(frame(dir.file("fixed"), 0)), shaders = pixels(frame(dir.file("shaders"), 0));
    ASSERT_EQ(fixed.size(), 1280u * 720u * 3u);
    EXPECT_GT(meanValue(fixed), 5.0);
    EXPECT_LT(meanDifference(fixed, shaders), 0.1);
}

// A contact sheet: one frame every 4 s (t = 1000, 5000, 9000), and the video command at the same rate; with
// -profile, the cost of those frames per stage at the end.
TEST(Program, CaptureAtADecimalRatePrintsTheVideoCommand) {
    testutil::ScratchDir dir("capture-rate");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string output =
        run(program() + " -seed 5 -capture sheet -fps 0.25 -from 1000 -to 9500 -profile 2>&1; echo exit=$?");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    for (int i = 0; i < 3; i++) {
        char name[64];
        snprintf(name, sizeof(name), "sheet/frame-%05d.png", i);
        // ImageMagick reads what the encoder threads wrote.
        EXPECT_EQ(run("identify -format '%w %h' " + dir.file(name)), "1280 720") << name;
    }
    EXPECT_FALSE(testutil::fileExists(dir.file("sheet/frame-00003.png")));
    std::string sheet = dir.file("sheet");
    EXPECT_NE(output.find("ffmpeg -framerate 0.25 -i " + sheet + "/frame-%05d.png -i " + sheet + "/music.wav"),
              std::string::npos) << output;
    EXPECT_NE(output.find("frame profile: 3 frames"), std::string::npos) << output;
    for (const char *row : {"0 clear", "1 shatter", "9 rings", "14 channel split", "swap / read-back", "total"})
        EXPECT_NE(output.find(std::string("\n") + row + " "), std::string::npos) << row;
    // A rate that is no decimal number is refused before anything starts.
    EXPECT_NE(run(program() + " -capture sheet -fps 1,5 2>&1").find("fps"), std::string::npos);
    EXPECT_EQ(system((program() + " -capture sheet -fps 1,5 >/dev/null 2>&1").c_str()) >> 8, 2);
}

// Two moments with the post effects at work (40 s: zoom; 80 s: blur, glow, zoom, channel split): at 1920 x 1080
// the frames have that size and, scaled down, show the same picture as at 1280 x 720 (the lines are a little
// thicker, sprites and effects are drawn anew at the size); the two moments differ far more than the sizes.
TEST(Program, CaptureAtAnotherSizeIsTheSamePictureScaled) {
    testutil::ScratchDir dir("capture-size");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string span = " -seed 5 -fps 0.025 -from 40000 -to 80001";
    ASSERT_EQ(system((program() + span + " -capture hd >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(system((program() + span + " -capture fullhd -size 1920x1080 >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(run("identify -format '%w %h' " + frame("fullhd", 1)), "1920 1080");
    double between = meanDifference(pixels(frame("hd", 0), "320x180"), pixels(frame("hd", 1), "320x180"));
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        std::string small = pixels(frame("hd", i), "320x180"), large = pixels(frame("fullhd", i), "320x180");
        EXPECT_GT(meanValue(small), 10.0);  // a picture, not a black frame
        double difference = meanDifference(small, large);
        EXPECT_LT(difference, 2.0);
        EXPECT_LT(difference, between / 8);
    }
}

TEST(Program, CaptureRefusesSizesItCannotUse) {
    testutil::ScratchDir dir("capture-bad-size");
    for (const char *size : {"1024x768", "7680x4320", "1920x", "big", "3840x2161"}) {
        int status = -1;
        std::string output = run(program() + " -capture out -size " + size + " 2>&1", &status);
        EXPECT_EQ(status, 2) << size;
        EXPECT_TRUE(testutil::has(output, "-size takes a 16:9 size up to 3840x2160")) << output;
    }
    int status = -1;
    std::string output = run(program() + " -capture out -frames 3 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(testutil::has(output, "-frames takes the first frame and the number of frames")) << output;
    EXPECT_FALSE(testutil::fileExists(dir.file("out")));
}

// With no display at all (no DISPLAY, no WAYLAND_DISPLAY) a capture renders through EGL, says so, and its frames
// are those drawn on the display, pixel for pixel. A run that is no capture still needs a display.
TEST(Program, CaptureWithoutADisplayRendersTheSameFrames) {
    testutil::ScratchDir dir("capture-headless");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string span = " -seed 5 -fps 5 -from 16600 -to 17600 -size 256x144 -v";
    int status = -1;
    std::string shown = run(program() + span + " -capture shown -debug-log shown.log 2>&1", &status);
    ASSERT_EQ(status, 0) << shown;
    std::string headless = run("env -u DISPLAY -u WAYLAND_DISPLAY " + program() + span +
                                   " -capture headless -debug-log headless.log 2>&1",
                               &status);
    ASSERT_EQ(status, 0) << headless;
    EXPECT_TRUE(testutil::has(shown, "capturing 5 frames at 256 x 144, on the display")) << shown;
    EXPECT_TRUE(testutil::has(headless, "capturing 5 frames at 256 x 144, off screen through EGL (no display)"))
        << headless;
    EXPECT_TRUE(testutil::has(testutil::readFile(dir.file("shown.log")),
                              "[capture] 256 x 144 frames in a frame buffer, rendered on the display"));
    EXPECT_TRUE(testutil::has(testutil::readFile(dir.file("headless.log")),
                              "[capture] 256 x 144 frames in a frame buffer, rendered off screen through EGL"));
    for (int i = 0; i < 5; i++) {
        std::string expected = pixels(frame("shown", i));
        ASSERT_EQ(expected.size(), 256u * 144u * 3u) << i;
        EXPECT_GT(meanValue(expected), 5.0) << i;
        EXPECT_TRUE(pixels(frame("headless", i)) == expected) << "frame " << i;
    }
    std::string player = run("env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null timeout 60 " + program() +
                                 " -default -debug-frames 3 2>&1",
                             &status);
    EXPECT_EQ(status, 1) << player;
    EXPECT_TRUE(testutil::has(player, "veltrom: no usable display")) << player;
}

// A piece of a span (the frames of one task of a render farm) holds exactly those frames of the capture of the
// whole span, numbered as there, and the sound of its own frames; the channel split's random jitter in the
// frames before the piece (16 s to 18.8 s) does not change what it draws. Without a terminal the progress comes
// as a line at every tenth of the frames.
TEST(Program, CapturePieceHoldsThoseFramesOfTheWholeSpan) {
    testutil::ScratchDir dir("capture-piece");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string span = " -seed 5 -fps 5 -from 16000 -to 19000 -size 160x90";
    int status = -1;
    std::string whole = run(program() + span + " -capture whole 2>&1 >/dev/null", &status);
    ASSERT_EQ(status, 0) << whole;
    std::string piece = run(program() + span + " -capture piece -frames 7 5 2>&1 >/dev/null", &status);
    ASSERT_EQ(status, 0) << piece;
    for (int i = 0; i < 15; i++) {
        bool inPiece = i >= 7 && i < 12;
        EXPECT_EQ(testutil::fileExists(frame("piece", i)), inPiece) << i;
        if (inPiece) {
            EXPECT_TRUE(pixels(frame("piece", i)) == pixels(frame("whole", i))) << "frame " << i;
        }
    }
    // 17400 ms to 18400 ms: 1 s of 16-bit stereo at 44100 Hz.
    EXPECT_EQ(testutil::readFile(dir.file("piece/music.wav")).size(), 44u + 44100u * 4u);
    std::vector<std::string> progress;
    for (const std::string &line : testutil::lines(whole))
        if (line.rfind("veltrom: frame ", 0) == 0) progress.push_back(line.substr(0, line.find(',')));
    std::vector<std::string> expected;
    for (int done : {2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) expected.push_back("veltrom: frame " + std::to_string(done) + " of 15");
    EXPECT_EQ(progress, expected) << whole;
    EXPECT_TRUE(testutil::has(piece, "veltrom: frame 5 of 5, ")) << piece;
    EXPECT_TRUE(testutil::has(piece, " frames a second, 0:00:00 left")) << piece;
}

// A capture onto a disk that fills up ends with 1 and names the frame it could not write; it leaves only whole
// frames under their final names and no partial file behind, so a video made from the folder or a farm rerun
// that trusts what is there never meets a truncated frame. The disk is a 3 MB memory file system in a mount
// namespace of the test's own; what it held is copied out before the namespace goes.
TEST(Program, CaptureOntoAFullDiskLeavesNoBrokenFrame) {
    testutil::ScratchDir dir("capture-full-disk");
    std::string script = "mkdir -p disk kept && unshare -m sh -c 'mount -t tmpfs -o size=3m tmpfs disk || exit 99; "
                         "cd disk && env -u DISPLAY -u WAYLAND_DISPLAY " +
                         program() + " -seed 5 -capture out -fps 10 -from 40000 -to 41000 2>&1; echo exit=$?; "
                                     "cp -a out ../kept/' 2>&1";
    int status = -1;
    std::string output = run(script, &status);
    if (status != 0) GTEST_SKIP() << "no private memory file system here (needs root and mount namespaces): " << output;
    EXPECT_TRUE(testutil::has(output, "exit=1")) << output;
    EXPECT_TRUE(testutil::has(output, "veltrom: cannot write " + dir.file("disk/out/frame-"))) << output;
    std::string listing = run("ls kept/out");
    EXPECT_FALSE(testutil::has(listing, ".part")) << listing;
    EXPECT_TRUE(testutil::has(listing, "music.wav")) << listing;
    int frames = 0;
    for (const std::string &name : testutil::lines(listing)) {
        if (name.rfind("frame-", 0) != 0) continue;
        frames++;
        std::string png = testutil::readFile("kept/out/" + name);
        static const char end[] = "\0\0\0\0IEND\xae\x42\x60\x82";
        EXPECT_TRUE(png.size() > 12 && png.compare(png.size() - 12, 12, std::string(end, 12)) == 0)
            << name << " is not a whole PNG file";
    }
    EXPECT_LT(frames, 10) << "the disk was meant to fill up: " << listing;
}

// A start-up test run ends by itself after its frames; a failure in it is told on standard error and ends the
// run at once: no message box waits for a click that never comes.
TEST(Program, FrameLimitedRunEndsByItselfAndFailsWithoutABox) {
    testutil::ScratchDir dir("frames");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    int status = -1;
    std::string output = run("ALSOFT_DRIVERS=null timeout 60 " + program() + " -default -debug-frames 3 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    output = run("ALSOFT_DRIVERS=null timeout 60 " + program() +
                     " -default -debug-frames 3 -debug-memfail-after 100 2>&1",
                 &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_TRUE(testutil::has(output, "Error!: ")) << output;
}

}  // namespace
