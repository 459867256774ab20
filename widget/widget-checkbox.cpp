/*
 * widget-checkbox.cpp: the CHECKBOX kind: a small box, marked while the value is set, followed by the title.
 * A press of the left button inside it toggles the value. The set-up and events shared with the option button
 * live here.
 * Depends on: the engine (utils: text bitmap, background, border, text quad), fr (rendering), tm (text
 * texture), wm (GL table).
 */
#include <cmath>

#include "widget/wdg_int.h"

/* ---- internal ---- */

// The quad of one box part: left, top, right, bottom in GL coordinates.
static void checkQuad(const wdg_color_t &c, int32 left, int32 top, int32 right, int32 bottom) {
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glVertex2i(left, top);
    fwgl::glVertex2i(left, bottom);
    fwgl::glVertex2i(right, bottom);
    fwgl::glVertex2i(right, top);
    fwgl::glEnd();
}

// A disc of the given radius (pixels) centred on (cx, cy), in the GL coordinates of pixel edges, drawn as
// one quad per pixel row so that it covers whole pixels on every GL.
static void checkDisc(const wdg_color_t &c, int32 cx, int32 cy, float radius) {
    int32 rows = (int32)ceilf(radius);
    for (int32 row = -rows; row < rows; row++) {
        float dy = (float)row + 0.5f;
        float half = radius * radius - dy * dy;
        if (half <= 0.0f) continue;
        int32 span = (int32)lroundf(sqrtf(half));
        if (span > 0) checkQuad(c, cx - span, cy + row + 1, cx + span, cy + row);
    }
}

// Box, mark and title of a check box; an option button has a round box and mark in the same place.
static void checkDraw(widget_item_t *widget) {
    if (!widget->visible) return;
    int32 x = widget->x, top = wdgTop(widget);
    int32 c = top - (widget->height - 10) / 2;
    fwgl::glDisable(GL_TEXTURE_2D);
    fwgl::glDisable(GL_BLEND);
    wdgDrawBackground(widget);
    wdgDrawBorder(widget);
    if (widget->kind_code == WDG_RADIOBUTTON) {
        checkDisc(widget->style.fg_color, x + 10, c - 5, 5.0f);
        checkDisc(widget->style.bg_color, x + 10, c - 5, 4.0f);
        if (widget->value != 0) checkDisc(widget->style.fg_color, x + 10, c - 5, 2.5f);
    } else {
        checkQuad(widget->style.fg_color, x + 5, c, x + 15, c - 10);
        checkQuad(widget->style.bg_color, x + 6, c - 1, x + 14, c - 9);
        if (widget->value != 0) checkQuad(widget->style.fg_color, x + 8, c - 3, x + 13, c - 8);
    }
    wdgDrawFocus(widget);
    wdgDrawText(x + 20, top - (widget->height - widget->text_height) / 2 - 1, widget);
}

/* ---- shared with the option button ---- */

// Title of a check box or option button, rendered in white into the cleared bitmap.
void wdgRenderCheckTitle(widget_item_t *widget) {
    if (widget->style.font != nullptr) ftSetColor(widget->style.font, 0xFFFFFFFFu);
    wdgRenderText(widget, widget->title, 1);
}

int32 wdgCheckInit(widget_item_t *widget, int32 kind, const char *tag, int32 count, char **names, char **values) {
    widget->kind_code = kind;
    widget->aspect = 1.0f;
    wdgButtonStyle(widget);
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    if (wdgLookupFont(widget) != 0) {
        SYS_DbgMessage(2, "[widget][%s][%s:%d:%s()]  ! requested font do not be there.\n", tag, SYS_SRC, __LINE__,
                       "widget_init");
        SYS_MemFree(&widget->title);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (wdgNameTexture(widget, "label-%d") != 0) return -1;
    if (wdgMakeTextBitmap(widget, 512, 64) != 0) return -1;
    wdgRenderCheckTitle(widget);
    return 0;
}

int32 wdgCheckHandler(widget_item_t *widget, widget_event_t *event, const wdg_check_kind_t *kind) {
    switch (event->type) {
    case WDGEV_MOUSE:
        if (!widget->visible || widget->disabled) return 0;
        widget->hover = 0;
        if (!wdgHit(widget, event)) return 0;
        widget->hover = 1;
        // A check box changes once per click, on the press: jitter or a drag while the button is held would
        // otherwise leave it in a random state. An option button follows the mouse while the button is held.
        if (event->mouse.left == 1 && (!kind->on_press || event->mouse.action == WMMOUSE_LEFT_DOWN))
            kind->select(widget);
        if (widget->callback != nullptr) widget->callback(widget, event);
        return 1;
    case WDGEV_DRAW: checkDraw(widget); return 0;
    case WDGEV_UPDATE:
        // The next draw uploads the new text; the bitmap itself stays the widget's.
        if (widget->bitmap != nullptr) wdgRenderCheckTitle(widget);
        return 0;
    case WDGEV_DESTROY:
        wdgReleaseTextBitmap(widget);
        SYS_MemFree(&widget->title);
        SYS_MemFree(&widget->name);
        return 0;
    default: return 0;
    }
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    if (wdgCheckInit(widget, WDG_CHECKBOX, "checkbox", count, names, values) != 0) return -1;
    WDG_MSG("checkbox", " - new widget: %s (%d) : %s %d, %d, %d %dx%d fontid: %d '%s' '%s' %dx%d\n", "CHECKBOX",
            WDG_CHECKBOX, widget->bg != nullptr ? widget->bg : "(null)", widget->x, widget->y, widget->number,
            widget->width, widget->height, widget->font_id, widget->title != nullptr ? widget->title : "",
            widget->name, widget->text_width, widget->text_height);
    return 0;
}

static void checkToggle(widget_item_t *widget) { widget->value = widget->value == 0 ? 1 : 0; }

static const wdg_check_kind_t checkKind = {checkToggle, 1};

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    return wdgCheckHandler(widget, event, &checkKind);
}

const widget_kind_t wdgKindCheckbox = {"CHECKBOX", WDG_CHECKBOX, widget_init, widget_handler};
