/*
 * app_dlg.cpp: the dialog machinery: its one-time start, the message-box set and the message box's event
 * callback (Escape, Enter, the close request or the button with id 23 dismiss it).
 * Depends on: widget (load, callbacks, kinds), wm (GL and GLU tables), fr (ftInit), tm (tmInit),
 * tl (byte order), runtime (fatal end).
 */
#include "runtime/app_dlg.h"

#include "fr/FR.h"
#include "runtime/app.h"
#include "tm/TM.h"
#include "wm/gl_stub.h"

/* ---- state ---- */

int32 dlgState = DLG_RUNNING;

static int32 dlgStarted = 0;             // set once the engine runs
static SYS_List_p dlgMsgBox = nullptr;  // the message-box set

/* ---- internal functions ---- */

// The native window of the set's first WINDOW widget, or null.
static wm_window_t *_dlgWindow(SYS_List_p set) {
    widget_item_t *window = wdgFindKind(set, WDG_WINDOW);
    return window != nullptr ? window->window : nullptr;
}

// Whether the set's WINDOW widget is shown (not hidden since).
static bool _dlgVisible(SYS_List_p set) {
    widget_item_t *window = wdgFindKind(set, WDG_WINDOW);
    return window != nullptr && window->visible != 0;
}

/* ---- public functions ---- */

int32 dlgInit(void) {
    if (dlgStarted) return 0;
    gl_stub();
    glu_stub();
    ftInit();  // without fonts the dialogs still work, their texts stay empty
    tmInit();
    txOptions(TX_OPT_BYTE_ORDER, 1);  // red first
    if (wdgInit() != 0) appFatal("Unable to initialize dialog engine.");
    // Marked before the message box loads: a failure reported while "msgbox.xml" loads shows its message
    // without coming back here.
    dlgStarted = 1;
    if (dlgMsgBox == nullptr) {
        dlgMsgBox = wdgLoad(WDG_SOURCE_FILE, "msgbox.xml");
        if (dlgMsgBox != nullptr) wdgSetCallback(dlgMsgBox, dlgMsgBoxEvent);
    }
    return 0;
}

int32 dlgMsgBoxEvent(widget_item_t *widget, widget_event_t *event) {
    if (widget == nullptr || event == nullptr) return 0;
    // A stop signal closes every window, also this one while it waits hidden: only a box on screen answers.
    if (!dlgSetShown(dlgMsgBox)) return 0;
    bool closing = event->type == WMEV_CONF && event->conf.code == WMCONF_CLOSE;
    bool key = event->type == WMEV_KEY && event->key.action == WMKEY_UP &&
               (event->key.code == DLG_KEY_ESCAPE || event->key.code == DLG_KEY_ENTER);
    bool button = event->mouse.left == 1 && widget->id == DLG_BUTTON_QUIT;
    if (closing || key || button) dlgState = DLG_CONFIRMED;
    return 0;
}

SYS_List_p dlgMsgBoxSet(void) { return dlgMsgBox; }

bool dlgSetUsable(SYS_List_p set) { return _dlgWindow(set) != nullptr; }

bool dlgSetShown(SYS_List_p set) {
    wm_window_t *window = _dlgWindow(set);
    return window != nullptr && window->hwnd != nullptr && _dlgVisible(set);
}
