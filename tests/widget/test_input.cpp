// Real input on the suite's own virtual display: clicks through xdotool reach the widgets through the
// window manager and the engine's dispatcher (strict hit test, disabled widgets, IMG rewriting the position
// for later widgets, keys for the window's callback), and the wdgshow tool.
#include <fcntl.h>

#include <functional>

#include "widgettest.h"

using namespace wtest;

namespace {

// Pumps the set's window until the predicate holds or the rounds of 10 ms passed.
bool pumpUntil(const Set &set, const std::function<bool()> &done, int rounds = 500) {
    for (int i = 0; i < rounds; i++) {
        wdgProcess(set.get());
        if (done()) return true;
        SDL_Delay(10);
    }
    return false;
}

// True once the window widget (id 900) heard a press and the release after it.
bool clickSeen() {
    bool pressed = false;
    for (const Call &c : calls()) {
        if (c.id != 900 || c.type != WMEV_MOUSE) continue;
        if (c.left == 1) pressed = true;
        else if (pressed) return true;
    }
    return false;
}

int callsOf(int32 id) {
    int n = 0;
    for (const Call &c : calls()) n += c.id == id;
    return n;
}

// A shown dialog with a button, a picture and a second button behind the picture's rewrite.
class InputDialog : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ = dir_.file("pic.png");
        ASSERT_TRUE(picture(picture_, "-size 60x60 xc:gray"));
        set_.reset(new Set("<window id=\"900\" title=\"widget input\" x=\"50\" y=\"50\" width=\"320\" height=\"200\" />"
                           "<button id=\"1\" x=\"50\" y=\"40\" width=\"100\" height=\"30\" title=\"One\" />"
                           "<img id=\"2\" src=\"" + picture_ + "\" x=\"200\" y=\"40\" />"
                           "<button id=\"3\" x=\"20\" y=\"20\" width=\"20\" height=\"20\" title=\"Three\" />"));
        ASSERT_EQ(set_->size(), 4);
        wdgSetCallback(set_->get(), recordCall);
        ASSERT_EQ(wdgShowSet(set_->get()), 0);
        xid_ = xinput::windowId(set_->window()->hwnd);
        ASSERT_NE(xid_, 0u);
        for (int i = 0; i < 30; i++) {  // let the window appear
            wdgProcess(set_->get());
            SDL_Delay(10);
        }
    }
    void TearDown() override { set_.reset(); }

    // Clicks at a window position and waits until the window heard the press and the release (a click the
    // server lost while the window was still appearing is given again).
    void click(int x, int y) {
        calls().clear();
        bool seen = false;
        for (int attempt = 0; attempt < 3 && !seen; attempt++) {
            ASSERT_TRUE(xinput::xdotool("mousemove --window " + std::to_string(xid_) + " " + std::to_string(x) +
                                        " " + std::to_string(y) + " click 1"));
            seen = pumpUntil(*set_, clickSeen, 200);
        }
        ASSERT_TRUE(seen) << "no click reached the window at " << x << "," << y;
    }

    testutil::ScratchDir dir_{"widget-input"};
    std::string picture_;
    std::unique_ptr<Set> set_;
    unsigned long xid_ = 0;
};

}  // namespace

TEST_F(InputDialog, ClicksHitOnlyTheInsideOfEnabledWidgets) {
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {
        {100, 55, true},   // the middle
        {51, 41, true},    // the first pixel inside
        {149, 69, true},   // the last pixel inside
        {50, 55, false},   // exactly on the left edge
        {100, 40, false},  // exactly on the top edge
        {150, 55, false},  // x + width
        {100, 70, false},  // y + height
    };
    widget_item_t *button = set_->id(1);
    for (const Case &c : cases) {
        click(c.x, c.y);
        EXPECT_EQ(callsOf(1) > 0, c.hit) << c.x << "," << c.y;
        bool pressedSeen = false;
        for (const Call &call : calls()) {
            if (call.id != 1) continue;
            EXPECT_EQ(call.type, WMEV_MOUSE);
            EXPECT_EQ(call.x, c.x);
            EXPECT_EQ(call.y, c.y);
            pressedSeen = pressedSeen || call.left == 1;
        }
        EXPECT_EQ(pressedSeen, c.hit) << "the press reached the callback with the left button held";
        EXPECT_EQ(button->hover, c.hit ? 1 : 0);
    }
    // Disabled: the mouse is ignored, nothing changes.
    wdgDisable(button);
    click(100, 55);
    EXPECT_EQ(callsOf(1), 0);
    EXPECT_EQ(button->pressed, 0);
    wdgEnable(button);
    click(100, 55);
    EXPECT_GT(callsOf(1), 0);
}

TEST_F(InputDialog, PictureRewritesTheMousePositionForLaterWidgets) {
    widget_item_t *img = set_->id(2);
    EXPECT_EQ(img->width, 60);
    // (230, 70) is (29, 29) inside the picture; the button after it sees that position, and (29, 29) lies
    // inside button 3 although the real pointer is far from it.
    click(230, 70);
    bool imgSaw = false, laterSaw = false;
    for (const Call &c : calls()) {
        if (c.id == 2) imgSaw = imgSaw || (c.x == 29 && c.y == 29);
        if (c.id == 3) laterSaw = laterSaw || (c.x == 29 && c.y == 29 && c.left == 1);
        if (c.id == 1) ADD_FAILURE() << "button 1 comes before the picture and is not under the pointer";
    }
    EXPECT_TRUE(imgSaw);
    EXPECT_TRUE(laterSaw);
    // Outside the picture nobody rewrites: button 3 is not hit by the pointer at (30, 30).
    click(30, 30);
    EXPECT_GT(callsOf(3), 0);
    for (const Call &c : calls()) {
        if (c.id == 3) {
            EXPECT_EQ(c.x, 30);
        }
    }
}

TEST_F(InputDialog, KeysAndTheCloseRequestReachTheWindowsCallback) {
    calls().clear();
    ASSERT_TRUE(xinput::xdotool("key --window " + std::to_string(xid_) + " Escape"));
    ASSERT_TRUE(pumpUntil(*set_, [] {
        for (const Call &c : calls())
            if (c.id == 900 && c.type == WMEV_KEY) return true;
        return false;
    }));
    calls().clear();
    ASSERT_TRUE(xinput::sendCloseRequest(xid_));
    ASSERT_TRUE(pumpUntil(*set_, [] {
        for (const Call &c : calls())
            if (c.id == 900 && c.type == WMEV_CONF) return true;
        return false;
    }));
    EXPECT_EQ(callsOf(1), 0) << "only the window passes keys and window events on";
}

/* ---- wdgshow ---- */

namespace {

std::string tool() { return testutil::binaryDir() + "/wdgshow"; }
using testutil::sourceDir;

}  // namespace

TEST(Wdgshow, ShotWritesTheWindowAsAPicture) {
    testutil::ScratchDir dir("widget-shot");
    std::string command = "cd '" + sourceDir() + "' && '" + tool() + "' -shot '" + dir.file("gallery.png") +
                          "' tools/wdgshow/sample/widgets.xml 2>&1";
    int status = -1;
    std::string out = testutil::output(command, &status);
    ASSERT_EQ(status, 0) << out;
    pxBitmap shot = txLoad(dir.file("gallery.png").c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 480);
    EXPECT_EQ(shot->height, 360);
    const uint8 *corner = shot->image[0];  // top-left: the window's background 212B3B
    int bytes = shot->bits / 8;
    EXPECT_EQ(corner[0], 0x21);
    EXPECT_EQ(corner[1], 0x2B);
    EXPECT_EQ(corner[2], 0x3B);
    // The picture at (28, 76) of the sample is the blue-white picture, not the background.
    const uint8 *photo = shot->image[0] + ((size_t)80 * shot->width + 32) * bytes;
    EXPECT_NE(photo[2], 0x3B);
    txFree(&shot);
}

TEST(Wdgshow, CommandLineAndLoadFailures) {
    testutil::ScratchDir dir("widget-tool");
    struct Case {
        std::string arguments;
        int status;
        const char *says;
    } cases[] = {
        {"--help", 0, "FILE.xml"},
        {"", 2, "usage"},
        {"-shot", 2, "needs a value"},
        {"-bogus x.xml", 2, "unknown option"},
        {"'" + dir.file("missing.xml") + "'", 1, "cannot load"},
        {"-pack '" + dir.file("missing.dat") + "' x.xml", 1, "cannot mount"},
    };
    for (const Case &c : cases) {
        int status = -1;
        std::string out = testutil::output("'" + tool() + "' " + c.arguments + " 2>&1", &status);
        EXPECT_EQ(status, c.status) << c.arguments;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.arguments << ": " << out;
    }
}

TEST(Wdgshow, EventsArePrintedUntilEscapeIsReleased) {
    testutil::ScratchDir dir("widget-events");
    testutil::writeFile(dir.file("dialog.xml"),
                        "<window title=\"wdgshow events\" x=\"10\" y=\"10\" width=\"200\" height=\"100\" />"
                        "<checkbox id=\"7\" x=\"20\" y=\"20\" width=\"100\" height=\"20\" />");
    FILE *pipe = popen(("'" + tool() + "' -events '" + dir.file("dialog.xml") + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned long xid = 0;
    for (int i = 0; i < 1000 && xid == 0; i++) {
        xid = xinput::findWindow("wdgshow events");
        if (xid == 0) SDL_Delay(10);
    }
    ASSERT_NE(xid, 0u);
    // Read what the tool prints while driving it: click until the check box reports, then Escape until it ends.
    int fd = fileno(pipe);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string out, id = std::to_string(xid);
    bool ended = false;
    auto readSome = [&] {
        char buffer[512];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0) out.append(buffer, (size_t)got);
        if (got == 0) ended = true;
    };
    for (int i = 0; i < 100 && out.find("kind=CHECKBOX event=1 x=50 y=30 left=1") == std::string::npos; i++) {
        if (i % 10 == 0) {
            EXPECT_TRUE(xinput::xdotool("mousemove --window " + id + " 50 30 click 1"));
        }
        SDL_Delay(50);
        readSome();
    }
    for (int i = 0; i < 200 && !ended; i++) {
        if (i % 20 == 0) {
            EXPECT_TRUE(xinput::xdotool("key --window " + id + " Escape"));
        }
        SDL_Delay(50);
        readSome();
    }
    EXPECT_TRUE(ended) << "wdgshow did not end on Escape";
    if (!ended) {  // end the tool (by the process id its window names) rather than wait for it forever
        if (system(("kill $(xdotool getwindowpid " + id + ") 2>/dev/null").c_str()) != 0) ADD_FAILURE();
    }
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("id=7 kind=CHECKBOX event=1 x=50 y=30 left=1 right=0 middle=0 value=1"), std::string::npos)
        << out;
    EXPECT_NE(out.find("kind=WINDOW event=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("event=3"), std::string::npos) << "draw events are not printed";
}

TEST(Wdgshow, ElementsLeftOutAreToldWithTheirReason) {
    testutil::ScratchDir dir("widget-report");
    testutil::writeFile(dir.file("dialog.xml"),
                        "<window title=\"report\" width=\"200\" height=\"100\" bgfilter=\"fuzzy\" />\n"
                        "<font id=\"2\" name=\"nofont.ttf\" fontname=\"nofont.ttf\" size=\"12\" encoding=\"UTF8\" />\n"
                        "<font id=\"3\" name=\"" WTEST_FONT "\" fontname=\"" WTEST_FONT "\" size=\"12\" encoding=\"latin\" />\n"
                        "<label id=\"4\" style=\"9\" title=\"styled\" />\n"
                        "<button id=\"5\" title=\"b\" colour=\"FF0000FF\" />\n"
                        "<label id=\"6\" fontid=\"77\" title=\"f\" />\n"
                        "<label id=\"7\" title=\"kept\" />\n"
                        "<label id=\"8\" title=\"cut off");
    struct Case {
        const char *arguments;
        int status;
    } runs[] = {
        {"-shot out.png dialog.xml", 0},
        {"-v -shot out.png dialog.xml", 0},
    };
    for (const Case &run : runs) {
        int status = -1;
        std::string out = testutil::output("'" + tool() + "' " + run.arguments + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, run.status) << out;
        const char *expected[] = {
            "wdgshow: dialog.xml: element 1 <window>: unknown BGFILTER \"fuzzy\"",
            "element 2 <font id=\"2\">: the font file \"nofont.ttf\" cannot be read",
            "element 3 <font id=\"3\">: left out: unknown ENCODING \"latin\"",
            "element 4 <label id=\"4\">: left out: STYLE=\"9\" names no STYLE element before it",
            "element 5 <button id=\"5\">: left out: unknown attribute colour=\"FF0000FF\"",
            "element 6 <label id=\"6\">: left out: FONTID=\"77\" names no FONT or STYLE element before it",
            "the document ends inside a tag, which is left out: <label id=\"8\" title=\"cut off",
        };
        for (const char *line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find("element 7"), std::string::npos) << "a label without problems is not mentioned\n" << out;
    }
    // -v writes the log, with the engine's own lines.
    std::string log = testutil::readFile(dir.file("debug.log"));
    EXPECT_NE(log.find("! error in initialization: LABEL"), std::string::npos) << log.substr(0, 400);
}

TEST(Wdgshow, WindowsLargerThanTheDisplayAreRefused) {
    testutil::ScratchDir dir("widget-huge");
    testutil::writeFile(dir.file("huge.xml"), "<window width=\"99999999\" height=\"99999999\" />");
    testutil::writeFile(dir.file("wide.xml"), "<window width=\"1921\" height=\"100\" />");
    for (const char *arguments : {"-shot out.png huge.xml", "huge.xml", "-shot out.png wide.xml"}) {
        int status = -1;
        // A tool that ignores the size runs invisibly until killed: the timeout ends it then.
        std::string out = testutil::output("timeout 60 '" + tool() + "' " + arguments + " 2>&1", &status);
        EXPECT_EQ(status, 1) << arguments << ": " << out;
        EXPECT_NE(out.find("does not fit the display (1920 x 1080)"), std::string::npos) << arguments << ": " << out;
        EXPECT_EQ(access(dir.file("out.png").c_str(), F_OK), -1) << arguments;
    }
}
