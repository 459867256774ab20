/*
 * test_capture.cpp: the capture mode's arithmetic and files without a display: decimal frame rates (accepted,
 * refused, normalised) and the exact frame times they give, the ffmpeg command at the same rate (with a
 * directory that needs quoting), and a PNG written from a read-back buffer (blue first, a filler byte, bottom row
 * first) as ImageMagick decodes it; frame sizes (16:9 up to 3840 x 2160) and pieces of a span; the progress line
 * and when it is told.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "presentation/pres.h"
#include "testutil.h"

namespace {

TEST(CaptureRate, DecimalRatesGiveExactFrameTimes) {
    struct Case {
        const char *text;
        bool accepted;
        const char *shown;           // the rate as the video command gives it
        std::vector<int32> times;    // frames 0, 1, 2, ... from 0 ms
    } cases[] = {
        {"30", true, "30", {0, 33, 66, 100}},
        {"0.25", true, "0.25", {0, 4000, 8000, 12000}},  // a contact sheet: one frame every 4 s
        {"29.97", true, "29.97", {0, 33, 66, 100}},      // 1000 / 29.97 = 33.37 ms, truncated per frame
        {"010.50", true, "10.5", {0, 95, 190, 285}},
        {"3.", true, "3", {0, 333, 666, 1000}},
        {".5", true, "0.5", {0, 2000, 4000, 6000}},
        {"0.0000010", true, "0.000001", {0, 1000000000, 2000000000}},  // frames 1000 s apart
        {"1000", true, "1000", {0, 1, 2, 3}},
        {"0", false, nullptr, {}},
        {"0.0000001", false, nullptr, {}},  // a seventh decimal
        {"1000.5", false, nullptr, {}},
        {"-5", false, nullptr, {}},
        {"1e2", false, nullptr, {}},
        {"", false, nullptr, {}},
        {"2,5", false, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-fps \"") + c.text + "\"");
        pres_capture_t capture = {};
        snprintf(capture.dir, sizeof(capture.dir), "/tmp/out");
        ASSERT_TRUE(pres_CaptureSetFps(&capture, "7"));
        EXPECT_EQ(pres_CaptureSetFps(&capture, c.text), c.accepted);
        if (!c.accepted) {
            EXPECT_STREQ(capture.fpsText, "7");  // a refused rate changes nothing
            continue;
        }
        EXPECT_STREQ(capture.fpsText, c.shown);
        for (int32 i = 0; i < (int32)c.times.size(); i++)
            EXPECT_EQ(pres_CaptureFrameTime(&capture, i), c.times[i]) << "frame " << i;
    }
}

TEST(CaptureRate, FrameCountAndVideoCommand) {
    pres_capture_t capture = {};
    snprintf(capture.dir, sizeof(capture.dir), "/tmp/out");
    ASSERT_TRUE(pres_CaptureSetFps(&capture, "0.25"));
    capture.from = 1000;
    capture.to = 9500;
    EXPECT_EQ(pres_CaptureFrameCount(&capture), 3);  // 1000, 5000, 9000
    char command[9000];
    pres_CaptureVideoCommand(&capture, command, sizeof(command));
    EXPECT_STREQ(command, "ffmpeg -framerate 0.25 -i /tmp/out/frame-%05d.png -i /tmp/out/music.wav -pix_fmt yuv420p out.mp4");
    snprintf(capture.dir, sizeof(capture.dir), "/tmp/it's here");
    pres_CaptureVideoCommand(&capture, command, sizeof(command));
    EXPECT_STREQ(command, "ffmpeg -framerate 0.25 -i '/tmp/it'\\''s here'/frame-%05d.png -i '/tmp/it'\\''s here'/music.wav "
                          "-pix_fmt yuv420p out.mp4");
}

TEST(CaptureSize, SixteenByNineUpTo4k) {
    struct Case {
        const char *text;
        int32 width, height;  // 0 0: refused
    } cases[] = {
        {"1280x720", 1280, 720},   {"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}, {"16x9", 16, 9},
        {"2560x1440", 2560, 1440}, {"7680x4320", 0, 0},       {"3856x2169", 0, 0},       {"1024x768", 0, 0},
        {"1920x1081", 0, 0},       {"0x0", 0, 0},             {"1920X1080", 0, 0},       {"1920x", 0, 0},
        {"x1080", 0, 0},           {"1920 x 1080", 0, 0},     {"-16x-9", 0, 0},          {"", 0, 0},
        {"1920x1080x", 0, 0},      {"000000000001920x1080", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-size \"") + c.text + "\"");
        pres_capture_t capture = {};
        capture.width = 640;
        capture.height = 360;
        EXPECT_EQ(pres_CaptureSetSize(&capture, c.text), c.width != 0);
        EXPECT_EQ(capture.width, c.width != 0 ? c.width : 640);  // a refused size changes nothing
        EXPECT_EQ(capture.height, c.height != 0 ? c.height : 360);
    }
    pres_capture_t capture = {};
    EXPECT_FALSE(pres_CaptureSetSize(&capture, nullptr));
}

// A piece keeps the span's frame numbers; it ends where the span ends.
TEST(CapturePiece, FramesOfTheSpanFromFirst) {
    struct Case {
        const char *first, *count;
        bool accepted;
        int32 end;  // of the piece, in a span of 15 frames
    } cases[] = {
        {"0", "15", true, 15}, {"5", "5", true, 10}, {"10", "99", true, 15}, {"14", "1", true, 15},
        {"20", "5", true, 20},  // past the span: nothing
        {"3", "0", true, 3},
        {"2147483647", "2147483647", true, 2147483647},
        {"-1", "5", false, 0}, {"1", "", false, 0}, {"1", nullptr, false, 0}, {"1.5", "2", false, 0},
        {"2147483648", "1", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-frames ") + c.first + " " + (c.count ? c.count : "(none)"));
        pres_capture_t capture = {};
        ASSERT_TRUE(pres_CaptureSetFps(&capture, "5"));
        capture.from = 16000;
        capture.to = 19000;
        capture.count = -1;
        ASSERT_EQ(pres_CapturePieceEnd(&capture), 15);  // the whole span without -frames
        EXPECT_EQ(pres_CaptureSetPiece(&capture, c.first, c.count), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(pres_CapturePieceEnd(&capture), c.end);
        }
    }
}

TEST(CaptureProgress, LineAndTenths) {
    char line[200];
    pres_CaptureProgressLine(30, 120, 10.0, line, sizeof(line));
    EXPECT_STREQ(line, "veltrom: frame 30 of 120, 3.00 frames a second, 0:00:30 left");
    pres_CaptureProgressLine(1, 10801, 0.5, line, sizeof(line));
    EXPECT_STREQ(line, "veltrom: frame 1 of 10801, 2.00 frames a second, 1:30:00 left");
    pres_CaptureProgressLine(0, 10, 0.0, line, sizeof(line));
    EXPECT_STREQ(line, "veltrom: frame 0 of 10, 0.00 frames a second, ? left");
    // Without a terminal: a line at every tenth of the frames (every frame when there are fewer than ten).
    struct Case {
        int32 all;
        std::vector<int32> due;
    } cases[] = {
        {100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {25, {3, 5, 8, 10, 13, 15, 18, 20, 23, 25}},
        {4, {1, 2, 3, 4}},
        {1, {1}},
    };
    for (const Case &c : cases) {
        std::vector<int32> due;
        for (int32 done = 0; done <= c.all; done++)
            if (pres_CaptureProgressDue(done, c.all)) due.push_back(done);
        EXPECT_EQ(due, c.due) << c.all << " frames";
    }
}

TEST(CapturePng, ReadBackBufferBecomesTopRowFirstRgb) {
    testutil::ScratchDir dir("capture-png");
    // 3 x 2 pixels, bottom row first, blue / green / red / filler.
    const uint8 bgrx[] = {
        10, 20, 30, 99,  40, 50, 60, 99,  70, 80, 90, 99,   // bottom row
        1, 2, 3, 99,     4, 5, 6, 99,     7, 8, 9, 99,      // top row
    };
    std::string path = dir.file("frame.png");
    ASSERT_EQ(pres_WritePngBgrx(path.c_str(), 3, 2, bgrx), 0);
    std::string raw;
    FILE *pipe = popen(("convert " + path + " -depth 8 rgb:-").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) raw.append(buffer, got);
    pclose(pipe);
    const uint8 expected[] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 30, 20, 10, 60, 50, 40, 90, 80, 70};
    ASSERT_EQ(raw.size(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); i++) EXPECT_EQ((uint8)raw[i], expected[i]) << "byte " << i;
    // A file that cannot be created is reported.
    EXPECT_EQ(pres_WritePngBgrx(dir.file("missing/frame.png").c_str(), 3, 2, bgrx), -1);
}

}  // namespace
