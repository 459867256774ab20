/*
 * harness_widgets.cpp: the input as a widget-set description (XML held in memory): loaded by the widget
 * engine, every widget looked up and drawn, the set unloaded. The framework's GL table is filled with
 * functions that do nothing, so no window or display is needed; the DejaVu faces are found by the names the
 * project's dialogs use.
 * Depends on: fuzz.h, widget (engine and kinds), tm, fr, wm (framework GL table), base.
 */
#include <string>
#include <type_traits>

#include "fr/FR.h"
#include "fuzz.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "widget/widget.h"
#include "wm/gl_stub.h"

namespace {

template <typename R, typename... A>
R nothing(A...) {
    if constexpr (std::is_void_v<R>) return;
    else return R();
}

template <typename R, typename... A>
void setNothing(R (*&entry)(A...)) {
    entry = &nothing<R, A...>;
}

void glDoesNothing() {
#define ENTRY(name, type) setNothing(fwgl::name);
#include "wm/gl_stub_names.inc"
#include "wm/glu_stub_names.inc"
#undef ENTRY
    fwgl::glGenTextures = [](GLsizei n, GLuint *names) {
        static GLuint next = 1;
        for (GLsizei i = 0; i < n; i++) names[i] = next++;
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    glDoesNothing();
    for (const char *face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        std::string target = std::string("/usr/share/fonts/truetype/dejavu/") + face;
        unlink(face);
        if (symlink(target.c_str(), face) != 0) abort();
    }
    ftInit();
    // Faces stay loaded until the font renderer stops: loaded here, they are no part of any run.
    ftLoadFace("DejaVuSans.ttf");
    ftLoadFace("DejaVuSans-Bold.ttf");
    tmInit();
    txOptions(TX_OPT_BYTE_ORDER, 1);
    wdgInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz::text(data, size);
    {
        // A set may load the faces it names (a font file is several hundred kilobytes).
        fuzz::Watch watch(size, 64, 8 << 20);
        SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, text.c_str());
        if (set != nullptr) {
            for (SYS_List_p node = set; node != nullptr; node = node->next) {
                widget_item_t *widget = (widget_item_t *)node->data;
                if (widget == nullptr) continue;
                wdgFind(set, widget->id);
                wdgGetValue(widget);
                wdgUpdate(widget);
            }
            wdgDrawSet(set);
            wdgUnload(set);
        }
    }
    errClear();
    return 0;
}
