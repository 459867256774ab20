// tools/watch-report measures what a viewer sees; here it reads a six-second capture at 10 fps whose content
// is known: a first section with a flash that no accent explains, one on its accent and a still stretch of
// two seconds, then a second section where a square jumps two frames after every click of the sound. The
// frames are drawn by
// ImageMagick, the clicks written as 16-bit PCM; the report must find the still run, both flashes (and
// which one is unexplained), the two-frame lag, the sections' colours, and write one sheet row per section.
// Depends on GoogleTest, ImageMagick's convert, /usr/bin/python3 with numpy and Pillow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

const int kFps = 10, kFrames = 60, kRate = 44100;

using testutil::sourceDir;

// Runs a command, returns its standard output; `status` gets the exit status.
std::string capture(const std::string &command, int &status) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    status = pclose(pipe);
    return out;
}

void putLe(std::string &b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b.push_back((char)(v >> (8 * i)));
}

// Six seconds of near silence with a loud 5 ms noise burst at each click time.
void writeClicks(const std::string &path, const std::vector<double> &clicks) {
    std::vector<int16_t> mono((size_t)kRate * kFrames / kFps, 0);
    uint32_t seed = 1;
    for (double t : clicks)
        for (size_t i = 0; i < (size_t)(kRate * 0.005); i++) {
            seed = seed * 1664525u + 1013904223u;
            mono[(size_t)(t * kRate) + i] = (int16_t)((int32_t)(seed >> 16) - 32768) / 2;
        }
    std::string b = "RIFF";
    putLe(b, 36 + (uint32_t)mono.size() * 4, 4);
    b += "WAVEfmt ";
    putLe(b, 16, 4);
    putLe(b, 1, 2);
    putLe(b, 2, 2);
    putLe(b, kRate, 4);
    putLe(b, kRate * 4, 4);
    putLe(b, 4, 2);
    putLe(b, 16, 2);
    b += "data";
    putLe(b, (uint32_t)mono.size() * 4, 4);
    for (int16_t s : mono) {
        putLe(b, (uint16_t)s, 2);
        putLe(b, (uint16_t)s, 2);
    }
    testutil::writeFile(path, b);
}

// The frames: dark blue with white flashes at 5 (0.5 s, unexplained) and 10 (the accent at 1 s), 11-30 one
// still grey picture, 31 dark blue; from 32 on (the second section) dark red with a white square that
// moves two frames after each click.
std::string frameSpec(int i, const std::vector<int> &moves) {
    if (i == 5 || i == 10) return "xc:'rgb(230,230,230)'";
    if (i < 11 || i == 31) return "xc:'rgb(20,20,70)'";
    if (i < 31) return "xc:'rgb(30,30,30)'";
    int position = 0;
    for (int m : moves) position += i >= m;
    int x = 8 + 20 * (position % 5);
    return "\\( xc:'rgb(70,20,20)' -fill white -draw 'rectangle " + std::to_string(x) + ",20 " +
           std::to_string(x + 16) + ",36' \\)";
}

double number(const std::string &text, const std::string &pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return NAN;
    return std::stod(m[1]);
}

TEST(WatchReport, FindsStillRunsFlashesLagAndSectionColours) {
    int status = 0;
    capture("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null", status);
    if (status != 0) GTEST_SKIP() << "python3-numpy or python3-pil is not installed";
    testutil::ScratchDir dir("watchreport");
    // clicks in the second section every 0.5 s, off the frame grid; the picture answers 2 frames later
    std::vector<double> clicks;
    std::vector<int> moves;
    for (double t = 3.44; t < 5.9; t += 0.5) {
        clicks.push_back(t);
        moves.push_back((int)std::ceil(t * kFps) + 2);
    }
    writeClicks(dir.file("music.wav"), clicks);
    std::string command = "convert -size 128x72";
    for (int i = 0; i < kFrames; i++) command += " " + frameSpec(i, moves);
    command += " -depth 8 +adjoin '" + dir.file("frame-%05d.png") + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    testutil::writeFile(dir.file("form.score"),
                        "tempo 120\nsection 0 still   # bar = 2 s\nsection 1.6 moving\naccent 0.5 arrival\n");

    std::string report = capture("/usr/bin/python3 '" + sourceDir() + "/tools/watch-report/watch-report.py' '" +
                                     dir.path() + "' --score '" + dir.file("form.score") + "' --sheet '" +
                                     dir.file("sheet.png") + "' 2>&1",
                                 status);
    ASSERT_EQ(status, 0) << report;
    std::printf("%s", report.c_str());
    EXPECT_NE(report.find("60 frames at 10 fps"), std::string::npos) << "rate from frames and sound";
    // still section: 20 identical frames (2 s); its mean colour is mostly the grey
    EXPECT_NEAR(number(report, "\\nstill +[0-9.]+-[0-9.]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ "
                               "+[0-9]+ +([0-9.]+)s"),
                2.0, 0.01);
    // the moving section is red: its red mean is well above its blue mean
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex("\\nmoving +[0-9.]+-[0-9.]+ +([0-9]+) +([0-9]+) +([0-9]+)")));
    EXPECT_GT(std::stoi(m[1]), std::stoi(m[3]) + 30);
    // four jumps over 20 (up and down at 0.5 s and at 1.0 s); those at 0.5 s are not near the accent
    EXPECT_EQ(number(report, "flashes over 20: ([0-9]+)"), 4);
    EXPECT_EQ(number(report, "unexplained ([0-9]+)\\n"), 2);
    EXPECT_NE(report.find("unexplained flashes (time s, jump): 0.50 "), std::string::npos);
    // the square follows the clicks by two frames (200 ms at 10 fps)
    EXPECT_NEAR(number(report, "\\nmoving .* ([-+][0-9]+) \\(r="), 200, 50);
    EXPECT_NE(report.find("accents: 1.00 s arrival"), std::string::npos);
    // one contact-sheet row per section: 2 x (108 + 4) + 4 pixels high
    std::string sheet = testutil::readFile(dir.file("sheet.png"));
    ASSERT_GE(sheet.size(), 24u);
    uint32_t height = (uint8_t)sheet[20] << 24 | (uint8_t)sheet[21] << 16 | (uint8_t)sheet[22] << 8 | (uint8_t)sheet[23];
    EXPECT_EQ(height, 228u);
}

}  // namespace
