/*
 * app_error.cpp: the error unit: the framework error callback and the modal message box. A report takes the
 * presentation window down, restores the desktop mode, shows the message ("File not found: NAME." for a name
 * that cannot be opened, "NAME: REASON (in ARCHIVE)." for a pack member whose data are damaged; also on
 * standard error, and only there in an offline capture, where no one could close a box) and ends through the
 * stop list with exit code 1. The reporting flag is set as the
 * report begins, so a failure raised while the message box loads or shows ends there instead of recursing.
 * Long messages wrap over the message box's text labels (id 100, then 101, 102, ... where present).
 * Depends on: runtime (registry, window set-up, dialog machinery, log lines, runtime strings), widget,
 * wm (display modes), fr (measuring a line), tl (scratch bitmap), base (error word, sleep).
 */
#include "runtime/app_error.h"

#include <cstdio>
#include <cstring>

#include "base/sys.h"
#include "fr/FR.h"
#include "runtime/app.h"
#include "runtime/app_dlg.h"
#include "runtime/app_window.h"
#include "tl/TL.h"
#include "widget/widget.h"

/* ---- state ---- */

static bool appReporting = false;  // set once a report has begun

// Pause between two passes of the message box's loop.
#define APP_MSG_IDLE_MS 10
// Width of a character when a label has no font to measure with.
#define APP_MSG_CHAR_WIDTH 7

/* ---- internal functions ---- */

// Codes of a name that cannot be opened or that no handler serves.
static bool _appIsFileCode(int32 code) { return code == 1 || code == 2 || code == 3 || code == 11; }

// Width of the text in the label's font; without a font an estimate from the character count.
static int32 _appTextWidth(widget_item_t *label, pxBitmap scratch, const char *text) {
    int32 width = 0;
    ft_font_t *font = label->style.font;
    if (font != nullptr && scratch != nullptr && ftRender(font, scratch, text, &width, nullptr) == 0) return width;
    return (int32)strlen(text) * APP_MSG_CHAR_WIDTH;
}

// Length of the longest start of the text (ending at a blank, or anywhere when a single word is wider than
// the line) that fits the label's width; at least one character so that every line makes progress.
static size_t _appFitLine(widget_item_t *label, pxBitmap scratch, const char *text) {
    char candidate[APP_STRING_MAX + 1];
    size_t length = strlen(text), best = 0, bestBreak = 0;
    for (size_t end = 1; end <= length; end++) {
        if (end < length && ((uint8)text[end] & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
        memcpy(candidate, text, end);
        candidate[end] = '\0';
        if (_appTextWidth(label, scratch, candidate) > label->width) break;
        best = end;
        if (end == length || text[end] == ' ') bestBreak = end;
    }
    if (bestBreak > 0) return bestBreak;
    return best > 0 ? best : 1;
}

// Puts the text on the message box's labels: all of it on label 100 when it fits or when there is no other
// label, else word-wrapped over 100, 101, ...; the last label present takes whatever remains.
static void _appPlaceMessage(SYS_List_p set, widget_item_t *first, const char *text) {
    widget_item_t *labels[DLG_MSG_LINES];
    int32 count = 0;
    labels[count++] = first;
    for (int32 id = DLG_MSG_TEXT + 1; id < DLG_MSG_TEXT + DLG_MSG_LINES; id++) {
        widget_item_t *label = wdgFind(set, id);
        if (label == nullptr) break;
        labels[count++] = label;
    }
    pxBitmap scratch = count > 1 ? txCreateDummy(2, 4, 4) : nullptr;
    char line[APP_STRING_MAX + 1];
    const char *rest = text;
    for (int32 i = 0; i < count; i++) {
        while (i > 0 && *rest == ' ') rest++;
        size_t length = strlen(rest);
        if (i < count - 1 && _appTextWidth(labels[i], scratch, rest) > labels[i]->width)
            length = _appFitLine(labels[i], scratch, rest);
        memcpy(line, rest, length);
        line[length] = '\0';
        app_string_t piece = appString(line);
        wdgSetTitle(labels[i], appCString(&piece));
        rest += length;
    }
    if (scratch != nullptr) txFree(&scratch);
}

/* ---- public functions ---- */

void appErrorUnit(void) { errSetCallback(appOnError); }

int32 appOnError(int32 code, const char *text) {
    if (appReporting) return 0;
    appReporting = true;
    appCloseWindow();
    dmRestore();
    char message[APP_STRING_MAX + 1];
    const char *shown = text != nullptr ? text : "Unknown error.";
    const char *damage = SYS_PackEntryError(text);  // a member that is there but whose data are not sound
    if (damage != nullptr) snprintf(message, sizeof(message), "%s: %s.", shown, damage);
    else if (_appIsFileCode(code)) snprintf(message, sizeof(message), "File not found: %s.", shown);
    else snprintf(message, sizeof(message), "%s", shown);
    appLog(message);
    fprintf(stderr, "Error!: %s\n", message);
    if (!appUnattended()) appMessageBox(message);
    appExitAll(1);
}

int32 appFatalBox(const char *text) {
    static bool showing = false;  // a fatal error raised while its own box loads or shows: no second box
    if (showing || !appWmStarted()) return -1;
    showing = true;
    errSetCallback(nullptr);  // the program is ending: a file the box cannot open is no second report
    appCloseWindow();
    dmRestore();
    return appMessageBox(text);
}

int32 appMessageBox(const char *text) {
    char message[APP_STRING_MAX + 1];
    snprintf(message, sizeof(message), "%s", text != nullptr ? text : "");
    if (dlgInit() != 0) return -1;
    // The program's own box, or the built-in one when the own cannot be used; the caller has already written
    // the message to standard error, which stays the only place when no box can be shown.
    SYS_List_p set = dlgMessageBox();
    if (set == nullptr) return -1;
    _appPlaceMessage(set, wdgFind(set, DLG_MSG_TEXT), message);
    wdgShowSet(set);
    dlgCheckBackground(set);
    if (!dlgSetShown(set)) {
        wdgHideSet(set);
        return -1;
    }
    dlgState = DLG_RUNNING;
    for (;;) {
        wdgProcess(set);
        if (dlgState == DLG_CONFIRMED) break;
        SYS_Sleep(APP_MSG_IDLE_MS);
    }
    wdgHideSet(set);
    return 0;
}
