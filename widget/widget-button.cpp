/*
 * widget-button.cpp: the BUTTON kind: a push button, either a picture of four equal bands (normal, over,
 * pressed, disabled, top to bottom) or a filled, bordered rectangle with its title centred on it.
 * Depends on: the engine (utils: text bitmap, background, border, text quad), fr (rendering), tm (picture
 * and text textures), wm (GL table).
 */
#include "widget/wdg_int.h"

/* ---- internal ---- */

static void buttonShow(widget_item_t *widget) {
    if (widget->src == nullptr || !widget->visible) return;
    pxBitmap picture = wdgHoldPicture(widget, widget->src, 1);
    if (picture == nullptr) return;
    widget->height = picture->height / 4;
    widget->width = picture->width;
}

static void buttonDrawPicture(widget_item_t *widget) {
    int32 state = widget->disabled ? 3 : widget->pressed ? 2 : widget->hover ? 1 : 0;
    float band = (float)state * 0.25f;
    int32 x = widget->x, top = wdgTop(widget), w = widget->width, h = widget->height;
    const wdg_color_t &c = widget->style.fg_color;
    if (wdgBindPicture(widget) != 0) return;  // the picture did not load: the button stays blank
    fwgl::glDisable(GL_BLEND);
    fwgl::glColor4f(c.r, c.g, c.b, c.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glTexCoord2f(0.0f, band + 0.25f);
    fwgl::glVertex2i(x, top - h);
    fwgl::glTexCoord2f(0.0f, band);
    fwgl::glVertex2i(x, top);
    fwgl::glTexCoord2f(1.0f, band);
    fwgl::glVertex2i(x + w, top);
    fwgl::glTexCoord2f(1.0f, band + 0.25f);
    fwgl::glVertex2i(x + w, top - h);
    fwgl::glEnd();
}

static void buttonDraw(widget_item_t *widget) {
    if (!widget->visible) return;
    if (widget->src != nullptr) {
        buttonDrawPicture(widget);
        wdgDrawFocus(widget);
        return;
    }
    fwgl::glDisable(GL_BLEND);
    fwgl::glDisable(GL_TEXTURE_2D);
    wdgDrawBackground(widget);
    wdgDrawBorder(widget);
    wdgDrawFocus(widget);
    int32 top = wdgTop(widget);
    wdgDrawText(widget->x + (widget->width - widget->text_width) / 2,
                top - (widget->height - widget->text_height) / 2, widget);
}

// Renders the title in white: the text colour is applied when the texture is drawn. The font may be shared
// with labels, which set their own colour on it.
static void buttonRenderTitle(widget_item_t *widget) {
    if (widget->style.font != nullptr) ftSetColor(widget->style.font, 0xFFFFFFFFu);
    wdgRenderText(widget, widget->title, 1);
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_BUTTON;
    widget->aspect = 1.0f;
    wdgButtonStyle(widget);
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    if (widget->src != nullptr) {
        WDG_MSG("button", " button texture: %s\n", widget->src);
    } else {
        if (wdgLookupFont(widget) != 0) {
            WDG_MSG("button", " ! requested font do not be there.\n");
            SYS_MemFree(&widget->title);
            errSetLastError(ERR_INVALID_ARG);
            return -1;
        }
        if (wdgNameTexture(widget, "label-%d") != 0) return -1;
        if (wdgMakeTextBitmap(widget, 512, 64) != 0) return -1;
        buttonRenderTitle(widget);
    }
    WDG_MSG("button", " - new widget: %s (%d) : %s %d, %d, %d %dx%d fontid: %d '%s' '%s' %dx%d\n", "BUTTON",
            WDG_BUTTON, widget->bg != nullptr ? widget->bg : "(null)", widget->x, widget->y, widget->number,
            widget->width, widget->height, widget->font_id, widget->title != nullptr ? widget->title : "",
            widget->name != nullptr ? widget->name : "", widget->text_width, widget->text_height);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_MOUSE: return wdgPressMouse(widget, event);
    case WDGEV_SHOW: buttonShow(widget); return 0;
    case WDGEV_DRAW: buttonDraw(widget); return 0;
    case WDGEV_UPDATE:
        if (widget->bitmap == nullptr) return 0;
        buttonRenderTitle(widget);
        wdgReloadText(widget);
        return 0;
    case WDGEV_DESTROY:
        wdgReleaseTextBitmap(widget);
        wdgDropPicture(widget);
        SYS_MemFree(&widget->title);
        SYS_MemFree(&widget->name);
        return 0;
    default: return 0;
    }
}

const widget_kind_t wdgKindButton = {"BUTTON", WDG_BUTTON, widget_init, widget_handler};
