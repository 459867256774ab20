/*
 * test_program.cpp: the whole presentation program under the virtual display: started with "-default" it opens
 * its 1024 x 576 window and ends with exit code 0 on an Escape sent by xdotool; "-capture" writes exactly the
 * frames of the span (1280 x 720 PNG files) and a WAV file of the span's length, at decimal frame rates too,
 * and prints the ffmpeg command for them at the same rate; "-debug-frames" ends a run by itself, and a failure
 * in such a run is told without a message box.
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

TEST(Program, DefaultRunEndsOnEscape) {
    testutil::ScratchDir dir("program");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string binary = program();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(binary.c_str(), binary.c_str(), "-default", "-v", (char *)nullptr);
        _exit(127);
    }
    std::string id = testutil::waitForWindow("veltrom", 60);
    ASSERT_FALSE(id.empty()) << "no presentation window appeared";
    std::string geometry = run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("1024x576"), std::string::npos) << geometry;
    std::this_thread::sleep_for(std::chrono::seconds(4));  // past the loading screen, into the frame loop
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
