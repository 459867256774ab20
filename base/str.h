/*
 * str.h: string helpers for the framework's simple line formats; they work in place on the caller's
 * buffers unless a result is allocated.
 * Depends on: log (error word), mem (copies).
 */
#ifndef VELTROM_BASE_STR_H
#define VELTROM_BASE_STR_H

#include "base/types.h"

char *SYS_TrimLeft(char *text);  // leading blanks removed (the text moves to the buffer's start)
char *SYS_Trim(char *text);      // leading and trailing blanks removed
char *SYS_StrSwap(char *text, char from, char to);  // to = 0 ends the text at the first from
char *SYS_StrLwr(char *text);
char *SYS_StrUpr(char *text);
int32 SYS_Items(const char *text, char character);
// Field number index of source into target; target must hold strlen(source) + 1 bytes (it may be source).
char *SYS_Cut(const char *source, char *target, char separator, int32 index);
int32 SYS_Cuti(const char *source, char separator, int32 index);
uint32 SYS_Cutu(const char *source, char separator, int32 index);
float SYS_Cutf(const char *source, char separator, int32 index);
// A new tracked string ("SYS_StrRep: new buffer") that the caller releases.
char *SYS_StrRep(const char *text, const char *pattern, const char *replacement);
// target must hold 3 * strlen(text) + 1 bytes.
char *SYS_Str2Uri(const char *text, char *target);
// target must hold strlen(text) + 1 bytes (it may be text).
char *SYS_Uri2Str(char *text, char *target);

#endif
