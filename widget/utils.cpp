/*
 * utils.cpp: what every widget kind shares: the attribute vocabulary and its processing, the readings of
 * attribute values (colours, booleans, encodings, alignments), colour packing for text and pixels, the text
 * bitmap of the text kinds, hit testing, and the drawing helpers (background, border, text quad).
 * Depends on: fr (rendering text), tm (text textures), tl (bitmaps, byte order), wm/gl_stub (GL table),
 * base (tracked memory, log, error word).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "widget/wdg_int.h"

/* ---- tables ---- */

// The attribute vocabulary of every kind.
const wdg_param_t wdgParams[] = {
    {"WIDTH", WDGP_WIDTH},            // width
    {"HEIGHT", WDGP_HEIGHT},          // height
    {"X", WDGP_X},                    // x
    {"Y", WDGP_Y},                    // y
    {"TITLE", WDGP_TITLE},            // title (copy)
    {"ID", WDGP_ID},                  // id
    {"FULLSCREEN", WDGP_FULLSCREEN},  // fullscreen (logged only)
    {"BGCOLOR", WDGP_BGCOLOR},        // bg_color
    {"BGFILTER", WDGP_BGFILTER},      // bg_filter
    {"BG", WDGP_BG},                  // bg (copy)
    {"SRC", WDGP_SRC},                // src (copy)
    {"ASPECT", WDGP_ASPECT},          // aspect
    {"FGCOLOR", WDGP_FGCOLOR},        // fg_color
    {"X2", WDGP_X2},                  // x2
    {"Y2", WDGP_Y2},                  // y2
    {"DEPTH", WDGP_DEPTH},            // depth (line width)
    {"OCOLOR", WDGP_OCOLOR},          // over_color
    {"COLOR", WDGP_COLOR},            // text_color
    {"NAME", WDGP_NAME},              // name (copy)
    {"SIZE", WDGP_SIZE},              // font_size
    {"BOLD", WDGP_BOLD},              // font_bold
    {"ITALIC", WDGP_ITALIC},          // font_italic
    {"FONTID", WDGP_FONTID},          // font_id
    {"ENCODING", WDGP_ENCODING},      // font_encoding
    {"FONTNAME", WDGP_FONTNAME},      // font_file (copy)
    {"WID", WDGP_WID},                // nothing here: GROUP reads its members itself
    {"GCOLOR", WDGP_NONE},            // listed without effect: handled as an unknown name
    {"GID", WDGP_GID},                // gid
    {"STYLE", WDGP_STYLE},            // the whole style block of a STYLE widget
    {"VALUE", WDGP_VALUE},            // value, value_float or value_text
    {"RESIZEABLE", WDGP_RESIZEABLE},  // resizeable
    {"DND", WDGP_DND},                // dnd
    {nullptr, 0},
};

// The style parameters of the STYLE kind.
const wdg_param_t wdgStyleParams[] = {
    {"BAC", WDGS_BAC},                      // all four border colours
    {"BTC", WDGS_BTC},                      // border_top_color
    {"BBC", WDGS_BBC},                      // border_bottom_color
    {"BLC", WDGS_BLC},                      // border_left_color
    {"BRC", WDGS_BRC},                      // border_right_color
    {"FC", WDGS_FC},                        // fg_color
    {"BC", WDGS_BC},                        // bg_color
    {"TC", WDGS_TC},                        // text_color
    {"OC", WDGS_OC},                        // over_color
    {"FONT-SIZE", WDGS_FONT_SIZE},          // font_size
    {"FONT-BOLD", WDGS_FONT_BOLD},          // font_bold
    {"FONT-ITALIC", WDGS_FONT_ITALIC},      // font_italic
    {"FONT-ENCODING", WDGS_FONT_ENCODING},  // font_encoding
    {"FONT-PATH", WDGS_FONT_PATH},          // font_file
    {"TEXT-VALIGN", WDGS_TEXT_VALIGN},      // vertical alignment of the style's font
    {"TEXT-HALIGN", WDGS_TEXT_HALIGN},      // horizontal alignment of the style's font
    {"BACKGROUND", WDGS_BACKGROUND},        // background
    {"BORDER", WDGS_BORDER},                // border
    {"ONMOUSE", WDGS_ONMOUSE},              // onmouse
    {nullptr, 0},
};

// Text filter names of BGFILTER and the texture-manager modes they give.
static const wdg_param_t wdgFilterNames[] = {
    {"nearest", 0},         // TM_NEAREST
    {"linear", 1},          // TM_LINEAR
    {"mipmap_nearest", 2},  // TM_MIPMAP_NEAREST
    {"mipmap_linear", 3},   // TM_MIPMAP_LINEAR
    {nullptr, 0},
};

// Encoding names of ENCODING and FONT-ENCODING and the font renderer's codes.
static const wdg_param_t wdgEncodingNames[] = {
    {"UNICODE", FT_ENC_UCS2},         // 30
    {"UTF8", FT_ENC_UTF8},            // 20
    {"ISO-8859-1", FT_ENC_ISO8859_1}, // 1
    {"ISO88591", FT_ENC_ISO8859_1},   // 1
    {"ISO-8859-2", FT_ENC_ISO8859_2}, // 2
    {"ISO88592", FT_ENC_ISO8859_2},   // 2
    {nullptr, 0},
};

// Alignment words of TEXT-VALIGN and TEXT-HALIGN and the font renderer's codes.
static const wdg_param_t wdgAlignNames[] = {
    {"top", FT_VALIGN_TOP},        // 3
    {"bottom", FT_VALIGN_BOTTOM},  // 4
    {"center", 2},                 // FT_VALIGN_MIDDLE / FT_HALIGN_CENTER
    {"middle", 2},                 // the same
    {"left", FT_HALIGN_LEFT},      // 0
    {"right", FT_HALIGN_RIGHT},    // 1
    {"none", FT_ALIGN_POSITION},   // -1
    {nullptr, 0},
};

// Words a boolean attribute reads as 1 (any case); exactly "1" counts too.
static const char *const wdgTrueWords[] = {"true", "yes", "on", "enable"};

// The constant is a hair above 1/255, so a byte scaled by it and back through wdgChannel returns
// unchanged in spite of truncation: 128 becomes about 0.50196, then 128 again.
#define WDG_BYTE_SCALE 0.003921569f  // 1 / 255 as the colours are read

// Largest side of a text bitmap: beyond any texture a GL takes, and a size from a dialog file must not make
// the program allocate and fill gigabytes.
#define WDG_MAX_TEXT_SIDE 8192

/* ---- internal ---- */

static void wdgReplace(char **field, const char *value) {
    // The old string goes before the new one is copied, so value must not point into the string
    // that field already holds.
    SYS_MemFree(field);
    *field = SYS_StrDup(value);
}

// VALUE: empty gives value 0; only digits and "." give value (no ".") or value_float; anything else is text.
static void wdgApplyValue(widget_item_t *widget, const char *text) {
    // The three value fields are independent: setting one leaves the others as they were, so an
    // empty VALUE does not remove an earlier value_text.
    if (text[0] == '\0') {
        widget->value = 0;
        return;
    }
    // A sign, a space or an exponent makes the whole value text: "12" gives value 12, "3.5" gives
    // value_float 3.5, and "-5" is kept as text. "1.2.3" still counts as a number, and atof stops
    // at its second dot, giving 1.2.
    bool numeric = true, dot = false;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c == '.') dot = true;
        else if (*c < '0' || *c > '9') numeric = false;
    }
    if (!numeric) wdgReplace(&widget->value_text, text);
    else if (dot) widget->value_float = (float)atof(text);
    else widget->value = atoi(text);
}

// STYLE: copies the style block of the STYLE widget with that id among the widgets made before this one.
static int32 wdgApplyStyle(widget_item_t *widget, const char *text) {
    // All checks come before the first release, so a wrong id leaves the widget's own style
    // intact. The lookup returns the first widget with that id, whatever its kind, hence the test
    // of kind_code.
    widget_item_t *style = wdgLookup(widget->set, atoi(text));
    if (style == nullptr || style == widget || style->kind_code != WDG_STYLE) {
        SYS_MSG(2, "widget][utils", " ! requested item isn't style.\n");
        wdgProblem("STYLE=\"%s\" names no STYLE element before it", text);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Whatever this widget owns must go first, because the copy below overwrites the only pointers
    // to it.
    if (widget->owns_font_file) SYS_MemFree(&widget->style.font_file);
    if (widget->owns_font) ftFreeFont(widget->style.font);
    // A plain structure copy: font_file and font now point to what the STYLE widget holds.
    // Clearing both owner flags makes them borrowed, so wdgReleaseStrings will not free them a
    // second time; they are valid only as long as the STYLE widget keeps them.
    widget->style = style->style;
    widget->owns_font_file = 0;
    widget->owns_font = 0;
    return 0;
}

// An unknown filter is reported but is no error: the fallback is code 1, the table's "linear", and
// processing goes on.
static int32 wdgParseFilter(const char *text) {
    const wdg_param_t *entry = wdgFindParam(wdgFilterNames, text);
    if (entry == nullptr) wdgProblem("unknown BGFILTER \"%s\": linear is used", text);
    return entry != nullptr ? entry->code : 1;
}

// Turns a 0..1 channel into a byte by truncation, clamped at both ends: 0.5 gives 127, 1.7 gives
// 255, -0.2 gives 0.
static uint8 wdgChannel(float c) {
    float scaled = c * 255.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here as
    // 0 and does not reach the cast, where it would be undefined.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : (uint8)scaled;
}

/* ---- helpers ---- */

const wdg_param_t *wdgFindParam(const wdg_param_t *table, const char *name) {
    // Callers may pass a null name and get "not found". The table must end with an entry whose
    // name is null, as that is the loop's only stop; case is ignored, and the first match wins.
    if (name == nullptr) return nullptr;
    for (const wdg_param_t *entry = table; entry->name != nullptr; entry++) {
        if (strcasecmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

// Everything outside the list is 0 without a message, including null, "2" and "01", since the
// digit form is compared as text and not as a number.
int32 wdgParseBool(const char *text) {
    if (text == nullptr) return 0;
    if (strcmp(text, "1") == 0) return 1;
    for (const char *word : wdgTrueWords) {
        if (strcasecmp(text, word) == 0) return 1;
    }
    return 0;
}

// Returns -1 for an unknown name or null; wdgProcessParams relies on that negative value to report
// a bad ENCODING.
int32 wdgParseEncoding(const char *text) {
    const wdg_param_t *entry = wdgFindParam(wdgEncodingNames, text);
    return entry != nullptr ? entry->code : -1;
}

// One table serves both axes, which works for "center" and "middle" because the two axes share
// code 2. An unknown word gives the same result as "none".
int32 wdgParseAlign(const char *text) {
    const wdg_param_t *entry = wdgFindParam(wdgAlignNames, text);
    return entry != nullptr ? entry->code : FT_ALIGN_POSITION;
}

// Only the low eight bits of each argument count. wdgParseColor depends on this mask: it passes
// shifted values that still carry the higher channels.
void wdgColorRGBA(wdg_color_t *color, int32 r, int32 g, int32 b, int32 a) {
    color->r = (float)(r & 0xFF) * WDG_BYTE_SCALE;
    color->g = (float)(g & 0xFF) * WDG_BYTE_SCALE;
    color->b = (float)(b & 0xFF) * WDG_BYTE_SCALE;
    color->a = (float)(a & 0xFF) * WDG_BYTE_SCALE;
}

// Reads hexadecimal digits as RRGGBBAA: "FF8000FF" is r 1.0, g about 0.502, b 0, a 1.0. The digits
// fill from the right, so a six-digit "FF0000" is 0x00FF0000, which means r 0, g 1.0, b 0 and
// alpha 0. Text that does not start as a hexadecimal number, such as "#FF0000", reads as 0.
void wdgParseColor(const char *text, wdg_color_t *color) {
    // One unsigned 32-bit number: more digits than fit saturate, as the reading of an unsigned long does
    // where it is 32 bits wide.
    unsigned long long read = strtoull(text != nullptr ? text : "0", nullptr, 16);
    uint32 value = read > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32)read;
    wdgColorRGBA(color, (int32)(value >> 24), (int32)(value >> 16), (int32)(value >> 8), (int32)value);
}

// Walks the list from the given node and returns the first match, so with duplicate ids the one
// nearer the start hides the others. An empty list gives null.
widget_item_t *wdgLookup(SYS_List_p from, int32 id) {
    for (SYS_List_p node = from; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        if (widget->id == id) return widget;
    }
    return nullptr;
}

// Calls the widget's own handler directly with an event that has only its type set; the other
// fields, mouse position included, are zero.
int32 wdgSend(widget_item_t *widget, int32 code) {
    widget_event_t event{};
    event.type = code;
    return widget->kind->handler(widget, &event);
}

// Converts to an integer with saturation, because casting a float outside the int32 range is
// undefined in C++. 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT32_MAX.
int32 wdgTrunc(float value) {
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;  // NaN gives 0
    // The bound is 2^31 because INT32_MAX itself has no exact float; the nearest one is already
    // too large for the cast.
    if (!(value < 2147483648.0f)) return INT32_MAX;
    return (int32)value;
}

// Widget coordinates count down from the window's top, while the drawing helpers count up from its
// bottom. In a window 480 high, y = 30 gives 450, and the widget's lower edge is that value minus
// its height. Without a parent window the result is relative to a top of 0.
int32 wdgTop(const widget_item_t *widget) {
    if (widget->parent_window == nullptr) return -widget->y;
    return (int32)wmOptions(widget->parent_window, WMOPT_HEIGHT, 0) - widget->y;
}

// All four comparisons are strict, so the outermost edge does not count: x = 10 with width 100 is
// hit from 11 to 109. A width or height of 1 or less can never be hit. The mouse position is
// compared with y unflipped, unlike the drawing, which goes through wdgTop.
bool wdgHit(const widget_item_t *widget, const wm_event_t *event) {
    int32 mx = event->mouse.x, my = event->mouse.y;
    return widget->x < mx && mx < widget->x + widget->width && widget->y < my && my < widget->y + widget->height;
}

int32 wdgLookupFont(widget_item_t *widget) {
    // 0 means that no FONTID was given; the font in the style is kept and this counts as success.
    if (widget->font_id == 0) return 0;
    widget_item_t *owner = wdgLookup(widget->set, widget->font_id);
    if (owner == nullptr || owner == widget) {
        wdgProblem("FONTID=\"%d\" names no FONT or STYLE element before it", (int)widget->font_id);
        return -1;
    }
    // Only the pointer is taken, as it stands now: the owner must already have made its font, and
    // must keep it as long as this widget draws with it.
    widget->style.font = owner->style.font;
    return 0;
}

// Settles the name under which the widget's text texture is registered. A given nameFormat wins
// over the NAME attribute and must hold one integer conversion for the widget number; with
// neither, the name is "widget-" and the number.
int32 wdgNameTexture(widget_item_t *widget, const char *nameFormat) {
    char name[256];
    if (nameFormat != nullptr || widget->name == nullptr) {
        snprintf(name, sizeof(name), nameFormat != nullptr ? nameFormat : "widget-%d", widget->number);
    } else {
        snprintf(name, sizeof(name), "%s", widget->name);
    }
    // Two sets can number their widgets alike, and a NAME can be anything: a texture name already used by a
    // live widget (or the texture manager) gets a suffix, so no two widgets share (and release) one texture.
    SYS_MemFree(&widget->name);  // not a name of its own yet while it is compared with the others
    // Each try writes its suffix at the same place, the end of the base name, so suffixes replace
    // each other: "widget-7", then "widget-7-1", then "widget-7-2".
    size_t used = strlen(name);
    for (int32 extra = 1; wdgNameInUse(name) && extra < 10000; extra++) {
        snprintf(name + used, sizeof(name) - used, "-%d", extra);
    }
    wdgReplace(&widget->name, name);
    if (widget->name == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    return 0;
}

// Both sides must lie in 1 to 8192, so 0 and 8193 are refused before anything is allocated. The
// pointer is simply overwritten: a bitmap the widget already has must be released with
// wdgReleaseTextBitmap first.
int32 wdgMakeTextBitmap(widget_item_t *widget, int32 width, int32 height) {
    if (width <= 0 || height <= 0 || width > WDG_MAX_TEXT_SIDE || height > WDG_MAX_TEXT_SIDE) {
        wdgProblem("a text of %d x %d pixels is refused (1 to %d on each side)", (int)width, (int)height,
                   WDG_MAX_TEXT_SIDE);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    widget->bitmap = txCreateDummy(2, width, height);
    return widget->bitmap != nullptr ? 0 : -1;
}

// Presets the look of a button. It overwrites whatever these fields held, so attributes meant to
// change them have to be applied afterwards. The four border colours are not touched.
void wdgButtonStyle(widget_item_t *widget) {
    widget_style_t *style = &widget->style;
    wdgColorRGBA(&style->fg_color, 121, 129, 142, 255);
    wdgColorRGBA(&style->bg_color, 51, 64, 81, 255);
    wdgColorRGBA(&style->over_color, 121, 129, 142, 255);
    wdgColorRGBA(&style->text_color, 255, 255, 255, 255);
    style->background = 1;
    style->border = 1;
    style->onmouse = 1;
}

void wdgRenderText(widget_item_t *widget, const char *text, int32 clear) {
    pxBitmap bitmap = widget->bitmap;
    if (bitmap == nullptr) return;
    // Needed when the bitmap is reused: without it the pixels of a longer old text would remain
    // beside a shorter new one.
    if (clear) memset(bitmap->image[0], 0, bitmap->imagesize[0]);
    if (text == nullptr) return;
    int32 width = 0, height = 0;  // an empty text or a failed rendering draws nothing
    ftRender(widget->style.font, bitmap, text, &width, &height);
    // The renderer measures the whole text; only what fits the bitmap was drawn.
    widget->text_width = width < 0 ? 0 : width > bitmap->width ? bitmap->width : width;
    widget->text_height = height < 0 ? 0 : height > bitmap->height ? bitmap->height : height;
}

// Returns 1 if the mouse is over the widget and 0 otherwise. Hidden or disabled widgets leave at
// once, with hover and pressed as they were.
int32 wdgPressMouse(widget_item_t *widget, widget_event_t *event) {
    if (!widget->visible || widget->disabled) return 0;
    // Both flags are cleared before the hit test, so a mouse that has left the widget ends its
    // hover and pressed state here.
    widget->hover = 0;
    widget->pressed = 0;
    if (!wdgHit(widget, event)) return 0;
    widget->hover = 1;
    if (event->mouse.left == 1) widget->pressed = 1;
    // The callback runs for every event that hits the widget, not just a left press, so it has to
    // look at the event itself. It comes after the flags are set and can rely on them.
    if (widget->callback != nullptr) widget->callback(widget, event);
    return 1;
}

// Keeps at most one loaded picture per widget, with its file name in widget->picture as the record
// that one tmLoad is still to be matched by one tmUnload. A null file just drops the current
// picture.
pxBitmap wdgHoldPicture(widget_item_t *widget, const char *file, int32 mode) {
    // Asking again for the same file must not load it again, or the single tmUnload in
    // wdgDropPicture would no longer balance the loads. The mode is not applied in this case.
    if (widget->picture != nullptr && file != nullptr && strcmp(widget->picture, file) == 0)
        return tmGetBitmap(file);
    wdgDropPicture(widget);
    if (file == nullptr || tmLoad(file, mode) < 0) return nullptr;
    widget->picture = SYS_StrDup(file);
    if (widget->picture == nullptr) {
        // Without the stored name nothing could unload the picture later, so the load is undone at
        // once.
        tmUnload(file);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    return tmGetBitmap(file);
}

void wdgDropPicture(widget_item_t *widget) {
    if (widget->picture == nullptr) return;
    // The texture manager is addressed by name, so the unload has to come before the name is
    // freed.
    tmUnload(widget->picture);
    SYS_MemFree(&widget->picture);
}

// Texturing is switched on even when there is no picture and -1 is returned; a caller that then
// draws a plain shape must switch it off.
int32 wdgBindPicture(const widget_item_t *widget) {
    fwgl::glEnable(GL_TEXTURE_2D);
    if (widget->picture == nullptr) return -1;
    return tmBind(widget->picture);
}

// Passes changed pixels on to the texture. If no texture has been registered under the name yet,
// there is nothing to refresh: wdgDrawText makes it from the bitmap.
void wdgReloadText(widget_item_t *widget) {
    if (widget->bitmap != nullptr && tmFind(widget->name) != nullptr) tmReloadFromBitmap(widget->name, widget->bitmap);
}

// Must run before wdgReleaseStrings, which frees the name used for the lookup.
void wdgReleaseTextBitmap(widget_item_t *widget) {
    if (widget->bitmap == nullptr) return;
    tmNode_p node = tmFind(widget->name);
    // Comparing the bitmaps settles who owns it: a node holding this very bitmap frees it on
    // unload, and freeing it here too would be a double release. A node with another bitmap is not
    // this widget's and is left alone.
    if (node != nullptr && node->bitmap == widget->bitmap) tmUnload(widget->name);  // the node releases it
    else txFree(&widget->bitmap);
    widget->bitmap = nullptr;
}

// Frees the picture, the strings and the member list, but not the text bitmap. The font and its
// file name are freed only if owned.
void wdgReleaseStrings(widget_item_t *widget) {
    wdgDropPicture(widget);
    SYS_MemFree(&widget->name);
    SYS_MemFree(&widget->title);
    SYS_MemFree(&widget->src);
    SYS_MemFree(&widget->bg);
    SYS_MemFree(&widget->value_text);
    SYS_MemFree(&widget->members);
    widget->member_count = 0;
    if (widget->owns_font_file) SYS_MemFree(&widget->style.font_file);
    if (widget->owns_font) ftFreeFont(widget->style.font);
    // Cleared for borrowed pointers too, so the widget keeps no reference to a font or path that
    // its owner may free.
    widget->style.font_file = nullptr;
    widget->style.font = nullptr;
    widget->owns_font_file = 0;
    widget->owns_font = 0;
}

void wdgLoadFace(const char *path) {
    // A null path means no font file was requested. ftLoadFace reports success as 0; a failure is
    // only logged, and the caller continues.
    if (path == nullptr || ftLoadFace(path) == 0) return;
    wdgProblem("the font file \"%s\" cannot be read (error %d): its texts stay empty", path, (int)errGetLastError());
}

void wdgNoFont(void) {
    wdgProblem("no font: ENCODING (or FONT-ENCODING) is missing or unknown");
}

// Builds a font from the style's file and encoding and makes the widget its owner. Null means that
// no font was made and the style still has its previous one.
ft_font_t *wdgMakeFont(widget_item_t *widget, int32 halign, int32 valign) {
    widget_style_t *style = &widget->style;
    wdgLoadFace(style->font_file);
    ft_font_t *font = ftNewFont(style->font_encoding, 0xFFFFFFFFu, halign, valign);
    if (font == nullptr) return nullptr;
    // The old font is freed only once the new one exists, and only if it is the widget's own; a
    // font borrowed through STYLE or FONTID belongs to another widget.
    if (widget->owns_font) ftFreeFont(style->font);
    style->font = font;
    widget->owns_font = 1;
    return font;
}

// The widget takes its own copy, which also ends any borrowing of a STYLE widget's path. The path
// passed in must not be the owned string itself, as that is freed first.
void wdgSetFontFile(widget_item_t *widget, const char *path) {
    if (widget->owns_font_file) SYS_MemFree(&widget->style.font_file);
    widget->style.font_file = SYS_StrDup(path);
    widget->owns_font_file = 1;
}

/* ---- public ---- */

int32 wdgProcessParams(const wdg_param_t *table, widget_item_t *widget, int32 count, char **names, char **values,
                       int32 strict) {
    // Clearing the error word first means that whatever it holds afterwards comes from this call.
    errClear();
    if (widget == nullptr || table == nullptr || (count > 0 && (names == nullptr || values == nullptr))) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Attributes are applied one by one in the given order and nothing is rolled back: after a -1,
    // those before the failing one remain in effect. A repeated attribute takes its last value.
    for (int32 i = 0; i < count; i++) {
        const char *value = values[i] != nullptr ? values[i] : "";
        const wdg_param_t *entry = wdgFindParam(table, names[i]);
        if (entry == nullptr || entry->code == WDGP_NONE) {
            // Without strict, unknown names are skipped silently, which lets a caller run a list
            // through a table that knows only part of it.
            if (!strict) continue;
            SYS_MSG(2, "widget][utils", " ! unknown parameter: %s(%s)\n", names[i] ? names[i] : "", value);
            wdgProblem("unknown attribute %s=\"%s\"", names[i] ? names[i] : "", value);
            errSetLastError(ERR_INVALID_ARG);
            return -1;
        }
        widget_style_t *style = &widget->style;
        switch (entry->code) {
        case WDGP_WIDTH: widget->width = atoi(value); break;
        case WDGP_HEIGHT: widget->height = atoi(value); break;
        case WDGP_X: widget->x = atoi(value); break;
        case WDGP_Y: widget->y = atoi(value); break;
        case WDGP_TITLE: wdgReplace(&widget->title, value); break;
        case WDGP_ID: widget->id = atoi(value); break;
        case WDGP_FULLSCREEN: widget->fullscreen = atoi(value); break;
        case WDGP_BGCOLOR: wdgParseColor(value, &style->bg_color); break;
        case WDGP_BGFILTER: widget->bg_filter = wdgParseFilter(value); break;
        case WDGP_BG: wdgReplace(&widget->bg, value); break;
        case WDGP_SRC: wdgReplace(&widget->src, value); break;
        case WDGP_ASPECT: widget->aspect = (float)atof(value); break;
        case WDGP_FGCOLOR: wdgParseColor(value, &style->fg_color); break;
        case WDGP_X2: widget->x2 = atoi(value); break;
        case WDGP_Y2: widget->y2 = atoi(value); break;
        case WDGP_DEPTH: widget->depth = (float)atof(value); break;
        case WDGP_OCOLOR: wdgParseColor(value, &style->over_color); break;
        case WDGP_COLOR: wdgParseColor(value, &style->text_color); break;
        case WDGP_NAME: wdgReplace(&widget->name, value); break;
        case WDGP_SIZE: style->font_size = atoi(value); break;
        case WDGP_BOLD: style->font_bold = wdgParseBool(value); break;
        case WDGP_ITALIC: style->font_italic = wdgParseBool(value); break;
        case WDGP_FONTID: widget->font_id = atoi(value); break;
        case WDGP_ENCODING:
            // An unknown encoding does not stop the loop: the remaining attributes are still
            // applied and the result can be 0, with font_encoding at -1 and the error word set.
            style->font_encoding = wdgParseEncoding(value);
            if (style->font_encoding < 0) {
                wdgProblem("unknown ENCODING \"%s\" (UNICODE, UTF8, ISO-8859-1 or ISO-8859-2)", value);
                errSetLastError(ERR_INVALID_ARG);
            }
            break;
        case WDGP_FONTNAME: wdgSetFontFile(widget, value); break;
        case WDGP_WID: break;
        case WDGP_GID: widget->gid = atoi(value); break;
        case WDGP_STYLE:
            // The whole style block is replaced, so order matters: a COLOR after STYLE overrides
            // the copied colour, while a COLOR before it is lost.
            if (wdgApplyStyle(widget, value) != 0) return -1;
            break;
        case WDGP_VALUE: wdgApplyValue(widget, value); break;
        case WDGP_RESIZEABLE: widget->resizeable = wdgParseBool(value); break;
        case WDGP_DND: widget->dnd = wdgParseBool(value); break;
        default: break;
        }
    }
    return 0;
}

// Packs by numeric value, for the font renderer's bitmap. The colour 11223344 gives 0x11223344
// when the byte order option is 1, and 0x44332211 otherwise.
uint32 wdgPackTextColor(const wdg_color_t *color) {
    uint32 r = wdgChannel(color->r), g = wdgChannel(color->g), b = wdgChannel(color->b), a = wdgChannel(color->a);
    if (txOptions(TX_OPT_GET_BYTE_ORDER, 0) == 1) return r << 24 | g << 16 | b << 8 | a;
    return a << 24 | b << 16 | g << 8 | r;
}

// Packs by position in memory, so the bytes land in the same order on any processor: the colour
// 11223344 is stored as 11 22 33 44 when the byte order option is not 0, and as 44 33 22 11 when
// it is. The number returned therefore depends on the processor and is meant to be copied, not
// shifted.
uint32 wdgPackFillColor(const wdg_color_t *color) {
    uint8 r = wdgChannel(color->r), g = wdgChannel(color->g), b = wdgChannel(color->b), a = wdgChannel(color->a);
    uint8 bytes[4] = {a, b, g, r};
    if (txOptions(TX_OPT_GET_BYTE_ORDER, 0) != 0) {
        bytes[0] = r, bytes[1] = g, bytes[2] = b, bytes[3] = a;
    }
    uint32 value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

int32 wdgFillBitmap(uint8 *pixels, int32 length, const wdg_color_t *color) {
    errClear();
    if (pixels == nullptr || color == nullptr || length < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    uint32 value = wdgPackFillColor(color);
    // length is in bytes, four to a pixel. An incomplete last pixel is left untouched: a length of
    // 10 writes 8 bytes. memcpy also spares the buffer any alignment requirement.
    for (int32 i = 0; i + 4 <= length; i += 4) memcpy(pixels + i, &value, sizeof(value));
    return 0;
}

// Texturing is not switched here; a caller that left it on, as wdgDrawText does, has to disable it
// for a plain colour.
void wdgDrawBackground(widget_item_t *widget) {
    const widget_style_t *style = &widget->style;
    // A widget without a background still gets one while the mouse is over it, provided onmouse is
    // set.
    if (!style->background && !(widget->hover && style->onmouse)) return;
    const wdg_color_t &c = widget->hover ? style->over_color : style->bg_color;
    int32 x = widget->x, top = wdgTop(widget), w = widget->width, h = widget->height;
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glVertex2i(x, top);
    fwgl::glVertex2i(x, top - h);
    fwgl::glVertex2i(x + w, top - h);
    fwgl::glVertex2i(x + w, top);
    fwgl::glEnd();
}

// Draws four one-pixel strips inside the widget's rectangle. The sides stop one pixel above the
// lower edge, so the bottom strip owns both lower corners; at the top, the later strip covers the
// earlier, giving the left corner the top colour and the right corner the right colour. These
// quads run clockwise, those of wdgDrawBackground anticlockwise, so face culling would hide one or
// the other.
void wdgDrawBorder(widget_item_t *widget) {
    const widget_style_t *style = &widget->style;
    if (!style->border) return;
    int32 x = widget->x, top = wdgTop(widget), w = widget->width, h = widget->height;
    auto color = [](const wdg_color_t &c) { fwgl::glColor4f(c.r, c.g, c.b, c.a); };
    fwgl::glBegin(GL_QUADS);
    color(style->border_left_color);
    fwgl::glVertex2i(x, top);
    fwgl::glVertex2i(x + 1, top);
    fwgl::glVertex2i(x + 1, top - h + 1);
    fwgl::glVertex2i(x, top - h + 1);
    color(style->border_top_color);
    fwgl::glVertex2i(x, top);
    fwgl::glVertex2i(x + w, top);
    fwgl::glVertex2i(x + w, top - 1);
    fwgl::glVertex2i(x, top - 1);
    color(style->border_right_color);
    fwgl::glVertex2i(x + w, top);
    fwgl::glVertex2i(x + w, top - h + 1);
    fwgl::glVertex2i(x + w - 1, top - h + 1);
    fwgl::glVertex2i(x + w - 1, top);
    color(style->border_bottom_color);
    fwgl::glVertex2i(x + w, top - h);
    fwgl::glVertex2i(x, top - h);
    fwgl::glVertex2i(x, top - h + 1);
    fwgl::glVertex2i(x + w, top - h + 1);
    fwgl::glEnd();
}

void wdgDrawFocus(const widget_item_t *widget) {
    if (!widget->focused) return;
    // A one-pixel frame two pixels inside the widget, in its text colour.
    int32 left = widget->x + 2, right = widget->x + widget->width - 2;
    int32 top = wdgTop(widget) - 2, bottom = wdgTop(widget) - widget->height + 2;
    // Widgets smaller than 6 pixels on either side get no frame: a width of 6 leaves 6 - 4 = 2
    // columns, just enough for the left and right strips.
    if (right - left < 2 || top - bottom < 2) return;
    const wdg_color_t &c = widget->style.text_color;
    // Texturing stays off after this; wdgDrawText and wdgBindPicture switch it on again for
    // themselves.
    fwgl::glDisable(GL_TEXTURE_2D);
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    const int32 strips[4][4] = {
        {left, top, right, top - 1},           // top
        {left, bottom + 1, right, bottom},     // bottom
        {left, top, left + 1, bottom},         // left
        {right - 1, top, right, bottom},       // right
    };
    // Each strip holds two opposite corners as x1, y1, x2, y2, and the four vertices are combined
    // from them.
    for (const auto &s : strips) {
        fwgl::glVertex2i(s[0], s[1]);
        fwgl::glVertex2i(s[0], s[3]);
        fwgl::glVertex2i(s[2], s[3]);
        fwgl::glVertex2i(s[2], s[1]);
    }
    fwgl::glEnd();
}

// Draws the used part of the text bitmap at its own size, with its top left corner at left, row.
// The bitmap must exist, and its texture must already be bound.
void wdgTextQuad(int32 left, int32 row, const widget_item_t *widget) {
    pxBitmap bitmap = widget->bitmap;
    const wdg_color_t &c = widget->style.text_color;
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    int32 tw = widget->text_width, th = widget->text_height;
    // The text fills only a corner of the bitmap: 64 x 16 pixels in 256 x 32 give u = 0.25 and v =
    // 0.5. Bitmap rows run downwards, so v = 0 belongs to the upper edge.
    float u = (float)tw / (float)bitmap->width, v = (float)th / (float)bitmap->height;
    fwgl::glBegin(GL_QUADS);
    fwgl::glTexCoord2f(0.0f, v);
    fwgl::glVertex2i(left, row - th);
    fwgl::glTexCoord2f(0.0f, 0.0f);
    fwgl::glVertex2i(left, row);
    fwgl::glTexCoord2f(u, 0.0f);
    fwgl::glVertex2i(left + tw, row);
    fwgl::glTexCoord2f(u, v);
    fwgl::glVertex2i(left + tw, row - th);
    fwgl::glEnd();
}

void wdgDrawText(int32 left, int32 row, widget_item_t *widget) {
    fwgl::glEnable(GL_TEXTURE_2D);
    fwgl::glEnable(GL_BLEND);
    // The text's own brightness does the mixing, not its alpha: a black pixel leaves the
    // background as it is and a full white one replaces it. The zeroed area around the letters
    // thus stays invisible.
    fwgl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    if (widget->bitmap == nullptr || widget->name == nullptr) return;
    // From here on the texture manager may hold the bitmap itself, which is the case
    // wdgReleaseTextBitmap checks for. The name must be unique, as wdgNameTexture arranges, or two
    // widgets would meet in one texture.
    tmLoadFromBitmap(widget->name, widget->bitmap, 1);
    wdgTextQuad(left, row, widget);
}
