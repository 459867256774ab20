/*
 * wdg_int.h: what the engine (widget, utils) shares with the kind units (widget-window, widget-label, ...):
 * attribute codes, the kind descriptors, the log helpers and the small routines every kind uses.
 * Depends on: widget.h, wm/gl_stub (framework GL table), tm (textures).
 */
#ifndef VELTROM_WIDGET_WDG_INT_H
#define VELTROM_WIDGET_WDG_INT_H

#include "tm/TM.h"
#include "widget/widget.h"
#include "wm/gl_stub.h"

/* ---- attribute codes ---- */

// Codes of the attribute vocabulary (wdgParams) and of the style parameters (wdgStyleParams).
enum {
    WDGP_NONE = 0,  // listed without effect (GCOLOR)
    WDGP_WIDTH,
    WDGP_HEIGHT,
    WDGP_X,
    WDGP_Y,
    WDGP_TITLE,
    WDGP_ID,
    WDGP_FULLSCREEN,
    WDGP_BGCOLOR,
    WDGP_BGFILTER,
    WDGP_BG,
    WDGP_SRC,
    WDGP_ASPECT,
    WDGP_FGCOLOR,
    WDGP_X2,
    WDGP_Y2,
    WDGP_DEPTH,
    WDGP_OCOLOR,
    WDGP_COLOR,
    WDGP_NAME,
    WDGP_SIZE,
    WDGP_BOLD,
    WDGP_ITALIC,
    WDGP_FONTID,
    WDGP_ENCODING,
    WDGP_FONTNAME,
    WDGP_WID,
    WDGP_GID,
    WDGP_STYLE,
    WDGP_VALUE,
    WDGP_RESIZEABLE,
    WDGP_DND,
    // style parameters
    WDGS_BAC,
    WDGS_BTC,
    WDGS_BBC,
    WDGS_BLC,
    WDGS_BRC,
    WDGS_FC,
    WDGS_BC,
    WDGS_TC,
    WDGS_OC,
    WDGS_FONT_SIZE,
    WDGS_FONT_BOLD,
    WDGS_FONT_ITALIC,
    WDGS_FONT_ENCODING,
    WDGS_FONT_PATH,
    WDGS_TEXT_VALIGN,
    WDGS_TEXT_HALIGN,
    WDGS_BACKGROUND,
    WDGS_BORDER,
    WDGS_ONMOUSE,
};

// The style parameters read by the STYLE kind (null-terminated).
extern const wdg_param_t wdgStyleParams[];

/* ---- kinds ---- */

extern const widget_kind_t wdgKindWindow;
extern const widget_kind_t wdgKindButton;
extern const widget_kind_t wdgKindImg;
extern const widget_kind_t wdgKindFrame;
extern const widget_kind_t wdgKindLine;
extern const widget_kind_t wdgKindLabel;
extern const widget_kind_t wdgKindFont;
extern const widget_kind_t wdgKindGroup;
extern const widget_kind_t wdgKindCheckbox;
extern const widget_kind_t wdgKindRadiobutton;
extern const widget_kind_t wdgKindStyle;
extern const widget_kind_t wdgKindProgress;

/* ---- log ---- */

// A line of a kind unit: "[widget][kind][file:line:function()] text".
#define WDG_MSG(kind, fmt, ...) SYS_MSG(2, "widget][" kind, fmt, ##__VA_ARGS__)

/* ---- helpers (utils) ---- */

// A table entry whose name equals the given one without regard to case, or null.
const wdg_param_t *wdgFindParam(const wdg_param_t *table, const char *name);
// Readings of attribute values.
int32 wdgParseBool(const char *text);
int32 wdgParseEncoding(const char *text);  // -1 for an unknown name
int32 wdgParseAlign(const char *text);
void wdgParseColor(const char *text, wdg_color_t *color);
void wdgColorRGBA(wdg_color_t *color, int32 r, int32 g, int32 b, int32 a);
// Sends an engine event (code only) to the widget's handler.
int32 wdgSend(widget_item_t *widget, int32 code);
// The first widget with that id in the list from `from` on, or null (no error word change).
widget_item_t *wdgLookup(SYS_List_p from, int32 id);
// A float truncated toward zero, saturating at the int32 range (NaN gives 0): sizes computed from decimal
// attributes such as ASPECT stay defined whatever the file says.
int32 wdgTrunc(float value);
// Top row of the widget in GL coordinates: parent window height - y.
int32 wdgTop(const widget_item_t *widget);
// True when the mouse event hits the widget's inside (strict on every edge).
bool wdgHit(const widget_item_t *widget, const wm_event_t *event);
// Font lookup of the text kinds: the FONT or STYLE widget named by font_id (0: keep the style's font).
// -1 when font_id names no earlier widget.
int32 wdgLookupFont(widget_item_t *widget);
// Sets the texture name of a text kind: the format filled with the widget's number (null format: the NAME
// the widget was given, if any), made unique among the live widgets and the texture manager's names.
int32 wdgNameTexture(widget_item_t *widget, const char *nameFormat);
// Makes the 32-bit text bitmap of width x height; a side of zero or less, or above 8192, is code 10.
int32 wdgMakeTextBitmap(widget_item_t *widget, int32 width, int32 height);
// Applies the default style block shared by BUTTON, CHECKBOX, RADIOBUTTON and PROGRESS.
void wdgButtonStyle(widget_item_t *widget);
// Renders the text into the bitmap (cleared to zero first when clear is set) and keeps the text size
// within the bitmap.
void wdgRenderText(widget_item_t *widget, const char *text, int32 clear);
// Mouse handling of BUTTON and PROGRESS: hover, pressed while the left button is held, the callback on a
// hit; 1 for a hit.
int32 wdgPressMouse(widget_item_t *widget, widget_event_t *event);
// The keyboard focus of a focused widget: a one-pixel frame inside it in the text colour.
void wdgDrawFocus(const widget_item_t *widget);
// The text quad of wdgDrawText at (left, row) in the text colour, with the texture already bound.
void wdgTextQuad(int32 left, int32 row, const widget_item_t *widget);
// Makes the widget hold one use of the picture file's texture (taken once, however often it is shown); a
// different picture held before is let go. The picture's bitmap (the texture manager's), or null when the
// file does not load.
pxBitmap wdgHoldPicture(widget_item_t *widget, const char *file, int32 mode);
// Lets go of the picture the widget holds.
void wdgDropPicture(widget_item_t *widget);
// Enables texturing and binds the picture the widget holds: 0, or -1 when it holds none.
int32 wdgBindPicture(const widget_item_t *widget);
// Uploads the text bitmap again when the texture manager already has its texture; a widget never drawn
// uploads it when it is shown or drawn first.
void wdgReloadText(widget_item_t *widget);
// Releases the text bitmap: through the texture manager when it holds it, else directly.
void wdgReleaseTextBitmap(widget_item_t *widget);
// Releases the strings and arrays of a record, and the style's font and font file when the widget made them.
void wdgReleaseStrings(widget_item_t *widget);
// Loads a font face by path; a failure is noted for the load's report.
void wdgLoadFace(const char *path);
// Notes for the report that no font record could be made.
void wdgNoFont(void);
// Loads the style's face file and makes the widget a font of the style's encoding with the given alignment,
// which the widget then owns (a font it made before is released); null when no font record can be made (the
// widget keeps what it had). The caller chooses the face and size with ftSetFont.
ft_font_t *wdgMakeFont(widget_item_t *widget, int32 halign, int32 valign);
// Replaces the style's font file with a copy the widget owns.
void wdgSetFontFile(widget_item_t *widget, const char *path);

/* ---- check box and option button (widget-checkbox) ---- */

// Renders the title in white into the cleared bitmap (the text colour applies when it is drawn).
void wdgRenderCheckTitle(widget_item_t *widget);
// What a check box or option button does on a hit with the left button held: select; on_press: only on the
// event that presses the button.
typedef struct wdg_check_kind_s {
    void (*select)(widget_item_t *widget);
    int32 on_press;
} wdg_check_kind_t;
// Set-up of a check box or option button (kind code, log tag): defaults, attributes, font, texture name,
// bitmap and title. -1 with the code when the element cannot be used.
int32 wdgCheckInit(widget_item_t *widget, int32 kind, const char *tag, int32 count, char **names, char **values);
// Events of a check box or option button.
int32 wdgCheckHandler(widget_item_t *widget, widget_event_t *event, const wdg_check_kind_t *kind);

/* ---- engine (widget) ---- */

// Notes the first problem of the element being loaded, for the report (printf format; no effect outside a
// load).
void wdgProblem(const char *format, ...) __attribute__((format(printf, 1, 2)));

// True when a widget of a loaded set, or of the set being loaded, has that texture name, or the texture
// manager holds it.
bool wdgNameInUse(const char *name);

#endif
