/*
 * lang.h: phrase files: lines of key = "text", looked up by the CRC-32 of the key.
 * Depends on: log, mem, list, file, path, str, zlib (through SYS_ZCrc32).
 */
#ifndef VELTROM_BASE_LANG_H
#define VELTROM_BASE_LANG_H

#include "base/types.h"
#include "base/list.h"

// One phrase (tracked, "SYS_LangSetFile: new item").
typedef struct SYS_LangItem_s {
    uint32 hash;  // SYS_ZCrc32 of the key
    char *key;
    char *text;
} SYS_LangItem_t, *SYS_LangItem_p;

// Loads the named file from the program's directory; the list of SYS_LangItem_p in file order.
SYS_List_p SYS_LangSetFile(const char *fileName);
const char *SYS_LangGetPhrase(SYS_List_p list, const char *key);
int32 SYS_LangDestroy(SYS_List_p list);

#endif
