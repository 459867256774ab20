/*
 * test_runtime.cpp: the runtime's dialogs inside the test process on the virtual display, with the real units,
 * start list and data pack: the error callback's messages as the message box's text widgets hold them (file
 * codes, other codes, no text, a long message wrapped over the lines), a second report while one is under way,
 * the start-up dialog's "default" path (initial choices, resolutions enabled by the display's modes) and a
 * dialog description that cannot run (no window), which must not hang.
 * Depends on: runtime (registry, dialogs, error unit), widget, base; the data pack of the build.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/sys.h"
#include "runtime/app.h"
#include "runtime/app_cfg.h"
#include "runtime/app_dlg.h"
#include "runtime/app_error.h"
#include "testutil.h"
#include "widget/widget.h"

namespace {

/* ---- helpers ---- */

using testutil::binaryDir;

// The runtime's units and start list with a log file and extra options; the program directory (this test's
// own) becomes current.
void startRuntime(const std::string &log, std::vector<std::string> options = {}) {
    static std::vector<std::string> items;
    static std::vector<char *> argv;
    items = {"dialog-test", "-v", "-debug-log", log};
    items.insert(items.end(), options.begin(), options.end());
    argv.clear();
    for (auto &item : items) argv.push_back(&item[0]);
    argv.push_back(nullptr);
    appInitUnits((int)items.size(), argv.data());
    appInitAll();
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What the message box shows, recorded at its first drawing pass by a callback put in front of the message
// box's own on its window: the text of widgets 100 to 104, one per line ("!" after a text wider than its
// widget), then the result of a second report made while the first is under way. Later passes dismiss the box.
std::string recordPath;
bool recorded = false;

int32 recordAndDismiss(widget_item_t *widget, widget_event_t *event) {
    if (event->type == WDGEV_DRAW) {
        if (!recorded) {
            recorded = true;
            std::string shown;
            for (int32 id = 100; id <= 104; id++) {
                widget_item_t *label = wdgFind(dlgMsgBoxSet(), id);
                if (label == nullptr) break;
                shown += std::string(label->title ? label->title : "") + (label->text_width > label->width ? "!" : "");
                shown += "\n";
            }
            shown += "again: " + std::to_string(appOnError(5, "a second failure")) + "\n";
            testutil::writeFile(recordPath, shown);
        }
        dlgState = DLG_CONFIRMED;
    }
    return dlgMsgBoxEvent(widget, event);
}

void reportInChild(int32 code, const char *text, const std::string &log) {
    startRuntime(log);
    SYS_FilePackOpen((binaryDir() + "/veltrom.dat").c_str());
    dlgInit();
    wdgSetWidgetCallback(wdgFindKind(dlgMsgBoxSet(), WDG_WINDOW), recordAndDismiss);
    appOnError(code, text);
}

// The message box's lines joined with blanks (the wrapped message as one text).
std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        if (line.empty() || line.rfind("again:", 0) == 0) continue;
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// The initial choices of the shipped "cfg.xml": a 1024 x 576 window, vertical sync, sound, high quality.
void expectInitialChoices() {
    EXPECT_EQ(cfgWidth, 1024);
    EXPECT_EQ(cfgHeight, 576);
    EXPECT_EQ(cfgFullscreen, 0);
    EXPECT_NE(cfgVsync, 0);
    EXPECT_EQ(cfgNoSound, 0);
    EXPECT_EQ(cfgTextureQuality, 0);
}

}  // namespace

/* ---- the error unit ---- */

TEST(DialogRuntimeDeathTest, ErrorMessagesReachTheMessageBox) {
    std::string words;
    for (int i = 0; words.size() < 300; i++) words += (i ? " " : "") + std::string("word") + std::to_string(i);
    struct Case {
        int32 code;
        const char *text;
        std::string shown;  // the message as the box's lines hold it, joined
    };
    const Case cases[] = {
        {11, "zoom.ife", "File not found: zoom.ife."},
        {1, "dir/some file.txt", "File not found: dir/some file.txt."},
        {2, "a", "File not found: a."},
        {3, "b", "File not found: b."},
        {5, "Out of memory in the loader.", "Out of memory in the loader."},
        {5, nullptr, "Unknown error."},
        {14, words.c_str(), words.substr(0, 255)},
    };
    testutil::ScratchDir dir("dialog-errors");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        recordPath = dir.file("shown.txt");
        unlink(recordPath.c_str());
        EXPECT_EXIT(reportInChild(c.code, c.text, dir.file("errors.log")), ::testing::ExitedWithCode(1), "");
        std::vector<std::string> lines = testutil::lines(testutil::readFile(recordPath));
        ASSERT_EQ(lines.size(), 6u) << "message box not shown";
        EXPECT_EQ(lines[5], "again: 0");  // a report under way: the second one returned at once
        for (const std::string &line : lines) EXPECT_EQ(line.find('!'), std::string::npos) << "wider than its line";
        if (c.shown.size() < 60) {
            EXPECT_EQ(lines[0], c.shown);  // one line: widget 100 holds the whole message
        } else {
            EXPECT_EQ(joined(lines), c.shown);
            EXPECT_FALSE(lines[2].empty()) << "a long message wraps over several lines";
        }
    }
}

/* ---- the start-up dialog ---- */

// With "default" the dialog is not shown: the initial choices of "cfg.xml" (windowed, vertical sync, sound,
// high quality) give a 1024 x 576 window; of the ten resolutions only the one the virtual display offers
// (1920 x 1080) is enabled in light text and ticked, the others are disabled, grey and not ticked.
// Each case leaves no dialog behind: the next one loads its own description.
class DialogRuntime : public ::testing::Test {
protected:
    void TearDown() override {
        cfgDone();
        SYS_BaseDone();  // the log, the options and the memory manager start afresh with the next case
    }
};

TEST_F(DialogRuntime, DefaultPathTakesTheInitialChoices) {
    testutil::ScratchDir dir("dialog-default");
    startRuntime(dir.file("default.log"), {"-default"});
    ASSERT_EQ(SYS_FilePackOpen((binaryDir() + "/veltrom.dat").c_str()), 0);
    ASSERT_EQ(cfgDialog(), 0);
    expectInitialChoices();
    for (int32 id = CFG_RES_FIRST; id <= CFG_RES_LAST; id++) {
        SCOPED_TRACE(id);
        widget_item_t *button = wdgFind(cfgDialogSet(), id);
        ASSERT_NE(button, nullptr);
        bool offered = id == 109;
        EXPECT_EQ(button->disabled, offered ? 0 : 1);
        EXPECT_EQ(button->value, offered ? 1 : 0) << "the display's own size starts ticked";
        float grey = (offered ? 228 : 100) * 0.003921569f;
        EXPECT_FLOAT_EQ(button->style.text_color.r, grey);
        EXPECT_FLOAT_EQ(button->style.text_color.g, grey);
        EXPECT_FLOAT_EQ(button->style.text_color.b, grey);
    }
    std::string log = testutil::readFile(dir.file("default.log"));
    EXPECT_TRUE(has(log, "[cfg] - 1920x1080 32bits\n")) << log;
    EXPECT_FALSE(has(log, "anyad")) << "the dialog was shown";
    EXPECT_TRUE(has(log, "[cfg] texture quality high\n"));
}

// A description without a window can never be answered: the dialog does not start and the shipped initial
// choices stand.
TEST_F(DialogRuntime, DescriptionWithoutWindowDoesNotHang) {
    testutil::ScratchDir dir("dialog-nowindow");
    testutil::writeFile(dir.file("cfg.xml"), "<GROUP ID=\"9\"/>\n");
    startRuntime(dir.file("nowindow.log"));
    errSetCallback(nullptr);  // the missing "msgbox.xml" is not reported here
    ASSERT_EQ(SYS_FilePackOpen(dir.path().c_str()), 0);
    ASSERT_EQ(cfgDialog(), 0);
    expectInitialChoices();
    std::string log = testutil::readFile(dir.file("nowindow.log"));
    EXPECT_TRUE(has(log, "[cfg] ! the dialog \"cfg.xml\" cannot be shown")) << log;
    EXPECT_FALSE(has(log, "anyad"));
}
