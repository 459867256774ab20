/*
 * test_program.cpp: the real program (build/veltrom) on the virtual display, driven with xdotool where a user
 * would type and click: the start-up dialog's ways out (Escape, Quit, a close request, SIGINT, SIGTERM: exit
 * code 0 before any presentation window, no choice logged), its confirmations (Enter, Start) and the choices they hand on ("[cfg]" lines, the
 * presentation window's size, no sound device with "No sound"); the resolutions the display lacks ignore
 * clicks; and the error unit with packs that lack a member (built with qlpack from the program's own pack
 * list): the message box or, when it cannot be used (no pack, a truncated one, its description or font
 * missing), the box built into the program, read back from the screen, then exit code 1.
 * Depends on: the veltrom executable, its data pack and qlpack; xdotool, Xlib (the close request), Xvfb.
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
#include "xinput.h"

namespace {

/* ---- helpers ---- */

using testutil::binaryDir;
using testutil::findWindow;
using testutil::has;
using testutil::key;
using testutil::run;
using testutil::waitExit;
using testutil::waitForLogLine;
using testutil::waitUntilDrawn;

// One run of the program with a log file in the scratch directory.
class Program {
public:
    // program: the executable (its directory holds the pack it plays); audio: the OpenAL Soft back-end.
    Program(const testutil::ScratchDir &dir, const std::string &program, std::vector<std::string> options = {},
            const char *audio = "null")
        : log_(dir.file("veltrom.log")), errors_(dir.file("stderr.txt")) {
        pid_ = fork();
        if (pid_ == 0) {
            if (freopen(errors_.c_str(), "w", stderr) == nullptr) _exit(126);
            setenv("ALSOFT_DRIVERS", audio, 1);
            std::vector<std::string> items = {program, "-v", "-debug-log", log_};
            items.insert(items.end(), options.begin(), options.end());
            std::vector<char *> argv;
            for (auto &item : items) argv.push_back(&item[0]);
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0) waitExit(pid_, 0);
    }
    int exitCode(int seconds = 60) {
        if (pid_ > 0) code_ = waitExit(pid_, seconds);
        pid_ = -1;
        return code_;
    }
    // Ended (its exit code into *code) without waiting.
    bool ended(int *code) {
        if (pid_ > 0 && testutil::ended(pid_, &code_)) pid_ = -1;
        if (pid_ > 0) return false;
        *code = code_;
        return true;
    }
    // Its visible window with that title, waiting up to the given seconds while the program runs; "" when none
    // came (the exit code, if it ended, stays for exitCode).
    std::string window(const std::string &title, int seconds) {
        std::string id;
        int code = 0;
        testutil::waitUntil([&] { return !(id = findWindow(title)).empty() || ended(&code); }, seconds);
        return id;
    }
    // Sends the signal to the running program.
    void signal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }
    std::string log() const { return testutil::readFile(log_); }
    const std::string &logPath() const { return log_; }
    std::string errors() const { return testutil::readFile(errors_); }

private:
    pid_t pid_ = -1;
    int code_ = -1;
    std::string log_, errors_;
};

std::string program() { return binaryDir() + "/veltrom"; }

// The dialog of a fresh run once it takes input ("anyad1": its loop is next) and is drawn; "" when none came.
std::string dialogWindow(Program &veltrom) {
    std::string id = veltrom.window("veltrom setup", 60);
    if (id.empty() || !waitForLogLine(veltrom.logPath(), "anyad1\n", 60) || !waitUntilDrawn(id, 60)) return "";
    return id;
}

// A click with the left button at a point of the window (pixels from its top-left corner).
void click(const std::string &window, int x, int y) {
    run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// The centre of the widget with that id in assets/dialogs/cfg.xml (pixels from the window's top-left corner),
// read from its X, Y, WIDTH and HEIGHT attributes; (-1, -1) when the element is not there.
struct Point {
    int x, y;
};

int attribute(const std::string &element, const std::string &name) {
    size_t at = element.find(" " + name + "=\"");
    return at == std::string::npos ? -1 : atoi(element.c_str() + at + name.size() + 3);
}

Point centreOf(int id) {
    std::string xml = testutil::readFile(testutil::sourceDir() + "/assets/dialogs/cfg.xml");
    size_t at = xml.find("ID=\"" + std::to_string(id) + "\"");
    if (at == std::string::npos) return {-1, -1};
    size_t begin = xml.rfind('<', at), end = xml.find('>', at);
    std::string element = " " + xml.substr(begin + 1, end - begin - 1);
    for (char &c : element)
        if (c == '\n') c = ' ';
    return {attribute(element, "X") + attribute(element, "WIDTH") / 2,
            attribute(element, "Y") + attribute(element, "HEIGHT") / 2};
}

const Point kRes1920x1080 = centreOf(109);
const Point kRes1920x1200 = centreOf(110);  // not offered by the virtual display
const Point kMedium = centreOf(116);
const Point kNoSound = centreOf(120);
const Point kWindowed = centreOf(122);
const Point kStart = centreOf(1000);
const Point kQuit = centreOf(23);

// A data pack made by qlpack from the pack list, beside a link to the program: the program to run.
std::string packFromList(const testutil::ScratchDir &dir, const std::string &list) {
    testutil::writeFile(dir.file("pack.list"), list);
    std::string command = "cd '" + binaryDir() + "' && ./qlpack create '" + dir.file("veltrom.dat") + "' '" +
                          dir.file("pack.list") + "' >/dev/null";
    if (system(command.c_str()) != 0) return "";
    if (symlink(program().c_str(), dir.file("veltrom").c_str()) != 0) return "";
    return dir.file("veltrom");
}

std::vector<std::string> programPackList() {
    return testutil::lines(testutil::readFile(binaryDir() + "/assets/pack.list"));
}

// The program's own pack without the named members.
std::string packWithout(const testutil::ScratchDir &dir, const std::vector<std::string> &left_out) {
    std::string kept;
    for (const std::string &line : programPackList()) {
        bool drop = false;
        for (const std::string &name : left_out) drop = drop || line.rfind(name + " ", 0) == 0;
        if (!drop) kept += line + "\n";
    }
    return packFromList(dir, kept);
}

// The program's own pack with one member's content replaced.
std::string packReplacing(const testutil::ScratchDir &dir, const std::string &member, const std::string &content) {
    std::string file = dir.file("replaced-" + member);
    testutil::writeFile(file, content);
    std::string list;
    for (const std::string &line : programPackList())
        list += (line.rfind(member + " ", 0) == 0 ? member + " " + file : line) + "\n";
    return packFromList(dir, list);
}

/* ---- the dialog ---- */

// Each way out of the dialog (a stop signal too) ends the program with exit code 0 before the presentation
// window exists: no choice is logged and no presentation window opens.
TEST(DialogProgram, CancelEndsWithZeroBeforeThePresentation) {
    struct Case {
        const char *name;
        void (*act)(Program &veltrom, const std::string &window);
    };
    const Case cases[] = {
        {"Escape", [](Program &, const std::string &w) { key(w, "Escape"); }},
        {"Quit", [](Program &, const std::string &w) { click(w, kQuit.x, kQuit.y); }},
        {"close request",
         [](Program &, const std::string &w) { EXPECT_TRUE(xinput::sendCloseRequest(std::stoul(w))); }},
        {"SIGINT", [](Program &veltrom, const std::string &) { veltrom.signal(SIGINT); }},
        {"SIGTERM", [](Program &veltrom, const std::string &) { veltrom.signal(SIGTERM); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::ScratchDir dir("dialog-cancel");
        Program veltrom(dir, program());
        std::string window = dialogWindow(veltrom);
        ASSERT_FALSE(window.empty()) << "no dialog appeared";
        c.act(veltrom, window);
        EXPECT_TRUE(veltrom.window("veltrom", 5).empty()) << "a presentation window opened";
        EXPECT_EQ(veltrom.exitCode(), 0);
        std::string log = veltrom.log();
        EXPECT_TRUE(has(log, "anyad1\n")) << log;
        EXPECT_FALSE(has(log, "creatwindow2")) << "a presentation window was made";
        EXPECT_FALSE(has(log, "[cfg] width:")) << log;
        EXPECT_FALSE(has(log, "[cfg] windowed:")) << log;
    }
}

// Enter confirms the initial choices (windowed 1024 x 576, vertical sync, sound, high quality).
TEST(DialogProgram, EnterConfirmsTheInitialChoices) {
    testutil::ScratchDir dir("dialog-enter");
    Program veltrom(dir, program());
    std::string window = dialogWindow(veltrom);
    ASSERT_FALSE(window.empty()) << "no dialog appeared";
    key(window, "Return");
    std::string presentation = veltrom.window("veltrom", 60);
    ASSERT_FALSE(presentation.empty()) << "no presentation window";
    EXPECT_TRUE(has(run("xdotool getwindowgeometry " + presentation), "1024x576"));
    key(presentation, "Escape");
    EXPECT_EQ(veltrom.exitCode(), 0);
    std::string log = veltrom.log();
    for (const char *line : {"[cfg] width: 1024\n", "[cfg] height: 576\n", "[cfg] windowed: true\n",
                             "[cfg] vsync on\n", "[cfg] sound on\n", "[cfg] texture quality high\n"})
        EXPECT_TRUE(has(log, line)) << line;
}

// The start button with 1920 x 1080, medium quality and no sound: windowed still means 1024 x 576, and the
// presentation runs without opening a sound device (the OpenAL back-end named here does not exist, so
// opening one would end the program with an error).
TEST(DialogProgram, StartHandsOnTheChoices) {
    testutil::ScratchDir dir("dialog-start");
    Program veltrom(dir, program(), {}, "veltrom-no-such-driver");
    std::string window = dialogWindow(veltrom);
    ASSERT_FALSE(window.empty()) << "no dialog appeared";
    click(window, kRes1920x1080.x, kRes1920x1080.y);
    click(window, kMedium.x, kMedium.y);
    click(window, kNoSound.x, kNoSound.y);
    click(window, kStart.x, kStart.y);
    std::string presentation = veltrom.window("veltrom", 60);
    ASSERT_FALSE(presentation.empty()) << "no presentation window";
    EXPECT_TRUE(has(run("xdotool getwindowgeometry " + presentation), "1024x576"));
    EXPECT_TRUE(waitForLogLine(veltrom.logPath(), "first frame shown\n", 60)) << "the frame loop did not start";
    key(presentation, "Escape");
    EXPECT_EQ(veltrom.exitCode(), 0);
    std::string log = veltrom.log();
    for (const char *line : {"[cfg] width: 1024\n", "[cfg] height: 576\n", "[cfg] windowed: true\n",
                             "[cfg] nosound\n", "[cfg] texture quality medium\n"})
        EXPECT_TRUE(has(log, line)) << line;
    EXPECT_FALSE(has(log, "[qss]")) << "the sound system was started";
}

// Full screen: the dialog starts with the display's own size (1920 x 1080, the one resolution the virtual
// display offers) ticked, so Start without a pick plays it; picking it plays it too, and a click on the grey
// 1920 x 1200 changes nothing.
TEST(DialogProgram, FullScreenTakesOnlyOfferedResolutions) {
    const Point kNoPick = {-1, -1};
    struct Case {
        const char *what;
        Point resolution;
    };
    const Case cases[] = {
        {"no pick", kNoPick},
        {"1920 x 1080 picked", kRes1920x1080},
        {"grey 1920 x 1200 clicked", kRes1920x1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScratchDir dir("dialog-fullscreen");
        Program veltrom(dir, program());
        std::string window = dialogWindow(veltrom);
        ASSERT_FALSE(window.empty()) << "no dialog appeared";
        if (c.resolution.x >= 0) click(window, c.resolution.x, c.resolution.y);
        click(window, kWindowed.x, kWindowed.y);
        click(window, kStart.x, kStart.y);
        std::string presentation = veltrom.window("veltrom", 60);
        ASSERT_FALSE(presentation.empty()) << "no presentation window";
        EXPECT_TRUE(has(run("xdotool getwindowgeometry " + presentation), "1920x1080"));
        key(presentation, "Escape");
        EXPECT_EQ(veltrom.exitCode(), 0);
        std::string log = veltrom.log();
        EXPECT_TRUE(has(log, "[cfg] width: 1920\n")) << log;
        EXPECT_TRUE(has(log, "[cfg] height: 1080\n"));
        EXPECT_TRUE(has(log, "[cfg] windowed: false\n"));
        EXPECT_FALSE(has(log, "[cfg] ! the display refuses"));
    }
}

// A full-screen size the display does not offer (-default with a dialog whose initial choice is full screen:
// 800 x 600) plays in the 1024 x 576 window instead, and the log says so.
TEST(DialogProgram, RefusedFullScreenFallsBackToTheWindow) {
    testutil::ScratchDir dir("dialog-refused");
    std::string cfg = testutil::readFile(testutil::sourceDir() + "/assets/dialogs/cfg.xml");
    size_t windowed = cfg.find("ID=\"122\"");
    ASSERT_NE(windowed, std::string::npos);
    size_t value = cfg.find("VALUE=\"1\"", windowed);
    ASSERT_NE(value, std::string::npos);
    cfg.replace(value, 9, "VALUE=\"0\"");
    std::string veltromLink = packReplacing(dir, "cfg.xml", cfg);
    ASSERT_FALSE(veltromLink.empty());
    Program veltrom(dir, veltromLink, {"-default"});
    std::string presentation = veltrom.window("veltrom", 90);
    ASSERT_FALSE(presentation.empty()) << "no presentation window; exit code " << veltrom.exitCode(0) << "\n"
                                       << veltrom.errors();
    std::string geometry = run("xdotool getwindowgeometry " + presentation);
    EXPECT_TRUE(has(geometry, "1024x576")) << geometry;
    key(presentation, "Escape");
    EXPECT_EQ(veltrom.exitCode(), 0);
    std::string log = veltrom.log();
    EXPECT_TRUE(has(log, "[cfg] width: 800\n")) << log;
    EXPECT_TRUE(has(log, "[cfg] windowed: false\n"));
    EXPECT_TRUE(has(log, "[cfg] ! the display refuses full screen 800x600: windowed 1024x576 instead.\n"));
}

// A dialog background that is missing from the pack leaves the dialog on its flat colour (BGCOLOR 0A0612 in
// both dialogs) and a warning in the log that names the picture: the start-up dialog's cfgbg.tga, and the
// message box's msgbg.tga (shown here for a missing effect file).
TEST(DialogProgram, MissingBackgroundIsLoggedAndTheColourStays) {
    struct Case {
        const char *picture;
        std::vector<std::string> options;
        const char *title;
        const char *left_out_too;  // a member whose absence brings the dialog up
    };
    const Case cases[] = {
        {"cfgbg.tga", {}, "veltrom setup", nullptr},
        {"msgbg.tga", {"-default"}, "veltrom message", "zoom.ife"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        testutil::ScratchDir dir("dialog-nobg");
        std::vector<std::string> left_out = {c.picture};
        if (c.left_out_too != nullptr) left_out.push_back(c.left_out_too);
        std::string veltromLink = packWithout(dir, left_out);
        ASSERT_FALSE(veltromLink.empty());
        Program veltrom(dir, veltromLink, c.options);
        std::string window = veltrom.window(c.title, 90);
        ASSERT_FALSE(window.empty()) << "no dialog; exit code " << veltrom.exitCode(0) << "\n" << veltrom.errors();
        ASSERT_TRUE(waitUntilDrawn(window, 60));
        testutil::Screenshot shot = testutil::screenshot(window);
        ASSERT_GT(shot.width, 20);
        auto flat = [](int r, int g, int b) { return r == 0x0A && g == 0x06 && b == 0x12; };
        EXPECT_EQ(shot.count(0, 0, 20, 20, flat), 400) << "not the flat colour";
        key(window, "Escape");
        veltrom.exitCode();
        bool warned = false;
        for (const std::string &line : testutil::lines(veltrom.log()))
            warned = warned || (has(line, "[wrn]") && has(line, std::string("\"") + c.picture + "\""));
        EXPECT_TRUE(warned) << veltrom.log();
    }
}

/* ---- the error unit ---- */

// A member that cannot be opened shows "File not found: NAME." in the message box where the presentation
// window was (a missing effect file); Enter closes the box and the program ends with exit code 1 after the stop
// list. (A failure before the presentation window exists is shown the same way: see the runtime suite.)
TEST(DialogProgram, MissingMemberShowsTheMessageBox) {
    testutil::ScratchDir dir("dialog-missing");
    std::string veltromLink = packWithout(dir, {"zoom.ife"});
    ASSERT_FALSE(veltromLink.empty());
    Program veltrom(dir, veltromLink, {"-default"});
    std::string box = veltrom.window("veltrom message", 90);
    ASSERT_FALSE(box.empty()) << "no message box; exit code " << veltrom.exitCode(0) << "\n" << veltrom.errors()
                               << veltrom.log();
    EXPECT_TRUE(findWindow("veltrom").empty()) << "the presentation window is still there";
    EXPECT_TRUE(waitUntilDrawn(box, 60));
    key(box, "Return");
    EXPECT_EQ(veltrom.exitCode(), 1);
    std::string log = veltrom.log();
    EXPECT_TRUE(has(log, "\nFile not found: zoom.ife.\n")) << log;
    EXPECT_TRUE(has(log, "[exit] call : Release base lib ...\n"));
    EXPECT_TRUE(has(log, "creatwindow2"));
}

// Without "cfg.xml" there is no dialog to show: the program says so in the log and plays with the initial
// choices (a 1024 x 576 window) instead of ending.
TEST(DialogProgram, MissingDialogKeepsTheInitialChoices) {
    testutil::ScratchDir dir("dialog-nocfg");
    std::string veltromLink = packWithout(dir, {"cfg.xml"});
    ASSERT_FALSE(veltromLink.empty());
    Program veltrom(dir, veltromLink);
    std::string presentation = veltrom.window("veltrom", 90);
    ASSERT_FALSE(presentation.empty()) << "no presentation window; exit code " << veltrom.exitCode(0) << "\n"
                                       << veltrom.errors() << veltrom.log();
    EXPECT_TRUE(has(run("xdotool getwindowgeometry " + presentation), "1024x576"));
    key(presentation, "Escape");
    EXPECT_EQ(veltrom.exitCode(), 0);
    std::string log = veltrom.log();
    EXPECT_TRUE(has(log, "[cfg] ! the dialog \"cfg.xml\" cannot be loaded")) << log;
    EXPECT_TRUE(has(log, "[cfg] width: 1024\n"));
    EXPECT_FALSE(has(log, "anyad\n")) << "the dialog was started";
    EXPECT_FALSE(has(log, "File not found: cfg.xml.")) << "the error unit reported it";
}

// A program directory of its own: a link to the program and, when given, a data pack.
std::string programWithPack(const testutil::ScratchDir &dir, const std::string &pack) {
    if (!pack.empty()) testutil::writeFile(dir.file("veltrom.dat"), pack);
    if (symlink(program().c_str(), dir.file("veltrom").c_str()) != 0) return "";
    return dir.file("veltrom");
}

// How many times the text occurs.
size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The built-in box as read back from the screen: 520 x 200, a text panel that stands out from the window with
// the message on its first line (the lines below stay empty), and the OK button with its caption.
void expectBuiltInBox(const testutil::Screenshot &shot) {
    ASSERT_EQ(shot.width, 520);
    ASSERT_EQ(shot.height, 200);
    const unsigned char *corner = (const unsigned char *)shot.rgb.data();
    auto background = [corner](int r, int g, int b) { return r == corner[0] && g == corner[1] && b == corner[2]; };
    auto bright = [](int r, int g, int b) { return r > 170 && g > 170 && b > 170; };  // light text
    EXPECT_LT(shot.count(20, 20, 500, 136, background), 480 * 116 / 10) << "no text panel";
    EXPECT_GT(shot.count(30, 26, 490, 48, bright), 100) << "no message in the panel";
    EXPECT_EQ(shot.count(30, 116, 490, 136, bright), 0);
    EXPECT_LT(shot.count(416, 156, 502, 182, background), 86 * 26 / 10) << "no button";
    EXPECT_GT(shot.count(416, 156, 502, 182, bright), 20) << "no caption on the button";
}

// When the program's own message box cannot be used (no pack, a truncated one, its description or its font
// missing), the message still shows in a box, drawn from what the program carries in itself: a text panel
// with the message and an OK button. Enter, Escape, the close request or OK closes it; the program ends with
// exit code 1 and the message on standard error, once.
TEST(DialogProgram, UnusableMessageBoxFallsBackToTheBuiltInOne) {
    std::string pack = testutil::readFile(binaryDir() + "/veltrom.dat");
    ASSERT_GT(pack.size(), 1000u);
    struct Case {
        const char *what;
        std::string (*make)(const testutil::ScratchDir &dir, const std::string &pack);
        const char *message;  // the start of the message
        void (*close)(const std::string &box);
    };
    const Case cases[] = {
        {"no pack", [](const testutil::ScratchDir &dir, const std::string &) { return programWithPack(dir, ""); },
         "veltrom.dat: no such file", [](const std::string &box) { key(box, "Return"); }},
        {"truncated pack",
         [](const testutil::ScratchDir &dir, const std::string &whole) {
             return programWithPack(dir, whole.substr(0, whole.size() / 2));
         },
         "veltrom.dat: ", [](const std::string &box) { key(box, "Escape"); }},
        {"no message box description",
         [](const testutil::ScratchDir &dir, const std::string &) { return packWithout(dir, {"msgbox.xml"}); },
         "File not found: msgbox.xml.",
         [](const std::string &box) { EXPECT_TRUE(xinput::sendCloseRequest(std::stoul(box))); }},
        {"no message box font",
         [](const testutil::ScratchDir &dir, const std::string &) {
             return packWithout(dir, {"DejaVuSans-Bold.ttf"});
         },
         "File not found: DejaVuSans-Bold.ttf.", [](const std::string &box) { click(box, 459, 169); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScratchDir dir("dialog-builtin-box");
        std::string veltromLink = c.make(dir, pack);
        ASSERT_FALSE(veltromLink.empty());
        Program veltrom(dir, veltromLink);
        std::string box = veltrom.window("veltrom message", 60);
        EXPECT_FALSE(box.empty()) << "no message box";
        if (!box.empty()) {
            EXPECT_TRUE(waitUntilDrawn(box, 60));
            expectBuiltInBox(testutil::screenshot(box));
            c.close(box);
        }
        EXPECT_EQ(veltrom.exitCode(), 1);
        std::string errors = veltrom.errors();
        EXPECT_EQ(occurrences(errors, std::string("Error!: ") + c.message), 1u) << errors;
        EXPECT_TRUE(findWindow("veltrom message").empty());
    }
}

}  // namespace
