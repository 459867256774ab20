// Framework start-up prints the real home and program directories (its own program: the shutdown releases
// every tracked block, so it must not share a process with suites that keep mounts).
#include <gtest/gtest.h>

#include "base/sys.h"
#include "testutil.h"

TEST(Startup, LogsHomeAndProgramDirectory) {
    testutil::ScratchDir dir("startup");
    const char *oldHome = getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/tester", 1);
    testutil::Args args({"/opt/veltrom/bin/veltrom", "-v", "-debug-base", "-debug-log", "start.log"});
    SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    SYS_BaseDone();
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    std::string log = testutil::readFile("start.log");
    EXPECT_NE(log.find("[base][main.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("HOME: '/home/tester/'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SYSTEM DIR: '/opt/veltrom/bin/'\n"), std::string::npos) << log;
}
