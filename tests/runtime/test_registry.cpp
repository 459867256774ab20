// Subsystem registry and base services: the fatal path's exact log sequence, message and exit code (1), the
// missing display named first, slot names, the shared string buffer of appCString, the 255-character limit of
// log lines, the queue of key presses, slots outside the lists refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/sys.h"
#include "runtime/app.h"
#include "stoplist.h"
#include "testutil.h"

namespace {

std::string scratchLog(const char *name) {
    const char *base = getenv("VELTROM_BINARY_DIR");
    return std::string(base ? base : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".log";
}

// The log lines of the registry (tagged "[init]" / "[exit]") and the given extra line, in order.
std::vector<std::string> registryLines(const std::string &path, const std::string &extra) {
    std::vector<std::string> found;
    for (const std::string &line : testutil::lines(testutil::readFile(path))) {
        if (line.rfind("[init]", 0) == 0 || line.rfind("[exit]", 0) == 0 || line == extra) found.push_back(line);
    }
    return found;
}

// Runs the real unit initialisation and start list without a usable display: the window manager's start
// fails, so its procedure ends the process through appFatal. A null driver leaves SDL to its own choice.
void startWithoutDisplay(const std::string &log, const char *driver = "veltrom-no-video") {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (driver != nullptr) setenv("SDL_VIDEODRIVER", driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    static testutil::Args args({"veltrom", "-v", "-debug-log", log});
    appInitUnits(args.count(), args.argv());
    appInitAll();
}

struct Framework {
    testutil::Args args{"test_registry"};
    Framework() { SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr); }
    ~Framework() { SYS_BaseDone(); }
};

}  // namespace

TEST(RegistryDeathTest, FatalStartRunsTheStopListAndExitsWithOne) {
    std::string log = scratchLog("fatal");
    unlink(log.c_str());
    EXPECT_EXIT(startWithoutDisplay(log), ::testing::ExitedWithCode(1),
                "veltrom: no usable display: .*veltrom-no-video.*\nError!: WM initialization error.");
    std::vector<std::string> expected = {
        "[init] --- subsystems",
        "[init] -------------------------",
        "[init] call : Window manager ...",
        "WM initialization error.",
    };
    for (const std::string &line : stoplist::lines()) expected.push_back(line);
    EXPECT_EQ(registryLines(log, "WM initialization error."), expected);
    std::string text = testutil::readFile(log);
    EXPECT_NE(text.find("--- End of log."), std::string::npos);  // the framework was shut down
    EXPECT_NE(text.find("no usable display: "), std::string::npos);
    unlink(log.c_str());
}

// Without any display SDL would fall back to its off-screen driver, which shows nothing: that is no display.
TEST(RegistryDeathTest, OffScreenFallbackIsNoDisplay) {
    std::string log = scratchLog("offscreen");
    unlink(log.c_str());
    EXPECT_EXIT(startWithoutDisplay(log, nullptr), ::testing::ExitedWithCode(1),
                "veltrom: no usable display: neither DISPLAY nor WAYLAND_DISPLAY is set.*\n"
                "Error!: WM initialization error.");
    unlink(log.c_str());
}

TEST(Keys, PressesWaitInOrderEachHandledOnce) {
    appClearKeys();
    EXPECT_EQ(appNextKey(), 0);
    for (int32 code : {54, 0, 54, 100, 33}) appQueueKey(code);  // 0 is no key
    std::vector<int32> handled;
    for (int32 code = appNextKey(); code != 0; code = appNextKey()) handled.push_back(code);
    EXPECT_EQ(handled, (std::vector<int32>{54, 54, 100, 33}));
    for (int32 i = 0; i < APP_KEY_QUEUE + 10; i++) appQueueKey(32);  // a full queue keeps the oldest
    int32 count = 0;
    while (appNextKey() != 0) count++;
    EXPECT_EQ(count, APP_KEY_QUEUE);
    appQueueKey(98);
    appClearKeys();
    EXPECT_EQ(appNextKey(), 0);
}

TEST(Registry, SlotNamesAreCutTo32Characters) {
    Framework framework;
    std::string name(40, 'n');
    appAddInit(name.c_str(), 9, [] {});
    appAddExit("short", 9, [] {});
    EXPECT_EQ(std::string(appInitList()[9].name), name.substr(0, 32));
    EXPECT_EQ(appInitList()[9].active, -1);
    EXPECT_STREQ(appExitList()[9].name, "short");
    EXPECT_EQ(appInitList()[30].active, 0);  // filled with empty slots on first use
}

// A slot outside the lists is refused with an error and a log line; the lists and what lies next to them stay
// as they were.
TEST(Registry, SlotsOutsideTheListsAreRefused) {
    std::string path = scratchLog("slots");
    unlink(path.c_str());
    {
        testutil::Args args({"test_registry", "-v", "-debug-log", path});
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        ASSERT_EQ(appAddInit("last", APP_SLOT_LAST, [] {}), 0);
        ASSERT_EQ(appAddExit("last", APP_SLOT_LAST, [] {}), 0);
        std::vector<subsys_slot_t> startBefore(appInitList(), appInitList() + APP_SLOTS);
        std::vector<subsys_slot_t> stopBefore(appExitList(), appExitList() + APP_SLOTS);
        struct Case {
            int32 slot;
            bool start;
        } cases[] = {{APP_SLOTS, true}, {APP_SLOTS, false}, {-1, true}, {-1, false}, {1000, true}};
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.slot) + (c.start ? " start" : " stop"));
            int32 result = c.start ? appAddInit("Outside ...", c.slot, [] {}) : appAddExit("Outside ...", c.slot, [] {});
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
        }
        for (int32 slot = 0; slot < APP_SLOTS; slot++) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(memcmp(&appInitList()[slot], &startBefore[slot], sizeof(subsys_slot_t)), 0);
            EXPECT_EQ(memcmp(&appExitList()[slot], &stopBefore[slot], sizeof(subsys_slot_t)), 0);
        }
        SYS_BaseDone();
    }
    std::string text = testutil::readFile(path);
    EXPECT_NE(text.find("[init] ! slot 32 is outside 0-31: \"Outside ...\" is not registered\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[init] ! slot -1 is outside 0-31"), std::string::npos);
    unlink(path.c_str());
}

TEST(Strings, SharedBufferGrowsOnlyForLongerStrings) {
    Framework framework;
    app_string_t longText = appString(std::string(200, 'a').c_str());
    app_string_t shortText = appString("0123456789");
    app_string_t longer = appString(std::string(250, 'b').c_str());

    const char *first = appCString(&longText);
    EXPECT_EQ(std::string(first), std::string(200, 'a'));
    EXPECT_EQ(SYS_MemSize(first), 205);
    const char *second = appCString(&shortText);
    EXPECT_EQ(second, first);  // the 205-byte buffer is reused
    EXPECT_STREQ(second, "0123456789");
    EXPECT_EQ(SYS_MemSize(second), 205);
    const char *third = appCString(&longer);
    EXPECT_EQ(SYS_MemSize(third), 255);
    EXPECT_EQ(std::string(third), std::string(250, 'b'));

    app_string_t cut = appString(std::string(300, 'c').c_str());
    EXPECT_EQ(cut.length, 255);
}

TEST(Log, LinesAreCutAt255Characters) {
    std::string path = scratchLog("applog");
    unlink(path.c_str());
    {
        testutil::Args args({"test_registry", "-v", "-debug-log", path});
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        appLog(std::string(254, 'x').c_str());
        appLog(std::string(300, 'y').c_str());
        appLogPart("part one, ");
        appLog("part two");
        void *block = appMemGet(16, "test: block");
        EXPECT_NE(block, nullptr);
        appMemFree(&block);
        EXPECT_EQ(block, nullptr);
        SYS_BaseDone();
    }
    std::string text = testutil::readFile(path);
    EXPECT_NE(text.find(std::string(254, 'x') + "\n"), std::string::npos);
    // A 255-character text is written without its line end, so the next line continues it.
    EXPECT_NE(text.find(std::string(255, 'y') + "part one, part two\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(256, 'y')), std::string::npos);
    unlink(path.c_str());
}
