/*
 * list.h: doubly linked lists of untyped items; a list is the pointer to its first node.
 * The list never owns its items. Depends on: mem, log.
 */
#ifndef VELTROM_BASE_LIST_H
#define VELTROM_BASE_LIST_H

#include "base/types.h"

typedef struct SYS_List_s {
    void *data;  // the item; never null
    struct SYS_List_s *prev;
    struct SYS_List_s *next;
} SYS_List_t, *SYS_List_p;

SYS_List_p SYS_ListAddFirst(SYS_List_p list, void *item);
SYS_List_p SYS_ListAddLast(SYS_List_p list, void *item);
SYS_List_p SYS_ListDelItem(SYS_List_p list, void *item);
int32 SYS_ListRemove(SYS_List_p list);

#endif
