/*
 * widget-style.cpp: the STYLE kind: colours, flags and a font that other widgets copy as a whole with their
 * STYLE attribute. Besides the common attributes it reads the style parameters (BAC, FC, FONT-PATH, ...);
 * FONT-PATH loads the face and makes the style's font with the TEXT-HALIGN and TEXT-VALIGN alignments.
 * Depends on: the engine (utils), fr (faces and fonts).
 */
#include <cstdlib>

#include "widget/wdg_int.h"

/* ---- internal ---- */

// Applies the style parameters; the alignments go to the outputs.
static void styleParameters(widget_item_t *widget, int32 count, char **names, char **values, int32 *halign,
                            int32 *valign) {
    widget_style_t *style = &widget->style;
    for (int32 i = 0; i < count; i++) {
        const wdg_param_t *entry = wdgFindParam(wdgStyleParams, names[i]);
        if (entry == nullptr) continue;
        const char *value = values[i] != nullptr ? values[i] : "";
        switch (entry->code) {
        case WDGS_BAC:
            wdgParseColor(value, &style->border_top_color);
            style->border_bottom_color = style->border_left_color = style->border_right_color =
                style->border_top_color;
            break;
        case WDGS_BTC: wdgParseColor(value, &style->border_top_color); break;
        case WDGS_BBC: wdgParseColor(value, &style->border_bottom_color); break;
        case WDGS_BLC: wdgParseColor(value, &style->border_left_color); break;
        case WDGS_BRC: wdgParseColor(value, &style->border_right_color); break;
        case WDGS_FC: wdgParseColor(value, &style->fg_color); break;
        case WDGS_BC: wdgParseColor(value, &style->bg_color); break;
        case WDGS_TC: wdgParseColor(value, &style->text_color); break;
        case WDGS_OC: wdgParseColor(value, &style->over_color); break;
        case WDGS_FONT_SIZE: style->font_size = atoi(value); break;
        case WDGS_FONT_BOLD: style->font_bold = atoi(value); break;
        case WDGS_FONT_ITALIC: style->font_italic = atoi(value); break;
        case WDGS_FONT_ENCODING:
            style->font_encoding = wdgParseEncoding(value);
            if (style->font_encoding < 0) {
                wdgProblem("unknown FONT-ENCODING \"%s\" (UNICODE, UTF8, ISO-8859-1 or ISO-8859-2)", value);
                errSetLastError(ERR_INVALID_ARG);
            }
            break;
        case WDGS_FONT_PATH: wdgSetFontFile(widget, value); break;
        case WDGS_TEXT_VALIGN: *valign = wdgParseAlign(value); break;
        case WDGS_TEXT_HALIGN: *halign = wdgParseAlign(value); break;
        case WDGS_BACKGROUND: style->background = wdgParseBool(value); break;
        case WDGS_BORDER: style->border = wdgParseBool(value); break;
        case WDGS_ONMOUSE: style->onmouse = wdgParseBool(value); break;
        default: break;
        }
    }
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_STYLE;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 0) != 0) return -1;
    widget_style_t *style = &widget->style;
    style->background = style->border = style->onmouse = 1;
    int32 halign = 0, valign = 0;
    styleParameters(widget, count, names, values, &halign, &valign);
    if (style->font_file != nullptr) {
        ft_font_t *font = wdgMakeFont(widget, halign, valign);
        if (font == nullptr) {
            WDG_MSG("style", " ! not enough memory for font.\n");
            wdgNoFont();
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
        ftSetFont(font, style->font_file, style->font_size, style->font_bold != 0 ? 800 : 100, style->font_italic);
    }
    WDG_MSG("style", " - new widget: %s (%d) : %s id: %d\n", "STYLE", WDG_STYLE,
            style->font_file != nullptr ? style->font_file : "(null)", widget->id);
    errClear();
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    if (event->type != WDGEV_DESTROY) return 0;
    wdgReleaseStrings(widget);  // the font and font file (when made here) and the name
    return 0;
}

const widget_kind_t wdgKindStyle = {"STYLE", WDG_STYLE, widget_init, widget_handler};
