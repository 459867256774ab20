// Argument list, error word and log: option lookup, read-and-clear, the callback, line format, levels,
// time stamps, the line cut, and when the log file is (not) touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "base/sys.h"
#include "framework.h"

using testutil::Args;
using testutil::Framework;
using testutil::ScratchDir;

TEST(Options, LookupByKindPrefixAndCase) {
    Framework fw({"prog", "/C", "-Size", "640", "-ratio", "-2.75", "-name", "demo.dat", "-last"});
    struct Case {
        const char *name;
        int32 kind;
        intptr_t expected;
        int32 code;
    } cases[] = {
        {"c", 0, 1, 0},        // "/" prefix, other case
        {"C", 0, 1, 0},
        {"size", 2, 640, 0},   // integer
        {"SIZE", 0, 1, 0},
        {"ratio", 3, -2, 0},   // real truncated toward zero
        {"missing", 0, 0, 0},  // no match: 0, no error
        {"last", 1, -1, ERR_INVALID_ARG},  // no following item
        {"last", 2, -1, ERR_INVALID_ARG},
        {"size", 7, 0, 0},     // unknown kind walks past the match
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(SYS_CfgGet(c.name, c.kind), c.expected);
        EXPECT_EQ(errGetLastError(), c.code);
    }
    EXPECT_STREQ((const char *)SYS_CfgGet("name", SYS_CFG_STRING), "demo.dat");
    EXPECT_EQ(SYS_CfgString("last"), nullptr);
    EXPECT_EQ(SYS_CfgGet(nullptr, 0), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

// A module's table: switches, a string with two values, numbers with a default; what a table read leaves in
// its places, and what the check of a command line against the joined tables names.
TEST(Options, ModuleTablesFillTheirPlacesAndCheckTheCommandLine) {
    static struct {
        int32 quiet, named, frames = 7, span[2] = {1, 2};
        const char *name, *pair[2];
    } asked;
    static const SYS_Option_t table[] = {
        {"quiet", SYS_CFG_PRESENCE, 0, &asked.quiet, nullptr, nullptr, "say less"},
        {"name", SYS_CFG_STRING, 1, &asked.name, &asked.named, "NAME", "a name"},
        {"pair", SYS_CFG_STRING, 2, asked.pair, nullptr, "A B", "two words"},
        {"frames", SYS_CFG_INT, 1, &asked.frames, nullptr, "N", "a number"},
        {"span", SYS_CFG_INT, 2, asked.span, nullptr, "FROM TO", "two numbers"},
        SYS_CFG_END,
    };
    Args args({"prog", "/QUIET", "-name", "demo", "-pair", "a", "b", "-frames", "abc", "-span", "5", "6x", "stray",
               "-other", "-frames", "12"});
    SYS_CfgReadArgs(args.count(), args.argv(), table);
    EXPECT_EQ(asked.quiet, 1);
    EXPECT_EQ(asked.named, 1);
    EXPECT_STREQ(asked.name, "demo");
    EXPECT_STREQ(asked.pair[0], "a");
    EXPECT_STREQ(asked.pair[1], "b");
    EXPECT_EQ(asked.frames, 7) << "a value that is not a number leaves the default";
    EXPECT_EQ(asked.span[0], 5);
    EXPECT_EQ(asked.span[1], 2);
    EXPECT_EQ(errGetLastError(), 0);

    ASSERT_EQ(SYS_CfgJoin(table), 0);
    ASSERT_EQ(SYS_CfgJoin(table), 0) << "joining again changes nothing";
    EXPECT_EQ(SYS_CfgFind("FRAMES"), &table[3]);
    EXPECT_EQ(SYS_CfgFind("other"), nullptr);
    char unknown[256], badValues[256];
    EXPECT_EQ(SYS_CfgCheck(args.count(), args.argv(), unknown, sizeof(unknown), badValues, sizeof(badValues)), 4);
    EXPECT_STREQ(unknown, "stray, -other");
    EXPECT_STREQ(badValues, "-frames abc, -span 6x");

    Args last({"prog", "-name"});
    asked.named = 0;
    asked.name = "kept";
    SYS_CfgReadArgs(last.count(), last.argv(), table);
    EXPECT_EQ(asked.named, 1);
    EXPECT_EQ(asked.name, nullptr) << "a missing value";
    EXPECT_EQ(asked.quiet, 0);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_CfgCheck(last.count(), last.argv(), unknown, sizeof(unknown), badValues, sizeof(badValues)), 0);
}

TEST(Options, NothingFoundBeforeStartUp) {
    EXPECT_EQ(SYS_CfgGet("v", SYS_CFG_PRESENCE), 0);
    EXPECT_EQ(SYS_CfgCount(), 0);
}

static int32 callbackCalls = 0;
static int32 callbackCode = 0;
static std::string callbackText;
static int32 recordCallback(int32 code, const char *text) {
    callbackCalls++;
    callbackCode = code;
    callbackText = text;
    return 42;
}

TEST(ErrorWord, ReadAndClearAndCallback) {
    errSetLastError(1002);
    EXPECT_EQ(errGetLastError(), 1002);
    EXPECT_EQ(errGetLastError(), 0);

    errSetCallback(recordCallback);
    EXPECT_EQ(errSetLastErrorEx(5, nullptr), 0);  // no text: no callback
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(errGetLastError(), 5);
    errSetLastError(7);  // the plain setter never calls back
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(errSetLastErrorEx(1, "File not found: x"), 42);
    EXPECT_EQ(callbackCalls, 1);
    EXPECT_EQ(callbackCode, 1);
    EXPECT_EQ(callbackText, "File not found: x");
    EXPECT_EQ(errGetLastError(), 1);
    errSetCallback(nullptr);
    EXPECT_EQ(errSetLastErrorEx(1, "again"), 0);
    EXPECT_EQ(callbackCalls, 1);
}

TEST(ErrorWord, PeekLeavesTheCode) {
    errSetLastError(14);
    EXPECT_EQ(errPeekLastError(), 14);
    EXPECT_EQ(errPeekLastError(), 14);
    EXPECT_EQ(errGetLastError(), 14);
    EXPECT_EQ(errPeekLastError(), 0);
}

TEST(Log, OffWithoutVOrCTouchesNoFile) {
    ScratchDir dir("log-off");
    testutil::writeFile(dir.file("debug.log"), "keep me\n");
    {
        Framework fw({"prog", "-debug-all", "-debug-ts", "-debug-log", "other.log"});
        SYS_DbgPrintf(1, "raw\n");
        SYS_MSG(2, "base", "module line\n");
    }
    EXPECT_EQ(testutil::readFile(dir.file("debug.log")), "keep me\n");
    EXPECT_FALSE(testutil::fileExists(dir.file("other.log")));
}

TEST(Log, BannerModuleFormatAndLevels) {
    ScratchDir dir("log-format");
    testutil::writeFile(dir.file("debug.log"), "old content\n");  // deleted at start-up
    {
        Framework fw({"prog/app", "-v"});
        SYS_MSG(2, "base", "level two %d\n", 2);
        SYS_MSG(0, "file", "level zero\n");
        SYS_DbgMessage(1, "warning\n");
        SYS_DbgMessage(3, "failure\n");
        SYS_DbgLog("plain\n");
    }
    std::string log = testutil::readFile(dir.file("debug.log"));
    std::regex expected(
        "\n\n--- quill!tarnvale application framework 0\\.85\n"
        "--- started : \\d{8} \\d{6}\n"
        "--- application : prog/app\n\n"
        "\\[base\\]\\[test_cfg_log\\.cpp:\\d+:TestBody\\(\\)\\] level two 2\n"
        "\\[wrn\\]warning\n"
        "\\[err\\]failure\n"
        "plain\n"
        "\n--- End of log\\.\n\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST(Log, LevelZeroOnlyWithDebugAllAndAppendKeepsFile) {
    ScratchDir dir("log-all");
    testutil::writeFile(dir.file("debug.log"), "old content\n");
    {
        Framework fw({"prog", "-V", "-debug-all", "-debug-append"});
        SYS_MSG(0, "file", "level zero\n");
    }
    std::string log = testutil::readFile(dir.file("debug.log"));
    EXPECT_EQ(log.rfind("old content\n", 0), 0u);
    EXPECT_NE(log.find("[file][test_cfg_log.cpp:"), std::string::npos);
    EXPECT_NE(log.find("level zero\n"), std::string::npos);
}

TEST(Log, TimeStampsOnEveryLineButTheFirst) {
    ScratchDir dir("log-ts");
    {
        Framework fw({"prog", "-v", "-debug-ts", "-debug-log", "stamped.log"});
        SYS_MSG(2, "base", "stamped\n");
        SYS_DbgPrintf(0, "not stamped\n");
    }
    std::string log = testutil::readFile(dir.file("stamped.log"));
    ASSERT_EQ(log.substr(0, 2), "\n\n");  // the banner's first line carries no stamp
    std::regex stamp("^\\d{8} \\d{6} ");
    std::vector<std::string> rows = testutil::lines(log.substr(2));
    int stamped = 0;
    for (const std::string &row : rows) {
        if (std::regex_search(row, stamp)) stamped++;
    }
    // banner lines, the module line and the end line carry a stamp; the stamp-0 line does not
    EXPECT_NE(log.find("\nnot stamped\n"), std::string::npos);
    EXPECT_GE(stamped, 5);
    EXPECT_NE(log.find("[base][test_cfg_log.cpp:"), std::string::npos);
}

TEST(Log, ConsoleCopyWithEitherPrefix) {
    ScratchDir dir("log-console");
    testing::internal::CaptureStdout();
    {
        Framework fw({"prog", "/C"});
        SYS_MSG(2, "base", "to both\n");
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("--- quill!tarnvale application framework 0.85\n"), std::string::npos);
    EXPECT_NE(out.find("to both\n"), std::string::npos);
    EXPECT_NE(testutil::readFile(dir.file("debug.log")).find("to both\n"), std::string::npos);
}

TEST(Log, MissingLogNameKeepsDefault) {
    ScratchDir dir("log-noname");
    {
        Framework fw({"prog", "-v", "-debug-log"});
    }
    EXPECT_TRUE(testutil::fileExists(dir.file("debug.log")));
}

// A line longer than the 4095 characters a record holds is cut with a mark that says how long it was, and
// still ends with its own line end: the next record starts a line of its own (the GL extension list under
// Mesa is such a line). A line that fits is written whole.
TEST(Log, LongLineIsCutWithAMarkAndKeepsItsLineEnd) {
    ScratchDir dir("log-cut");
    std::string extensions;
    for (int i = 0; extensions.size() < 4180; i++) extensions += "GL_EXT_extension_" + std::to_string(i) + " ";
    // What the log holds for a line the program meant to write whole.
    auto written = [](const std::string &whole) {
        if (whole.size() <= 4095) return whole;
        std::string mark = " [... cut: " + std::to_string(whole.size()) + " characters]\n";
        return whole.substr(0, 4095 - mark.size()) + mark;
    };
    struct Case {
        const char *what;
        void (*write)(const std::string &text);
        std::string text;
        std::string whole;  // the whole line, line end included ("" when its prefix is not known here)
    } cases[] = {
        {"a raw line of 10000 characters", [](const std::string &t) { SYS_DbgPrintf(0, "%s\n", t.c_str()); },
         std::string(10000, 'x'), std::string(10000, 'x') + "\n"},
        {"an error line behind its prefix", [](const std::string &t) { SYS_DbgMessage(3, "%s\n", t.c_str()); },
         std::string(5000, 'y'), "[err]" + std::string(5000, 'y') + "\n"},
        {"the GL extension list", [](const std::string &t) { SYS_MSG(2, "wm", " - GL_EXTENSIONS: %s\n", t.c_str()); },
         extensions, ""},
        {"a line of exactly 4095 characters", [](const std::string &t) { SYS_DbgPrintf(0, "%s\n", t.c_str()); },
         std::string(4094, 'z'), std::string(4094, 'z') + "\n"},
    };
    {
        Framework fw({"prog", "-v"});
        for (const Case &c : cases) {
            c.write(c.text);
            SYS_DbgPrintf(0, "next record\n");
        }
    }
    std::vector<std::string> lines = testutil::lines(testutil::readFile(dir.file("debug.log")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string head = c.text.substr(0, 40);
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.find(head) != std::string::npos; });
        ASSERT_NE(line, lines.end());
        EXPECT_LE(line->size() + 1, 4095u) << "a record is longer than its buffer";
        if (!c.whole.empty()) EXPECT_EQ(*line + "\n", written(c.whole));
        else EXPECT_NE(line->find(" [... cut: "), std::string::npos) << line->substr(line->size() - 60);
        ASSERT_NE(line + 1, lines.end());
        EXPECT_EQ(*(line + 1), "next record");
    }
}

TEST(Log, LogFileRelativeToStartingDirectory) {
    ScratchDir dir("log-startdir");
    {
        Framework fw({"prog", "-v", "-debug-log", "named.log"});
        ASSERT_EQ(chdir("/"), 0);  // the runtime moves to the program directory after start-up
        SYS_MSG(2, "base", "after the move\n");
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    EXPECT_NE(testutil::readFile(dir.file("named.log")).find("after the move"), std::string::npos);
}
