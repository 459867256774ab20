/*
 * widgettest.h: the fixture of the widget suites: a virtual X server of the suite's own with the framework,
 * window manager, fonts and texture manager started once; sets loaded from text; mouse events handed to a
 * set's dispatcher; one drawing pass read back with glReadPixels; the leak report compared before and after.
 * Depends on: widget, wm (GL table), fr, tm, tl, base; tests/wm/xinput.h (private display, xdotool).
 */
#ifndef VELTROM_TESTS_WIDGET_WIDGETTEST_H
#define VELTROM_TESTS_WIDGET_WIDGETTEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../wm/xinput.h"
#include "base/sys.h"
#include "fr/FR.h"
#include "testutil.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "widget/widget.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"

namespace wtest {

inline std::string buildDir() {
    const char *base = getenv("VELTROM_BINARY_DIR");
    return base ? base : "/tmp";
}
inline std::string logPath() { return buildDir() + "/widget-test-" + std::to_string(getpid()) + ".log"; }
inline std::string leakPath() { return buildDir() + "/widget-test-" + std::to_string(getpid()) + ".memleaks"; }

#define WTEST_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#define WTEST_BOLD "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

// The framework, window manager, fonts and textures, started once for the suite on a display of its own.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(testdisplay::useOwnDisplay()) << "no virtual X server";
        unlink(logPath().c_str());
        args_.reset(new testutil::Args(
            {"test_widget", "-v", "-debug-log", logPath(), "-debug-memleak", "-mf", leakPath()}));
        SYS_BaseInit(nullptr, args_->count(), args_->argv(), nullptr);
        ASSERT_EQ(wmInit(), 0);
        ASSERT_EQ(glu_stub(), 0);
        ASSERT_EQ(ftInit(), 0);
        tmInit();
        txOptions(TX_OPT_BYTE_ORDER, 1);
        ASSERT_EQ(wdgInit(), 0);
        // Faces live until the font renderer stops; loading them here keeps them out of every leak check.
        ASSERT_EQ(ftLoadFace(WTEST_FONT), 0);
        ASSERT_EQ(ftLoadFace(WTEST_BOLD), 0);
    }
    void TearDown() override {
        ftDone();
        SYS_BaseDone();
        // Whatever the test loaded, showed and unloaded: the leak report of the shutdown lists only what the
        // window manager keeps for the whole process (the GL libraries it loaded, the driver's name).
        std::string report = testutil::readFile(leakPath());
        EXPECT_NE(report.find("memory manager"), std::string::npos) << "no leak report";
        for (const auto &line : testutil::lines(report)) {
            if (line.find(" bytes") == std::string::npos || line.find("Total") == 0) continue;
            bool processWide = line.rfind("[dl.cpp:", 0) == 0 || line.rfind("[ddraw.cpp:", 0) == 0;
            EXPECT_TRUE(processWide) << "left at shutdown: " << line;
        }
        unlink(leakPath().c_str());
        unlink(logPath().c_str());
    }

private:
    std::unique_ptr<testutil::Args> args_;
};

// The log written since the object was made.
class LogSince {
public:
    LogSince() : start_(testutil::readFile(logPath()).size()) {}
    std::string text() const {
        std::string all = testutil::readFile(logPath());
        return all.size() > start_ ? all.substr(start_) : std::string();
    }
    bool has(const std::string &piece) const { return text().find(piece) != std::string::npos; }

private:
    size_t start_;
};

// The leak report's lines when the object was made, compared with those at check(): the blocks that
// appeared in between (empty when nothing leaked).
class LeakReport {
public:
    LeakReport() : before_(lines()) {}
    std::vector<std::string> added() const {
        std::map<std::string, int> count;
        for (const auto &line : before_) count[line]++;
        std::vector<std::string> extra;
        for (const auto &line : lines()) {
            if (count[line] > 0) count[line]--;
            else extra.push_back(line);
        }
        return extra;
    }

private:
    static std::vector<std::string> lines() {
        std::string name = buildDir() + "/widget-leaks-" + std::to_string(getpid()) + ".txt";
        SYS_MemInfo(name.c_str());
        std::vector<std::string> result;
        for (const auto &line : testutil::lines(testutil::readFile(name)))
            if (line.find(" bytes") != std::string::npos && line.find("Total") == std::string::npos)
                result.push_back(line);
        unlink(name.c_str());
        return result;
    }
    std::vector<std::string> before_;
};

inline std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

// A set loaded from text, unloaded at the end of the scope.
class Set {
public:
    explicit Set(const std::string &xml) {
        set_ = wdgLoad(WDG_SOURCE_TEXT, xml.c_str());
        code_ = errGetLastError();
    }
    ~Set() {
        if (set_ != nullptr) wdgUnload(set_);
    }
    SYS_List_p get() const { return set_; }
    int32 code() const { return code_; }
    int32 size() const {
        int32 n = 0;
        for (SYS_List_p node = set_; node != nullptr; node = node->next) n++;
        return n;
    }
    widget_item_t *at(int32 index) const {
        SYS_List_p node = set_;
        for (int32 i = 0; i < index && node != nullptr; i++) node = node->next;
        return node != nullptr ? (widget_item_t *)node->data : nullptr;
    }
    widget_item_t *id(int32 id) const { return wdgFind(set_, id); }
    wm_window_t *window() const {
        widget_item_t *w = wdgFindKind(set_, WDG_WINDOW);
        return w != nullptr ? w->window : nullptr;
    }
    void release() {
        if (set_ != nullptr) wdgUnload(set_);
        set_ = nullptr;
    }

private:
    SYS_List_p set_ = nullptr;
    int32 code_ = 0;
};

// A mouse event of the set's window, handed to the set's dispatcher as the window manager would.
inline wm_event_t mouseAt(const Set &set, int32 x, int32 y, int32 left = 0, int32 action = WMMOUSE_MOVE) {
    wm_event_t event{};
    event.type = WMEV_MOUSE;
    event.window = set.window();
    event.mouse.action = action;
    event.mouse.left = left;
    event.mouse.x = x;
    event.mouse.y = y;
    wdgDispatch(&event);
    return event;
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream &operator<<(std::ostream &out, const Rgba &c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// One drawing pass of the set into the back buffer of its window, read back; pixels in window coordinates
// (row 0 at the top).
class Shot {
public:
    explicit Shot(const Set &set) {
        wm_window_t *window = set.window();
        wmMakeCurrent(window);
        for (SYS_List_p node = set.get(); node != nullptr; node = node->next) {
            widget_item_t *widget = (widget_item_t *)node->data;
            widget_event_t draw{};
            draw.type = WDGEV_DRAW;
            widget->kind->handler(widget, &draw);
        }
        width_ = (int)wmOptions(window, WMOPT_WIDTH, 0);
        height_ = (int)wmOptions(window, WMOPT_HEIGHT, 0);
        pixels_.assign((size_t)width_ * height_ * 4, 0);
        fwgl::glFinish();
        fwgl::glReadBuffer(GL_BACK);
        fwgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        fwgl::glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    Rgba at(int x, int y) const {
        const uint8 *p = &pixels_[((size_t)(height_ - 1 - y) * width_ + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8> pixels_;
};

// Calls of the test callback: widget id, event code, mouse position, left button, value after the event.
struct Call {
    int32 id, type, x, y, left, value;
};
inline std::vector<Call> &calls() {
    static std::vector<Call> list;
    return list;
}
inline int32 recordCall(widget_item_t *widget, widget_event_t *event) {
    calls().push_back({widget->id, event->type, event->mouse.x, event->mouse.y, event->mouse.left, widget->value});
    return 0;
}

// Writes an 8-bit RGB PNG picture with ImageMagick; false when convert failed.
inline bool picture(const std::string &path, const std::string &arguments) {
    std::string command = "convert " + arguments + " -depth 8 PNG24:'" + path + "' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

}  // namespace wtest

#endif
