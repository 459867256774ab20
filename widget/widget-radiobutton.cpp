/*
 * widget-radiobutton.cpp: the RADIOBUTTON kind: an option button; of the option buttons of one group id (GID)
 * in a set, the one last set holds the value 1 and the others 0. Drawn like a check box with a round box
 * and mark.
 * Depends on: the engine (utils), widget-checkbox (title and events), fr (rendering).
 */
#include "widget/wdg_int.h"

/* ---- internal ---- */

// Clears every option button of the same group id in the list from `from` on, then sets this one.
static void radioSelect(widget_item_t *widget, SYS_List_p from) {
    for (SYS_List_p node = from; node != nullptr; node = node->next) {
        widget_item_t *other = (widget_item_t *)node->data;
        if (other->kind_code == WDG_RADIOBUTTON && other->gid == widget->gid) other->value = 0;
    }
    widget->value = 1;
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    if (wdgCheckInit(widget, WDG_RADIOBUTTON, "radiobutton", count, names, values) != 0) return -1;
    if (widget->value != 0) radioSelect(widget, widget->set);
    WDG_MSG("radiobutton", " - new widget: %s (%d) : %d, %d, %d %dx%d '%s'\n", "RADIOBUTTON", WDG_RADIOBUTTON,
            widget->x, widget->y, widget->number, widget->width, widget->height,
            widget->title != nullptr ? widget->title : "");
    return 0;
}

static void radioClick(widget_item_t *widget) { radioSelect(widget, widget->set); }

static const wdg_check_kind_t radioKind = {radioClick, 0};

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    return wdgCheckHandler(widget, event, &radioKind);
}

const widget_kind_t wdgKindRadiobutton = {"RADIOBUTTON", WDG_RADIOBUTTON, widget_init, widget_handler};
