/*
 * widget.cpp: the widget engine: the kind table, loading a set from XML (one record per element that names a
 * kind, in document order), the window event dispatcher, the drawing pass, and the public set and widget
 * operations including the colour setters.
 * Depends on: the kind units (widget-*.cpp), utils.cpp, wm (windows, pump, swap), base (XML reader, lists,
 * tracked memory, log, error word).
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "widget/wdg_int.h"

/* ---- types ---- */

// The engine's state: the sets it holds, and the work of the load under way (a load can start inside
// another one's element, when a failure there shows a message box: the outer load's part is kept aside).
typedef struct wdg_engine_s {
    int32 sets_loaded;       // sets loaded so far
    SYS_List_p live_sets;    // every loaded set (items: the set's first node)
    wdg_report_t report;     // told about elements left out or not fully usable; null: nobody
    // the load under way
    int32 element_counter;   // elements of the set being loaded that named a kind
    SYS_List_p loading;      // the list built so far
    bool reading_element;    // an element's init runs: its problems are noted
    char problem[256];       // the first problem of that element
    bool shift;              // a Shift key is held (Shift+Tab moves the focus back)
} wdg_engine_t;

// Framework key codes the keyboard focus listens to.
enum {
    WDG_KEY_TAB = 38,
    WDG_KEY_LEFT_SHIFT = 75,
    WDG_KEY_RIGHT_SHIFT = 87,
    WDG_KEY_SPACE = 95,
};

/* ---- state ---- */

// The kinds, in code order; element names match without regard to case.
static const widget_kind_t *const wdgKinds[] = {
    &wdgKindWindow,       // 0 WINDOW
    &wdgKindButton,       // 1 BUTTON
    &wdgKindImg,          // 2 IMG
    &wdgKindFrame,        // 3 FRAME
    &wdgKindLine,         // 4 LINE
    &wdgKindLabel,        // 5 LABEL
    &wdgKindFont,         // 6 FONT
    &wdgKindGroup,        // 7 GROUP
    &wdgKindCheckbox,     // 8 CHECKBOX
    &wdgKindRadiobutton,  // 9 RADIOBUTTON
    &wdgKindStyle,        // 10 STYLE
    &wdgKindProgress,     // 11 PROGRESS
    nullptr,
};

static wdg_engine_t wdgEngine = {};

/* ---- internal ---- */

static widget_item_t *wdgFirstOfKind(SYS_List_p set, int32 code) {
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->kind_code == code) return widget;
    }
    return nullptr;
}

static wm_window_t *wdgSetWindow(SYS_List_p set) {
    widget_item_t *window = wdgFirstOfKind(set, WDG_WINDOW);
    return window != nullptr ? window->window : nullptr;
}

// Every widget of the set, in list order, receives the engine event.
static void wdgBroadcast(SYS_List_p set, int32 code) {
    for (SYS_List_p node = set; node != nullptr; node = node->next) wdgSend((widget_item_t *)node->data, code);
}

// Destroys a record: its kind's destroy event, then whatever strings and arrays are left, then the record.
static void wdgRelease(widget_item_t *widget) {
    wdgSend(widget, WDGEV_DESTROY);
    wdgReleaseStrings(widget);
    SYS_MemFree(&widget);
}

// Tells the report about the element just read: "element N <NAME ID="id">: text", N counting the elements
// that name a kind from 1.
static void wdgReportElement(const char *name, int32 count, char **names, char **values, const char *text) {
    if (wdgEngine.report == nullptr) return;
    char line[512];
    int32 used = snprintf(line, sizeof(line), "element %d <%s", (int)wdgEngine.element_counter, name);
    for (int32 i = 0; i < count && used > 0 && used < (int32)sizeof(line); i++) {
        if (names[i] != nullptr && strcasecmp(names[i], "ID") == 0)
            used += snprintf(line + used, sizeof(line) - (size_t)used, " %s=\"%s\"", names[i], values[i] ? values[i] : "");
    }
    if (used > 0 && used < (int32)sizeof(line)) snprintf(line + used, sizeof(line) - (size_t)used, ">: %s", text);
    wdgEngine.report(line);
}

// The element callback of loading: one record per element that names a kind.
static void XML_open(SYS_XML_p xml, const char *name, int32 count, char **names, char **values) {
    (void)xml;
    for (const widget_kind_t *const *kind = wdgKinds; *kind != nullptr; kind++) {
        if (strcasecmp((*kind)->name, name) != 0) continue;
        widget_item_t *first = wdgFirstOfKind(wdgEngine.loading, WDG_WINDOW);
        if (first == nullptr) errSetLastError(ERR_NO_SUCH_ITEM);
        widget_item_t *widget = (widget_item_t *)SYS_MemGet(sizeof(widget_item_t), "new widget");
        if (widget == nullptr) return;
        widget->parent_window = first != nullptr ? first->window : nullptr;
        widget->kind = *kind;
        widget->set = wdgEngine.loading;
        widget->number = wdgEngine.element_counter + wdgEngine.sets_loaded;
        wdgEngine.element_counter++;
        wdgEngine.problem[0] = '\0';
        wdgEngine.reading_element = true;
        int32 failed = (*kind)->init(widget, count, names, values);
        wdgEngine.reading_element = false;
        if (failed != 0) {
            SYS_MSG(2, "widget", " ! error in initialization: %s\n", (*kind)->name);
            int32 code = errGetLastError();
            char text[320];
            snprintf(text, sizeof(text), "left out: %s", wdgEngine.problem[0] != '\0' ? wdgEngine.problem : "it cannot be made");
            wdgReportElement(name, count, names, values, text);
            wdgReleaseTextBitmap(widget);
            wdgReleaseStrings(widget);
            SYS_MemFree(&widget);
            errSetLastError(code);
            continue;
        }
        if (wdgEngine.problem[0] != '\0') wdgReportElement(name, count, names, values, wdgEngine.problem);
        SYS_List_p list = SYS_ListAddLast(wdgEngine.loading, widget);
        if (list == nullptr) {
            wdgRelease(widget);
            continue;
        }
        wdgEngine.loading = list;
    }
}

// A document that ends inside a tag: the reader never sees that element.
static void wdgReportCutTag(const char *text) {
    if (wdgEngine.report == nullptr || text == nullptr) return;
    const char *open = strrchr(text, '<');
    if (open == nullptr || strchr(open, '>') != nullptr) return;
    char line[160];
    snprintf(line, sizeof(line), "the document ends inside a tag, which is left out: %.100s", open);
    for (char *c = line; *c != '\0'; c++) {
        if (*c == '\n' || *c == '\r' || *c == '\t') *c = ' ';
    }
    wdgEngine.report(line);
}

static bool wdgSetHasName(SYS_List_p set, const char *name) {
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->name != nullptr && strcmp(widget->name, name) == 0) return true;
    }
    return false;
}

// Every colour setter: the widget, the colour field inside its style block, and the update event.
static int32 wdgStoreColor(widget_item_t *widget, wdg_color_t widget_style_t::*field, const char *text) {
    errClear();
    if (widget == nullptr || text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    wdgParseColor(text, &(widget->style.*field));
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

static int32 wdgStoreColorRGBA(widget_item_t *widget, wdg_color_t widget_style_t::*field, int32 r, int32 g,
                               int32 b, int32 a) {
    errClear();
    if (widget == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    wdgColorRGBA(&(widget->style.*field), r, g, b, a);
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

// A null set or widget: code 10.
static bool wdgBad(const void *pointer) {
    errClear();
    if (pointer != nullptr) return false;
    errSetLastError(ERR_INVALID_ARG);
    return true;
}

// Show, hide, enable, disable: one flag of the widget, then the event.
static int32 wdgChange(widget_item_t *widget, int32 widget_item_t::*flag, int32 value, int32 code) {
    if (wdgBad(widget)) return -1;
    widget->*flag = value;
    wdgSend(widget, code);
    return 0;
}

/* ---- keyboard focus ---- */

// Buttons, check boxes and option buttons that are shown and enabled take the focus.
static bool wdgFocusable(const widget_item_t *widget) {
    int32 kind = widget->kind_code;
    return (kind == WDG_BUTTON || kind == WDG_CHECKBOX || kind == WDG_RADIOBUTTON) && widget->visible &&
           !widget->disabled;
}

static widget_item_t *wdgFocusOf(SYS_List_p set) {
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->focused) return widget;
    }
    return nullptr;
}

static void wdgMoveFocus(SYS_List_p set, widget_item_t *to) {
    widget_item_t *from = wdgFocusOf(set);
    if (from != nullptr) {
        from->focused = 0;
        from->pressed = 0;
    }
    if (to != nullptr) to->focused = 1;
}

// Tab: the next focusable widget in document order after the focused one (Shift+Tab: the one before),
// round the end; the first Tab focuses the first (Shift+Tab the last).
static void wdgTabFocus(SYS_List_p set, bool back) {
    widget_item_t *current = wdgFocusOf(set), *before = nullptr, *first = nullptr, *last = nullptr;
    widget_item_t *after = nullptr;
    bool passed = false;
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget == current) {
            passed = true;
            continue;
        }
        if (!wdgFocusable(widget)) continue;
        if (first == nullptr) first = widget;
        last = widget;
        if (!passed) before = widget;
        else if (after == nullptr) after = widget;
    }
    widget_item_t *to = back ? (current != nullptr && before != nullptr ? before : last)
                             : (current != nullptr && after != nullptr ? after : first);
    if (to != nullptr) wdgMoveFocus(set, to);
}

// Space released on the focused widget acts as a click in its middle: the kind does what a press does
// (a check box toggles, an option button is chosen) and the callback hears a press of the left button.
static void wdgPressFocused(widget_item_t *widget, wm_window_t *window) {
    wm_event_t click{};
    click.type = WMEV_MOUSE;
    click.window = window;
    click.mouse.action = WMMOUSE_LEFT_DOWN;
    click.mouse.left = 1;
    click.mouse.x = widget->x + widget->width / 2;
    click.mouse.y = widget->y + widget->height / 2;
    widget->kind->handler(widget, &click);
    widget->hover = 0;
    widget->pressed = 0;
}

static void wdgKeyboard(SYS_List_p set, const wm_event_t *event) {
    bool down = event->key.action == WMKEY_DOWN;
    widget_item_t *focused = wdgFocusOf(set);
    switch (event->key.code) {
    case WDG_KEY_LEFT_SHIFT:
    case WDG_KEY_RIGHT_SHIFT: wdgEngine.shift = down; break;
    case WDG_KEY_TAB:
        if (down) wdgTabFocus(set, wdgEngine.shift);
        break;
    case WDG_KEY_SPACE:
        if (focused == nullptr || !wdgFocusable(focused)) break;
        if (down) focused->pressed = 1;  // shown pressed while the key is held
        else if (focused->pressed) wdgPressFocused(focused, event->window);
        break;
    default: break;
    }
}

// Once the keyboard is in use, a click moves the focus to the control it pressed.
static void wdgFocusClicked(SYS_List_p set) {
    if (wdgFocusOf(set) == nullptr) return;
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->hover && wdgFocusable(widget)) {
            wdgMoveFocus(set, widget);
            return;
        }
    }
}

/* ---- shared with the kinds ---- */

void wdgProblem(const char *format, ...) {
    if (!wdgEngine.reading_element || wdgEngine.problem[0] != '\0') return;  // the first problem tells most
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(wdgEngine.problem, sizeof(wdgEngine.problem), format, arguments);
    va_end(arguments);
}

bool wdgNameInUse(const char *name) {
    if (wdgSetHasName(wdgEngine.loading, name)) return true;
    for (SYS_List_p node = wdgEngine.live_sets; node != nullptr; node = node->next) {
        if (wdgSetHasName((SYS_List_p)node->data, name)) return true;
    }
    return tmFind(name) != nullptr;
}

void wdgDispatch(wm_event_t *event) {
    if (event == nullptr || event->window == nullptr) return;
    SYS_List_p set = (SYS_List_p)wmOptions(event->window, WMOPT_GET_USER_DATA, 0);
    if (event->type == WMEV_KEY) wdgKeyboard(set, event);
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        widget->kind->handler(widget, event);
    }
    if (event->type == WMEV_MOUSE && event->mouse.action == WMMOUSE_LEFT_DOWN) wdgFocusClicked(set);
}

/* ---- set operations ---- */

int32 wdgInit(void) {
    errClear();
    return 0;
}

SYS_List_p wdgLoad(int32 kind, const char *source) {
    errClear();
    wdgEngine.sets_loaded++;
    SYS_XML_p xml = SYS_XMLOpen(kind, source);
    if (xml == nullptr) {
        errSetLastError(errGetLastError());
        return nullptr;
    }
    wdg_engine_t outer = wdgEngine;  // the part of a load this one may run inside
    wdgEngine.element_counter = 0;
    wdgEngine.loading = nullptr;
    SYS_XMLSetCB(xml, XML_open, nullptr, nullptr, nullptr);
    int32 parsed = SYS_XMLParse(xml);
    int32 code = errGetLastError();
    if (parsed == 0) wdgReportCutTag(xml->text);
    SYS_XMLClose(xml);
    SYS_List_p set = wdgEngine.loading;
    wdgEngine.element_counter = outer.element_counter;
    wdgEngine.loading = outer.loading;
    wdgEngine.reading_element = outer.reading_element;
    memcpy(wdgEngine.problem, outer.problem, sizeof(wdgEngine.problem));
    if (parsed != 0) {
        // The reader gave up: nothing of the document is kept.
        if (set != nullptr) wdgUnload(set);
        errSetLastError(code != 0 ? code : ERR_INVALID_ARG);
        return nullptr;
    }
    if (set != nullptr) {
        SYS_List_p live = SYS_ListAddFirst(wdgEngine.live_sets, set);
        if (live != nullptr) wdgEngine.live_sets = live;
    }
    wm_window_t *window = wdgSetWindow(set);
    if (window == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return set;
    }
    wmOptions(window, WMOPT_SET_USER_DATA, (intptr_t)set);
    errClear();
    return set;
}

void wdgSetReport(wdg_report_t report) { wdgEngine.report = report; }

// Relinks a set's nodes so its windows come last, each group in its former order; returns the new first node.
static SYS_List_p wdgWindowsLast(SYS_List_p set) {
    SYS_List_t others = {}, windows = {};  // heads of the two chains
    SYS_List_p othersTail = &others, windowsTail = &windows;
    for (SYS_List_p node = set, next; node != nullptr; node = next) {
        next = node->next;
        SYS_List_p &tail = ((widget_item_t *)node->data)->kind_code == WDG_WINDOW ? windowsTail : othersTail;
        tail->next = node;
        node->prev = tail;
        tail = node;
    }
    windowsTail->next = nullptr;
    othersTail->next = windows.next;
    if (windows.next != nullptr) windows.next->prev = othersTail;
    SYS_List_p first = others.next;
    if (first != nullptr) first->prev = nullptr;
    return first;
}

int32 wdgUnload(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    SYS_MSG(2, "widget", " - unload widget set.\n");
    wm_window_t *window = wdgSetWindow(set);
    if (window != nullptr) wmOptions(window, WMOPT_SET_USER_DATA, 0);
    if (wdgEngine.live_sets != nullptr) wdgEngine.live_sets = SYS_ListDelItem(wdgEngine.live_sets, set);
    // The widgets' textures live in the window's GL context: they are released with it current, and the
    // windows go last.
    if (window != nullptr) wmMakeCurrent(window);
    set = wdgWindowsLast(set);
    for (SYS_List_p node = set; node != nullptr; node = node->next) wdgRelease((widget_item_t *)node->data);
    SYS_ListRemove(set);
    errClear();
    return 0;
}

int32 wdgShowSet(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    for (SYS_List_p node = set; node != nullptr; node = node->next) wdgShow((widget_item_t *)node->data);
    return wdgDrawSet(set);
}

int32 wdgHideSet(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    for (SYS_List_p node = set; node != nullptr; node = node->next) wdgHide((widget_item_t *)node->data);
    errClear();
    return 0;
}

int32 wdgDrawSet(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    wm_window_t *window = wdgSetWindow(set);
    if (window != nullptr) wmMakeCurrent(window);
    wdgBroadcast(set, WDGEV_DRAW);
    widget_item_t *last = nullptr;
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->kind_code == WDG_WINDOW) last = widget;
    }
    if (last != nullptr && last->window != nullptr) wmSwapBuffers(last->window);
    errClear();
    return 0;
}

int32 wdgProcess(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    wmPumpMessages();
    return wdgDrawSet(set);
}

int32 wdgSetCallback(SYS_List_p set, widget_callback_t callback) {
    errClear();
    if (set == nullptr || callback == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    for (SYS_List_p node = set; node != nullptr; node = node->next) ((widget_item_t *)node->data)->callback = callback;
    return 0;
}

widget_item_t *wdgFind(SYS_List_p set, int32 id) {
    if (wdgBad(set)) return nullptr;
    widget_item_t *widget = wdgLookup(set, id);
    if (widget == nullptr) errSetLastError(ERR_NO_SUCH_ITEM);
    return widget;
}

widget_item_t *wdgFindKind(SYS_List_p set, int32 kind) {
    if (wdgBad(set)) return nullptr;
    widget_item_t *widget = wdgFirstOfKind(set, kind);
    if (widget == nullptr) errSetLastError(ERR_NO_SUCH_ITEM);
    return widget;
}

/* ---- widget operations ---- */

int32 wdgUpdate(widget_item_t *widget) {
    if (wdgBad(widget)) return -1;
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

// Replaces one of the widget's strings by a copy of text and lets the widget redraw it.
static int32 wdgReplaceString(widget_item_t *widget, char **field, const char *text) {
    errClear();
    if (widget == nullptr || text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    char *copy = SYS_StrDup(text);
    if (copy == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_MemFree(field);
    *field = copy;
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

int32 wdgSetTitle(widget_item_t *widget, const char *text) {
    return wdgReplaceString(widget, widget != nullptr ? &widget->title : nullptr, text);
}

int32 wdgSetSource(widget_item_t *widget, const char *text) {
    return wdgReplaceString(widget, widget != nullptr ? &widget->src : nullptr, text);
}

int32 wdgGetPos(widget_item_t *widget, int32 *x, int32 *y) {
    if (wdgBad(widget)) return -1;
    if (x != nullptr) *x = widget->x;
    if (y != nullptr) *y = widget->y;
    return 0;
}

int32 wdgGetSize(widget_item_t *widget, int32 *width, int32 *height) {
    if (wdgBad(widget)) return -1;
    if (width != nullptr) *width = widget->width;
    if (height != nullptr) *height = widget->height;
    return 0;
}

int32 wdgSetPos(widget_item_t *widget, int32 x, int32 y) {
    if (wdgBad(widget)) return -1;
    widget->x = x;
    widget->y = y;
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

int32 wdgSetSize(widget_item_t *widget, int32 width, int32 height) {
    if (wdgBad(widget)) return -1;
    widget->width = width;
    widget->height = height;
    wdgSend(widget, WDGEV_UPDATE);
    return 0;
}

int32 wdgSetWidgetCallback(widget_item_t *widget, widget_callback_t callback) {
    errClear();
    if (widget == nullptr || callback == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    widget->callback = callback;
    return 0;
}

int32 wdgShow(widget_item_t *widget) { return wdgChange(widget, &widget_item_t::visible, 1, WDGEV_SHOW); }
int32 wdgHide(widget_item_t *widget) { return wdgChange(widget, &widget_item_t::visible, 0, WDGEV_HIDE); }
int32 wdgDisable(widget_item_t *widget) { return wdgChange(widget, &widget_item_t::disabled, 1, WDGEV_DISABLED); }
int32 wdgEnable(widget_item_t *widget) { return wdgChange(widget, &widget_item_t::disabled, 0, WDGEV_ENABLED); }
int32 wdgEnableAndDraw(widget_item_t *widget) { return wdgChange(widget, &widget_item_t::disabled, 0, WDGEV_DRAW); }

int32 wdgGetValue(widget_item_t *widget) {
    if (wdgBad(widget)) return -1;
    return widget->value;
}

float wdgGetValueFloat(widget_item_t *widget) {
    if (wdgBad(widget)) return -1.0f;
    return widget->value_float;
}

char *wdgGetValueText(widget_item_t *widget) {
    if (wdgBad(widget)) return nullptr;
    return widget->value_text;
}

/* ---- colour setters ---- */

#define WDG_COLOR_SETTERS(Name, field) \
    int32 wdgSet##Name(widget_item_t *widget, const char *color) { \
        return wdgStoreColor(widget, &widget_style_t::field, color); \
    } \
    int32 wdgSet##Name##RGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a) { \
        return wdgStoreColorRGBA(widget, &widget_style_t::field, r, g, b, a); \
    }

WDG_COLOR_SETTERS(FgColor, fg_color)
WDG_COLOR_SETTERS(BgColor, bg_color)
WDG_COLOR_SETTERS(OverColor, over_color)
WDG_COLOR_SETTERS(TextColor, text_color)
WDG_COLOR_SETTERS(BorderTopColor, border_top_color)
WDG_COLOR_SETTERS(BorderBottomColor, border_bottom_color)
WDG_COLOR_SETTERS(BorderLeftColor, border_left_color)
WDG_COLOR_SETTERS(BorderRightColor, border_right_color)
