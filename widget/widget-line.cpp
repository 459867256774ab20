/*
 * widget-line.cpp: the LINE kind: a line from (X, Y) to (X2, Y2) of width DEPTH in the foreground colour.
 * Depends on: the engine (utils), wm (GL table, window height).
 */
#include "widget/wdg_int.h"

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_LINE;
    widget->depth = 1.0f;
    wdgColorRGBA(&widget->style.fg_color, 121, 129, 142, 255);
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    WDG_MSG("line", " - new widget: %s (%d) : %d, %d %d, %d %f\n", "LINE", WDG_LINE, widget->x, widget->y,
            widget->x2, widget->y2, widget->depth);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    if (event->type != WDGEV_DRAW || !widget->visible) return 0;
    int32 height = wdgTop(widget) + widget->y;  // the window's height
    const wdg_color_t &c = widget->style.fg_color;
    fwgl::glDisable(GL_TEXTURE_2D);
    fwgl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    fwgl::glLineWidth(widget->depth);
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_LINES);
    fwgl::glVertex2i(widget->x, height - widget->y);
    fwgl::glVertex2i(widget->x2, height - widget->y2);
    fwgl::glEnd();
    return 0;
}

const widget_kind_t wdgKindLine = {"LINE", WDG_LINE, widget_init, widget_handler};
