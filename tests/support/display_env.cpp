// display_env.cpp: linked into every suite that needs a display: its own virtual display (display.h) is up
// before the first case, so the suite runs the same from CTest, side by side with other suites, or started
// directly from a terminal.
#include <gtest/gtest.h>

#include "display.h"

namespace {

class OwnDisplay : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(testdisplay::useOwnDisplay()) << "no virtual X server (Xvfb)"; }
};

::testing::Environment *const registered = ::testing::AddGlobalTestEnvironment(new OwnDisplay);

}  // namespace
