// A second start-up in the same process begins with empty registries: records that the shutdown's final
// release took with it (open files, mounts, modules) are never touched again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "framework.h"

using testutil::Framework;
using testutil::ScratchDir;

static std::string readThroughFramework(const char *name) {
    SYS_File_p file = SYS_FileOpen(name, 0);
    if (file == nullptr) return "<not opened>";
    char buffer[64] = "";
    int32 n = SYS_FileRead(file, buffer, sizeof(buffer) - 1);
    SYS_FileClose(file);
    return std::string(buffer, n > 0 ? n : 0);
}

TEST(Restart, RegistriesAreEmptyAfterShutdown) {
    ScratchDir dir("restart");
    ASSERT_EQ(system("mkdir -p mounted && printf first > mounted/a.txt"), 0);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        Framework fw({"prog"});
        EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
        EXPECT_EQ(SYS_DlGetList(), nullptr);
        ASSERT_EQ(SYS_FilePackOpen("mounted"), 0);
        EXPECT_EQ(readThroughFramework("a.txt"), "first");
        SYS_File_p leftOpen = SYS_FileOpen("a.txt", 0);  // left for the shutdown to release
        ASSERT_NE(leftOpen, nullptr);
        EXPECT_EQ(SYS_DlAddLib(dlopen(nullptr, RTLD_NOW), "Self"), 0);
    }
}
