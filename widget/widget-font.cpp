/*
 * widget-font.cpp: the FONT kind: a font record other widgets borrow through FONTID. FONTNAME loads a face
 * file; NAME chooses the face (the path of a loaded face), SIZE, BOLD and ITALIC its size and style.
 * Depends on: the engine (utils), fr (faces and fonts).
 */
#include "widget/wdg_int.h"

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_FONT;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    widget_style_t *style = &widget->style;
    ft_font_t *font = wdgMakeFont(widget, FT_HALIGN_LEFT, FT_VALIGN_TOP);
    if (font == nullptr) {
        WDG_MSG("font", " ! not enough memory for font.\n");
        wdgNoFont();
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    if (ftSetFont(font, widget->name, style->font_size, style->font_bold ? 800 : 100, style->font_italic) != 0)
        wdgProblem("NAME \"%s\" is no loaded font file: its texts stay empty", widget->name ? widget->name : "");
    WDG_MSG("font", " - new widget: %s (%d) : %s id: %d bold: %d italic: %d encoding: %d\n", "FONT", WDG_FONT,
            widget->name != nullptr ? widget->name : "(null)", widget->id, style->font_bold, style->font_italic,
            style->font_encoding);
    if (style->font_file != nullptr) WDG_MSG("font", "   - font file: %s\n", style->font_file);
    errClear();
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    if (event->type != WDGEV_DESTROY) return 0;
    wdgReleaseStrings(widget);  // the font (when made here) and the name
    return 0;
}

const widget_kind_t wdgKindFont = {"FONT", WDG_FONT, widget_init, widget_handler};
