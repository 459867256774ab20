/*
 * widget-group.cpp: the GROUP kind: a list of member ids (WID attributes) that follow the group's show, hide,
 * enable and disable. Members are changed, not sent events; a member that is itself a group passes the event
 * on to its own members. Every group is visited once per event, so groups that contain each other end.
 * Drawing passes change nothing. Depends on: the engine (utils), base (tracked memory).
 */
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "widget/wdg_int.h"

/* ---- internal ---- */

static void groupApply(widget_item_t *group, int32 code, std::vector<const widget_item_t *> &visited) {
    visited.push_back(group);
    for (int32 i = 0; i < group->member_count; i++) {
        widget_item_t *member = wdgLookup(group->set, group->members[i]);
        if (member == nullptr) continue;
        if (member->kind_code == WDG_GROUP) {
            bool seen = false;
            for (const widget_item_t *done : visited) seen = seen || done == member;
            if (!seen) groupApply(member, code, visited);
            continue;
        }
        switch (code) {
        case WDGEV_SHOW: member->visible = 1; break;
        case WDGEV_HIDE: member->visible = 0; break;
        case WDGEV_DISABLED: member->disabled = 1; break;
        case WDGEV_ENABLED: member->disabled = 0; break;
        default: break;
        }
    }
}

/* ---- kind ---- */

static int32 widget_init(widget_item_t *widget, int32 count, char **names, char **values) {
    widget->kind_code = WDG_GROUP;
    if (wdgProcessParams(wdgParams, widget, count, names, values, 1) != 0) return -1;
    int32 members = 0;
    for (int32 i = 0; i < count; i++) members += strcasecmp(names[i], "WID") == 0;
    if (members > 0) {
        widget->members = (int32 *)SYS_MemGet((size_t)members * sizeof(int32), "WID list");
        if (widget->members == nullptr) {
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
        for (int32 i = 0; i < count; i++) {
            if (strcasecmp(names[i], "WID") == 0) widget->members[widget->member_count++] = atoi(values[i]);
        }
    }
    WDG_MSG("group", " - new widget: %s (%d) : id: %d\n", "GROUP", WDG_GROUP, widget->id);
    return 0;
}

static int32 widget_handler(widget_item_t *widget, widget_event_t *event) {
    switch (event->type) {
    case WDGEV_SHOW:
    case WDGEV_HIDE:
    case WDGEV_ENABLED:
    case WDGEV_DISABLED: {
        std::vector<const widget_item_t *> visited;
        groupApply(widget, event->type, visited);
        return 0;
    }
    case WDGEV_DESTROY:
        SYS_MemFree(&widget->members);
        widget->member_count = 0;
        return 0;
    default:
        return 0;
    }
}

const widget_kind_t wdgKindGroup = {"GROUP", WDG_GROUP, widget_init, widget_handler};
