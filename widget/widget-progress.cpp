/*
 * widget-progress.cpp: the PROGRESS kind: a bar filled to the fraction VALUE (a decimal) with its percentage
 * ("%.1f%%") centred on it; the text needs a font from a STYLE.
 * Depends on: the engine (utils: text bitmap, background, border, text quad), fr (rendering), tm (text
 * texture), wm (GL table).
 */
#include <cstdio>

#include "widget/wdg_int.h"

/* ---- internal ---- */

static void progressDraw(widget_item_t *widget) {
    if (!widget->visible) return;
    int32 x = widget->x, top = wdgTop(widget), height = widget->height;
    fwgl::glDisable(GL_TEXTURE_2D);
    fwgl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    wdgDrawBackground(widget);
    wdgDrawBorder(widget);

    float v = widget->value_float >= 0.0f ? widget->value_float : 0.0f;  // below 0 (or not a number): 0
    int32 inner = widget->width - 3 < 0 ? 0 : widget->width - 3;
    int32 bar = v > 1.0f ? inner : wdgTrunc((float)inner * v);
    const wdg_color_t &c = widget->style.fg_color;
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glVertex2i(x + 2, top - 2);
    fwgl::glVertex2i(x + 2, top - height + 2);
    fwgl::glVertex2i(x + bar + 2, top - height + 2);
    fwgl::glVertex2i(x + bar + 2, top - 2);
    fwgl::glEnd();

    char text[16];
    snprintf(text, sizeof(text), "%.1f%%", (double)(v * 100.0f));
    if (widget->style.font != nullptr) ftSetColor(widget->style.font, 0xFFFFFFFFu);
    wdgRenderText(widget, text, 1);  // the text quad below uploads it
    wdgDrawText(x + (widget->width - widget->text_width) / 2, top - (height - widget->text_height) / 2 - 2, widget);
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_PROGRESS;
    widget->depth = 1.0f;
    wdgButtonStyle(widget);
    widget->style.onmouse = 0;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    // NAME, when given, names the texture; the name is taken only once it is known to be free.
    if (wdgNameTexture(widget, widget->name != nullptr ? nullptr : "progress-%d") != 0) return -1;
    WDG_MSG("progress", " - new widget: %s (%d) : %d,%d %d,%d %f\n", "PROGRESS", WDG_PROGRESS, widget->x, widget->y,
            widget->x2, widget->y2, widget->depth);
    if (wdgMakeTextBitmap(widget, 512, 64) != 0) return -1;
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_MOUSE: return wdgPressMouse(widget, event);
    case WDGEV_DRAW: progressDraw(widget); return 0;
    case WDGEV_DESTROY:
        wdgReleaseTextBitmap(widget);
        SYS_MemFree(&widget->name);
        return 0;
    default: return 0;
    }
}

const widget_kind_t wdgKindProgress = {"PROGRESS", WDG_PROGRESS, widget_init, widget_handler};
