/*
 * widget-frame.cpp: the FRAME kind: a filled rectangle with a one-pixel border (border colours from a STYLE).
 * Depends on: the engine (utils: background and border helpers), wm (GL table).
 */
#include "widget/wdg_int.h"

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_FRAME;
    widget->aspect = 1.0f;
    wdgColorRGBA(&widget->style.fg_color, 121, 129, 142, 255);
    wdgColorRGBA(&widget->style.bg_color, 51, 64, 81, 255);
    widget->style.background = 1;
    widget->style.border = 1;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    WDG_MSG("frame", " - new widget: %s (%d) : %d, %d, %d %dx%d\n", "FRAME", WDG_FRAME, widget->x, widget->y,
            widget->number, widget->width, widget->height);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_SHOW:
        if (widget->width != 0 && widget->height == 0) widget->height = wdgTrunc((float)widget->width * widget->aspect);
        return 0;
    case WDGEV_DRAW:
        if (!widget->visible) return 0;
        fwgl::glDisable(GL_TEXTURE_2D);
        fwgl::glBlendFunc(GL_SRC_COLOR, GL_DST_COLOR);  // blending stays as the previous widget left it
        wdgDrawBackground(widget);
        wdgDrawBorder(widget);
        return 0;
    default:
        return 0;
    }
}

const widget_kind_t wdgKindFrame = {"FRAME", WDG_FRAME, widget_init, widget_handler};
