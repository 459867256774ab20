/*
 * widget-label.cpp: the LABEL kind: static text rendered into a bitmap of the label's own size (filled with
 * the background colour) and drawn as a texture at the label's top-left corner.
 * Depends on: the engine (utils: text bitmap, colour packing), fr (rendering), tm (the text texture).
 */
#include "widget/wdg_int.h"

/* ---- internal ---- */

// Fills the bitmap, renders the title in the text colour and hands the bitmap to the texture manager.
static void labelRender(widget_item_t *widget, int32 first) {
    pxBitmap bitmap = widget->bitmap;
    if (bitmap == nullptr) return;
    wdgFillBitmap(bitmap->image[0], (int32)bitmap->imagesize[0], &widget->style.bg_color);
    if (widget->style.font != nullptr) ftSetColor(widget->style.font, wdgPackTextColor(&widget->style.text_color));
    wdgRenderText(widget, widget->title, 0);
    if (first) tmLoadFromBitmap(widget->name, bitmap, 1);
    else wdgReloadText(widget);
}

static void labelDraw(widget_item_t *widget) {
    if (!widget->visible) return;
    fwgl::glEnable(GL_TEXTURE_2D);
    if (tmBind(widget->name) != 0) return;  // never shown: no texture to draw
    fwgl::glEnable(GL_BLEND);
    fwgl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    wdgTextQuad(widget->x, wdgTop(widget), widget);
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_LABEL;
    widget->width = 256;
    widget->height = 32;
    widget->depth = 1.0f;
    wdgColorRGBA(&widget->style.fg_color, 121, 129, 142, 255);
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    if (wdgLookupFont(widget) != 0) {
        WDG_MSG("label", " ! font id not found.\n");
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (wdgNameTexture(widget, "label-%d") != 0) return -1;
    if (wdgMakeTextBitmap(widget, widget->width, widget->height) != 0) return -1;
    WDG_MSG("label", " - new widget: %s (%d) : %d, %d, %d %dx%d title: '%s'\n   - texture id: %s\n", "LABEL",
            WDG_LABEL, widget->x, widget->y, widget->number, widget->text_width, widget->text_height,
            widget->title != nullptr ? widget->title : "", widget->name);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_SHOW: labelRender(widget, 1); return 0;
    case WDGEV_UPDATE: labelRender(widget, 0); return 0;
    case WDGEV_DRAW: labelDraw(widget); return 0;
    case WDGEV_DESTROY:
        wdgReleaseTextBitmap(widget);
        SYS_MemFree(&widget->name);
        SYS_MemFree(&widget->title);
        SYS_MemFree(&widget->src);
        SYS_MemFree(&widget->bg);
        return 0;
    default: return 0;
    }
}

const widget_kind_t wdgKindLabel = {"LABEL", WDG_LABEL, widget_init, widget_handler};
