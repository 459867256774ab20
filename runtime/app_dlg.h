/*
 * app_dlg.h: the dialog machinery shared by the start-up dialog and the message box: its one-time start
 * (GL and GLU tables, fonts, texture manager, red-first byte order, widget engine, the message-box set
 * "msgbox.xml"), the state word both modal loops wait on, and the message box's event callback.
 * Depends on: widget (sets, events), wm (GL tables, events), fr, tm, tl, runtime (fatal end).
 */
#ifndef VELTROM_RUNTIME_APP_DLG_H
#define VELTROM_RUNTIME_APP_DLG_H

#include "base/types.h"
#include "widget/widget.h"

/* ---- constants ---- */

// dlgState: what the running dialog's user has decided.
enum {
    DLG_RUNNING = 0,
    DLG_CONFIRMED = 1,  // confirmed (start dialog) or dismissed (message box)
    DLG_CANCELLED = 2,
};

// Widget ids the message box relies on.
enum {
    DLG_MSG_TEXT = 100,  // a text kind: receives the message (its first line when it wraps)
    DLG_MSG_LINES = 8,   // ids 101 up to 100 + DLG_MSG_LINES - 1, when present, take the following lines
    DLG_BUTTON_QUIT = 23,  // dismisses the message box; quits the start-up dialog
};

// Framework key codes the dialogs answer.
enum {
    DLG_KEY_ESCAPE = 1,
    DLG_KEY_ENTER = 51,
};

/* ---- state ---- */

extern int32 dlgState;  // DLG_RUNNING, DLG_CONFIRMED or DLG_CANCELLED

/* ---- public functions ---- */

// Starts the dialog machinery once; later calls return 0 at once. A widget engine that does not start ends
// the process through appFatal.
int32 dlgInit(void);
// The orderly end: the message boxes and the font faces are released.
void dlgDone(void);
// Callback of every widget of the message-box set.
int32 dlgMsgBoxEvent(widget_item_t *widget, widget_event_t *event);
// The message-box set, or null when "msgbox.xml" could not be loaded.
SYS_List_p dlgMsgBoxSet(void);
// The set that shows a message: the message-box set when it can (window, text widget with a font), else the
// built-in box (loaded on first use); null when neither can.
SYS_List_p dlgMessageBox(void);
// True when the set can run a modal loop: it was loaded and its first WINDOW widget has a native window, so
// that the user's answer can arrive.
bool dlgSetUsable(SYS_List_p set);
// After showing a set: a background picture (the WINDOW's BG) that did not load leaves the dialog on its flat
// colour, and a warning in the log names it.
void dlgCheckBackground(SYS_List_p set);
// True while the set's window is on screen: the window system made it and the set was not hidden since.
bool dlgSetShown(SYS_List_p set);

#endif
