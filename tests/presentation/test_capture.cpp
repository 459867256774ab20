/*
 * test_capture.cpp: the capture mode's arithmetic and files without a display: decimal frame rates (accepted,
 * refused, normalised) and the exact frame times they give, the ffmpeg command at the same rate (with a
 * directory that needs quoting), and a PNG written from a read-back buffer (blue first, a filler byte, bottom row
 * first) as ImageMagick decodes it.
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
