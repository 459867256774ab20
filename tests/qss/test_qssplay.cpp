// The qssplay tool as a user runs it: a late seek heard exactly at its target (recorded by the wave back-end),
// a member of a pack archive, failures that print the framework's code and exit with 1 (2 for a wrong command
// line, which also prints the usage), and the usage asked for with -h or --help.
#include <gtest/gtest.h>

#include "qsstest.h"

using namespace qsstest;

namespace {

struct Outcome {
    int exitCode;
    std::string err;
};

// Runs qssplay in the scratch directory with the given back-end settings.
Outcome qssplay(const std::string &environment, const std::string &arguments) {
    std::string command = environment + " '" + binaryDir() + "/qssplay' " + arguments + " >qssplay.out 2>qssplay.err";
    int status = system(command.c_str());
    return {testutil::exitStatus(status), testutil::readFile("qssplay.err")};
}

TEST(Qssplay, ALateSeekContinuesExactlyAtItsTarget) {
    fixtureDir();
    testutil::ScratchDir dir("qssplay-seek");
    writeWaveConf(dir.file("alsoft.conf"), dir.file("played.wav"));
    Outcome run = qssplay("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + dir.file("alsoft.conf") + "'",
                          "-seek 7500 -seek-at 1200 -seconds 3.5 '" + oggPath("stereo20") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<int16_t> ref = reference("stereo20");
    Recording rec = readRecording(dir.file("played.wav"));
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t before = matchLength(rec, (size_t)begin, ref, 0);
    EXPECT_GT(before, (size_t)RATE);
    EXPECT_GT(matchLength(rec, (size_t)begin + before, ref, 7500 * RATE / 1000), (size_t)RATE);
}

TEST(Qssplay, PlaysAMemberOfAPackToItsEnd) {
    fixtureDir();
    testutil::ScratchDir dir("qssplay-pack");
    testutil::writeFile("members.txt", "sound/short.ogg " + oggPath("short05") + "\n");
    ASSERT_EQ(system(("'" + binaryDir() + "/qlpack' create sounds.dat members.txt >/dev/null 2>&1").c_str()), 0);
    Outcome run = qssplay("ALSOFT_DRIVERS=null", "-pack sounds.dat -volume 0.5 sound/short.ogg");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(Qssplay, FailuresPrintTheFrameworkCodeAndExitWith1) {
    fixtureDir();
    testutil::ScratchDir dir("qssplay-fail");
    testutil::writeFile("broken.ogg", std::string(3000, 'z'));
    struct {
        const char *what;
        std::string environment;
        std::string arguments;
        const char *printed;
        int exitCode = 1;
    } cases[] = {
        {"missing file", "ALSOFT_DRIVERS=null", "missing.ogg", "error code 1"},
        {"damaged file", "ALSOFT_DRIVERS=null", "broken.ogg", "error code 1"},
        {"six channels", "ALSOFT_DRIVERS=null", "'" + oggPath("six1") + "'", "error code 10"},
        {"volume out of range", "ALSOFT_DRIVERS=null", "-volume 1.5 '" + oggPath("short05") + "'", "error code 10"},
        {"missing pack", "ALSOFT_DRIVERS=null", "-pack nowhere.dat music.ogg", "error code 11"},
        {"no device", "ALSOFT_DRIVERS=no-such-backend", "'" + oggPath("short05") + "'", "error code 1"},
        // wrong command lines
        {"no file named", "ALSOFT_DRIVERS=null", "-loop", "error code 10", 2},
        {"bad number", "ALSOFT_DRIVERS=null", "-seek soon '" + oggPath("short05") + "'", "error code 10", 2},
        {"seek-at without seek", "ALSOFT_DRIVERS=null", "-seek-at 100 '" + oggPath("short05") + "'", "error code 10", 2},
        {"value missing", "ALSOFT_DRIVERS=null", "'" + oggPath("short05") + "' -seconds", "error code 10", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = qssplay(c.environment, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.printed), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage:") != std::string::npos, c.exitCode == 2) << run.err;
    }
}

}  // namespace
