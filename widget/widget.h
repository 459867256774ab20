/*
 * widget.h: the widget engine: small dialogs described in XML and drawn with OpenGL.
 *
 * A widget set is a framework list (SYS_List_p) of widget records in document order; its first WINDOW widget
 * owns a native window of the window manager, whose events the engine hands to every widget of the set. Each
 * widget is of one of twelve kinds (window, button, picture, frame, line, label, font, group, check box,
 * option button, style, progress bar); the application hears about input through one callback per widget.
 * Main thread only.
 * Depends on: fr (fonts), tm (textures), tl (bitmaps), wm (windows, events, GL table), base (list, XML
 * reader, tracked memory, log, error word).
 */
#ifndef VELTROM_WIDGET_WIDGET_H
#define VELTROM_WIDGET_WIDGET_H

#include "base/sys.h"
#include "fr/FR.h"
#include "tl/TL.h"
#include "wm/WM.h"

/* ---- constants ---- */

// Kind codes, in the order of the kind table.
enum {
    WDG_WINDOW = 0,
    WDG_BUTTON = 1,
    WDG_IMG = 2,
    WDG_FRAME = 3,
    WDG_LINE = 4,
    WDG_LABEL = 5,
    WDG_FONT = 6,
    WDG_GROUP = 7,
    WDG_CHECKBOX = 8,
    WDG_RADIOBUTTON = 9,
    WDG_STYLE = 10,
    WDG_PROGRESS = 11,
    WDG_KIND_COUNT = 12,
};

// Event codes: the first field of every event record. Codes 0-2 are the window manager's own events
// (WMEV_KEY, WMEV_MOUSE, WMEV_CONF); the others are the engine's.
enum {
    WDGEV_KEY = 0,
    WDGEV_MOUSE = 1,
    WDGEV_CONF = 2,
    WDGEV_DRAW = 3,
    WDGEV_DESTROY = 5,   // release everything the widget owns
    WDGEV_SHOW = 6,
    WDGEV_HIDE = 7,
    WDGEV_ENABLED = 8,
    WDGEV_DISABLED = 9,
    WDGEV_UPDATE = 10,   // attributes changed: rebuild text and size
};

// Source kinds of wdgLoad (those of the XML reader).
enum {
    WDG_SOURCE_TEXT = 0,  // the source is the document itself
    WDG_SOURCE_FILE = 1,  // the source is a file name in the file layer
};

/* ---- types ---- */

// Every event reaches handlers and callbacks as a window-manager event record; the engine's own events
// (draw, destroy, show, ...) are records with only `type` set and everything else zero, so a callback may
// read the mouse and key fields of any event.
typedef wm_event_t widget_event_t;

// A colour: red, green, blue, alpha, 0 to 1.
typedef struct wdg_color_s {
    float r, g, b, a;
} wdg_color_t;

struct widget_item_s;

// The application's callback; its result is ignored.
typedef int32 (*widget_callback_t)(struct widget_item_s *widget, widget_event_t *event);

// One kind: its element name, code, init (attribute count, names, values) and event handler.
typedef struct widget_kind_s {
    const char *name;
    int32 code;
    int32 (*init)(struct widget_item_s *widget, int32 count, char **names, char **values);
    int32 (*handler)(struct widget_item_s *widget, widget_event_t *event);
} widget_kind_t;

// The style block: the fields a STYLE attribute copies as a whole from a STYLE widget.
typedef struct widget_style_s {
    wdg_color_t border_top_color;
    wdg_color_t border_bottom_color;
    wdg_color_t border_left_color;
    wdg_color_t border_right_color;
    wdg_color_t fg_color;
    wdg_color_t bg_color;
    wdg_color_t over_color;  // background while the mouse is over the widget
    wdg_color_t text_color;
    int32 font_size;
    int32 font_bold;
    int32 font_italic;
    int32 font_encoding;  // FT_ENC_*
    char *font_file;      // owned by the FONT or STYLE widget that set it; shared by copies
    ft_font_t *font;      // made by FONT and STYLE widgets, borrowed by the others
    int32 background;     // fill the widget's rectangle
    int32 border;         // draw a one-pixel border
    int32 onmouse;        // fill with over_color while the mouse is over the widget
} widget_style_t;

// One widget (tracked, "new widget").
typedef struct widget_item_s {
    SYS_List_p set;                 // first node of the set's list when this widget was made (null for the first)
    const widget_kind_t *kind;
    wm_window_t *parent_window;     // native window of the set's first WINDOW when this widget was made
    wm_window_t *window;            // own native window (WINDOW only)
    int32 resizeable;
    int32 dnd;
    int32 gid;                      // group id of option buttons
    int32 id;                       // the application's handle
    char *name;                     // NAME; for text kinds the texture name
    char *title;                    // the text shown
    int32 kind_code;
    char *src;                      // picture file
    char *bg;                       // background picture file
    int32 bg_filter;                // texture filter 0-3
    int32 x, y;                     // top-left corner in window pixels, y downward
    int32 x2, y2;                   // second point (lines)
    int32 number;                   // automatic number
    int32 width, height;
    int32 text_width, text_height;  // size of the rendered text
    float aspect;
    float depth;                    // line width
    int32 member_count;             // GROUP: number of members
    int32 *members;                 // GROUP: member ids
    int32 visible;
    int32 hover;                    // the mouse is over the widget
    int32 fullscreen;
    int32 disabled;                 // a disabled widget ignores the mouse
    int32 pressed;                  // the left button is held over the widget (or Space, when focused)
    int32 focused;                  // the keyboard's focus: Space presses or toggles it
    int32 value;                    // VALUE as an integer; check state of check and option boxes
    float value_float;              // VALUE as a decimal; progress fraction
    char *value_text;               // VALUE when not a number
    widget_style_t style;
    int32 font_id;                  // id of the FONT or STYLE widget whose font this widget uses
    pxBitmap bitmap;                // text kinds: the text bitmap; IMG: the texture's bitmap (borrowed)
    char *picture;                  // the picture file (SRC or BG) of which the widget holds one texture use
    widget_callback_t callback;     // null: none
    // Ownership of the style block's pointers: a copied block borrows the STYLE widget's font and font
    // file; only the widget that made them releases them.
    int32 owns_font_file;
    int32 owns_font;
} widget_item_t, *widget_item_p;

// Receives one line for every element a load leaves out, and for every problem that leaves a loaded element
// without something it asked for (a value no one knows, a font that does not load), with the reason.
typedef void (*wdg_report_t)(const char *line);

/* ---- set operations ---- */

int32 wdgInit(void);
// Who hears about the elements a load leaves out (null: nobody; they are logged either way).
void wdgSetReport(wdg_report_t report);
// Loads a set from an XML document (kind WDG_SOURCE_FILE: a file name in the file layer). Null with the
// file layer's or reader's code when the document cannot be read; a set without a WINDOW is returned with
// code 14 and receives no window events.
SYS_List_p wdgLoad(int32 kind, const char *source);
int32 wdgUnload(SYS_List_p set);
int32 wdgShowSet(SYS_List_p set);
int32 wdgHideSet(SYS_List_p set);
int32 wdgDrawSet(SYS_List_p set);
int32 wdgProcess(SYS_List_p set);
int32 wdgSetCallback(SYS_List_p set, widget_callback_t callback);
widget_item_t *wdgFind(SYS_List_p set, int32 id);
widget_item_t *wdgFindKind(SYS_List_p set, int32 kind);

/* ---- widget operations ---- */

int32 wdgUpdate(widget_item_t *widget);
int32 wdgSetTitle(widget_item_t *widget, const char *text);
int32 wdgSetSource(widget_item_t *widget, const char *text);
int32 wdgGetPos(widget_item_t *widget, int32 *x, int32 *y);
int32 wdgGetSize(widget_item_t *widget, int32 *width, int32 *height);
int32 wdgSetPos(widget_item_t *widget, int32 x, int32 y);
int32 wdgSetSize(widget_item_t *widget, int32 width, int32 height);
int32 wdgSetWidgetCallback(widget_item_t *widget, widget_callback_t callback);
int32 wdgShow(widget_item_t *widget);
int32 wdgHide(widget_item_t *widget);
int32 wdgDisable(widget_item_t *widget);
int32 wdgEnable(widget_item_t *widget);
int32 wdgEnableAndDraw(widget_item_t *widget);
int32 wdgGetValue(widget_item_t *widget);
float wdgGetValueFloat(widget_item_t *widget);
char *wdgGetValueText(widget_item_t *widget);

// Colour setters: the text form takes eight hexadecimal digits RRGGBBAA, the byte form four values of
// which the low byte of each is used (red, green, blue, alpha, 0-255).
int32 wdgSetFgColor(widget_item_t *widget, const char *color);
int32 wdgSetFgColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetBgColor(widget_item_t *widget, const char *color);
int32 wdgSetBgColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetOverColor(widget_item_t *widget, const char *color);
int32 wdgSetOverColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetTextColor(widget_item_t *widget, const char *color);
int32 wdgSetTextColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetBorderTopColor(widget_item_t *widget, const char *color);
int32 wdgSetBorderTopColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetBorderBottomColor(widget_item_t *widget, const char *color);
int32 wdgSetBorderBottomColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetBorderLeftColor(widget_item_t *widget, const char *color);
int32 wdgSetBorderLeftColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);
int32 wdgSetBorderRightColor(widget_item_t *widget, const char *color);
int32 wdgSetBorderRightColorRGBA(widget_item_t *widget, int32 r, int32 g, int32 b, int32 a);

/* ---- shared with the kinds ---- */

// One entry of an attribute table: a name (matched without regard to case) and what it sets.
typedef struct wdg_param_s {
    const char *name;
    int32 code;
} wdg_param_t;

// The attribute vocabulary of every kind (null-terminated).
extern const wdg_param_t wdgParams[];

// Applies the attributes to the widget by the table. Strict: an unknown name fails (code 10, -1);
// lenient: it is skipped. A STYLE that names no STYLE widget fails in both modes.
int32 wdgProcessParams(const wdg_param_t *table, widget_item_t *widget, int32 count, char **names, char **values,
                       int32 strict);
// The window event callback of a set's native window: every widget's handler, in list order.
void wdgDispatch(wm_event_t *event);
// The text colour for ftSetColor and the 32-bit fill value for bitmap pixels, by the texture library's
// byte order.
uint32 wdgPackTextColor(const wdg_color_t *color);
uint32 wdgPackFillColor(const wdg_color_t *color);
// Writes the packed fill value into each of the length / 4 words of the pixels.
int32 wdgFillBitmap(uint8 *pixels, int32 length, const wdg_color_t *color);
void wdgDrawBackground(widget_item_t *widget);
void wdgDrawBorder(widget_item_t *widget);
void wdgDrawText(int32 left, int32 row, widget_item_t *widget);

#endif
