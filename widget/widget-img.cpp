/*
 * widget-img.cpp: the IMG kind: a picture from the texture manager, sized from the picture (and ASPECT) when
 * WIDTH or HEIGHT is missing. A mouse event that hits it is rewritten to the picture's own coordinates for
 * the callback and for every later widget of the set.
 * Depends on: the engine (utils), tm (the picture), wm (GL table).
 */
#include "widget/wdg_int.h"

/* ---- internal ---- */

static void imgShow(widget_item_t *widget) {
    if (!widget->visible) return;
    widget->bitmap = wdgHoldPicture(widget, widget->src, widget->bg_filter);  // the texture manager's, borrowed
    pxBitmap picture = widget->bitmap;
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0) return;
    if (widget->width != 0 && widget->height == 0) {
        widget->height = wdgTrunc((float)widget->width / (float)picture->width * (float)picture->height *
                                  widget->aspect);
    }
    if (widget->width == 0) widget->width = picture->width;
    if (widget->height == 0) widget->height = picture->height;
}

static void imgDraw(widget_item_t *widget) {
    if (!widget->visible) return;
    int32 x = widget->x, top = wdgTop(widget), w = widget->width, h = widget->height;
    const wdg_color_t &c = widget->style.fg_color;
    if (wdgBindPicture(widget) != 0) return;  // the picture did not load: the widget stays blank
    fwgl::glEnable(GL_BLEND);
    fwgl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glTexCoord2f(0.0f, 1.0f);
    fwgl::glVertex2i(x, top - h);
    fwgl::glTexCoord2f(0.0f, 0.0f);
    fwgl::glVertex2i(x, top);
    fwgl::glTexCoord2f(1.0f, 0.0f);
    fwgl::glVertex2i(x + w, top);
    fwgl::glTexCoord2f(1.0f, 1.0f);
    fwgl::glVertex2i(x + w, top - h);
    fwgl::glEnd();
    fwgl::glDisable(GL_BLEND);
}

static int32 imgMouse(widget_item_t *widget, widget_event_t *event) {
    if (!widget->visible || widget->disabled) return 0;
    widget->hover = 0;
    if (!wdgHit(widget, event)) return 0;
    widget->hover = 1;
    event->mouse.x = event->mouse.x - widget->x - 1;
    event->mouse.y = event->mouse.y - widget->y - 1;
    if (widget->callback != nullptr) widget->callback(widget, event);
    return 1;
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_IMG;
    widget->aspect = 1.0f;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    if (widget->src == nullptr) WDG_MSG("img", " ! widget_img: texture is not defined.\n");
    WDG_MSG("img", " - new widget: %s (%d) : %s %d, %d, %d %dx%d %d\n", "IMG", WDG_IMG,
            widget->src != nullptr ? widget->src : "(null)", widget->x, widget->y, widget->number, widget->width,
            widget->height, widget->bg_filter);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_SHOW: imgShow(widget); return 0;
    case WDGEV_UPDATE: imgShow(widget); return 0;  // a new SRC is shown at once
    case WDGEV_DRAW: imgDraw(widget); return 0;
    case WDGEV_MOUSE: return imgMouse(widget, event);
    case WDGEV_DESTROY:
        widget->bitmap = nullptr;  // never owned
        wdgDropPicture(widget);
        SYS_MemFree(&widget->src);
        return 0;
    default: return 0;
    }
}

const widget_kind_t wdgKindImg = {"IMG", WDG_IMG, widget_init, widget_handler};
