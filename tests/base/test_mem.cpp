// Tracked memory: labels, the leak report's text, resizing, bad releases (double, foreign, overwritten
// guard) and the block list under several threads at once.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "base/sys.h"
#include "framework.h"

using testutil::Args;
using testutil::Framework;
using testutil::ScratchDir;

namespace {

const char *reportHead =
    "\n--- quill!tarnvale memory manager\n"
    "--- started : \\d{8} \\d{6}\n\n";

}  // namespace

TEST(Memory, ZeroSizeAllocatesNothing) {
    int32 before = SYS_MemCount();
    EXPECT_EQ(SYS_MemGet(0, "nothing"), nullptr);
    EXPECT_EQ(SYS_MemCount(), before);
    EXPECT_EQ(SYS_StrDup(nullptr), nullptr);
    EXPECT_EQ(errGetLastError(), 0);
}

TEST(Memory, BlocksAreZeroedAlignedAndSized) {
    uint8 *data = (uint8 *)SYS_MemGet(100, "test: block");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((uintptr_t)data % 16, 0u);
    for (int i = 0; i < 100; i++) ASSERT_EQ(data[i], 0);
    EXPECT_EQ(SYS_MemSize(data), 100);
    SYS_MemFree(&data);
    EXPECT_EQ(data, nullptr);
    SYS_MemFree(&data);  // the nulled pointer makes the second release a no-op
}

TEST(Memory, LeakReportTextNewestFirstWithCutLabels) {
    ScratchDir dir("mem-report");
    std::string report;
    {
        Framework fw({"prog", "-debug-memleak", "-mf", "leaks.txt"});
        void *older = _SYS_MemGet(10, "older.cpp", 7, "first block");
        void *newer = _SYS_MemGet(20, "newer.cpp", 12345, "a description far too long to keep whole");
        char *copy = _SYS_StrDup("hello", "dup.cpp", 3);
        (void)older;
        (void)newer;
        (void)copy;
    }
    report = testutil::readFile(dir.file("leaks.txt"));
    std::regex expected(std::string(reportHead) +
                        "Unreleased memory:\n\n"
                        "\\[dup\\.cpp:3\\] StrDup: hello -> 6 bytes\n"
                        "\\[newer\\.cpp:12345\\] a description -> 20 bytes\n"
                        "\\[older\\.cpp:7\\] first block -> 10 bytes\n"
                        "\n\nTotal: 36 bytes\n---\n");
    EXPECT_TRUE(std::regex_match(report, expected)) << report;
    EXPECT_EQ(SYS_MemCount(), 0);  // shutdown released everything
}

TEST(Memory, EmptyReportAndDefaultName) {
    ScratchDir dir("mem-empty");
    { Framework fw({"prog", "-debug-memleak"}); }
    std::regex expected(std::string(reportHead) + "No memory allocated.\n\n\nTotal: 0 bytes\n---\n");
    std::string report = testutil::readFile(dir.file("debug.memleaks"));
    EXPECT_TRUE(std::regex_match(report, expected)) << report;
}

TEST(Memory, ReallocKeepsBytesZeroFillsAndBecomesNewest) {
    uint8 *data = (uint8 *)SYS_MemRealloc(nullptr, 4, "x");
    EXPECT_EQ(data, nullptr);  // null address: nothing
    data = nullptr;
    ASSERT_NE(SYS_MemRealloc(&data, 8, "grow: a"), nullptr);  // null pointer: a new block
    for (int i = 0; i < 8; i++) data[i] = (uint8)(i + 1);
    void *other = SYS_MemGet(4, "other");

    ASSERT_NE(SYS_MemRealloc(&data, 32, "grow: b"), nullptr);
    for (int i = 0; i < 8; i++) EXPECT_EQ(data[i], i + 1);
    for (int i = 8; i < 32; i++) EXPECT_EQ(data[i], 0);
    EXPECT_EQ(SYS_MemSize(data), 32);

    ASSERT_NE(SYS_MemRealloc(&data, 3, "shrink"), nullptr);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(SYS_MemSize(data), 3);
    // the resized block is the newest list entry, whatever the age of the old one
    ScratchDir dir("mem-realloc");
    SYS_MemInfo("report.txt");
    std::string report = testutil::readFile(dir.file("report.txt"));
    EXPECT_LT(report.find("] shrink -> 3 bytes"), report.find("] other -> 4 bytes"));

    EXPECT_EQ(SYS_MemRealloc(&data, 0, "gone"), nullptr);
    EXPECT_EQ(data, nullptr);
    SYS_MemFree(&other);
    EXPECT_EQ(SYS_MemCount(), 0);
}

TEST(Memory, BadReleasesAreReportedAndLeaveThePointer) {
    ScratchDir dir("mem-bad");
    Framework fw({"prog", "-v"});
    char *block = (char *)SYS_MemGet(16, "victim");
    char *alias = block;
    SYS_MemFree(&block);
    SYS_MemFree(&alias);  // released before
    EXPECT_NE(alias, nullptr);

    static char foreign[128];
    char *stranger = foreign + 64;
    SYS_MemFree(&stranger);  // never handed out
    EXPECT_EQ(stranger, foreign + 64);

    char *overwritten = (char *)SYS_MemGet(16, "overwritten");
    uint32 saved;
    memcpy(&saved, overwritten - 64, 4);
    memset(overwritten - 64, 0x41, 4);  // the caller wrote over the header
    char *keep = overwritten;
    SYS_MemFree(&overwritten);
    EXPECT_EQ(overwritten, keep);
    EXPECT_EQ(SYS_MemRealloc(&overwritten, 64, "grow"), nullptr);
    EXPECT_EQ(overwritten, keep);

    std::string log = testutil::readFile(dir.file("debug.log"));
    EXPECT_NE(log.find("!!! Already released or corrupted memory area: 0x"), std::string::npos);
    EXPECT_NE(log.find("!!!  - data: 0x00000000\n"), std::string::npos);
    EXPECT_NE(log.find("!!!  - data: 0x41414141\n"), std::string::npos);
    EXPECT_NE(log.find("] overwritten'\n"), std::string::npos);
    EXPECT_NE(log.find("!!!  - SYS_MemFree position: [test_mem.cpp:"), std::string::npos);

    memcpy(overwritten - 64, &saved, 4);  // mended header: the block releases normally
    SYS_MemFree(&overwritten);
    EXPECT_EQ(overwritten, nullptr);
}

TEST(MemoryDeathTest, DfreeStopsTheProcess) {
    ScratchDir dir("mem-dfree");
    auto badRelease = [] {
        unsetenv("DISPLAY");  // the message goes to standard error instead of a box
        Args args({"prog", "-debug-dfree"});
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        char *block = (char *)SYS_MemGet(8, "twice");
        char *alias = block;
        SYS_MemFree(&block);
        SYS_MemFree(&alias);
    };
    EXPECT_EXIT(badRelease(), testing::ExitedWithCode(1), "Memory handler already released, or corrupted.");
}

TEST(Memory, AllocationLogLine) {
    ScratchDir dir("mem-alloclog");
    {
        Framework fw({"prog", "-v", "-debug-memalloc"});
        void *block = SYS_MemGet(4, "logged block");
        SYS_MemFree(&block);
    }
    std::regex line("\\[mem\\]\\[mem\\.cpp:\\d+:_SYS_MemGet\\(\\)\\]  - allocated: 0x[0-9a-f]{16} 'logged block'\n");
    EXPECT_TRUE(std::regex_search(testutil::readFile(dir.file("debug.log")), line));
}

TEST(Memory, PhysicalMemory) {
    uint32 total = SYS_MemTotal();
    EXPECT_GT(total, 0u);
    EXPECT_LE(SYS_MemAvail(), total);
}

TEST(Memory, DumpWritesTheDataNextToTheStart) {
    ScratchDir dir("mem-dump");
    char *block = (char *)_SYS_MemGet(5, "dir/dump.cpp", 9, "bytes");
    memcpy(block, "abcde", 5);
    SYS_MemDump(block);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(testutil::readFile(dir.file("[dir_dump.cpp:9] bytes.memdump")), "abcde");
    SYS_MemFree(&block);
}

// Several threads allocate, resize, release and log at once; afterwards the list holds exactly the blocks
// that are still alive and a report walks it cleanly.
TEST(Memory, StressManyThreadsKeepTheListIntact) {
    ScratchDir dir("mem-stress");
    Framework fw({"prog", "-v"});
    const int threads = 4, rounds = 4000;
    int32 before = SYS_MemCount();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t] {
            std::vector<void *> held;
            for (int i = 0; i < rounds; i++) {
                void *block = SYS_MemGet(16 + (i % 64), "stress");
                if (i % 3 == 0) SYS_MemRealloc(&block, 200, "stress: grown");
                held.push_back(block);
                if (i % 500 == 0) SYS_MSG(2, "mem", "worker %d round %d\n", t, i);
                if (held.size() > 32) {
                    SYS_MemFree(&held.front());
                    held.erase(held.begin());
                }
            }
            for (size_t i = 1; i < held.size(); i++) SYS_MemFree(&held[i]);
            // one block per thread stays alive
        });
    }
    for (auto &worker : workers) worker.join();
    EXPECT_EQ(SYS_MemCount(), before + threads);
    SYS_MemInfo("stress.txt");
    std::string report = testutil::readFile(dir.file("stress.txt"));
    size_t survivors = 0;
    for (const std::string &row : testutil::lines(report)) {
        if (row.find("] stress") != std::string::npos) survivors++;
    }
    EXPECT_EQ(survivors, (size_t)threads);
    EXPECT_EQ(testutil::lines(testutil::readFile(dir.file("debug.log"))).size() > (size_t)threads * 8, true);
}
