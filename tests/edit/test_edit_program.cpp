/*
 * test_edit_program.cpp: the whole program with -edit and -loop on the virtual display (Mesa GL, OpenAL Soft's
 * null back-end): an effect saved into the edit directory shows in the window's pixels, a malformed save keeps
 * the old effect and puts the error into the overlay, a fixed save applies, an envelope file moves the level the
 * overlay shows; -loop keeps the clock between FROM and TO round after round and the music follows (its
 * position read from the sound system and logged at every round), also after the soundtrack in the edit
 * directory was replaced (a damaged one is refused and the old one plays on).
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "testutil.h"

namespace {

using testutil::binaryDir;
using testutil::sourceDir;

// Polls the condition every 200 ms until it holds or the time is up.
bool eventually(const std::function<bool()> &condition, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return condition();
}

// A screenshot of the window: width, height and RGB bytes, top row first.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;

    // Pixels of the rectangle for which the test on (r, g, b) holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)> &test) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; y++)
            for (int x = x0; x < x1 && x < width; x++) {
                const unsigned char *p = (const unsigned char *)rgb.data() + 3 * ((size_t)y * width + x);
                if (test(p[0], p[1], p[2])) n++;
            }
        return n;
    }
    double meanRed(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1 && y < height; y++)
            for (int x = x0; x < x1 && x < width; x++, n++) sum += (unsigned char)rgb[3 * ((size_t)y * width + x)];
        return n > 0 ? sum / n : 0;
    }
};

// The program started in the current directory with a null sound device, its window and its log.
class Presentation {
public:
    explicit Presentation(const std::vector<std::string> &arguments) {
        std::string binary = binaryDir() + "/veltrom";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("ALSOFT_DRIVERS", "null", 1);
            std::vector<char *> argv{(char *)binary.c_str()};
            for (const std::string &argument : arguments) argv.push_back((char *)argument.c_str());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        window_ = testutil::waitForWindow("veltrom", 120);
    }
    ~Presentation() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &window() const { return window_; }
    std::string log() const { return testutil::readFile("debug.log"); }
    bool logHas(const std::string &text) const { return log().find(text) != std::string::npos; }
    size_t logCount(const std::string &text) const {
        std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
        return n;
    }
    Picture shot() const {
        Picture picture;
        std::string ppm = testutil::output("import -window " + window_ + " -depth 8 ppm:- 2>/dev/null");
        int maxval = 0, used = 0;
        if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxval, &used) != 3) return {};
        size_t size = (size_t)picture.width * picture.height * 3;
        if (maxval != 255 || ppm.size() < (size_t)used + 1 + size) return {};
        picture.rgb = ppm.substr((size_t)used + 1, size);
        return picture;
    }
    // Escape, then the exit code (-1 when it did not end in time).
    int quit() {
        testutil::key(window_, "Escape");
        int code = testutil::waitExit(pid_, 60);  // killed when it did not end
        pid_ = -1;
        return code;
    }

private:
    pid_t pid_ = -1;
    std::string window_;
};

// A save as editors make it: a temporary file written whole, then renamed over the name.
void save(const std::string &path, const std::string &content) {
    testutil::writeFile(path + ".part", content);
    ASSERT_EQ(rename((path + ".part").c_str(), path.c_str()), 0);
}

// The shipped effect with the colour of the first layer's first key set to (r, g, b).
std::string shippedWithColour(const std::string &shipped, int r, int g, int b) {
    std::vector<std::string> lines = testutil::lines(shipped);
    int content = 0;
    for (std::string &line : lines) {
        if (line.empty() || line[0] == '#') continue;
        if (++content != 8) continue;  // count, info, texture, two texts, key count, blend, first key
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t end; (end = line.find(' ', start)) != std::string::npos; start = end + 1)
            fields.push_back(line.substr(start, end - start));
        fields.push_back(line.substr(start));
        if (fields.size() < 11) return "";
        fields[7] = std::to_string(r);
        fields[8] = std::to_string(g);
        fields[9] = std::to_string(b);
        line.clear();
        for (size_t i = 0; i < fields.size(); i++) line += (i ? " " : "") + fields[i];
    }
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// Overlay cells in a 1024 x 576 window: column c starts at x = 5.12 c, row r at y = 5.76 r.
constexpr int kPictureTop = 200;  // below every overlay line: the picture alone
int rowTop(int row) { return (int)(row * 5.76); }
int columnLeft(int column) { return (int)(column * 5.12); }
bool bright(int r, int g, int b) { return r >= 200 && g >= 200 && b >= 200; }
bool errorText(int r, int g, int b) { return r >= 250 && g < 160 && b < 160; }
bool dark(int r, int g, int b) { return r < 40 && g < 40 && b < 40; }

TEST(EditProgram, SavedChangesShowAndABadSaveKeepsTheOldVersion) {
    testutil::ScratchDir dir("editprogram");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string shipped = testutil::readFile(sourceDir() + "/assets/effects/piroshatter.ife");
    std::string white = shippedWithColour(shipped, 255, 255, 255);
    ASSERT_FALSE(white.empty());
    mkdir("edit", 0755);
    testutil::writeFile("edit/piroshatter.ife", shipped);

    // -loop 1000 1050 holds the picture still: only the edits change it.
    Presentation program({"-default", "-debug", "-seed", "1", "-v", "-edit", "edit", "-loop", "1000", "1050"});
    ASSERT_FALSE(program.window().empty()) << "no presentation window appeared";
    ASSERT_TRUE(eventually([&] { return program.logHas("[edit] loop: 1000 ms to 1050 ms"); }, 120))
        << "the frame loop did not start";
    ASSERT_TRUE(eventually([&] { return program.logCount("[edit] loop: clock") >= 2; }, 60));
    Picture before = program.shot();
    ASSERT_EQ(before.width, 1024);
    double redBefore = before.meanRed(0, kPictureTop, 1024, 576);
    // The error line takes rows 23 and 24: cells twice the overlay's size on a dark band.
    int errorRowBefore = before.count(0, rowTop(23), 1024, rowTop(25), errorText);

    // The shipped effect with its background's first colour made white: the picture brightens.
    save("edit/piroshatter.ife", white);
    ASSERT_TRUE(eventually([&] { return program.logHas("[edit] reloaded piroshatter.ife"); }, 60)) << program.log();
    double redWhite = 0;
    EXPECT_TRUE(eventually([&] { return (redWhite = program.shot().meanRed(0, kPictureTop, 1024, 576)) > redBefore + 20; }, 60))
        << "red " << redBefore << " -> " << redWhite;

    // A malformed save: the white version stays, the error is logged and shown in the overlay.
    testutil::writeFile("edit/piroshatter.ife", "1\n0\npirobg.tga\nbackground\n-\nfive\n");
    const std::string error = "[edit] error: Effect file piroshatter.ife, line 6: a decimal integer is expected.";
    ASSERT_TRUE(eventually([&] { return program.logHas(error); }, 60)) << program.log();
    Picture broken;
    EXPECT_TRUE(eventually([&] {
        broken = program.shot();
        return broken.count(0, rowTop(23), 1024, rowTop(25), errorText) > errorRowBefore + 100;
    }, 30)) << "no error line in the overlay";
    // Readable over the red picture: the letters reach into the second row, on a band that hides the picture.
    EXPECT_GT(broken.count(0, rowTop(24), 1024, rowTop(25), errorText), 100) << "the error line's letters are small";
    int band = (columnLeft(60) - columnLeft(0)) * (rowTop(25) - rowTop(23));
    EXPECT_GT(broken.count(columnLeft(0), rowTop(23), columnLeft(60), rowTop(25), dark), band / 2)
        << "no dark band behind the error line";
    EXPECT_GT(broken.meanRed(0, kPictureTop, 1024, 576), redBefore + 20) << "the old version stays";

    // The fixed save (the shipped file again) applies and the error line goes.
    save("edit/piroshatter.ife", shipped);
    ASSERT_TRUE(eventually([&] { return program.logCount("[edit] reloaded piroshatter.ife") == 2; }, 60));
    Picture fixed;
    EXPECT_TRUE(eventually([&] {
        fixed = program.shot();
        return fixed.meanRed(0, kPictureTop, 1024, 576) < redBefore + 5 &&
               fixed.count(0, rowTop(23), 1024, rowTop(25), errorText) <= errorRowBefore + 20;
    }, 60)) << "red " << fixed.meanRed(0, kPictureTop, 1024, 576) << " (at first " << redBefore << ")";

    // Envelope 01 (level 0, drawn only by the overlay) at 3.0 everywhere: its row grows to 48 dashes.
    auto dashes = [](const Picture &p) { return p.count(columnLeft(20), rowTop(3), columnLeft(50), rowTop(4), bright); };
    int dashesBefore = dashes(program.shot());
    std::string envelope;
    for (int i = 0; i < 18000; i++) envelope += std::string("\x00\xc0", 2);
    save("edit/01.rms", envelope);
    ASSERT_TRUE(eventually([&] { return program.logHas("[edit] reloaded 01.rms"); }, 60)) << program.log();
    int dashesAfter = 0;
    EXPECT_TRUE(eventually([&] { return (dashesAfter = dashes(program.shot())) > dashesBefore + 40; }, 60))
        << dashesBefore << " -> " << dashesAfter;
    EXPECT_EQ(program.quit(), 0);
}

TEST(EditProgram, LoopKeepsClockAndMusicInTheSpanAcrossAMusicReload) {
    testutil::ScratchDir dir("loopprogram");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display";
    std::string music = testutil::readFile(binaryDir() + "/data/music.ogg");
    ASSERT_GT(music.size(), 10000u);
    mkdir("edit", 0755);
    Presentation program({"-default", "-seed", "1", "-v", "-loop", "2000", "4000", "-edit", "edit"});
    ASSERT_FALSE(program.window().empty()) << "no presentation window appeared";
    ASSERT_TRUE(eventually([&] { return program.logCount("[edit] loop: clock") >= 2; }, 120)) << program.log();

    // A damaged soundtrack does not replace the playing one; a good one does, at the clock's time.
    save("edit/music.ogg", "OggS" + std::string(5000, 'x'));
    ASSERT_TRUE(eventually([&] { return program.logHas("[edit] error: Music music.ogg: not a playable"); }, 60))
        << program.log();
    save("edit/music.ogg", music);
    ASSERT_TRUE(eventually([&] { return program.logHas("[edit] reloaded music.ogg"); }, 60)) << program.log();
    size_t reloadedAt = program.logCount("[edit] loop: clock");

    // Two more rounds: without the music following, its decoder would be 4 s past the span by the last one.
    ASSERT_TRUE(eventually([&] { return program.logCount("[edit] loop: clock") >= reloadedAt + 2; }, 120));
    EXPECT_EQ(program.quit(), 0);
    std::string log = program.log();
    EXPECT_NE(log.find("[edit] loop: 2000 ms to 4000 ms, starting at 2000 ms"), std::string::npos);
    std::regex round(R"(\[edit\] loop: clock (\d+) ms back to (\d+) ms, music decoded to (-?\d+) ms)");
    int rounds = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), round), end; it != end; ++it, ++rounds) {
        int clock = std::stoi((*it)[1]), back = std::stoi((*it)[2]), music = std::stoi((*it)[3]);
        EXPECT_GT(clock, 4000);
        EXPECT_LT(clock, 4000 + 5000) << "one slow frame at most past the end";
        EXPECT_GE(back, 2000);
        EXPECT_LT(back, 2000 + 1000);
        // The decoder runs at most its four buffers (0.75 s) ahead of what plays.
        EXPECT_GE(music, 2000) << "round " << rounds;
        EXPECT_LE(music, clock + 1500) << "round " << rounds;
    }
    EXPECT_GE(rounds, 4);
}

}  // namespace
