/*
 * list.cpp: doubly linked lists of untyped items. A list is the pointer to its first node; the nodes are
 * tracked allocations, the items belong to the caller.
 * Depends on: mem, log.
 */
#include "base/list.h"

#include "base/log.h"
#include "base/mem.h"

// Sets only the item. The callers leave at least one link untouched and every walk stops at a null
// next, so SYS_MemGet must return the links as null.
static SYS_List_p newNode(void *item, const char *label) {
    SYS_List_p node = (SYS_List_p)SYS_MemGet(sizeof(SYS_List_t), label);
    if (node == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    node->data = item;
    return node;
}

// Returns the new head, which the caller must store. On failure it returns null and the old list
// is unchanged, so check the result before overwriting the old pointer.
SYS_List_p SYS_ListAddFirst(SYS_List_p list, void *item) {
    errClear();
    if (item == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_List_p node = newNode(item, "SYS_ListAddFirst");
    if (node == nullptr) return nullptr;
    node->next = list;
    if (list != nullptr) list->prev = node;
    return node;
}

// Walks to the tail on each call, so the cost grows with the list. The head changes only when the
// list was empty.
SYS_List_p SYS_ListAddLast(SYS_List_p list, void *item) {
    errClear();
    if (item == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_List_p node = newNode(item, "SYS_ListAddLast");
    if (node == nullptr) return nullptr;
    if (list == nullptr) return node;
    SYS_List_p tail = list;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = node;
    node->prev = tail;
    return list;
}

// Unlinks the first node holding this very pointer and returns the head: from A, B, C, removing A
// gives B and removing B gives A. Removing the sole node gives null.
SYS_List_p SYS_ListDelItem(SYS_List_p list, void *item) {
    errClear();
    if (list == nullptr || item == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_List_p node = list;
    while (node != nullptr && node->data != item) node = node->next;
    if (node == nullptr) return list;
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    SYS_List_p head = (node == list) ? node->next : list;
    SYS_MemFree(&node);
    return head;
}

int32 SYS_ListRemove(SYS_List_p list) {
    errClear();
    if (list == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    while (list != nullptr) {
        // Read before the node is freed, since the link lives inside it.
        SYS_List_p next = list->next;
        SYS_MemFree(&list);
        list = next;
    }
    return 0;
}
