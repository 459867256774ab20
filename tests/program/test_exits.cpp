/*
 * test_exits.cpp: every way out of the veltrom program on the virtual display, as a user meets them: Escape,
 * the end of the three minutes reached through quick debug-key presses, SIGINT and SIGTERM all end in order
 * with exit code 0 (stop list, log end, leak report); a fatal error (no sound device, no display, a missing
 * or damaged veltrom.dat) says what failed on standard error and in the log and exits with 1; options the
 * program does not know are named in one warning and the program still runs.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program.h"
#include "testutil.h"

namespace {

using testutil::binaryDir;
using testutil::has;
using testutil::waitExit;

// How the program is started: its arguments, environment changes (an empty value unsets) and binary.
struct Start {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string binary = binaryDir() + "/veltrom";
};

Start withArgs(std::initializer_list<std::string> args) {
    Start start;
    start.args = args;
    return start;
}

// Starts the program in the current directory, standard output and error into out.txt and err.txt.
pid_t launch(const Start &start) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("ALSOFT_DRIVERS", "null", 1);
    for (const auto &entry : start.env) {
        if (entry.second.empty()) unsetenv(entry.first.c_str());
        else setenv(entry.first.c_str(), entry.second.c_str(), 1);
    }
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
    std::vector<char *> argv{const_cast<char *>(start.binary.c_str())};
    for (const std::string &arg : start.args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The X window id of the presentation window once it is shown ("" when none appeared).
std::string presentationWindow() { return testutil::waitForWindow("veltrom", 60); }

using testutil::waitForLogLine;

// Waits until the presentation has loaded and shows frames: from then on it takes keys and signals.
bool waitForFrames(const std::string &log) { return waitForLogLine(log, "first frame shown\n", 60); }

// The orderly end in the log: the stop list from its highest slot down to slot 0, then the log's end.
void expectOrderlyEnd(const std::string &log) {
    std::string text = testutil::readFile(log);
    size_t stop = text.find("[exit] --- subsystems\n");
    ASSERT_NE(stop, std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    size_t base = text.find("[exit] call : Release base lib ...\n", stop);
    EXPECT_NE(base, std::string::npos);
    EXPECT_NE(text.find("--- End of log.", base), std::string::npos);
}

// The user of a message box: presses Return on every "Error!" or "veltrom message" box until stopped,
// counting the boxes.
class BoxCloser {
public:
    BoxCloser() : thread_([this] { run(); }) {}
    ~BoxCloser() {
        stop_ = true;
        thread_.join();
    }
    int closed() const { return closed_; }

private:
    static std::string boxShown() {
        return testutil::run("xdotool search --name '^(Error!|veltrom message)$' 2>/dev/null | head -n 1");
    }
    void run() {
        while (!stop_) {
            std::string id = boxShown();
            if (!id.empty() && testutil::waitUntilDrawn(id, 10) && system(("xdotool key --window " + id + " Return >/dev/null 2>&1").c_str()) == 0) {
                closed_++;
                // the next box is a new one: this one is gone first
                testutil::waitUntil([&] { return stop_ || boxShown() != id; }, 5);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

class Exits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs the virtual display"; }
    testutil::ScratchDir dir{"exits"};
};

}  // namespace

TEST_F(Exits, EscapeRunsTheStopListAndWritesTheLeakReport) {
    pid_t pid = launch(withArgs({"-default", "-v", "-debug-log", "run.log", "-debug-memleak", "-mf", "leaks.txt"}));
    std::string id = presentationWindow();
    ASSERT_FALSE(id.empty()) << "no presentation window appeared";
    ASSERT_TRUE(waitForFrames("run.log"));
    testutil::key(id, "Escape");
    EXPECT_EQ(waitExit(pid, 60), 0) << testutil::readFile("err.txt");
    expectOrderlyEnd("run.log");
    EXPECT_TRUE(testutil::fileExists("leaks.txt")) << "the leak report was not written";
}

// Twenty-four Page Down presses sent at once move the clock 24 x 7.5 s = 180 s: every press counts, however
// slow the frames, and the end of the three minutes is the same orderly end.
TEST_F(Exits, QuickDebugKeysReachTheEndEveryPressCounted) {
    pid_t pid = launch(withArgs({"-default", "-debug", "-v", "-debug-log", "keys.log"}));
    std::string id = presentationWindow();
    ASSERT_FALSE(id.empty()) << "no presentation window appeared";
    ASSERT_TRUE(waitForFrames("keys.log")) << "the frame loop did not start";
    std::string keys;
    for (int i = 0; i < 24; i++) keys += " Next";
    testutil::key(id, "--delay 0" + keys);
    EXPECT_EQ(waitExit(pid, 60), 0) << "the presentation did not reach its end";
    expectOrderlyEnd("keys.log");
}

TEST_F(Exits, StopSignalsEndLikeEscape) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        unlink("signal.log");  // the last run's log would answer the wait below
        pid_t pid = launch(withArgs({"-default", "-v", "-debug-log", "signal.log"}));
        std::string id = presentationWindow();
        ASSERT_FALSE(id.empty()) << "no presentation window appeared";
        ASSERT_TRUE(waitForFrames("signal.log"));
        ASSERT_EQ(kill(pid, signal), 0);
        EXPECT_EQ(waitExit(pid, 60), 0) << testutil::readFile("err.txt");
        expectOrderlyEnd("signal.log");
        EXPECT_TRUE(testutil::run("xdotool search --onlyvisible --name '^veltrom$'").empty()) << "the window stayed";
    }
}

TEST_F(Exits, FatalErrorsSayWhatFailedAndExitWithOne) {
    // A program directory of its own, without a pack or with a damaged one; the archive claims its catalog
    // lies far behind its end.
    ASSERT_EQ(system(("mkdir -p nopack damaged && cp '" + binaryDir() + "/veltrom' nopack/ && cp '" + binaryDir() +
                      "/veltrom' damaged/").c_str()), 0);
    testutil::writeFile("damaged/veltrom.dat", std::string("QLPK\x01\x00\x00\x00\x00\x00\x10\x00", 12) +
                                                   std::string(64, 'x'));
    struct Case {
        const char *what;
        Start start;
        const char *said;  // on standard error and in the log
        bool box;          // also shown in a message box, which the user closes
    } cases[] = {
        {"no sound device", {{"-default"}, {{"ALSOFT_DRIVERS", "no-such-backend"}}},
         "Error!: Unable to initialise sound system.", true},
        {"no pack", {{"-default"}, {}, dir.file("nopack/veltrom")}, "veltrom.dat: no such file", true},
        {"damaged pack", {{"-default"}, {}, dir.file("damaged/veltrom")}, "veltrom.dat: catalog offset 1048576 outside",
         true},
        {"no display", {{"-default"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}}, "veltrom: no usable display", false},
    };
    BoxCloser user;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.start.args.insert(c.start.args.end(), {"-v", "-debug-log", "fatal.log"});
        int boxes = user.closed();
        pid_t pid = launch(c.start);
        EXPECT_EQ(waitExit(pid, 90), 1);
        EXPECT_EQ(user.closed() > boxes, c.box) << "a message box was (not) shown";
        std::string err = testutil::readFile("err.txt");
        EXPECT_TRUE(has(err, c.said)) << err;
        EXPECT_TRUE(has(testutil::readFile("fatal.log"), std::string(c.said).substr(std::string(c.said).find(' ') + 1)));
        expectOrderlyEnd("fatal.log");
    }
}

TEST_F(Exits, UnknownOptionsAreNamedOnceAndTheProgramStillRuns) {
    pid_t pid = launch(withArgs({"-frobnicate", "-capture", "out", "-to", "1", "/what", "-SEED", "3"}));
    EXPECT_EQ(waitExit(pid, 120), 0);
    std::vector<std::string> warnings;
    for (const std::string &line : testutil::lines(testutil::readFile("err.txt")))
        if (has(line, "unknown")) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "veltrom: ignoring unknown options: -frobnicate, /what (--help lists the options)");
    EXPECT_TRUE(testutil::fileExists("out/frame-00000.png"));
}

// A member of the pack whose compressed data are damaged is reported with its name and the reason (as
// `qlpack verify` gives it), in the message box, on standard error and in the log, not by its name alone.
TEST_F(Exits, ADamagedMemberIsReportedWithItsReason) {
    ASSERT_EQ(system(("mkdir -p member && cp '" + binaryDir() + "/veltrom' '" + binaryDir() + "/veltrom.dat' member/")
                         .c_str()), 0);
    // Members lie back to back after the 12-byte archive header, in the order the tool lists them.
    size_t offset = 12;
    bool found = false;
    for (const std::string &line : testutil::lines(testutil::run("'" + binaryDir() + "/qlpack' list member/veltrom.dat"))) {
        char name[256];
        unsigned long size = 0, stored = 0;
        if (sscanf(line.c_str(), "%255s %lu %lu", name, &size, &stored) != 3) continue;
        if (std::string(name) == "credits.tga") {
            found = line.find("compressed") != std::string::npos;
            break;
        }
        offset += stored;
    }
    ASSERT_TRUE(found) << "credits.tga is not a compressed member";
    std::string pack = testutil::readFile("member/veltrom.dat");
    for (size_t i = offset + 100; i < offset + 140; i++) pack[i] = (char)(pack[i] ^ 0x5A);
    testutil::writeFile("member/veltrom.dat", pack);
    const std::string said = "credits.tga: compressed data are damaged (in veltrom.dat).";

    Start start = withArgs({"-default", "-v", "-debug-log", "member.log"});
    start.binary = dir.file("member/veltrom");
    pid_t pid = launch(start);
    // The user presses Return on the message box once it is drawn, until the program ends.
    bool boxSeen = false;
    int code = -1;
    testutil::waitUntil(
        [&] {
            if (testutil::ended(pid, &code)) return true;
            std::string box = testutil::findWindow("veltrom message");
            if (!box.empty() && testutil::waitUntilDrawn(box, 10)) {
                boxSeen = true;
                testutil::key(box, "Return");
                testutil::waitUntil([&] { return testutil::findWindow("veltrom message") != box; }, 5);
            }
            return false;
        },
        120);
    if (code == -1) code = waitExit(pid, 1);
    EXPECT_TRUE(boxSeen) << "no message box";
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(testutil::readFile("err.txt"), "Error!: " + said)) << testutil::readFile("err.txt");
    EXPECT_TRUE(has(testutil::readFile("member.log"), "\n" + said + "\n"));
    expectOrderlyEnd("member.log");
}

// After an orderly end (the frame limit, Escape, SIGTERM) the program has released everything it held: the
// leak report lists nothing, so a real leak would stand out.
TEST_F(Exits, EveryOrderlyEndLeavesAnEmptyLeakReport) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        void (*end)(pid_t pid, const std::string &window);
    } cases[] = {
        {"the frame limit", {"-debug-frames", "30"}, [](pid_t, const std::string &) {}},
        {"Escape", {}, [](pid_t, const std::string &window) { testutil::key(window, "Escape"); }},
        {"SIGTERM", {}, [](pid_t pid, const std::string &) { kill(pid, SIGTERM); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink("leaks.txt");
        unlink("leak.log");  // the last case's log would answer the wait below
        Start start = withArgs({"-default", "-v", "-debug-log", "leak.log", "-debug-memleak", "-mf", "leaks.txt"});
        start.args.insert(start.args.end(), c.args.begin(), c.args.end());
        pid_t pid = launch(start);
        std::string window;
        if (c.args.empty()) {  // the user ends it (a run with a frame limit may be over before its window is found)
            window = presentationWindow();
            ASSERT_FALSE(window.empty()) << "no presentation window appeared";
            ASSERT_TRUE(waitForFrames("leak.log")) << "the frame loop did not start";
        }
        c.end(pid, window);
        EXPECT_EQ(waitExit(pid, 60), 0) << testutil::readFile("err.txt");
        expectOrderlyEnd("leak.log");
        std::string report = testutil::readFile("leaks.txt");
        EXPECT_TRUE(has(report, "No memory allocated.\n")) << report.substr(0, 3000);
        EXPECT_TRUE(has(report, "Total: 0 bytes\n"));
    }
}
