// The presentation's soundtrack routines: music_Start opens the sound system and plays, music_Stop releases
// everything; a music that does not load and a device that does not open end the program with their messages.
#include <gtest/gtest.h>

#include "qsstest.h"
#include "runtime/app_music.h"

using namespace qsstest;

namespace {

TEST(AppMusic, StartPlaysTheSoundtrackAndStopReleasesEverything) {
    fixtureDir();
    useWaveOutput();
    Framework framework("qss-app-music");
    int32 blocks = SYS_MemCount();
    music_Start(oggPath("stereo20").c_str());
    ASSERT_NE(appMusic, nullptr);
    EXPECT_EQ(QSS_GetMusicState(appMusic), QSS_STATE_PLAYING);
    ASSERT_TRUE(waitUntilSounding(appMusic));
    EXPECT_EQ(QSS_SeekMusicTime(appMusic, 7500), 0);  // the main loop's jump
    EXPECT_TRUE(testutil::waitUntil([] { return appMusic->seekMs.load() == QSS_SEEK_NONE; }, 20.0)) << "never taken";
    music_Stop();
    EXPECT_EQ(appMusic, nullptr);
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(alcGetCurrentContext(), nullptr) << "the sound system was not shut down";
}

// Each failure runs in a fresh process (OpenAL reads its back-ends once) without a display, so the message
// goes to standard error; appFatal ends the program with code 1.
TEST(AppMusic, FailuresAreFatalWithTheirMessages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fixtureDir();
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("ALSOFT_DRIVERS", "null", 1);
            music_Start("no-such-music.ogg");
        },
        ::testing::ExitedWithCode(1), "Unable to load music\\.");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            music_Start(oggPath("stereo20").c_str());
        },
        ::testing::ExitedWithCode(1), "Unable to initialise sound system\\.");
}

}  // namespace
