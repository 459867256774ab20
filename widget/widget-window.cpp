/*
 * widget-window.cpp: the WINDOW kind: the dialog's native window. It is placed (centred on the desktop unless
 * X and Y are given), receives the set's window events through the engine's dispatcher, and at every drawing
 * pass clears the window, sets the base GL state and a pixel-exact orthographic projection (origin bottom
 * left) and draws the optional background picture over the whole window.
 * Depends on: the engine (utils), wm (windows, GL table), tm (background picture).
 */
#include "widget/wdg_int.h"

/* ---- internal ---- */

static int32 windowCallback(widget_item_t *widget, widget_event_t *event) {
    if (widget->callback != nullptr) widget->callback(widget, event);
    return 0;
}

// Shows the native window. A window shown before (and hidden since) is shown again instead of getting a
// second native window.
static void windowShowNative(widget_item_t *widget) {
    wm_window_t *window = widget->window;
    if (window == nullptr) return;
    if (window->hwnd == nullptr) {
        wmShowWindow(window);
        return;
    }
    wm_conf_t rect{};
    wmOptions(window, WMOPT_GET_RECT, (intptr_t)&rect);
    wmOptions(window, WMOPT_SET_RECT, (intptr_t)&rect);
    wmMakeCurrent(window);
}

// The background picture over the whole window.
static void windowDrawPicture(widget_item_t *widget, int32 w, int32 h) {
    const wdg_color_t &fg = widget->style.fg_color;
    fwgl::glColor4f(fg.r, fg.g, fg.b, fg.a);
    fwgl::glBegin(GL_QUADS);
    fwgl::glTexCoord2f(0.0f, 0.0f);
    fwgl::glVertex2i(0, h);
    fwgl::glTexCoord2f(0.0f, 1.0f);
    fwgl::glVertex2i(0, 0);
    fwgl::glTexCoord2f(1.0f, 1.0f);
    fwgl::glVertex2i(w, 0);
    fwgl::glTexCoord2f(1.0f, 0.0f);
    fwgl::glVertex2i(w, h);
    fwgl::glEnd();
}

static void windowDraw(widget_item_t *widget, widget_event_t *event) {
    if (!widget->visible) return;
    wmMakeCurrent(widget->window);
    const wdg_color_t &bg = widget->style.bg_color;
    fwgl::glViewport(0, 0, widget->width, widget->height);
    fwgl::glClearColor(bg.r, bg.g, bg.b, bg.a);
    fwgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    fwgl::glDisable(GL_LIGHTING);
    fwgl::glDisable(GL_TEXTURE_2D);
    fwgl::glDisable(GL_BLEND);
    fwgl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fwgl::glEnable(GL_LINE_SMOOTH);
    fwgl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    fwgl::glLineWidth(1.0f);
    fwgl::glShadeModel(GL_SMOOTH);
    fwgl::glDisable(GL_DEPTH_TEST);

    int32 w = (int32)wmOptions(widget->window, WMOPT_WIDTH, 0);
    int32 h = (int32)wmOptions(widget->window, WMOPT_HEIGHT, 0);
    fwgl::glMatrixMode(GL_PROJECTION);
    fwgl::glLoadIdentity();
    fwgl::glOrtho(0, w, 0, h, -10, 10);
    fwgl::glMatrixMode(GL_MODELVIEW);
    fwgl::glLoadIdentity();

    if (widget->bg != nullptr && wdgBindPicture(widget) == 0) windowDrawPicture(widget, w, h);  // none if it did not load
    windowCallback(widget, event);
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    int32 screenWidth = (int32)wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0);
    int32 screenHeight = (int32)wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0);
    widget->kind_code = WDG_WINDOW;
    widget->x = widget->y = -1;
    widget->width = 640;
    widget->height = 480;
    wdgColorRGBA(&widget->style.bg_color, 33, 43, 59, 255);
    widget->style.background = 1;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    if (widget->x == -1) widget->x = (screenWidth - widget->width) / 2;
    if (widget->y == -1) widget->y = (screenHeight - widget->height) / 2;

    widget->window = wmNewWindow(widget->x, widget->y, widget->width, widget->height);
    if (widget->window == nullptr) {
        wdgProblem("no window of %d x %d pixels (error %d)", (int)widget->width, (int)widget->height,
                   (int)errGetLastError());
        return -1;
    }
    wmOptions(widget->window, WMOPT_CAPTION, (intptr_t)widget->title);
    wmOptions(widget->window, WMOPT_CALLBACK, (intptr_t)wdgDispatch);
    wmOptions(widget->window, WMOPT_RESIZABLE, widget->resizeable);
    wmOptions(widget->window, 109, widget->dnd);  // drag and drop: no effect in the window manager
    WDG_MSG("window", " - new widget: WINDOW (%d) : %d, %d %dx%d (%d)\n", widget->id, widget->x, widget->y,
            widget->width, widget->height, widget->fullscreen);
    errClear();
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_SHOW:
        if (!widget->visible) return 0;
        WDG_MSG("window", " - show window.\n");
        windowShowNative(widget);
        WDG_MSG("window", " - load texutre.\n");
        if (widget->bg != nullptr) wdgHoldPicture(widget, widget->bg, widget->bg_filter);
        {
            widget_event_t draw{};
            draw.type = WDGEV_DRAW;  // the callback hears a drawing pass
            windowDraw(widget, &draw);
        }
        return 0;
    case WDGEV_DRAW:
        windowDraw(widget, event);
        return 0;
    case WDGEV_KEY:
    case WDGEV_MOUSE:
    case WDGEV_CONF:
        return windowCallback(widget, event);
    case WDGEV_HIDE:
        WDG_MSG("window", " ! hide window (%s).\n", widget->title != nullptr ? widget->title : "");
        wmHideWindow(widget->window);
        return 0;
    case WDGEV_DESTROY:
        // The picture's texture lives in this window's GL context: it goes while the context still exists.
        wmMakeCurrent(widget->window);
        wdgDropPicture(widget);
        if (widget->window != nullptr) wmDestroyWindow(widget->window);
        widget->window = nullptr;
        SYS_MemFree(&widget->title);
        SYS_MemFree(&widget->bg);
        SYS_MemFree(&widget->src);
        SYS_MemFree(&widget->name);
        return 0;
    default:
        return 0;
    }
}

const widget_kind_t wdgKindWindow = {"WINDOW", WDG_WINDOW, widget_init, widget_handler};
