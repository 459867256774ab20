/*
 * test_watch.cpp: the folder watcher on a real folder: saves handed out once they have settled, files written in
 * steps, temporary files renamed over a name, names that must never be handed out, and folders that cannot be
 * watched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/sys.h"
#include "testutil.h"

namespace {

using testutil::writeFile;

// Every name the watcher hands out at the clock time now.
std::vector<std::string> ready(SYS_Watch_t *watch, uint32 now) {
    std::vector<std::string> names;
    char name[SYS_WATCH_NAME_MAX + 1];
    while (SYS_WatchNext(watch, now, name, sizeof(name)) == SYS_WATCH_READY) names.push_back(name);
    return names;
}

using Names = std::vector<std::string>;

// A scratch folder whose sub-folder "w" is watched (settle time 150 ms) for the length of a test.
struct WatchedFolder {
    testutil::ScratchDir dir;
    SYS_Watch_t watch;
    bool opened;
    explicit WatchedFolder(const char *name) : dir(name) {
        mkdir("w", 0755);
        opened = SYS_WatchOpen(&watch, "w", 150) == 0;
    }
    ~WatchedFolder() { SYS_WatchClose(&watch); }
};

TEST(FolderWatcher, SettledSavesAreHandedOutOnce) {
    WatchedFolder folder("watch");
    ASSERT_TRUE(folder.opened);
    SYS_Watch_t &watch = folder.watch;
    // Clock times are given to the watcher, so the settle time is exact here: news read at 1000 are ready at 1150.
    struct Case {
        const char *what;
        void (*act)();
        Names at1149, at1150;
    } cases[] = {
        {"one save", [] { writeFile("w/a.ife", "1\n"); }, {}, {"a.ife"}},
        {"two saves, one name", [] { writeFile("w/a.ife", "1\n"); writeFile("w/a.ife", "2\n"); }, {}, {"a.ife"}},
        {"temporary file renamed over the name",
         [] {
             writeFile("w/a.ife.tmp", "3\n");
             rename("w/a.ife.tmp", "w/a.ife");
         },
         {},
         {"a.ife"}},
        {"hidden temporary file renamed", [] { writeFile("w/.a.swp", "4\n"); rename("w/.a.swp", "w/b.tga"); }, {}, {"b.tga"}},
        {"deleted before it settled", [] { writeFile("w/c.rms", "5"); unlink("w/c.rms"); }, {}, {}},
        {"renamed away before it settled", [] { writeFile("w/d.rms", "6"); rename("w/d.rms", "w/e.bak"); }, {}, {"e.bak"}},
        {"names the file layer could misread", [] { writeFile("w/..\\..\\x.ife", "7"); writeFile("w/.hidden", "8"); }, {}, {}},
    };
    for (const Case &c : cases) {
        c.act();
        EXPECT_EQ(ready(&watch, 1000), Names{}) << c.what;
        EXPECT_EQ(ready(&watch, 1149), c.at1149) << c.what;
        EXPECT_EQ(ready(&watch, 1150), c.at1150) << c.what;
        EXPECT_EQ(ready(&watch, 5000), Names{}) << c.what;  // each save once
    }
    SYS_WatchClose(&watch);
}

TEST(FolderWatcher, FileWrittenInStepsIsReadyOnlyWhenClosed) {
    WatchedFolder folder("watchsteps");
    ASSERT_TRUE(folder.opened);
    SYS_Watch_t &watch = folder.watch;
    FILE *file = fopen("w/01.rms", "wb");
    ASSERT_NE(file, nullptr);
    fputs("first half ", file);
    fflush(file);
    EXPECT_EQ(ready(&watch, 1000), Names{});
    EXPECT_EQ(ready(&watch, 9000), Names{}) << "still open for writing: not complete";
    fputs("second half", file);
    fclose(file);
    EXPECT_EQ(ready(&watch, 9100), Names{});
    EXPECT_EQ(ready(&watch, 9250), Names{"01.rms"});
    EXPECT_EQ(testutil::readFile("w/01.rms"), "first half second half");

    // Several writers in a row (close, open again, write): ready one settle time after the last close.
    writeFile("w/02.rms", "a");
    EXPECT_EQ(ready(&watch, 10000), Names{});
    file = fopen("w/02.rms", "ab");
    fputs("b", file);
    fflush(file);
    EXPECT_EQ(ready(&watch, 10200), Names{}) << "written to again after its close";
    fclose(file);
    EXPECT_EQ(ready(&watch, 10300), Names{});  // the close is read now: ready at 10450
    EXPECT_EQ(ready(&watch, 10449), Names{});
    EXPECT_EQ(ready(&watch, 10450), Names{"02.rms"});
    SYS_WatchClose(&watch);
    EXPECT_EQ(ready(&watch, 20000), Names{});
}

// The news of a folder may reach the watcher a moment after the change (Windows, and Wine above all, deliver it
// from a thread of their own): polled for a while with the clock advancing, every save is handed out once, and
// a file deleted or renamed away before it settled never is.
TEST(FolderWatcher, SavesAreHandedOutOnceWhenTheNewsComesLate) {
    WatchedFolder folder("watchlate");
    ASSERT_TRUE(folder.opened);
    SYS_Watch_t &watch = folder.watch;
    writeFile("w/a.ife", "1\n");
    writeFile("w/a.ife", "2\n");
    writeFile("w/b.tga.tmp", "3");
    rename("w/b.tga.tmp", "w/b.tga");
    writeFile("w/c.rms", "4");
    remove("w/c.rms");
    Names seen;
    // The clock goes 20 ms a round of 50 ms: news arriving late still comes well before the settle time is up.
    for (uint32 now = 1000; now < 1000 + 20 * 60; now += 20) {
        for (const std::string &name : ready(&watch, now)) seen.push_back(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (Names{"a.ife", "b.tga"}));
    SYS_WatchClose(&watch);
}

TEST(FolderWatcher, MissingDirectoryIsRefused) {
    testutil::ScratchDir dir("watchmissing");
    SYS_Watch_t watch;
    EXPECT_EQ(SYS_WatchOpen(&watch, "nowhere", 150), -1);
    writeFile("plain", "x");
    EXPECT_EQ(SYS_WatchOpen(&watch, "plain", 150), -1);
    EXPECT_EQ(ready(&watch, 1000), Names{});
}

TEST(FolderWatcher, FolderThatGoesAwayEndsTheWatch) {
    WatchedFolder folder("watchgone");
    ASSERT_TRUE(folder.opened);
    SYS_Watch_t &watch = folder.watch;
    writeFile("w/a.ife", "1\n");
    ASSERT_EQ(rmdir("w") == 0 || (unlink("w/a.ife") == 0 && rmdir("w") == 0), true);
    char name[SYS_WATCH_NAME_MAX + 1];
    EXPECT_EQ(SYS_WatchNext(&watch, 5000, name, sizeof(name)), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    EXPECT_FALSE(SYS_WatchIsOpen(&watch));
    EXPECT_EQ(ready(&watch, 6000), Names{}) << "nothing is handed out after the folder went away";
}

TEST(FolderWatcherNames, OnlyPlainNamesMayBeOpened) {
    const struct {
        const char *name;
        bool safe;
    } cases[] = {
        {"title.ife", true},       {"01.rms", true},        {"music.ogg", true},   {"a b.tga", true},
        {"", false},               {".", false},            {"..", false},         {".title.ife.swp", false},
        {"..\\veltrom", false},    {"sub\\title.ife", false}, {"a/b", false},      {"tab\there", false},
        {"bell\a", false},         {"del\x7f", false},
    };
    for (const auto &c : cases) EXPECT_EQ(SYS_WatchSafeName(c.name), c.safe) << c.name;
    EXPECT_TRUE(SYS_WatchSafeName(std::string(255, 'n').c_str()));
    EXPECT_FALSE(SYS_WatchSafeName(std::string(256, 'n').c_str()));
}

}  // namespace
