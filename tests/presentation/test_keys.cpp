/*
 * test_keys.cpp: the window's event callback (quit flag, last key, viewport on resize) and the debug keys
 * moving the framework timer, with the seek request they hand to a real music (a Vorbis file made by sox and
 * oggenc, OpenAL Soft on its null back-end).
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/sys.h"
#include "glnoop.h"
#include "presentation/pres.h"
#include "qss/QSS.h"
#include "runtime/app_music.h"
#include "runtime/app.h"
#include "runtime/app_window.h"
#include "testutil.h"

namespace {

wm_event_t keyEvent(int32 action, int32 code) {
    wm_event_t event = {};
    event.type = WMEV_KEY;
    event.key.action = action;
    event.key.code = code;
    return event;
}

TEST(WindowEvents, KeysCloseAndResize) {
    glnoop::install();
    static GLint viewport[4];
    pgl::glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) {
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = w;
        viewport[3] = h;
    };
    appQuit = 0;
    wm_event_t down = keyEvent(WMKEY_DOWN, 100);
    appWindowEvent(&down);
    EXPECT_EQ(appLastKey, 100);
    EXPECT_EQ(appQuit, 0);
    wm_event_t escapeUp = keyEvent(WMKEY_UP, 1);  // the action is not looked at: a release alone quits
    appWindowEvent(&escapeUp);
    EXPECT_EQ(appLastKey, 1);
    EXPECT_EQ(appQuit, -1);
    appQuit = 0;
    wm_event_t mouse = {};
    mouse.type = WMEV_MOUSE;
    mouse.mouse.left = 1;
    appWindowEvent(&mouse);
    EXPECT_EQ(appQuit, 0);
    EXPECT_EQ(appLastKey, 1);
    wm_event_t size = {};
    size.type = WMEV_CONF;
    size.conf.code = WMCONF_SIZE;
    size.conf.width = 640;
    size.conf.height = 360;
    appWindowEvent(&size);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 360);
    EXPECT_EQ(appQuit, 0);
    wm_event_t close = {};
    close.type = WMEV_CONF;
    close.conf.code = WMCONF_CLOSE;
    appWindowEvent(&close);
    EXPECT_EQ(appQuit, -1);
    appQuit = 0;
}

class DebugKeyTest : public ::testing::Test {
protected:
    testutil::ScratchDir dir{"keys"};
    testutil::Args args{"test_keys"};

    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        pres = pres_state_t{};
    }
    void TearDown() override { SYS_BaseDone(); }
};

TEST_F(DebugKeyTest, KeysMoveTheTimerWithoutSound) {
    SYS_TimerReset();
    SYS_TimerSetAdjust(-20000);  // the clock at 20 s
    struct Case {
        int32 key;
        int32 expected;  // timer reading after the key (ms), within the time the test itself takes
    } cases[] = {
        {100, 21000},  // Right: 1 s forward
        {98, 20000},   // Left: 1 s back
        {54, 27500},   // Page Down: 7.5 s forward
        {33, 20000},   // Page Up: 7.5 s back
        {32, 0},       // Home: back to 0
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(pres_DebugKey(c.key));
        int32 now = SYS_TimerGet();
        EXPECT_GE(now, c.expected) << c.key;
        EXPECT_LT(now, c.expected + 500) << c.key;
    }
    int32 before = SYS_TimerGet();
    EXPECT_FALSE(pres_DebugKey(1));   // Escape is not a debug key
    EXPECT_FALSE(pres_DebugKey(0));
    EXPECT_LT(SYS_TimerGet() - before, 500);
    SYS_TimerReset();
    EXPECT_TRUE(pres_DebugKey(33));  // back before 0 leaves the timer at 0
    EXPECT_LT(SYS_TimerGet(), 500);
}

TEST_F(DebugKeyTest, KeysAskTheMusicToSeek) {
    std::string command = "sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 vol 0.3 2>/dev/null && "
                          "oggenc -Q -o tone.ogg tone.wav";
    ASSERT_EQ(system(command.c_str()), 0);
    ASSERT_EQ(QSS_Init(515), 0);
    appMusic = QSS_NewMusic(0, "tone.ogg", 0);
    ASSERT_NE(appMusic, nullptr);
    pres.sound = true;
    SYS_TimerReset();
    SYS_TimerSetAdjust(-60000);
    ASSERT_TRUE(pres_DebugKey(54));  // Page Down: 67.5 s
    int32 seek = appMusic->seekMs.load();
    EXPECT_GE(seek, 67500);
    EXPECT_LT(seek, 68000);
    ASSERT_TRUE(pres_DebugKey(32));  // Home: the music is sent to 0
    EXPECT_EQ(appMusic->seekMs.load(), 0);
    pres.sound = false;  // without sound no request is made
    appMusic->seekMs.store(QSS_SEEK_NONE);
    ASSERT_TRUE(pres_DebugKey(100));
    EXPECT_EQ(appMusic->seekMs.load(), QSS_SEEK_NONE);
    QSS_FreeMusic(appMusic);
    appMusic = nullptr;
    QSS_Done();
}

// Six quick Page Down presses between two frames (a press and a release each, as the window delivers them)
// move the clock six times at the next frame; releases move nothing, and the queue is empty afterwards.
TEST_F(DebugKeyTest, EveryPressBetweenTwoFramesIsHandledOnce) {
    SYS_TimerReset();
    appClearKeys();
    for (int i = 0; i < 6; i++) {
        wm_event_t down = keyEvent(WMKEY_DOWN, 54), up = keyEvent(WMKEY_UP, 54);
        appWindowEvent(&down);
        appWindowEvent(&up);
    }
    pres_HandleKeys();
    int32 now = SYS_TimerGet();
    EXPECT_GE(now, 45000);
    EXPECT_LT(now, 45500);
    pres_HandleKeys();  // nothing left for the next frame
    EXPECT_LT(SYS_TimerGet() - now, 500);
    EXPECT_EQ(appNextKey(), 0);
}

TEST(BuiltInFont, GlyphsSitInTheirCells) {
    uint8 image[64 * 64];
    pres_FontImage(image);
    for (int y = 36; y < 64; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(image[y * 64 + x], 0) << "row " << y << " is not used by any glyph";
    for (int c = 32; c < 128; c++) {
        int g = c - 32, cx = (g % 16) * 4, cy = (g / 16) * 6, set = 0;
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 4; x++) {
                uint8 texel = image[(cy + y) * 64 + cx + x];
                EXPECT_TRUE(texel == 0 || texel == 255);
                if (texel == 0) continue;
                set++;
                EXPECT_TRUE(x < 3 && y < 5) << "glyph " << c << " leaves no gap to its neighbours";
            }
        if (c == 32) {
            EXPECT_EQ(set, 0);
        } else {
            EXPECT_GT(set, 0) << "glyph " << c << " is empty";
        }
    }
}

}  // namespace
