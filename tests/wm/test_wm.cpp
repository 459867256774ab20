// Window manager on a virtual display of the suite's own: start-up and the GL window, real input translated into framework
// events, the options table with its null-window rules, the cursor counter, display modes and the pixel format; and
// the private display itself, which answers every client from its start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/sys.h"
#include "testutil.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"
#include "xinput.h"

namespace {

// Puts the process id into the name, so runs side by side never write to the same log. With
// VELTROM_BINARY_DIR unset and process 4242 the path is /tmp/wm-test-4242.log.
std::string logPath() {
    const char *base = getenv("VELTROM_BINARY_DIR");
    return std::string(base ? base : "/tmp") + "/wm-test-" + std::to_string(getpid()) + ".log";
}

// The framework and the window manager, started once for the suite.
class WindowManagerEnvironment : public ::testing::Environment {
public:
    // Order matters here: the private display must be in place before wmInit, because the tests
    // expect its 1920x1080 screen, and the arguments must name the log before SYS_BaseInit reads
    // them.
    void SetUp() override {
        ASSERT_TRUE(testdisplay::useOwnDisplay()) << "no virtual X server";
        args_.reset(new testutil::Args({"test_wm", "-v", "-debug-log", logPath()}));
        SYS_BaseInit(nullptr, args_->count(), args_->argv(), nullptr);
        // The result is stored instead of asserted, so ShownWindow::SetUp can report it together
        // with the error code. The code is read straight after the call, before another framework
        // call can replace it.
        initResult = wmInit();
        initCode = errGetLastError();
    }
    void TearDown() override {
        // The log goes only after the last test, since several tests read it back while the suite
        // runs.
        unlink(logPath().c_str());
    }
    // Static, because the fixture has no pointer to the environment object and reads both values
    // through the class name.
    static int32 initResult;
    static int32 initCode;

private:
    // Held as a member so that the argument vector passed to SYS_BaseInit stays alive for the
    // whole run, not just for SetUp.
    std::unique_ptr<testutil::Args> args_;
};
// Both start at -1, so a run that never got as far as wmInit cannot pass for a successful start,
// which is 0.
int32 WindowManagerEnvironment::initResult = -1;
int32 WindowManagerEnvironment::initCode = -1;

// The initializer registers the environment before main runs, so no main of its own is needed for
// it. GoogleTest takes ownership of the object, so nothing here may delete it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

std::vector<wm_event_t> events;  // events the callback received
// Stores a copy of the event, so a test can examine it long after the callback has returned. The
// window pointer inside the copy is still only valid while that window exists.
void recordEvent(wm_event_t *event) { events.push_back(*event); }

// Pumps messages until the predicate holds or five seconds passed.
bool pumpUntil(const std::function<bool()> &done) {
    // 500 rounds of 10 ms give the five seconds, plus the time spent pumping. The predicate is
    // tested after each pump and before the sleep, so an event that is already queued ends the
    // wait without delay.
    for (int i = 0; i < 500; i++) {
        wmPumpMessages();
        if (done()) return true;
        SDL_Delay(10);
    }
    return false;
}

// Unlike pumpUntil this never stops early, which makes it the tool for showing that nothing more
// arrives. The time is rounded up to steps of 10 ms: 200 gives 20 rounds, 25 gives 3.
void pumpFor(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        wmPumpMessages();
        SDL_Delay(10);
    }
}

// A shown window that records its events; destroyed at the end of the test.
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WindowManagerEnvironment::initResult, 0) << "wmInit error " << WindowManagerEnvironment::initCode;
        // Events left by an earlier test carry pointers to a window that is already destroyed, so
        // the list is emptied before the new window can add to it.
        events.clear();
        window = wmNewWindow(100, 100, 320, 240);
        ASSERT_NE(window, nullptr);
        wmOptions(window, WMOPT_CAPTION, (intptr_t) "veltrom test");
        // Set before the window is shown, so events caused by the showing itself are recorded as
        // well. Tests that count events must allow for them or clear the list first.
        wmOptions(window, WMOPT_CALLBACK, (intptr_t)recordEvent);
        ASSERT_EQ(wmShowWindow(window), 0);
        // xdotool addresses windows by their X id. It can be asked for only now, because the
        // record has no native window until wmShowWindow creates one.
        xid = xinput::windowId(window->hwnd);
        ASSERT_NE(xid, 0u);
        pumpFor(200);  // let the window settle
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so the window may still
        // be null here; wmDestroyWindow would refuse that and set an error code.
        if (window != nullptr) wmDestroyWindow(window);
    }
    std::string id() const { return std::to_string(xid); }

    wm_window_t *window = nullptr;
    unsigned long xid = 0;
};

// Returns copies in order of arrival, so a result stays usable after events is cleared or grows
// during further pumping.
std::vector<wm_event_t> ofType(int32 type) {
    std::vector<wm_event_t> found;
    for (const wm_event_t &event : events) {
        if (event.type == type) found.push_back(event);
    }
    return found;
}

}  // namespace

TEST_F(ShownWindow, OpensWithACurrentGlContextAndLogsTheDriver) {
    EXPECT_EQ(SDL_GL_GetCurrentContext(), window->hglrc);
    EXPECT_EQ(window->hdc, window->hwnd);
    EXPECT_EQ(window->pixel_format_set, 1);
    EXPECT_NE(window->pixel_format, 0);
    EXPECT_STREQ(SDL_GetWindowTitle(window->hwnd), "veltrom test");  // caption set before showing
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window->hwnd, &x, &y);
    SDL_GetWindowSize(window->hwnd, &width, &height);
    EXPECT_EQ(x, 100);  // the client area at the record's position and size
    EXPECT_EQ(y, 100);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // The GL entry points are pointers that loading fills in. This is an ASSERT because the next
    // line calls through the pointer, and a null one would end the whole suite instead of failing
    // one test.
    ASSERT_NE(fwgl::glGetString, nullptr);
    ASSERT_NE(fwgl::glGetString(GL_VERSION), nullptr);
    EXPECT_NE(fwgl::glBindTexture, nullptr);
    EXPECT_NE(fwgl::glCompressedTexImage2DARB, nullptr);
    EXPECT_EQ(glu_stub(), 0);
    EXPECT_NE(fwgl::gluBuild2DMipmaps, nullptr);

    std::string log = testutil::readFile(logPath());
    // The prefixes stop at the colon after the source name, so the expected text does not depend
    // on which source line wrote the message.
    for (const char *line : {"]   - initialize WGL subsystem...\n", "[wm][gl][wgl.cpp:", "loading libGL.so.1 ...\n",
                             "... loaded.\n", "[gl_stub]  ! load GL module.\n", "]  - GL_VENDOR: ",
                             "]  - GL_RENDERER: ", "]  - GL_VERSION: ", "]  - GL_SHADING_LANGUAGE_VERSION: ",
                             "]  - GL_EXTENSIONS: GL_", "]  - GL_MAX_TEXTURE_UNITS: ",
                             "]  - GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB: ", "[wm][dm][dm.cpp:",
                             "] Screen size: 1920x1080 ", "] ScreenSaver & DPMS disabled.\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // Compares the first occurrence of each name, which shows that the driver report is written in
    // order, from vendor to limits.
    EXPECT_LT(log.find("GL_VENDOR"), log.find("GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB"));
}

TEST_F(ShownWindow, KeysArriveWithFrameworkCodes) {
    // With --sync xdotool returns only once the focus has changed, so the keys below are not sent
    // to a window that is still waiting for it.
    ASSERT_TRUE(xinput::xdotool("windowfocus --sync " + id()));
    struct Key {
        const char *name;  // X key name
        int32 code;        // framework code
    } keys[] = {
        {"Escape", 1}, {"F1", 2}, {"F12", 13}, {"Home", 32}, {"Prior", 33}, {"Next", 54}, {"Left", 98},
        {"Right", 100}, {"Return", 51}, {"q", 39}, {"a", 60}, {"m", 83}, {"1", 18}, {"0", 27},
        {"space", 95}, {"Menu", 0},  // a key outside the table still arrives, with code 0
    };
    std::string sequence;
    for (const Key &key : keys) sequence += std::string(" ") + key.name;
    ASSERT_TRUE(xinput::xdotool("key --window " + id() + sequence));
    // Each key yields a press and a release, so the 16 keys make 32 events.
    size_t expected = 2 * sizeof(keys) / sizeof(keys[0]);
    ASSERT_TRUE(pumpUntil([&] { return ofType(WMEV_KEY).size() >= expected; }))
        << "key events: " << ofType(WMEV_KEY).size();
    std::vector<wm_event_t> received = ofType(WMEV_KEY);
    // Key i is expected at positions 2i and 2i+1: F12 has index 2, so its press is event 4 and its
    // release event 5, both with code 13. A single stray or lost key event would shift all later
    // pairs.
    for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); i++) {
        SCOPED_TRACE(keys[i].name);
        EXPECT_EQ(received[2 * i].key.action, WMKEY_DOWN);
        EXPECT_EQ(received[2 * i].key.code, keys[i].code);
        EXPECT_EQ(received[2 * i + 1].key.action, WMKEY_UP);
        EXPECT_EQ(received[2 * i + 1].key.code, keys[i].code);
        EXPECT_EQ(received[2 * i].window, window);
        EXPECT_EQ(received[2 * i].key.reserved, 0);
    }
}

TEST_F(ShownWindow, MouseClickArrivesWithPositionButtonsAndDeltas) {
    ASSERT_TRUE(xinput::xdotool("mousemove --window " + id() + " 50 60 click 1"));
    // Waits for the release, the last step of the xdotool command, so the move and the press are
    // already in the list when it is examined.
    ASSERT_TRUE(pumpUntil([] {
        std::vector<wm_event_t> mouse = ofType(WMEV_MOUSE);
        return !mouse.empty() && mouse.back().mouse.action == WMMOUSE_LEFT_UP;
    }));
    std::vector<wm_event_t> mouse = ofType(WMEV_MOUSE);
    const wm_event_t &first = mouse.front();
    EXPECT_EQ(first.mouse.x, 50);
    EXPECT_EQ(first.mouse.y, 60);
    EXPECT_EQ(first.mouse.dx, 50);  // the first mouse event is relative to (0, 0)
    EXPECT_EQ(first.mouse.dy, 60);
    // The press is the last but one event. Its delta is 0 because the move before it had already
    // brought the pointer to (50, 60).
    const wm_event_t &down = mouse[mouse.size() - 2];
    const wm_event_t &up = mouse.back();
    EXPECT_EQ(down.mouse.action, WMMOUSE_LEFT_DOWN);
    EXPECT_EQ(down.mouse.left, 1);
    EXPECT_EQ(down.mouse.x, 50);
    EXPECT_EQ(down.mouse.dx, 0);
    EXPECT_EQ(up.mouse.left, 0);
    EXPECT_EQ(up.mouse.right, 0);
    EXPECT_EQ(window->left_button, 0);

    // Without this, front() below would still be the move of the first half and not the wheel
    // event.
    events.clear();
    ASSERT_TRUE(xinput::xdotool("click --window " + id() + " 4"));  // wheel up
    ASSERT_TRUE(pumpUntil([] { return !ofType(WMEV_MOUSE).empty(); }));
    EXPECT_EQ(ofType(WMEV_MOUSE).front().mouse.wheel_up, 1);
    EXPECT_EQ(ofType(WMEV_MOUSE).front().mouse.action, 0);
}

TEST_F(ShownWindow, CloseRequestIsAnEventAndTheWindowStays) {
    ASSERT_TRUE(xinput::sendCloseRequest(xid));
    ASSERT_TRUE(pumpUntil([] { return !ofType(WMEV_CONF).empty() && ofType(WMEV_CONF).back().conf.code == WMCONF_CLOSE; }));
    wm_event_t close = ofType(WMEV_CONF).back();
    EXPECT_EQ(close.window, window);
    EXPECT_EQ(close.conf.width, 0);
    // Keeps pumping after the close event, so a window destroyed with some delay would still be
    // noticed by the checks below.
    pumpFor(200);
    EXPECT_NE(window->hwnd, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_SHOWN);
    // Looks the window up by its id, which shows that SDL still knows it; a pointer left in the
    // record would not prove that.
    EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(window->hwnd)), window->hwnd);
}

// SIGINT and SIGTERM reach SDL's handlers, which queue a quit request: the pump hands every window a close
// event, as if the user had closed it, and the process goes on for the clients to end in order.
TEST_F(ShownWindow, StopSignalsCloseEveryWindow) {
    wm_window_t *second = wmNewWindow(0, 0, 64, 64);  // a record without a native window counts too
    ASSERT_NE(second, nullptr);
    wmOptions(second, WMOPT_CALLBACK, (intptr_t)recordEvent);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        events.clear();
        // raise returns only after the signal handler has run, so the quit request is pending
        // before the first pump.
        ASSERT_EQ(raise(signal), 0);
        auto closes = [] {
            std::vector<wm_event_t> found;
            // Configuration events also report sizes, so only those with the close code are
            // counted.
            for (const wm_event_t &event : ofType(WMEV_CONF))
                if (event.conf.code == WMCONF_CLOSE) found.push_back(event);
            return found;
        };
        ASSERT_TRUE(pumpUntil([&] { return closes().size() >= 2; }));
        // pumpUntil stops at the second close event. The extra 100 ms give a surplus one time to
        // arrive, which the exact count below would then catch.
        pumpFor(100);
        ASSERT_EQ(closes().size(), 2u);
        EXPECT_EQ(closes()[0].window, second);  // newest first, as the list keeps them
        EXPECT_EQ(closes()[1].window, window);
    }
    // The fixture destroys only its own window, so this one has to go here.
    wmDestroyWindow(second);
    EXPECT_NE(window->hwnd, nullptr);
}

TEST_F(ShownWindow, ResizeDeliversSizeEvent) {
    ASSERT_TRUE(xinput::xdotool("windowsize " + id() + " 400 300"));
    // Waits for the requested width instead of the first size event, since other size events may
    // come before it.
    ASSERT_TRUE(pumpUntil([] {
        std::vector<wm_event_t> conf = ofType(WMEV_CONF);
        return !conf.empty() && conf.back().conf.code == WMCONF_SIZE && conf.back().conf.width == 400;
    }));
    wm_event_t size = ofType(WMEV_CONF).back();
    EXPECT_EQ(size.conf.height, 300);
    EXPECT_EQ(size.conf.x, 0);
    // The event alone is not enough: the record and the WMOPT_WIDTH query must follow the new size
    // too, and the GL context must remain usable.
    EXPECT_EQ(window->width, 400);
    EXPECT_EQ(window->height, 300);
    EXPECT_EQ(wmOptions(window, WMOPT_WIDTH, 0), 400);
    EXPECT_EQ(wmMakeCurrent(window), 1);
    EXPECT_EQ(wmSwapBuffers(window), 1);
}

TEST(Options, GlobalCodesNeedNoWindowAndWindowCodesDo) {
    EXPECT_EQ(wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0), 1920);
    EXPECT_EQ(wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0), 1080);
    EXPECT_EQ(wmOptions(nullptr, WMOPT_SCREEN_BITS, 0), 32);  // a 24-bit X screen stores 32 bits per pixel
    // 0 is a valid answer, as a virtual display may report no refresh rate.
    EXPECT_GE(wmOptions(nullptr, WMOPT_SCREEN_FREQUENCY, 0), 0);
    EXPECT_EQ(errGetLastError(), 0);
    // The option returns the name's address as an integer. Null is accepted, as not every driver
    // has a name to give.
    const char *driver = (const char *)wmOptions(nullptr, WMOPT_DRIVER_NAME, 0);
    if (driver != nullptr) {
        EXPECT_GT(strlen(driver), 0u);
    }
    EXPECT_GE(wmOptions(nullptr, WMOPT_VIDEO_MEMORY, 0), 0);

    // The missing window is refused even for 109 and 200, codes that a real window accepts with 0
    // in the next test.
    for (uint32 code : std::initializer_list<uint32>{WMOPT_CALLBACK, WMOPT_SET_RECT, WMOPT_WIDTH, WMOPT_HEIGHT, WMOPT_X, WMOPT_Y, WMOPT_GET_RECT,
                        WMOPT_HIDE_CURSOR, WMOPT_FULLSCREEN, WMOPT_CAPTION, WMOPT_NO_BORDER, WMOPT_SET_USER_DATA,
                        WMOPT_GET_USER_DATA, WMOPT_RESIZABLE, 2u, 109u, 200u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(wmOptions(nullptr, code, 0), -1);
        EXPECT_EQ(errGetLastError(), WM_ERR_NO_WINDOW);
    }
}

TEST(Options, SettingsBeforeShowingAreStored) {
    wm_window_t *window = wmNewWindow(10, 20, 300, 200);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->style, WM_STYLE_INITIAL);
    // The leading 0 is not part of the rectangle, which is x 30, y 40, width 640 and height 480.
    wm_conf_t rect = {0, 30, 40, 640, 480};
    EXPECT_EQ(wmOptions(window, WMOPT_SET_RECT, (intptr_t)&rect), 0);
    wm_conf_t read{};
    EXPECT_EQ(wmOptions(window, WMOPT_GET_RECT, (intptr_t)&read), 0);
    EXPECT_EQ(read.x, 30);
    EXPECT_EQ(read.y, 40);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 480);
    EXPECT_EQ(wmOptions(window, WMOPT_X, 0), 30);
    EXPECT_EQ(wmOptions(window, WMOPT_HEIGHT, 0), 480);
    EXPECT_EQ(wmOptions(window, WMOPT_SET_RECT, 0), -1);  // no rectangle
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);

    int marker = 0;
    EXPECT_EQ(wmOptions(window, WMOPT_SET_USER_DATA, (intptr_t)&marker), 0);
    EXPECT_EQ(wmOptions(window, WMOPT_GET_USER_DATA, 0), (intptr_t)&marker);
    EXPECT_EQ(wmOptions(window, WMOPT_NO_BORDER, 1), 0);
    EXPECT_EQ(window->style, 0u);
    // Brings the border bits back first, so the check after the next call shows that turning off
    // resizing clears the WM_STYLE_THICKFRAME bit and no other.
    EXPECT_EQ(wmOptions(window, WMOPT_NO_BORDER, 0), 0);
    EXPECT_EQ(wmOptions(window, WMOPT_RESIZABLE, 0), 0);
    EXPECT_EQ(window->style, WM_STYLE_INITIAL & ~WM_STYLE_THICKFRAME);
    EXPECT_EQ(wmOptions(window, WMOPT_RESIZABLE, 1), 0);
    EXPECT_EQ(window->style, WM_STYLE_INITIAL);
    EXPECT_EQ(wmOptions(window, WMOPT_CAPTION, (intptr_t) "first"), 0);
    // A second caption replaces the first one, also while there is no native window to carry it.
    EXPECT_EQ(wmOptions(window, WMOPT_CAPTION, (intptr_t) "second"), 0);
    EXPECT_STREQ(window->caption, "second");

    // A code outside the table changes nothing.
    wm_window_t before = *window;
    EXPECT_EQ(wmOptions(window, 200, 1), 0);
    EXPECT_EQ(wmOptions(window, 109, 1), 0);
    // Compares the whole record byte by byte, so a change in any field shows, not only in those
    // read above.
    EXPECT_EQ(memcmp(&before, window, sizeof(before)), 0);
    EXPECT_EQ(window->hwnd, nullptr);  // nothing was created

    EXPECT_EQ(wmDestroyWindow(window), 0);
    EXPECT_EQ(wmDestroyWindow(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(wmHideWindow(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

TEST_F(ShownWindow, FullscreenOnAShownWindowOnlyRecordsTheFlag) {
    std::string before = testutil::readFile(logPath());
    Uint32 flags = SDL_GetWindowFlags(window->hwnd);
    EXPECT_EQ(wmOptions(window, WMOPT_FULLSCREEN, 1), 0);
    EXPECT_EQ(window->fullscreen, 1);
    // Only the full-screen bit is compared, since the other flags may change for reasons of their
    // own.
    EXPECT_EQ(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_FULLSCREEN, flags & SDL_WINDOW_FULLSCREEN);
    // The log grows through the whole suite, so the part before the call is cut off; otherwise a
    // line from an earlier test could satisfy the checks.
    std::string added = testutil::readFile(logPath()).substr(before.size());
    EXPECT_NE(added.find("[wm][WM.cpp:"), std::string::npos);
    EXPECT_NE(added.find("]  ! TODO: switch fullscreen (WM.cpp:"), std::string::npos);

    // In contrast to full screen, the caption, border and resize options reach the native window
    // at once, as the SDL queries show.
    EXPECT_EQ(wmOptions(window, WMOPT_CAPTION, (intptr_t) "renamed"), 0);
    EXPECT_STREQ(SDL_GetWindowTitle(window->hwnd), "renamed");
    EXPECT_EQ(wmOptions(window, WMOPT_NO_BORDER, 1), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(wmOptions(window, WMOPT_RESIZABLE, 1), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(wmHideWindow(window), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_SHOWN);
}

TEST(Cursor, HideCursorCountsTwiceAndDestroyShowsOnce) {
    wm_window_t *window = wmNewWindow(0, 0, 64, 64);
    ASSERT_NE(window, nullptr);
    // The counter outlives single windows, so every expectation is relative to its value here.
    int32 start = wmCursorCounter();
    wmOptions(window, WMOPT_HIDE_CURSOR, 1);
    wmOptions(window, WMOPT_HIDE_CURSOR, 1);
    // Each hide call lowers the counter by two, even when repeated: from 0, two calls lead to -4.
    EXPECT_EQ(wmCursorCounter(), start - 4);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), start - 4 >= 0 ? SDL_ENABLE : SDL_DISABLE);  // shown while >= 0
    EXPECT_EQ(window->hide_cursor, 1);
    wmDestroyWindow(window);
    // Destroying the window gives back one step only, -4 to -3 in the same example. The three
    // calls below return the rest, so later tests find the counter as it was.
    EXPECT_EQ(wmCursorCounter(), start - 3);
    wmShowCursor(1), wmShowCursor(1), wmShowCursor(1);
    EXPECT_EQ(wmCursorCounter(), start);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), start >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

TEST(DisplayModes, ListAndRefusedSwitch) {
    SYS_List_p modes = wmGetVideoModes();
    ASSERT_NE(modes, nullptr);
    const wm_videomode_t *first = (const wm_videomode_t *)modes->data;
    EXPECT_EQ(first->width, 1920);
    EXPECT_EQ(first->height, 1080);
    EXPECT_EQ(first->bits, 32);
    for (SYS_List_p node = modes; node != nullptr;) {
        // The next pointer is taken before the data is freed. The loop frees only the data of each
        // node; the list itself is removed afterwards in one call.
        SYS_List_p next = node->next;
        SYS_MemFree(&node->data);
        node = next;
    }
    SYS_ListRemove(modes);

    EXPECT_EQ(dmRestore(), 0);  // nothing switched yet
    std::string before = testutil::readFile(logPath());
    EXPECT_EQ(wmSetVideoMode(123, 45, 32, 0.0f), -1);
    EXPECT_EQ(errGetLastError(), WM_ERR_VIDEO_MODE);
    std::string added = testutil::readFile(logPath()).substr(before.size());
    EXPECT_NE(added.find("] switch to 123x45 (0.00Hz) 32 bits\n"), std::string::npos);
    EXPECT_NE(added.find("]  ! unable to switch to requested mode.\n"), std::string::npos);
    SDL_DisplayMode mode;
    // A result of 0 means that no full-screen mode is set, so mode is not read here.
    EXPECT_EQ(dmFullscreenMode(&mode), 0);
    EXPECT_EQ(wmSetVideoMode(dmScreenWidth(), dmScreenHeight(), dmScreenBits(), (float)dmScreenFrequency()), 0);
    EXPECT_EQ(dmFullscreenMode(&mode), 0);  // the desktop mode itself: no switch
}

TEST(DisplayModes, SwitchOpensTheNextWindowFullScreenUntilRestored) {
    // Frequency 0 always switches, also to the desktop's own size, where the display reports its rate; the
    // virtual display reports none (0), so there a named rate makes the request differ from the desktop.
    float frequency = dmScreenFrequency() == 0 ? 60.0f : 0.0f;
    ASSERT_EQ(wmSetVideoMode(1920, 1080, 32, frequency), 0);
    SDL_DisplayMode mode;
    // The switch is only remembered at this point, as no window exists yet; wmShowWindow below is
    // what applies it.
    ASSERT_EQ(dmFullscreenMode(&mode), 1);
    EXPECT_EQ(mode.w, 1920);
    wm_window_t *window = wmNewWindow(0, 0, 1920, 1080);
    ASSERT_EQ(wmShowWindow(window), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_FULLSCREEN);
    // Restoring also acts on a window that is already open: it leaves full screen at once and does
    // not have to be shown again.
    EXPECT_EQ(dmRestore(), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(window->hwnd) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(dmFullscreenMode(&mode), 0);
    EXPECT_EQ(dmRestore(), 0);  // restoring again is harmless
    wmDestroyWindow(window);
}

TEST(PixelFormat, FollowsTheDesktopDepth) {
    struct Case {
        int32 desktopBits, colorBits, alphaBits;
    } cases[] = {{16, 16, 0}, {24, 24, 8}, {32, 24, 8}, {15, 15, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktopBits);
        // Left uninitialised, so each field checked below has to be written by wglFillPixelFormat
        // itself.
        wm_pfd_t pfd;
        wglFillPixelFormat(&pfd, c.desktopBits);
        EXPECT_EQ(pfd.color_bits, c.colorBits);
        EXPECT_EQ(pfd.alpha_bits, c.alphaBits);
        EXPECT_EQ(pfd.depth_bits, 24);
        EXPECT_EQ(pfd.stencil_bits, 0);
        EXPECT_EQ(pfd.size, 40);
        EXPECT_EQ(pfd.flags, (uint32)(WM_PFD_DRAW_TO_WINDOW | WM_PFD_SUPPORT_OPENGL | WM_PFD_DOUBLEBUFFER));
    }
}

// A private display answers every client from the moment start() returns, while other virtual displays start
// on the machine, and also a client that arrives just as the previous one left (a server that resets when its
// last client leaves refuses such connections).
TEST(PrivateDisplay, EveryClientConnectsFromTheStart) {
    // The servers start in the background, so the shell returns 0 at once and they come up while
    // start() runs. With -a each looks for a free display number, which makes them compete with
    // the private display for one.
    ASSERT_EQ(system("for i in 1 2 3; do xvfb-run -a -s '-screen 0 640x480x24' sleep 5 >/dev/null 2>&1 & done"), 0);
    testdisplay::PrivateDisplay display;
    ASSERT_TRUE(display.start());
    // Read after start(), which makes the private display the current one, and copied so that the
    // name is still at hand for the message after stop().
    std::string name = getenv("DISPLAY");
    int refused = 0;
    // Each client closes before the next one opens, so the moment after a client leaves is tried
    // again and again. Refusals are counted instead of ending the test, so the message can say how
    // many there were.
    for (int i = 0; i < 200; i++) {
        Display *client = XOpenDisplay(name.c_str());
        if (client == nullptr) {
            refused++;
            continue;
        }
        XCloseDisplay(client);
    }
    display.stop();
    EXPECT_EQ(refused, 0) << "of 200 clients of " << name;
}
