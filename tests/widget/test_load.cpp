// Loading widget sets and their attributes on a virtual display of the suite's own: element names, document
// order, automatic numbers, init failures, detached sets, unreadable documents, the attribute vocabulary,
// VALUE, STYLE and FONTID references; every load and unload checked against the leak report.
#include "widgettest.h"

using namespace wtest;

namespace {

const auto *environment = ::testing::AddGlobalTestEnvironment(new Environment);

const char *const kWindow = "<window width=\"200\" height=\"100\" />";

float byte(int value) { return (float)value * 0.003921569f; }

}  // namespace

/* ---- loading ---- */

TEST(Loading, ElementNamesMatchAnyCaseUnknownOnesAreIgnoredAndOrderIsKept) {
    LeakReport leaks;
    {
        LogSince log;
        Set set(std::string("<?xml version=\"1.0\"?>\n<!-- a comment -->\n") + kWindow +
                "<label id=\"1\" /><LABEL id=\"2\" /><Label id=\"3\" /><blink id=\"9\" /><Frame id=\"4\" />"
                "<lInE id=\"5\" /><unknown><group id=\"6\" /></unknown>");
        ASSERT_NE(set.get(), nullptr);
        EXPECT_EQ(set.code(), 0);
        const int32 kinds[] = {WDG_WINDOW, WDG_LABEL, WDG_LABEL, WDG_LABEL, WDG_FRAME, WDG_LINE, WDG_GROUP};
        ASSERT_EQ(set.size(), 7);
        for (int32 i = 0; i < 7; i++) {
            EXPECT_EQ(set.at(i)->kind_code, kinds[i]) << i;
            EXPECT_EQ(set.at(i)->kind->code, kinds[i]) << i;
            if (i > 0) {
                EXPECT_EQ(set.at(i)->id, i) << "document order";
            }
        }
        EXPECT_EQ(log.text().find("blink"), std::string::npos) << "unknown elements log nothing";
        EXPECT_EQ(log.text().find("unknown"), std::string::npos);
        // Everyone after the window knows the set's first node and the window.
        for (int32 i = 1; i < 7; i++) {
            EXPECT_EQ(set.at(i)->set, set.get());
            EXPECT_EQ(set.at(i)->parent_window, set.window());
        }
        EXPECT_EQ(set.at(0)->set, nullptr);
        EXPECT_EQ((SYS_List_p)wmOptions(set.window(), WMOPT_GET_USER_DATA, 0), set.get());
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Loading, NumbersCountElementsFromTheNumberOfSetsLoaded) {
    LeakReport leaks;
    {
        // Numbers are element counter + sets loaded: every set starts one higher than the one before, and a
        // failing element still uses its number.
        Set first(std::string(kWindow) + "<label /><button gcolor=\"1\" /><label />");
        Set second(std::string(kWindow) + "<label />");
        ASSERT_EQ(first.size(), 3);
        ASSERT_EQ(second.size(), 2);
        int32 base = first.at(0)->number;
        EXPECT_EQ(first.at(1)->number, base + 1);
        EXPECT_EQ(first.at(2)->number, base + 3) << "the dropped button used up its number";
        EXPECT_EQ(second.at(0)->number, base + 1);
        EXPECT_EQ(second.at(1)->number, base + 2);
        // Equal numbers in two sets still give the text kinds textures of their own.
        EXPECT_STRNE(first.at(1)->name, second.at(1)->name);
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Loading, FailedElementsAreLoggedDroppedAndReleasedWhileTheRestLoads) {
    struct Case {
        const char *element;
        const char *logLine;
    } cases[] = {
        {"<button id=\"7\" title=\"x\" gcolor=\"FF0000FF\" />", "! unknown parameter: gcolor(FF0000FF)"},
        {"<label id=\"7\" title=\"a title\" bogus=\"1\" />", "! unknown parameter: bogus(1)"},
        {"<label id=\"7\" title=\"t\" fontid=\"99\" />", "[widget][label]"},
        {"<checkbox id=\"7\" title=\"t\" fontid=\"99\" />", "! requested font do not be there."},
        {"<radiobutton id=\"7\" title=\"t\" fontid=\"99\" />", "! requested font do not be there."},
        {"<button id=\"7\" title=\"t\" fontid=\"99\" />", "! requested font do not be there."},
        {"<font id=\"7\" name=\"" WTEST_FONT "\" size=\"12\" />", "! not enough memory for font."},
        {"<style id=\"7\" font-path=\"" WTEST_FONT "\" font-encoding=\"klingon\" />",
         "! not enough memory for font."},
        {"<label id=\"7\" width=\"0\" title=\"t\" />", "! error in initialization: LABEL"},
        {"<label id=\"7\" height=\"-5\" title=\"t\" />", "! error in initialization: LABEL"},
        {"<label id=\"7\" width=\"100000\" height=\"100000\" title=\"t\" />", "! error in initialization: LABEL"},
        {"<group id=\"7\" wid=\"1\" style=\"1\" />", "! requested item isn't style."},
    };
    for (const Case &c : cases) {
        LeakReport leaks;
        {
            LogSince log;
            Set set(std::string(kWindow) + "<label id=\"1\" title=\"before\" />" + c.element +
                    "<label id=\"2\" title=\"after\" />");
            ASSERT_NE(set.get(), nullptr) << c.element;
            EXPECT_EQ(set.size(), 3) << c.element;
            EXPECT_EQ(wdgFind(set.get(), 7), nullptr) << c.element;
            EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
            EXPECT_NE(set.id(2), nullptr) << c.element;
            EXPECT_TRUE(log.has(c.logLine)) << c.element << "\n" << log.text();
            EXPECT_TRUE(log.has("[widget][widget.cpp:")) << log.text();
            EXPECT_TRUE(log.has("! error in initialization: ")) << c.element;
        }
        EXPECT_EQ(joined(leaks.added()), "") << c.element;
    }
}

TEST(Loading, ASetWithoutWindowStaysDetached) {
    LeakReport leaks;
    {
        Set set("<label id=\"1\" title=\"alone\" /><frame id=\"2\" />");
        ASSERT_NE(set.get(), nullptr);
        EXPECT_EQ(set.code(), ERR_NO_SUCH_ITEM);
        EXPECT_EQ(set.size(), 2);
        EXPECT_EQ(set.id(2)->parent_window, nullptr);
        EXPECT_EQ(wdgFindKind(set.get(), WDG_WINDOW), nullptr);
        EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
        // Showing and drawing need no window and swap nothing.
        EXPECT_EQ(wdgShowSet(set.get()), 0);
        EXPECT_EQ(wdgDrawSet(set.get()), 0);
        EXPECT_EQ(wdgHideSet(set.get()), 0);
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Loading, UnreadableDocumentsGiveNullWithTheCodeAndLeakNothing) {
    testutil::ScratchDir dir("widget-unreadable");
    testutil::writeFile(dir.file("empty.xml"), "");
    testutil::writeFile(dir.file("broken.xml"), "<window width=\"10\" <<< height=");
    // The file layer's own code for a missing file.
    EXPECT_EQ(SYS_FileOpen(dir.file("missing.xml").c_str(), SYS_FILE_TEXT), nullptr);
    int32 missing = errGetLastError();
    ASSERT_NE(missing, 0);
    LeakReport leaks;
    {
        EXPECT_EQ(wdgLoad(WDG_SOURCE_FILE, dir.file("missing.xml").c_str()), nullptr);
        EXPECT_EQ(errGetLastError(), missing);
        EXPECT_EQ(wdgLoad(7, "<window />"), nullptr);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
        EXPECT_EQ(wdgLoad(WDG_SOURCE_FILE, nullptr), nullptr);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
        // A document without elements yields no set at all.
        EXPECT_EQ(wdgLoad(WDG_SOURCE_FILE, dir.file("empty.xml").c_str()), nullptr);
        EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
        // Damaged markup loads whatever elements it still names.
        SYS_List_p broken = wdgLoad(WDG_SOURCE_FILE, dir.file("broken.xml").c_str());
        if (broken != nullptr) {
            EXPECT_EQ(wdgUnload(broken), 0);
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Loading, NullArgumentsAndMissingIdsGiveTheirCodes) {
    Set set(std::string(kWindow) + "<label id=\"5\" />");
    EXPECT_EQ(wdgFind(set.get(), 6), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
    EXPECT_EQ(wdgFindKind(set.get(), WDG_PROGRESS), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NO_SUCH_ITEM);
    EXPECT_EQ(wdgSetCallback(set.get(), nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(wdgSetWidgetCallback(set.id(5), nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(wdgSetTitle(set.id(5), nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(wdgUnload(nullptr), -1);
    EXPECT_EQ(wdgShowSet(nullptr), -1);
    EXPECT_EQ(wdgGetValue(nullptr), -1);
    EXPECT_EQ(wdgGetValueFloat(nullptr), -1.0f);
    EXPECT_EQ(wdgGetValueText(nullptr), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(wdgSetFgColorRGBA(nullptr, 1, 2, 3, 4), -1);
    EXPECT_EQ(wdgShow(nullptr), -1);
    int32 x = 1, y = 2;
    EXPECT_EQ(wdgGetPos(set.id(5), nullptr, &y), 0);
    EXPECT_EQ(wdgGetSize(set.id(5), &x, nullptr), 0);
    EXPECT_EQ(x, 256);
}

/* ---- attributes ---- */

TEST(Attributes, TheVocabularyReadsEveryValueKind) {
    struct Case {
        const char *attributes;
        std::function<void(const widget_item_t *)> check;
    } cases[] = {
        {"WIDTH=\"120\" height=\"40\" X=\"7\" y=\"-3\" id=\"12\" fullscreen=\"1\" gid=\"4\" fontid=\"0\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->width, 120);
             EXPECT_EQ(w->height, 40);
             EXPECT_EQ(w->x, 7);
             EXPECT_EQ(w->y, -3);
             EXPECT_EQ(w->id, 12);
             EXPECT_EQ(w->fullscreen, 1);
             EXPECT_EQ(w->gid, 4);
         }},
        {"x2=\"9\" Y2=\"11\" aspect=\"0.5\" depth=\"2.25\" width=\"12abc\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->x2, 9);
             EXPECT_EQ(w->y2, 11);
             EXPECT_FLOAT_EQ(w->aspect, 0.5f);
             EXPECT_FLOAT_EQ(w->depth, 2.25f);
             EXPECT_EQ(w->width, 12) << "integers read like atoi";
         }},
        {"title=\"first\" title=\"second\" name=\"n\" src=\"a.tga\" bg=\"b.tga\" fontname=\"f.ttf\"",
         [](const widget_item_t *w) {
             EXPECT_STREQ(w->title, "second") << "later attributes win";
             EXPECT_STREQ(w->src, "a.tga");
             EXPECT_STREQ(w->bg, "b.tga");
             EXPECT_STREQ(w->style.font_file, "f.ttf");
         }},
        {"bgcolor=\"FF800040\" fgcolor=\"01020304\" ocolor=\"ffffffff\" color=\"7f\"",
         [](const widget_item_t *w) {
             EXPECT_FLOAT_EQ(w->style.bg_color.r, byte(255));
             EXPECT_FLOAT_EQ(w->style.bg_color.g, byte(128));
             EXPECT_FLOAT_EQ(w->style.bg_color.b, byte(0));
             EXPECT_FLOAT_EQ(w->style.bg_color.a, byte(64));
             EXPECT_FLOAT_EQ(w->style.fg_color.r, byte(1));
             EXPECT_FLOAT_EQ(w->style.fg_color.a, byte(4));
             EXPECT_FLOAT_EQ(w->style.over_color.b, byte(255));
             EXPECT_FLOAT_EQ(w->style.text_color.r, 0.0f) << "fewer digits are the low bytes";
             EXPECT_FLOAT_EQ(w->style.text_color.a, byte(0x7f));
         }},
        {"bgcolor=\"100000000\" fgcolor=\"-1\"",
         [](const widget_item_t *w) {
             EXPECT_FLOAT_EQ(w->style.bg_color.g, byte(255)) << "more than eight digits saturate";
             EXPECT_FLOAT_EQ(w->style.bg_color.a, byte(255));
         }},
        {"bold=\"YES\" italic=\"2\" resizeable=\"On\" dnd=\"enable\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->style.font_bold, 1);
             EXPECT_EQ(w->style.font_italic, 0);
             EXPECT_EQ(w->resizeable, 1);
             EXPECT_EQ(w->dnd, 1);
         }},
        {"bold=\"1\" italic=\"TRUE\" resizeable=\"no\" dnd=\"01\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->style.font_bold, 1);
             EXPECT_EQ(w->style.font_italic, 1);
             EXPECT_EQ(w->resizeable, 0);
             EXPECT_EQ(w->dnd, 0) << "only exactly 1 counts as a number";
         }},
        {"encoding=\"unicode\" size=\"17\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->style.font_encoding, 30);
             EXPECT_EQ(w->style.font_size, 17);
         }},
        {"encoding=\"Utf8\"", [](const widget_item_t *w) { EXPECT_EQ(w->style.font_encoding, 20); }},
        {"encoding=\"iso-8859-1\"", [](const widget_item_t *w) { EXPECT_EQ(w->style.font_encoding, 1); }},
        {"encoding=\"ISO88592\"", [](const widget_item_t *w) { EXPECT_EQ(w->style.font_encoding, 2); }},
        {"encoding=\"latin\" id=\"3\"",
         [](const widget_item_t *w) {
             EXPECT_EQ(w->style.font_encoding, -1);
             EXPECT_EQ(w->id, 3) << "processing goes on";
         }},
        {"bgfilter=\"NEAREST\"", [](const widget_item_t *w) { EXPECT_EQ(w->bg_filter, 0); }},
        {"bgfilter=\"linear\"", [](const widget_item_t *w) { EXPECT_EQ(w->bg_filter, 1); }},
        {"bgfilter=\"Mipmap_Nearest\"", [](const widget_item_t *w) { EXPECT_EQ(w->bg_filter, 2); }},
        {"bgfilter=\"mipmap_linear\"", [](const widget_item_t *w) { EXPECT_EQ(w->bg_filter, 3); }},
        {"bgfilter=\"trilinear\"", [](const widget_item_t *w) { EXPECT_EQ(w->bg_filter, 1); }},
        {"wid=\"5\"", [](const widget_item_t *w) { EXPECT_EQ(w->member_count, 0); }},
    };
    LeakReport leaks;
    for (const Case &c : cases) {
        Set set(std::string(kWindow) + "<label " + c.attributes + " />");
        ASSERT_EQ(set.size(), 2) << c.attributes;
        c.check(set.at(1));
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Attributes, ValueIsAnIntegerADecimalOrAText) {
    struct Case {
        const char *value;
        int32 integer;
        float decimal;
        const char *text;
    } cases[] = {
        {"3", 3, 0.0f, nullptr},          {"0.25", 0, 0.25f, nullptr}, {"12.", 0, 12.0f, nullptr},
        {"-1", 0, 0.0f, "-1"},            {"abc", 0, 0.0f, "abc"},     {"+2", 0, 0.0f, "+2"},
        {"1e3", 0, 0.0f, "1e3"},          {"", 0, 0.0f, nullptr},
    };
    LeakReport leaks;
    for (const Case &c : cases) {
        Set set(std::string(kWindow) + "<label value=\"" + c.value + "\" />");
        ASSERT_EQ(set.size(), 2) << c.value;
        widget_item_t *label = set.at(1);
        EXPECT_EQ(wdgGetValue(label), c.integer) << c.value;
        EXPECT_FLOAT_EQ(wdgGetValueFloat(label), c.decimal) << c.value;
        if (c.text == nullptr) EXPECT_EQ(wdgGetValueText(label), nullptr) << c.value;
        else EXPECT_STREQ(wdgGetValueText(label), c.text);
    }
    // An empty VALUE after an integer one sets 0.
    Set set(std::string(kWindow) + "<label value=\"9\" value=\"\" />");
    EXPECT_EQ(wdgGetValue(set.at(1)), 0);
    set.release();
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Attributes, StyleCopiesTheWholeBlockAndAttributesAfterItApplyOnTop) {
    LeakReport leaks;
    {
        LogSince log;
        Set set(std::string(kWindow) +
                "<style id=\"5\" bac=\"10203040\" btc=\"11111111\" fc=\"22222222\" bc=\"33333333\" tc=\"44444444\""
                " oc=\"55555555\" font-size=\"19\" font-bold=\"2\" font-italic=\"1\" font-encoding=\"ISO-8859-2\""
                " background=\"no\" border=\"yes\" onmouse=\"0\" gcolor=\"12345678\" font-path=\"" WTEST_FONT "\" />"
                "<label id=\"6\" fgcolor=\"FFFFFFFF\" size=\"3\" style=\"5\" bgcolor=\"0A0B0C0D\" />"
                "<frame id=\"7\" style=\"5\" />");
        ASSERT_EQ(set.size(), 4) << log.text();
        widget_item_t *style = set.id(5), *label = set.id(6), *frame = set.id(7);
        EXPECT_TRUE(log.has("[widget][style]")) << "GCOLOR on a STYLE is ignored";
        EXPECT_FLOAT_EQ(style->style.border_top_color.r, byte(0x11));
        EXPECT_FLOAT_EQ(style->style.border_left_color.r, byte(0x10)) << "BAC sets all four";
        EXPECT_FLOAT_EQ(style->style.border_right_color.a, byte(0x40));
        EXPECT_EQ(style->style.font_bold, 2) << "FONT-BOLD is an integer";
        EXPECT_EQ(style->style.font_encoding, 2);
        EXPECT_EQ(style->style.background, 0);
        EXPECT_EQ(style->style.border, 1);
        ASSERT_NE(style->style.font, nullptr);
        EXPECT_STREQ(style->style.font->face_name, WTEST_FONT);
        EXPECT_EQ(style->style.font->size, 19);
        // The label has the style's block: colours, flags, font and font file shared.
        EXPECT_FLOAT_EQ(label->style.fg_color.r, byte(0x22)) << "attributes before STYLE are lost";
        EXPECT_EQ(label->style.font_size, 19);
        EXPECT_FLOAT_EQ(label->style.bg_color.r, byte(0x0A)) << "attributes after STYLE apply";
        EXPECT_FLOAT_EQ(label->style.text_color.r, byte(0x44));
        EXPECT_EQ(label->style.font, style->style.font);
        EXPECT_EQ(label->style.font_file, style->style.font_file);
        EXPECT_EQ(memcmp(&frame->style, &style->style, sizeof(widget_style_t)), 0);
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Attributes, StyleAndFontReferencesFindOnlyEarlierWidgetsOfTheRightKind) {
    struct Case {
        const char *elements;
        bool loads;
        const char *logLine;
    } cases[] = {
        // A STYLE id that names a label fails in strict and in lenient mode.
        {"<label id=\"7\" /><label id=\"8\" style=\"7\" />", false, "! requested item isn't style."},
        {"<label id=\"7\" /><style id=\"8\" style=\"7\" />", false, "! requested item isn't style."},
        // The widget itself, and a later one, are not there yet.
        {"<style id=\"8\" style=\"8\" />", false, "! requested item isn't style."},
        {"<label id=\"8\" style=\"9\" /><style id=\"9\" />", false, "! requested item isn't style."},
        {"<label id=\"8\" fontid=\"8\" />", false, "! font id not found."},
        {"<button id=\"8\" fontid=\"9\" title=\"t\" /><font id=\"9\" name=\"" WTEST_FONT "\" encoding=\"UTF8\" />",
         false, "! requested font do not be there."},
        // Earlier FONT and STYLE widgets lend their fonts.
        {"<font id=\"9\" name=\"" WTEST_FONT "\" encoding=\"UTF8\" /><button id=\"8\" fontid=\"9\" title=\"t\" />",
         true, "[widget][button]"},
        {"<style id=\"9\" font-path=\"" WTEST_FONT "\" font-encoding=\"utf8\" />"
         "<checkbox id=\"8\" fontid=\"9\" title=\"t\" />",
         true, "[widget][checkbox]"},
        // A style font needs an encoding.
        {"<style id=\"9\" font-path=\"" WTEST_FONT "\" /><label id=\"8\" style=\"9\" />", false,
         "! not enough memory for font."},
        {"<style id=\"9\" /><style id=\"8\" style=\"9\" />", true, "[widget][style]"},
    };
    LeakReport leaks;
    for (const Case &c : cases) {
        LogSince log;
        Set set(std::string(kWindow) + c.elements);
        EXPECT_EQ(wdgFind(set.get(), 8) != nullptr, c.loads) << c.elements;
        EXPECT_TRUE(log.has(c.logLine)) << c.elements << "\n" << log.text();
        widget_item_t *item = wdgFind(set.get(), 8);
        if (item != nullptr && item->font_id != 0) {
            EXPECT_EQ(item->style.font, set.id(9)->style.font);
        }
    }
    EXPECT_EQ(joined(leaks.added()), "");
}

TEST(Attributes, ColourSettersStoreTheirColourAndUpdate) {
    typedef int32 (*TextSetter)(widget_item_t *, const char *);
    typedef int32 (*ByteSetter)(widget_item_t *, int32, int32, int32, int32);
    struct Case {
        TextSetter text;
        ByteSetter bytes;
        wdg_color_t widget_style_t::*field;
    } cases[] = {
        {wdgSetFgColor, wdgSetFgColorRGBA, &widget_style_t::fg_color},
        {wdgSetBgColor, wdgSetBgColorRGBA, &widget_style_t::bg_color},
        {wdgSetOverColor, wdgSetOverColorRGBA, &widget_style_t::over_color},
        {wdgSetTextColor, wdgSetTextColorRGBA, &widget_style_t::text_color},
        {wdgSetBorderTopColor, wdgSetBorderTopColorRGBA, &widget_style_t::border_top_color},
        {wdgSetBorderBottomColor, wdgSetBorderBottomColorRGBA, &widget_style_t::border_bottom_color},
        {wdgSetBorderLeftColor, wdgSetBorderLeftColorRGBA, &widget_style_t::border_left_color},
        {wdgSetBorderRightColor, wdgSetBorderRightColorRGBA, &widget_style_t::border_right_color},
    };
    Set set(std::string(kWindow) + "<label id=\"1\" />");
    widget_item_t *label = set.id(1);
    for (const Case &c : cases) {
        EXPECT_EQ(c.text(label, "10203040"), 0);
        wdg_color_t got = label->style.*c.field;
        EXPECT_FLOAT_EQ(got.r, byte(0x10));
        EXPECT_FLOAT_EQ(got.a, byte(0x40));
        EXPECT_EQ(c.bytes(label, 0x1E4, 228, -1, 255), 0) << "the low byte of each value";
        got = label->style.*c.field;
        EXPECT_FLOAT_EQ(got.r, byte(0xE4));
        EXPECT_FLOAT_EQ(got.g, byte(228));
        EXPECT_FLOAT_EQ(got.b, byte(255));
        EXPECT_FLOAT_EQ(got.a, byte(255));
    }
}

TEST(Attributes, ColourPackingFollowsTheByteOrder) {
    wdg_color_t color;
    color.r = byte(0x11), color.g = byte(0x22), color.b = byte(0x33), color.a = byte(0x44);
    uint8 pixels[12];
    memset(pixels, 0xEE, sizeof(pixels));
    EXPECT_EQ(wdgPackTextColor(&color), 0x11223344u);
    EXPECT_EQ(wdgFillBitmap(pixels, 10, &color), 0);  // two whole words
    const uint8 redFirst[12] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(pixels, redFirst, sizeof(pixels)), 0);
    txOptions(TX_OPT_BYTE_ORDER, 0);
    EXPECT_EQ(wdgPackTextColor(&color), 0x44332211u);
    wdgFillBitmap(pixels, 4, &color);
    const uint8 blueFirst[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(memcmp(pixels, blueFirst, 4), 0);
    txOptions(TX_OPT_BYTE_ORDER, 1);
}
