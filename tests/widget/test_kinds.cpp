// The widget kinds on the virtual display with Mesa's software GL: window placement, picture sizes, button
// bands, check and option boxes, groups, the progress bar, texts that do not fit, and the pixels each kind
// draws, read back with glReadPixels.
#include <functional>

#include "widgettest.h"

using namespace wtest;

namespace {

// A picture of four horizontal bands (red, green, blue, white from the top) of w x h in total.
std::string bandPicture(const testutil::ScratchDir &dir, int w, int h) {
    // The file name is fixed, so one scratch directory holds one band picture at a time; a second
    // call with the same directory overwrites the first.
    std::string path = dir.file("bands.png");
    // Each band gets h / 4 rows by integer division, so h should be a multiple of four for the
    // picture to be h rows high: 128 gives four bands of 32 rows. -append then stacks them from
    // top to bottom in the order written.
    std::string band = std::to_string(w) + "x" + std::to_string(h / 4);
    picture(path, "-size " + band + " xc:red -size " + band + " xc:lime -size " + band + " xc:blue -size " +
                      band + " xc:white -append");
    return path;
}

// The widget's own texture read back: the bytes of the bitmap the texture manager holds for its name.
bool sameBytes(pxBitmap a, pxBitmap b) {
    // The sizes are compared before the bytes, so memcmp reads no further than either image
    // reaches. A missing bitmap on either side counts as different, which lets callers pass a
    // widget's bitmap without testing it first.
    return a != nullptr && b != nullptr && a->imagesize[0] == b->imagesize[0] &&
           memcmp(a->image[0], b->image[0], a->imagesize[0]) == 0;
}

}  // namespace

/* ---- behaviour ---- */

TEST(Kinds, WindowIsCentredOnTheDesktopUnlessPlaced) {
    // The expected positions in the table are worked out from a desktop of 1920 x 1080, so the
    // test stops here on another display size instead of failing in every case.
    int32 sw = (int32)wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0);
    int32 sh = (int32)wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0);
    ASSERT_EQ(sw, 1920);
    ASSERT_EQ(sh, 1080);
    struct Case {
        const char *attributes;
        int32 x, y, width, height;
    } cases[] = {
        {"width=\"400\" height=\"300\"", (1920 - 400) / 2, (1080 - 300) / 2, 400, 300},
        {"", (1920 - 640) / 2, (1080 - 480) / 2, 640, 480},
        {"width=\"401\" height=\"301\" x=\"5\"", 5, (1080 - 301) / 2, 401, 301},
        {"x=\"-1\" y=\"12\"", (1920 - 640) / 2, 12, 640, 480},
    };
    // Each axis is placed on its own: a coordinate left out, or given as -1, is centred. 400 x 300
    // lands at (760, 390), and a window without attributes is 640 x 480 at (560, 300). The odd
    // height 301 gives (1080 - 301) / 2 = 389, as the half pixel is dropped.
    for (const Case &c : cases) {
        // The log is opened before the set because the line looked for below is written while the
        // set loads; the window is not shown in this test.
        LogSince log;
        Set set(std::string("<window id=\"3\" title=\"placed\" ") + c.attributes + " />");
        widget_item_t *window = set.at(0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->x, c.x) << c.attributes;
        EXPECT_EQ(window->y, c.y) << c.attributes;
        // The position is held twice, in the widget and in the window manager's record behind it,
        // and the two must agree.
        EXPECT_EQ(window->window->x, c.x);
        EXPECT_EQ(window->window->y, c.y);
        EXPECT_EQ(window->window->width, c.width);
        EXPECT_EQ(window->window->height, c.height);
        EXPECT_STREQ(window->window->caption, "placed");
        // This is the link by which window events reach the widgets: the window manager calls the
        // window's callback, and that has to be the widget dispatcher.
        EXPECT_EQ(window->window->callback, wdgDispatch);
        char line[128];
        snprintf(line, sizeof(line), " - new widget: WINDOW (3) : %d, %d %dx%d (0)", c.x, c.y, c.width, c.height);
        EXPECT_TRUE(log.has(line)) << log.text();
    }
}

// Shows, hides and shows one set again and compares the SDL window pointer across the three calls.
// The set lives in an inner block so that it is unloaded before the leak report is read at the
// end.
TEST(Kinds, WindowShownAgainKeepsItsNativeWindow) {
    LeakReport leaks;
    {
        LogSince log;
        Set set("<window id=\"4\" title=\"again\" width=\"120\" height=\"80\" />");
        // The callback has to be in place before the first show, or the draws that showing causes
        // would go unheard. The record behind calls() is shared between tests, so it is emptied
        // before anything is counted.
        wdgSetCallback(set.get(), recordCall);
        calls().clear();
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        // Showing draws twice (the window's show, then the set's pass); the callback hears both as draws.
        ASSERT_EQ(calls().size(), 2u);
        EXPECT_EQ(calls()[0].type, WDGEV_DRAW);
        EXPECT_EQ(calls()[1].type, WDGEV_DRAW);
        // The pointer is taken after the first show and kept for comparison. It may still be
        // queried after wdgHideSet because hiding only takes away the shown flag and does not
        // destroy the window.
        SDL_Window *native = set.window()->hwnd;
        ASSERT_NE(native, nullptr);
        EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
        EXPECT_EQ(wdgHideSet(set.get()), 0);
        EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
        EXPECT_EQ(wdgShowSet(set.get()), 0);
        // Equal pointers mean the window was reused; a window created anew would also have needed
        // its GL state and textures again.
        EXPECT_EQ(set.window()->hwnd, native);
        EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
        EXPECT_TRUE(log.has("[widget][window][widget-window.cpp:")) << log.text();
        EXPECT_TRUE(log.has(" - show window.")) << log.text();
        EXPECT_TRUE(log.has(" ! hide window (again).")) << log.text();
    }
    // The entries are joined into one text so that a failure prints what was left behind and not
    // just how much.
    EXPECT_EQ(joined(leaks.added()), "");
}

// The picture is 200 x 50, a ratio of 4. A width alone gives the height from that ratio, 100 / 4 =
// 25, and aspect="2" replaces the ratio, 100 / 2 = 50. A height alone is not carried over to the
// width, which stays at 200.
TEST(Kinds, ImgTakesItsSizeFromThePictureAndAspect) {
    testutil::ScratchDir dir("widget-img");
    std::string path = dir.file("wide.png");
    ASSERT_TRUE(picture(path, "-size 200x50 xc:orange"));
    struct Case {
        std::string attributes;
        int32 width, height;
    } cases[] = {
        {"width=\"100\"", 100, 25},
        {"", 200, 50},
        {"width=\"100\" aspect=\"2\"", 100, 50},
        {"height=\"10\"", 200, 10},
        {"width=\"30\" height=\"40\"", 30, 40},
    };
    // The report starts before the loop and is read after it, so every set of the table must have
    // released its picture when its round ended.
    LeakReport leaks;
    for (const Case &c : cases) {
        Set set("<window width=\"300\" height=\"200\" /><img id=\"1\" src=\"" + path + "\" " + c.attributes + " />");
        widget_item_t *img = set.id(1);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        EXPECT_EQ(img->width, c.width) << c.attributes;
        EXPECT_EQ(img->height, c.height) << c.attributes;
        ASSERT_NE(img->bitmap, nullptr);
        // Picture textures are registered under their file path, so looking up the path must give
        // the very bitmap the widget points to, not a copy.
        EXPECT_EQ(img->bitmap, tmGetBitmap(path.c_str())) << "the texture manager's record";
    }
    {
        // Without SRC the picture is only noted in the log.
        LogSince log;
        // A picture element without a source is still a member of the set, so its id can be looked
        // up. The note in the log comes from loading alone, as the set is never shown.
        Set set("<window /><img id=\"1\" />");
        EXPECT_NE(set.id(1), nullptr);
        EXPECT_TRUE(log.has("! widget_img: texture is not defined.")) << log.text();
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Kinds, PictureButtonShowsTheBandOfItsState) {
    testutil::ScratchDir dir("widget-bands");
    std::string path = bandPicture(dir, 64, 128);
    // Neither width nor height is given, so both come from the picture: 64 columns, and 128 / 4 =
    // 32 rows for a single band. The button then covers columns 20 to 83 and rows 30 to 61.
    Set set("<window width=\"200\" height=\"120\" bgcolor=\"000000FF\" />"
            "<button id=\"1\" src=\"" + path + "\" x=\"20\" y=\"30\" fgcolor=\"FFFFFFFF\" />");
    widget_item_t *button = set.id(1);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(wdgShowSet(set.get()), 0);
    EXPECT_EQ(button->width, 64);
    EXPECT_EQ(button->height, 32);
    struct Step {
        int32 x, y, left;
        bool disable;
        Rgba band;
    } steps[] = {
        {5, 5, 0, false, {255, 0, 0, 255}},     // normal
        {40, 40, 0, false, {0, 255, 0, 255}},   // over
        {40, 40, 1, false, {0, 0, 255, 255}},   // pressed
        {40, 40, 0, false, {0, 255, 0, 255}},   // released: over again
        {40, 40, 1, true, {255, 255, 255, 255}},  // disabled whatever the mouse does
    };
    // The steps act on one button and build on each other: the release in the fourth only means
    // something after the press in the third, and the disabling step has to stay last because
    // nothing enables the button again.
    for (const Step &s : steps) {
        // The button is disabled before the mouse event is sent, so the event already meets a
        // disabled widget.
        if (s.disable) wdgDisable(button);
        mouseAt(set, s.x, s.y, s.left);
        Shot shot(set);
        // The middle and two points one pixel inside opposite corners must show the same band.
        // That catches a band that is shifted or scaled so that its neighbour shows at an edge.
        // Row 63 lies below the button's last row, 61, and shows the window's black.
        EXPECT_EQ(shot.at(52, 46), s.band) << s.x << "," << s.y << " left " << s.left;
        EXPECT_EQ(shot.at(21, 31), s.band);
        EXPECT_EQ(shot.at(82, 60), s.band);
        EXPECT_EQ(shot.at(52, 63), (Rgba{0, 0, 0, 255})) << "the button ends after 32 rows";
    }
}

// Sends ten mouse events to a box covering columns 10 to 109 and checks its value after each. The
// action is passed along with the button state because a fresh press and a move with the button
// held both have left = 1 and must be told apart.
TEST(Kinds, CheckBoxTogglesOncePerPress) {
    Set set("<window width=\"200\" height=\"100\" /><checkbox id=\"1\" x=\"10\" y=\"10\" width=\"100\" height=\"20\" />");
    widget_item_t *box = set.id(1);
    ASSERT_NE(box, nullptr);
    wdgShowSet(set.get());
    wdgSetCallback(set.get(), recordCall);
    calls().clear();
    struct Step {
        int32 x, y, left, action, value, hover;
    } steps[] = {
        {50, 20, 0, WMMOUSE_MOVE, 0, 1},        // moving over it changes nothing
        {50, 20, 1, WMMOUSE_LEFT_DOWN, 1, 1},   // the press toggles
        {52, 21, 1, WMMOUSE_MOVE, 1, 1},        // a few pixels of jitter with the button held: nothing
        {53, 20, 1, WMMOUSE_MOVE, 1, 1},
        {150, 20, 1, WMMOUSE_MOVE, 1, 0},       // dragged out
        {60, 20, 1, WMMOUSE_MOVE, 1, 1},        // and back in: still nothing
        {60, 20, 0, WMMOUSE_LEFT_UP, 1, 1},     // released inside: nothing
        {60, 20, 1, WMMOUSE_LEFT_DOWN, 0, 1},   // the next press toggles back
        {150, 20, 1, WMMOUSE_LEFT_DOWN, 0, 0},  // a press outside is not the box's
        {60, 20, 1, WMMOUSE_MOVE, 0, 1},        // nor is a drag that starts there and comes in
    };
    for (const Step &s : steps) {
        mouseAt(set, s.x, s.y, s.left, s.action);
        EXPECT_EQ(wdgGetValue(box), s.value) << s.x << "," << s.y << " left " << s.left << " action " << s.action;
        EXPECT_EQ(box->hover, s.hover);
    }
    // The callback heard every hit, with the value after it; the window heard every event.
    std::vector<int32> values;
    int32 windowCalls = 0;
    for (const Call &c : calls()) {
        if (c.id == 1) {
            EXPECT_EQ(c.type, WDGEV_MOUSE);
            values.push_back(c.value);
        }
        // The window element has no id here, so its calls are recorded with id 0.
        windowCalls += c.id == 0;
    }
    // Two of the ten events are at x = 150, outside the box, which leaves eight calls: 0 for the
    // first move, 1 from the press up to the release, then 0 for the second press and for the drag
    // that comes in from outside.
    EXPECT_EQ(values, (std::vector<int32>{0, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(windowCalls, 10);
}

// Builds three option buttons with gid 1 and one with gid 2, then checks all four values after
// each event. Button 201 starts set and has to stay so throughout, which shows that a choice
// reaches only its own gid.
TEST(Kinds, OptionButtonsOfOneGroupIdHoldOneValue) {
    std::string xml = "<window width=\"300\" height=\"200\" />";
    // The three buttons stand at y = 10, 40 and 70. Both 102 and 103 ask for value 1, so loading
    // has to settle the conflict.
    for (int32 i = 0; i < 3; i++)
        xml += "<radiobutton id=\"" + std::to_string(101 + i) + "\" gid=\"1\" x=\"10\" y=\"" + std::to_string(10 + 30 * i) +
               "\" width=\"100\" height=\"20\"" + (i > 0 ? " value=\"1\"" : "") + " />";
    xml += "<radiobutton id=\"201\" gid=\"2\" x=\"150\" y=\"10\" width=\"100\" height=\"20\" value=\"1\" />";
    Set set(xml);
    // Elements with problems can be left out of a set, so the count is checked before widgets are
    // looked up by id and used without a null test.
    ASSERT_EQ(set.size(), 5);
    // At load the last option button with a value keeps it.
    EXPECT_EQ(wdgGetValue(set.id(101)), 0);
    EXPECT_EQ(wdgGetValue(set.id(102)), 0);
    EXPECT_EQ(wdgGetValue(set.id(103)), 1);
    wdgShowSet(set.get());
    struct Step {
        int32 x, y, left;
        int32 values[4];
    } steps[] = {
        {50, 20, 0, {0, 0, 1, 1}},  // moving over one picks nothing
        {50, 20, 1, {1, 0, 0, 1}},
        {50, 50, 1, {0, 1, 0, 1}},  // dragging over the next one picks it
        {50, 50, 0, {0, 1, 0, 1}},
    };
    // The points hit by row: y = 20 lies in button 101 (10 to 29) and y = 50 in button 102 (40 to
    // 59). Once one is chosen, the release in the last step must not clear it.
    for (const Step &s : steps) {
        mouseAt(set, s.x, s.y, s.left);
        const int32 ids[] = {101, 102, 103, 201};
        // The order of ids has to match the order of the values in the step table.
        for (int32 i = 0; i < 4; i++) EXPECT_EQ(wdgGetValue(set.id(ids[i])), s.values[i]) << s.y << " " << ids[i];
    }
}

// Applies show, hide, enable and disable to groups that contain each other or themselves. The
// operations must end in spite of the cycle and still reach the widgets at the far end of the
// nesting.
TEST(Kinds, GroupsReachTheirMembersAndNestedGroupsOnce) {
    LeakReport leaks;
    {
        // 10 contains 1, 2 and group 11; 11 contains 3 and group 10 again (a cycle), 12 contains itself;
        // 99 names no widget.
        Set set("<window width=\"200\" height=\"100\" />"
                "<label id=\"1\" /><button id=\"2\" /><checkbox id=\"3\" /><label id=\"4\" />"
                "<group id=\"10\" wid=\"1\" WID=\"99\" wid=\"2\" wid=\"11\" />"
                "<group id=\"11\" wid=\"3\" wid=\"10\" wid=\"12\" />"
                "<group id=\"12\" wid=\"12\" wid=\"4\" />");
        ASSERT_EQ(set.size(), 8);
        widget_item_t *group = set.id(10);
        // Members are kept as written and in order: wid and WID both count, and 99 keeps its place
        // although no widget has that id. The unknown id must therefore be passed over when the
        // group is used, which the zero results below confirm.
        ASSERT_EQ(group->member_count, 4);
        EXPECT_EQ(group->members[1], 99);
        wdgShowSet(set.get());
        const int32 members[] = {1, 2, 3, 4};
        struct Step {
            int32 (*operation)(widget_item_t *);
            int32 group, visible, disabled;
        } steps[] = {
            {wdgHide, 10, 0, 0},
            {wdgShow, 10, 1, 0},
            {wdgDisable, 10, 1, 1},
            {wdgEnable, 10, 1, 0},
            {wdgHide, 12, 0, 0},  // a group that contains itself
        };
        // From group 10, widgets 1 and 2 are reached directly, 3 through group 11, and 4 through
        // 11 and then 12. Each step starts from the state the one before it left.
        for (const Step &s : steps) {
            EXPECT_EQ(s.operation(set.id(s.group)), 0);
            EXPECT_EQ(wdgDrawSet(set.get()), 0);  // groups pass draw events on without changing anything
            for (int32 id : members) {
                // Group 12 holds only itself and widget 4, so hiding it says nothing about the
                // other three.
                if (s.group == 12 && id != 4) continue;
                EXPECT_EQ(set.id(id)->visible, s.visible) << "group " << s.group << " member " << id;
                EXPECT_EQ(set.id(id)->disabled, s.disabled) << "group " << s.group << " member " << id;
            }
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Kinds, TextsAreCutAtTheirBitmapsEdgeAndUpdatesKeepTheirBitmaps) {
    // At font size 40 this title is far wider than any bitmap used here, so rendering has to stop
    // at an edge.
    std::string longTitle(400, 'W');
    LeakReport leaks;
    {
        Set set("<window width=\"300\" height=\"200\" />"
                "<style id=\"1\" font-path=\"" WTEST_FONT "\" font-size=\"40\" font-encoding=\"ISO-8859-1\" />"
                "<button id=\"2\" style=\"1\" x=\"0\" y=\"0\" width=\"300\" height=\"60\" title=\"" + longTitle + "\" />"
                "<checkbox id=\"3\" style=\"1\" x=\"0\" y=\"70\" width=\"300\" height=\"30\" title=\"" + longTitle + "\" />"
                "<radiobutton id=\"4\" style=\"1\" x=\"0\" y=\"110\" width=\"300\" height=\"30\" title=\"short\" />"
                "<label id=\"5\" style=\"1\" x=\"0\" y=\"150\" width=\"100\" height=\"20\" title=\"" + longTitle + "\" />");
        ASSERT_EQ(set.size(), 6);
        // Buttons and check boxes render into a bitmap 512 wide and 64 high, whatever their own
        // size: the button is only 300 wide and its text still measures 512.
        EXPECT_EQ(set.id(2)->text_width, 512) << "a 400-letter title is cut at the bitmap's edge";
        EXPECT_EQ(set.id(3)->text_width, 512);
        EXPECT_LE(set.id(2)->text_height, 64);
        wdgShowSet(set.get());
        widget_item_t *label = set.id(5);
        // A label is different: its text is cut at the widget's own 100 x 20.
        EXPECT_EQ(label->text_width, 100);
        EXPECT_EQ(label->text_height, 20);
        // Updates render again into the widget's own bitmap; the next draws use it.
        for (int32 id : {2, 3, 4, 5}) {
            widget_item_t *widget = set.id(id);
            // The bitmap's address is kept so that the comparison below shows the new title was
            // rendered in place. A new bitmap would leave the texture manager's entry for this
            // name pointing to the old one.
            pxBitmap bitmap = widget->bitmap;
            EXPECT_EQ(wdgSetTitle(widget, "Ok"), 0);
            EXPECT_EQ(widget->bitmap, bitmap) << id;
            // The old title measured 512 or 100 on the widgets with the long text, so a width
            // below 100 shows that the measure was renewed together with the pixels.
            EXPECT_GT(widget->text_width, 0) << id;
            EXPECT_LT(widget->text_width, 100) << id;
            EXPECT_EQ(wdgDrawSet(set.get()), 0);
            EXPECT_EQ(tmGetBitmap(widget->name), bitmap) << id;
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

// Loads two sets whose labels get the same number and checks that their textures stay apart, also
// after the first set is unloaded.
TEST(Kinds, SetsNumberedAlikeKeepTheirOwnTextTextures) {
    LeakReport leaks;
    {
        // The second set numbers from one higher: its label gets the number of the first set's second label.
        Set first("<window width=\"100\" height=\"60\" /><label id=\"1\" title=\"a\" /><label id=\"2\" title=\"b\" />");
        // A set's numbers start one higher than those of the set loaded before it. If the first
        // window has n, its labels have n + 1 and n + 2; the second window then has n + 1 and its
        // label n + 2, the same as label 2 of the first set.
        Set second("<window width=\"100\" height=\"60\" /><label id=\"3\" title=\"c\" />");
        widget_item_t *mine = second.id(3), *theirs = first.id(2);
        // Without this clash the rest would prove nothing, so the test stops if the numbering ever
        // changes.
        ASSERT_EQ(mine->number, theirs->number);
        EXPECT_STRNE(mine->name, theirs->name);
        wdgShowSet(first.get());
        wdgShowSet(second.get());
        EXPECT_EQ(tmGetBitmap(theirs->name), theirs->bitmap);
        EXPECT_EQ(tmGetBitmap(mine->name), mine->bitmap);
        // From here on the widgets of the first set are gone: theirs must not be used again, only
        // mine.
        first.release();
        EXPECT_EQ(tmGetBitmap(mine->name), mine->bitmap) << "unloading one set leaves the other's texture";
        EXPECT_EQ(wdgDrawSet(second.get()), 0);
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

/* ---- drawing ---- */

TEST(Drawing, WindowFrameBorderAndCheckMarkPixels) {
    // Right after the window, blending is off: the frame's colours arrive as they are.
    Set set("<window width=\"200\" height=\"150\" bgcolor=\"203040FF\" />"
            "<style id=\"1\" btc=\"FF0000FF\" bbc=\"00FF00FF\" blc=\"0000FFFF\" brc=\"FFFF00FF\" bc=\"808080FF\""
            " fc=\"F0F0F0FF\" />"
            "<frame id=\"2\" x=\"20\" y=\"30\" width=\"100\" height=\"50\" style=\"1\" />"
            "<frame id=\"3\" x=\"130\" y=\"30\" width=\"40\" height=\"20\" bgcolor=\"102030FF\" />"
            "<checkbox id=\"4\" x=\"10\" y=\"100\" width=\"80\" height=\"20\" fgcolor=\"FFFFFFFF\" bgcolor=\"000000FF\" />"
            "<checkbox id=\"5\" x=\"100\" y=\"100\" width=\"80\" height=\"20\" fgcolor=\"FFFFFFFF\" bgcolor=\"000000FF\""
            " value=\"1\" />");
    ASSERT_EQ(set.size(), 6);
    wdgShowSet(set.get());
    Shot shot(set);
    // The four edge colours follow btc, bbc, blc and brc of style 1. They all differ, so a corner
    // pixel tells which strip was drawn last; the corners below fix the order as left, top, right,
    // bottom.
    const Rgba window{0x20, 0x30, 0x40, 255}, top{255, 0, 0, 255}, bottom{0, 255, 0, 255}, left{0, 0, 255, 255},
        right{255, 255, 0, 255}, fill{128, 128, 128, 255};
    struct Pixel {
        int x, y;
        Rgba color;
        const char *what;
    } pixels[] = {
        {5, 5, window, "window background"},
        {19, 50, window, "left of the frame"},
        {120, 50, window, "right of the frame"},
        {60, 29, window, "above the frame"},
        {60, 80, window, "below the frame"},
        {20, 30, top, "top-left corner: the top strip comes after the left one"},
        {60, 30, top, "top edge"},
        {119, 30, right, "top-right corner: the right strip comes after the top one"},
        {20, 31, left, "left edge"},
        {20, 78, left, "left edge, last row"},
        {119, 78, right, "right edge, last row"},
        {20, 79, bottom, "bottom-left corner"},
        {60, 79, bottom, "bottom edge"},
        {119, 79, bottom, "bottom-right corner"},
        {21, 31, fill, "inside"},
        {118, 78, fill, "inside, last"},
        {131, 31, Rgba{0x10, 0x20, 0x30, 255}, "a frame without style"},
        {130, 30, Rgba{0, 0, 0, 255}, "its border colours are transparent black: blending is off"},
    };
    // The styled frame covers columns 20 to 119 and rows 30 to 79, since 20 + 100 - 1 = 119 and 30
    // + 50 - 1 = 79. Points 19, 120, 29 and 80 are therefore the first ones outside it.
    for (const Pixel &p : pixels) EXPECT_EQ(shot.at(p.x, p.y), p.color) << p.what << " at " << p.x << "," << p.y;
    // Check boxes: c = top - (20 - 10) / 2; the mark covers columns x+8..x+12 and rows c-8..c-4 (GL), that
    // is window rows y+8..y+12 for a height of 20.
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(shot.at(10 + 5, 105), white) << "the box's outer square";
    EXPECT_EQ(shot.at(10 + 10, 107), black) << "the box's inside";
    // Both boxes are walked with the same offsets, one starting at x = 10 and unset, the other at
    // x = 100 and set, so only the value explains the difference.
    for (int y = 108; y <= 112; y++) {
        for (int x = 8; x <= 12; x++) {
            EXPECT_EQ(shot.at(10 + x, y), black) << "no mark while unset at " << x << "," << y;
            EXPECT_EQ(shot.at(100 + x, y), white) << "the mark of a set box at " << x << "," << y;
        }
    }
    // Columns 7 and 13 and row 107 are the nearest ones outside the mark, which keeps it from
    // growing unnoticed.
    EXPECT_EQ(shot.at(100 + 7, 110), black);
    EXPECT_EQ(shot.at(100 + 13, 110), black);
    EXPECT_EQ(shot.at(100 + 10, 107), black);
}

TEST(Drawing, WindowBackgroundPictureFillsTheWindow) {
    testutil::ScratchDir dir("widget-bg");
    // The picture has a single colour, so stretching it from 16 x 16 to the window cannot change a
    // pixel, whichever filter is used.
    ASSERT_TRUE(picture(dir.file("bg.png"), "-size 16x16 xc:'#C08040'"));
    struct Case {
        std::string attributes;
        Rgba color;
    } cases[] = {
        {"bg=\"" + dir.file("bg.png") + "\" bgfilter=\"nearest\" fgcolor=\"FFFFFFFF\"", {0xC0, 0x80, 0x40, 255}},
        {"bg=\"" + dir.file("missing.png") + "\" fgcolor=\"FFFFFFFF\"", {0x10, 0x20, 0x30, 255}},
    };
    LeakReport leaks;
    for (const Case &c : cases) {
        Set set("<window width=\"64\" height=\"48\" bgcolor=\"102030FF\" " + c.attributes + " />");
        wdgShowSet(set.get());
        Shot shot(set);
        // The points include the last column, 63, and the last row, 47, where a picture that did
        // not reach the window's edge would let the background colour through. With the missing
        // file it is that background colour which has to show everywhere.
        for (int y : {0, 23, 47})
            for (int x : {0, 31, 63}) EXPECT_EQ(shot.at(x, y), c.color) << c.attributes << " at " << x << "," << y;
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Drawing, ProgressBarFillsItsFractionAndShowsThePercentage) {
    struct Case {
        const char *value;
        int filled;
        const char *text;
    } cases[] = {
        {"0.5", 100, "50.0%"},
        {"1.5", 200, "150.0%"},
        {"0", 0, "0.0%"},
        {"0.123", 24, "12.3%"},
    };
    // The bar is 203 wide, of which 200 columns can be filled. 0.123 gives 24.6 and fills 24, as
    // the fraction is dropped. A value of 1.5 stops at 200 filled columns, while the text still
    // says 150.0%.
    for (const Case &c : cases) {
        // Two bars with the same place and value are loaded, one without a font and one with the
        // style's. Only one is visible for each picture taken, so the filled columns can be
        // counted without text over them.
        Set set(std::string("<window width=\"260\" height=\"80\" bgcolor=\"000000FF\" />"
                            "<progress id=\"1\" x=\"20\" y=\"20\" width=\"203\" height=\"30\" value=\"") + c.value +
                "\" fgcolor=\"FF0000FF\" bgcolor=\"0000FFFF\" />"
                "<style id=\"2\" font-path=\"" WTEST_FONT "\" font-size=\"12\" font-encoding=\"ISO-8859-1\""
                " text-halign=\"left\" text-valign=\"top\" fc=\"FF0000FF\" bc=\"0000FFFF\" />"
                "<progress id=\"3\" x=\"20\" y=\"20\" width=\"203\" height=\"30\" value=\"" + c.value +
                "\" style=\"2\" />");
        ASSERT_EQ(set.size(), 4);
        wdgShowSet(set.get());
        wdgHide(set.id(3));
        {
            // Without a font: the bar alone. Row y + 3 lies inside the bar, above any text.
            Shot shot(set);
            int red = 0;
            // Red is counted over the whole window row, not just the bar, so a fill that runs past
            // the bar would raise the count.
            for (int x = 0; x < shot.width(); x++) red += shot.at(x, 23) == (Rgba{255, 0, 0, 255});
            EXPECT_EQ(red, c.filled) << c.value;
            // An empty bar has no first red column and a full one no background column after it,
            // so these two points are checked only in between. For 0.5 they are columns 22 and
            // 122.
            if (c.filled > 0 && c.filled < 200) {
                EXPECT_EQ(shot.at(22, 23), (Rgba{255, 0, 0, 255})) << "the bar starts at x + 2";
                EXPECT_EQ(shot.at(22 + c.filled, 23), (Rgba{0, 0, 255, 255})) << "and has the background after it";
            }
        }
        // With the style's font the text is the percentage, rendered like the font renderer renders it.
        wdgHide(set.id(1));
        wdgShow(set.id(3));
        Shot shot(set);
        widget_item_t *bar = set.id(3);
        // The expected text is rendered into a bitmap of the size the widget uses, with the
        // widget's own font object. sameBytes needs equal sizes, so this has to change together
        // with the widget's bitmap.
        pxBitmap expected = txCreateDummy(2, 512, 64);
        ft_font_t *font = bar->style.font;
        ASSERT_NE(font, nullptr);
        int32 tw = 0, th = 0;
        ASSERT_EQ(ftRender(font, expected, c.text, &tw, &th), 0);
        EXPECT_TRUE(sameBytes(bar->bitmap, expected)) << c.text;
        EXPECT_EQ(bar->text_width, tw);
        EXPECT_EQ(bar->text_height, th);
        // This bitmap was created by the test and never given to the texture manager, so the test
        // has to free it in each round.
        txFree(&expected);
    }
}

TEST(Drawing, LabelTextStaysInsideItsRectangle) {
    Set set("<window width=\"240\" height=\"120\" bgcolor=\"000000FF\" />"
            "<font id=\"1\" name=\"" WTEST_FONT "\" size=\"16\" encoding=\"ISO-8859-1\" />"
            "<label id=\"2\" fontid=\"1\" x=\"30\" y=\"40\" width=\"150\" height=\"24\" title=\"Hello, world\""
            " color=\"FFFFFFFF\" bgcolor=\"000000FF\" />");
    ASSERT_EQ(set.size(), 3);
    wdgShowSet(set.get());
    widget_item_t *label = set.id(2);
    // These minimum sizes make sure that text was rendered at all before its extent is used to
    // sort the pixels below.
    EXPECT_GT(label->text_width, 40);
    EXPECT_GT(label->text_height, 8);
    Shot shot(set);
    int inside = 0, outside = 0;
    for (int y = 0; y < shot.height(); y++) {
        for (int x = 0; x < shot.width(); x++) {
            // Window and label share a black background, so whatever is not black must come from
            // the text.
            if (shot.at(x, y) == (Rgba{0, 0, 0, 255})) continue;
            // The limit is the measured text, not the label's 150 x 24, so the test also holds
            // text_width and text_height to what is really drawn.
            bool in = x >= label->x && x < label->x + label->text_width && y >= label->y &&
                      y < label->y + label->text_height;
            (in ? inside : outside)++;
        }
    }
    // Both counts are needed: a label that draws nothing would pass the check for zero pixels
    // outside.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    // A hidden label draws nothing.
    wdgHide(label);
    Shot hidden(set);
    EXPECT_EQ(hidden.at(label->x + 2, label->y + label->text_height / 2), (Rgba{0, 0, 0, 255}));
}

// Runs a table of calls twice and checks both the return value and the last error code, because a
// call could return 0 and still leave a code behind for a later caller to trip over.
TEST(Kinds, CallsThatSucceedLeaveNoErrorCode) {
    LeakReport leaks;
    {
        Set set("<window width=\"200\" height=\"100\" />"
                "<style id=\"1\" font-path=\"" WTEST_FONT "\" font-size=\"12\" font-encoding=\"ISO-8859-1\" />"
                "<label id=\"2\" style=\"1\" title=\"not shown yet\" />"
                "<progress id=\"3\" style=\"1\" x=\"10\" y=\"10\" width=\"100\" height=\"20\" value=\"0.5\" />"
                "<button id=\"4\" style=\"1\" title=\"b\" /><checkbox id=\"5\" style=\"1\" title=\"c\" />");
        ASSERT_EQ(set.size(), 6);
        widget_item_t *label = set.id(2), *bar = set.id(3);
        // The closures take label, bar and set by reference, so these must stay alive and in scope
        // until both rounds are over.
        struct Case {
            const char *what;
            std::function<int32()> call;
        } cases[] = {
            {"wdgSetSize", [&] { return wdgSetSize(label, 120, 30); }},
            {"wdgSetPos", [&] { return wdgSetPos(label, 4, 5); }},
            {"wdgUpdate", [&] { return wdgUpdate(label); }},
            {"wdgSetTitle", [&] { return wdgSetTitle(label, "still not shown"); }},
            {"wdgSetFgColor", [&] { return wdgSetFgColor(label, "FF0000FF"); }},
            {"wdgSetBgColorRGBA", [&] { return wdgSetBgColorRGBA(label, 1, 2, 3, 255); }},
            {"wdgSetTextColor", [&] { return wdgSetTextColor(label, "00FF00FF"); }},
            {"wdgSetBorderTopColorRGBA", [&] { return wdgSetBorderTopColorRGBA(label, 9, 9, 9, 9); }},
            {"wdgSetTitle on a button", [&] { return wdgSetTitle(set.id(4), "B"); }},
            {"wdgSetTitle on a check box", [&] { return wdgSetTitle(set.id(5), "C"); }},
            {"progress bar's first draw", [&] { return wdgEnableAndDraw(bar); }},
        };
        for (int round = 0; round < 2; round++) {  // before the set is shown, then while it is
            if (round == 1) {
                ASSERT_EQ(wdgShowSet(set.get()), 0);
            }
            for (const Case &c : cases) {
                // The set has not been shown in the first round, so the bar is made visible by
                // hand before it is drawn. The case is found by its text, so renaming it in the
                // table means changing it here as well.
                if (round == 0 && std::string(c.what) == "progress bar's first draw") bar->visible = 1;
                EXPECT_EQ(c.call(), 0) << c.what;
                // The code is read straight after each call, before another call can replace it
                // and blur which one set it.
                EXPECT_EQ(errGetLastError(), 0) << c.what << (round ? " (shown)" : " (not shown)");
            }
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

// Changes the source of a picture already on screen twice, first to a good file and then to a
// missing one, and reads the same pixel after each change. The point (20, 20) lies inside the
// picture, which covers 10 to 29 both ways.
TEST(Drawing, NewSourceOfAShownPictureIsDrawnAtOnce) {
    testutil::ScratchDir dir("widget-source");
    ASSERT_TRUE(picture(dir.file("red.png"), "-size 20x20 xc:red"));
    ASSERT_TRUE(picture(dir.file("blue.png"), "-size 20x20 xc:blue"));
    LeakReport leaks;
    {
        Set set("<window width=\"100\" height=\"60\" bgcolor=\"000000FF\" />"
                "<img id=\"1\" src=\"" + dir.file("red.png") + "\" x=\"10\" y=\"10\" fgcolor=\"FFFFFFFF\" />");
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        EXPECT_EQ(Shot(set).at(20, 20), (Rgba{255, 0, 0, 255}));
        ASSERT_EQ(wdgSetSource(set.id(1), dir.file("blue.png").c_str()), 0);
        EXPECT_EQ(errGetLastError(), 0);
        EXPECT_EQ(Shot(set).at(20, 20), (Rgba{0, 0, 255, 255})) << "the new picture, without showing it again";
        // This image was the only user of red.png, so changing the source has to drop the texture
        // manager's entry at once and not when the set is unloaded.
        EXPECT_EQ(tmFind(dir.file("red.png").c_str()), nullptr) << "the old picture is let go";
        // A file that cannot be loaded is not an error of the call, which still returns 0; what
        // shows is the window's black background.
        ASSERT_EQ(wdgSetSource(set.id(1), dir.file("missing.png").c_str()), 0);
        EXPECT_EQ(Shot(set).at(20, 20), (Rgba{0, 0, 0, 255})) << "a picture that does not load leaves it blank";
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Kinds, TextureNamesHaveOneOwnerEach) {
    LeakReport leaks;
    {
        // Numbers are element counter + sets loaded: in the next set the window gets base + 1, the style
        // base + 2 and the label base + 3.
        int32 base = 0;
        {
            // The probe is loaded only to read the current number and is unloaded at the end of
            // its block. The set under test has to be the next one loaded, or base + 3 would no
            // longer be its label's number.
            Set probe("<window width=\"10\" height=\"10\" />");
            base = probe.at(0)->number;
        }
        // This is the texture name the label will make for itself: with a base of 7 the label gets
        // number 10 and the name label-10.
        std::string labelTexture = "label-" + std::to_string(base + 3);
        // Two clashes are built in: bars 3 and 4 ask for the same name, and bar 5 asks for the
        // name the label makes for itself.
        Set set("<window width=\"300\" height=\"120\" bgcolor=\"000000FF\" />"
                "<style id=\"1\" font-path=\"" WTEST_FONT "\" font-size=\"12\" font-encoding=\"ISO-8859-1\" />"
                "<label id=\"2\" style=\"1\" x=\"10\" y=\"10\" width=\"200\" height=\"20\" title=\"label text\""
                " color=\"FFFFFFFF\" />"
                "<progress id=\"3\" style=\"1\" name=\"bar\" x=\"10\" y=\"40\" width=\"200\" height=\"20\" value=\"0.25\" />"
                "<progress id=\"4\" style=\"1\" name=\"bar\" x=\"10\" y=\"70\" width=\"200\" height=\"20\" value=\"0.75\" />"
                "<progress id=\"5\" style=\"1\" name=\"" + labelTexture + "\" x=\"10\" y=\"95\" width=\"200\""
                " height=\"20\" value=\"0.5\" />");
        ASSERT_EQ(set.size(), 6);
        ASSERT_EQ(set.id(2)->number, base + 3);
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        // Drawing and changing the title take turns so that each texture is written again several
        // times. If two widgets shared a name, the later writer would replace the other's entry,
        // and the lookups below would return the wrong bitmap.
        for (int round = 0; round < 3; round++) {
            ASSERT_EQ(wdgDrawSet(set.get()), 0);
            ASSERT_EQ(wdgSetTitle(set.id(2), round % 2 ? "label text" : "other text"), 0);
        }
        for (int32 id : {2, 3, 4, 5}) {
            widget_item_t *widget = set.id(id);
            // The lookup by name has to return this widget's own bitmap; together with the
            // different names below, that gives each texture one owner.
            EXPECT_EQ(tmGetBitmap(widget->name), widget->bitmap) << "widget " << id << " owns texture " << widget->name;
            for (int32 other : {2, 3, 4, 5}) {
                if (other == id) continue;
                EXPECT_STRNE(widget->name, set.id(other)->name) << id << " and " << other;
            }
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Drawing, APictureSharedByTwoDialogsStaysWhileOneIsUnloaded) {
    testutil::ScratchDir dir("widget-shared");
    ASSERT_TRUE(picture(dir.file("green.png"), "-size 20x20 xc:lime"));
    // The same description is loaded twice and names the file twice, so four widgets in two
    // windows depend on one picture. The images cover columns 10 to 29 and 40 to 59, hence the
    // sample points 20 and 50.
    std::string xml = "<window width=\"80\" height=\"60\" bgcolor=\"000000FF\" />"
                      "<img id=\"1\" src=\"" + dir.file("green.png") + "\" x=\"10\" y=\"10\" fgcolor=\"FFFFFFFF\" />"
                      "<img id=\"2\" src=\"" + dir.file("green.png") + "\" x=\"40\" y=\"10\" fgcolor=\"FFFFFFFF\" />";
    LeakReport leaks;
    {
        Set first(xml), second(xml);
        ASSERT_EQ(wdgShowSet(first.get()), 0);
        ASSERT_EQ(wdgShowSet(second.get()), 0);
        const Rgba green{0, 255, 0, 255};
        for (const Set *set : {&first, &second}) {
            Shot shot(*set);
            EXPECT_EQ(shot.at(20, 20), green);
            EXPECT_EQ(shot.at(50, 20), green);
        }
        // Two of the four users go away here. The picture must outlast them, because the second
        // set is drawn from it afterwards.
        first.release();
        Shot shot(second);
        EXPECT_EQ(shot.at(20, 20), green) << "the other dialog's picture is still there";
        EXPECT_EQ(shot.at(50, 20), green);
        // Right pixels alone would not show a stale pointer, so the surviving widget's bitmap is
        // also compared with the manager's current entry.
        EXPECT_EQ(second.id(1)->bitmap, tmGetBitmap(dir.file("green.png").c_str())) << "its record is the manager's";
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

// Counts the window manager's windows by walking its list to the end; an empty list gives 0. Its
// caller compares with a count taken beforehand, so windows that are already open do not matter.
static int32 windowCount() {
    int32 n = 0;
    for (SYS_List_p node = wmGetWindowList(); node != nullptr; node = node->next) n++;
    return n;
}

// Two windows with pictures between them: unloading releases every widget, each picture while its window's
// context still exists, and the windows last.
TEST(Drawing, ASetWithWindowsBetweenItsWidgetsUnloadsWhole) {
    testutil::ScratchDir dir("widget-unload");
    ASSERT_TRUE(picture(dir.file("red.png"), "-size 8x8 xc:red"));
    ASSERT_TRUE(picture(dir.file("blue.png"), "-size 8x8 xc:blue"));
    std::string xml = "<window width=\"40\" height=\"30\" />"
                      "<img id=\"1\" src=\"" + dir.file("red.png") + "\" />"
                      "<label id=\"2\" title=\"between\" />"
                      "<window width=\"40\" height=\"30\" />"
                      "<img id=\"3\" src=\"" + dir.file("blue.png") + "\" />";
    LeakReport leaks;
    int32 windowsBefore = windowCount();
    {
        Set set(xml);
        ASSERT_EQ(set.size(), 5);
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        EXPECT_EQ(windowCount(), windowsBefore + 2);
        // The blue picture belongs to the second window; finding it here shows that it was loaded,
        // so its absence after the block means it was released.
        EXPECT_NE(tmGetBitmap(dir.file("blue.png").c_str()), nullptr);
    }
    EXPECT_EQ(windowCount(), windowsBefore);
    EXPECT_EQ(tmGetBitmap(dir.file("red.png").c_str()), nullptr);
    EXPECT_EQ(tmGetBitmap(dir.file("blue.png").c_str()), nullptr);
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Drawing, SixteenBitPicturesAreDrawnLikeAnyOther) {
    testutil::ScratchDir dir("widget-16bit");
    // ImageMagick writes 16-bit samples: a grey picture, and an RGB picture with distinct channels.
    ASSERT_EQ(system(("convert -size 16x16 xc:'gray(40%)' -depth 16 -define png:color-type=0 '" +
                      dir.file("grey16.png") + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(system(("convert -size 16x16 xc:'rgb(200,100,50)' -depth 16 PNG48:'" + dir.file("rgb16.png") +
                      "' >/dev/null 2>&1").c_str()), 0);
    // A picture button shows a quarter of its picture, so 64 rows give a button of 16. The whole
    // picture has one colour, so the result does not depend on the button's state.
    ASSERT_EQ(system(("convert -size 16x64 xc:'rgb(10,220,30)' -depth 16 PNG48:'" + dir.file("button16.png") +
                      "' >/dev/null 2>&1").c_str()), 0);
    // Grey at 40% is 0.4 x 255 = 102 in eight bits.
    const Rgba grey{102, 102, 102, 255}, rgb{200, 100, 50, 255}, green{10, 220, 30, 255};
    struct Case {
        std::string xml;
        int x, y;
        Rgba color;
    } cases[] = {
        {"<window width=\"60\" height=\"40\" bgcolor=\"000000FF\" /><img src=\"" + dir.file("grey16.png") +
             "\" x=\"10\" y=\"10\" fgcolor=\"FFFFFFFF\" />", 15, 15, grey},
        {"<window width=\"60\" height=\"40\" bgcolor=\"000000FF\" /><img src=\"" + dir.file("rgb16.png") +
             "\" x=\"10\" y=\"10\" fgcolor=\"FFFFFFFF\" />", 15, 15, rgb},
        {"<window width=\"60\" height=\"40\" bgcolor=\"000000FF\" bg=\"" + dir.file("rgb16.png") +
             "\" fgcolor=\"FFFFFFFF\" />", 30, 20, rgb},
        {"<window width=\"60\" height=\"40\" bgcolor=\"000000FF\" /><button src=\"" + dir.file("button16.png") +
             "\" x=\"10\" y=\"10\" fgcolor=\"FFFFFFFF\" />", 15, 15, green},
    };
    LeakReport leaks;
    for (const Case &c : cases) {
        Set set(c.xml);
        ASSERT_EQ(wdgShowSet(set.get()), 0);
        Shot shot(set);
        Rgba got = shot.at(c.x, c.y);
        // A difference of 1 is allowed for rounding between 16 and 8 bits. Using the wrong byte or
        // channel of a sample would miss by far more in the coloured pictures, whose channels
        // differ widely.
        EXPECT_NEAR(got.r, c.color.r, 1) << c.xml;
        EXPECT_NEAR(got.g, c.color.g, 1) << c.xml;
        EXPECT_NEAR(got.b, c.color.b, 1) << c.xml;
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

namespace {

// A key event of the set's window, handed to its dispatcher as the window manager would.
void keyAt(const Set &set, int32 code, int32 action) {
    // The braces set the remaining fields to zero, so the dispatcher does not see leftover values
    // in parts of the event that a key does not use.
    wm_event_t event{};
    event.type = WMEV_KEY;
    event.window = set.window();
    event.key.action = action;
    event.key.code = code;
    wdgDispatch(&event);
}

// Gives a full keystroke, down and then up. Tests that need a key held, such as Shift or a
// repeating Space, call keyAt for each half.
void press(const Set &set, int32 code) {
    keyAt(set, code, WMKEY_DOWN);
    keyAt(set, code, WMKEY_UP);
}

const int32 kTab = 38, kShift = 75, kSpace = 95;

// Returns the id of the first focused widget in the set's order, or -1 if none has the focus.
int32 focusedId(const Set &set) {
    for (int32 i = 0; i < set.size(); i++)
        if (set.at(i)->focused) return set.at(i)->id;
    return -1;
}

}  // namespace

// Walks the focus through a window with each kind of control, then uses Space on them. The steps
// follow on from one another, so the numbers in the comments after the key presses give the widget
// that has the focus at that point.
TEST(Keyboard, TabMovesAVisibleFocusAndSpacePressesOrToggles) {
    Set set("<window width=\"300\" height=\"160\" bgcolor=\"000000FF\" />"
            "<label id=\"1\" title=\"not a control\" />"
            "<button id=\"2\" x=\"10\" y=\"10\" width=\"80\" height=\"24\" bgcolor=\"000000FF\" color=\"FFFFFFFF\" />"
            "<checkbox id=\"3\" x=\"10\" y=\"40\" width=\"100\" height=\"20\" color=\"FFFFFFFF\" />"
            "<checkbox id=\"4\" x=\"10\" y=\"70\" width=\"100\" height=\"20\" />"
            "<radiobutton id=\"5\" gid=\"1\" x=\"150\" y=\"10\" width=\"100\" height=\"20\" value=\"1\" />"
            "<radiobutton id=\"6\" gid=\"1\" x=\"150\" y=\"40\" width=\"100\" height=\"20\" />");
    ASSERT_EQ(set.size(), 7);
    ASSERT_EQ(wdgShowSet(set.get()), 0);
    wdgDisable(set.id(4));  // disabled controls are passed over
    wdgSetCallback(set.get(), recordCall);
    EXPECT_EQ(focusedId(set), -1) << "no focus before the keyboard is used";
    struct Step {
        int32 key;
        bool shift;
        int32 focused;
    } steps[] = {
        {kTab, false, 2}, {kTab, false, 3}, {kTab, false, 5}, {kTab, false, 6},
        {kTab, false, 2},  // round the end
        {kTab, true, 6},   // Shift+Tab goes back
        {kTab, true, 5},
    };
    // The focus follows the order of the elements: the first Tab lands on 2, the label is passed
    // over, and after 3 comes 5 because 4 is disabled.
    for (const Step &s : steps) {
        if (s.shift) keyAt(set, kShift, WMKEY_DOWN);
        press(set, s.key);
        // Shift has to be released again, or the Tabs that follow would keep moving backwards.
        if (s.shift) keyAt(set, kShift, WMKEY_UP);
        EXPECT_EQ(focusedId(set), s.focused);
    }
    // Space on an option button chooses it; on a check box it toggles; on a button the callback hears a
    // press of the left button, as the dialogs expect of a click.
    press(set, kTab);  // 6
    calls().clear();
    press(set, kSpace);
    // Buttons 5 and 6 share gid 1, so choosing 6 must also clear 5, which was set at load, just as
    // a click would.
    EXPECT_EQ(wdgGetValue(set.id(6)), 1);
    EXPECT_EQ(wdgGetValue(set.id(5)), 0);
    press(set, kTab);  // 2
    press(set, kTab);  // 3
    EXPECT_EQ(focusedId(set), 3);
    press(set, kSpace);
    EXPECT_EQ(wdgGetValue(set.id(3)), 1);
    keyAt(set, kSpace, WMKEY_DOWN);  // held: auto-repeat gives more downs, the release counts once
    keyAt(set, kSpace, WMKEY_DOWN);
    keyAt(set, kSpace, WMKEY_UP);
    // The box held 1 before, so 0 means exactly one toggle; acting on both downs would have
    // brought it back to 1.
    EXPECT_EQ(wdgGetValue(set.id(3)), 0);
    press(set, kTab);
    press(set, kTab);
    press(set, kTab);  // 2
    ASSERT_EQ(focusedId(set), 2);
    calls().clear();
    press(set, kSpace);
    bool buttonPressed = false;
    for (const Call &c : calls()) buttonPressed = buttonPressed || (c.id == 2 && c.type == WMEV_MOUSE && c.left == 1);
    EXPECT_TRUE(buttonPressed);
    // The focus is seen: a frame two pixels inside the focused button, in its text colour.
    Shot shot(set);
    // The button covers columns 10 to 89 and rows 10 to 33, so two pixels inside, the frame runs
    // from (12, 12) to (87, 31). The three points are two opposite corners and the top edge.
    EXPECT_EQ(shot.at(12, 12), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(shot.at(50, 12), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(shot.at(87, 31), (Rgba{255, 255, 255, 255}));
    EXPECT_FALSE(shot.at(50, 20) == (Rgba{255, 255, 255, 255})) << "only a frame";
    // Once the keyboard is in use a click moves the focus.
    mouseAt(set, 50, 50, 1, WMMOUSE_LEFT_DOWN);
    // The focus was on button 2 and the point (50, 50) lies in check box 3, so the change comes
    // from the click alone.
    EXPECT_EQ(focusedId(set), 3);
}

// Draws a set check box and a set option button of the same size in the same colours, so that the
// pixels differ only through the shape. Neither has an id, because only the picture is examined.
TEST(Drawing, OptionButtonsHaveARoundMarkAndCheckBoxesASquareOne) {
    Set set("<window width=\"200\" height=\"60\" bgcolor=\"000000FF\" />"
            "<checkbox x=\"10\" y=\"10\" width=\"80\" height=\"20\" fgcolor=\"FFFFFFFF\" bgcolor=\"000000FF\""
            " value=\"1\" />"
            "<radiobutton x=\"100\" y=\"10\" width=\"80\" height=\"20\" fgcolor=\"FFFFFFFF\" bgcolor=\"000000FF\""
            " value=\"1\" />");
    ASSERT_EQ(set.size(), 3);
    wdgShowSet(set.get());
    Shot shot(set);
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // The box spans columns x+5..x+14 and rows y+5..y+14 (height 20).
    EXPECT_EQ(shot.at(10 + 5, 15), white) << "the check box's corner";
    // The two opposite corners of the ten-pixel box, (5, 5) and (14, 14) from the widget's origin,
    // must stay background, which rules out a square outline.
    EXPECT_EQ(shot.at(100 + 5, 15), black) << "an option button has no corners";
    EXPECT_EQ(shot.at(100 + 14, 24), black);
    EXPECT_EQ(shot.at(100 + 5, 19), white) << "its ring, left";
    EXPECT_EQ(shot.at(100 + 9, 15), white) << "its ring, top";
    EXPECT_EQ(shot.at(100 + 7, 17), black) << "inside the ring";
    // A box ten pixels wide has its centre between columns 9 and 10, so the mark is checked on
    // both sides of it.
    EXPECT_EQ(shot.at(100 + 9, 19), white) << "the round mark";
    EXPECT_EQ(shot.at(100 + 10, 20), white);
}
