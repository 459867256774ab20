/*
 * cfg.h: the argument list (every option of the program is looked up here by name).
 * Depends on: mem, log.
 */
#ifndef VELTROM_BASE_CFG_H
#define VELTROM_BASE_CFG_H

#include "base/types.h"

enum {
    SYS_CFG_PRESENCE = 0,  // 1 when the option is given
    SYS_CFG_STRING = 1,    // the argument after the option
    SYS_CFG_INT = 2,       // that argument read as a decimal integer
    SYS_CFG_REAL = 3,      // that argument read as a decimal real, truncated toward zero
};

void SYS_CfgAdd(const char *text);
// The string kind returns the following argument itself (not a copy), cast to the result type.
intptr_t SYS_CfgGet(const char *name, int32 kind);
// The value of a string option, or null when the option or its value is missing.
const char *SYS_CfgString(const char *name);
void SYS_CfgInit(int32 count, char **items);
void SYS_CfgDone(void);
int32 SYS_CfgCount(void);
const char *SYS_CfgItem(int32 index);

#endif
