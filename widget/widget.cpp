/*
 * widget.cpp: the widget engine: the kind table, loading a set from XML (one record per element that names a
 * kind, in document order), the window event dispatcher, the drawing pass, and the public set and widget
 * operations including the colour setters.
 * Depends on: the kind units (widget-*.cpp), utils.cpp, wm (windows, pump, swap), base (XML reader, lists,
 * tracked memory, log, error word).
 */
#include <cstring>
#include <strings.h>

#include "widget/wdg_int.h"

/* ---- types ---- */

// The work of one load: the list built so far, in the reader's user pointer.
typedef struct wdg_load_s {
    SYS_List_p list;
} wdg_load_t;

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

static int32 wdgSetsLoaded = 0;       // sets loaded so far
static int32 wdgElementCounter = 0;   // elements of the set being loaded that named a kind
static SYS_List_p wdgLoading = nullptr;  // the list of the set being loaded
static SYS_List_p wdgLiveSets = nullptr; // every loaded set (items: the set's first node)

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

// The element callback of loading: one record per element that names a kind.
static void XML_open(SYS_XML_p xml, const char *name, int32 count, char **names, char **values) {
    wdg_load_t *load = (wdg_load_t *)xml->user;
    for (const widget_kind_t *const *kind = wdgKinds; *kind != nullptr; kind++) {
        if (strcasecmp((*kind)->name, name) != 0) continue;
        widget_item_t *first = wdgFirstOfKind(load->list, WDG_WINDOW);
        if (first == nullptr) errSetLastError(ERR_NO_SUCH_ITEM);
        widget_item_t *widget = (widget_item_t *)SYS_MemGet(sizeof(widget_item_t), "new widget");
        if (widget == nullptr) return;
        widget->parent_window = first != nullptr ? first->window : nullptr;
        widget->kind = *kind;
        widget->set = load->list;
        widget->number = wdgElementCounter + wdgSetsLoaded;
        wdgElementCounter++;
        if ((*kind)->init(widget, count, names, values) != 0) {
            SYS_MSG(2, "widget", " ! error in initialization: %s\n", (*kind)->name);
            int32 code = errGetLastError();
            wdgReleaseTextBitmap(widget);
            wdgReleaseStrings(widget);
            SYS_MemFree(&widget);
            errSetLastError(code);
            continue;
        }
        SYS_List_p list = SYS_ListAddLast(load->list, widget);
        if (list == nullptr) {
            wdgRelease(widget);
            continue;
        }
        load->list = list;
        wdgLoading = list;
    }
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

/* ---- shared with the kinds ---- */

bool wdgNameInUse(const char *name) {
    if (wdgSetHasName(wdgLoading, name)) return true;
    for (SYS_List_p node = wdgLiveSets; node != nullptr; node = node->next) {
        if (wdgSetHasName((SYS_List_p)node->data, name)) return true;
    }
    return tmFind(name) != nullptr;
}

void wdgDispatch(wm_event_t *event) {
    if (event == nullptr || event->window == nullptr) return;
    SYS_List_p set = (SYS_List_p)wmOptions(event->window, WMOPT_GET_USER_DATA, 0);
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        widget->kind->handler(widget, event);
    }
}

/* ---- set operations ---- */

int32 wdgInit(void) {
    errClear();
    return 0;
}

SYS_List_p wdgLoad(int32 kind, const char *source) {
    errClear();
    wdgSetsLoaded++;
    wdgElementCounter = 0;
    SYS_XML_p xml = SYS_XMLOpen(kind, source);
    if (xml == nullptr) {
        errSetLastError(errGetLastError());
        return nullptr;
    }
    wdg_load_t load = {nullptr};
    wdgLoading = nullptr;
    SYS_XMLSetCB(xml, XML_open, nullptr, nullptr, &load);
    int32 parsed = SYS_XMLParse(xml);
    int32 code = errGetLastError();
    SYS_XMLClose(xml);
    wdgLoading = nullptr;
    if (parsed != 0) {
        // The reader gave up: nothing of the document is kept.
        if (load.list != nullptr) wdgUnload(load.list);
        errSetLastError(code != 0 ? code : ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_List_p set = load.list;
    if (set != nullptr) {
        SYS_List_p live = SYS_ListAddFirst(wdgLiveSets, set);
        if (live != nullptr) wdgLiveSets = live;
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

int32 wdgUnload(SYS_List_p set) {
    if (wdgBad(set)) return -1;
    SYS_MSG(2, "widget", " - unload widget set.\n");
    wm_window_t *window = wdgSetWindow(set);
    if (window != nullptr) wmOptions(window, WMOPT_SET_USER_DATA, 0);
    if (wdgLiveSets != nullptr) wdgLiveSets = SYS_ListDelItem(wdgLiveSets, set);
    // The widgets' textures live in the window's GL context: they are released with it current, and the
    // windows go last.
    if (window != nullptr) wmMakeCurrent(window);
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->kind_code != WDG_WINDOW) wdgRelease(widget);
    }
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->kind_code == WDG_WINDOW) wdgRelease(widget);
    }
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
