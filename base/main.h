/*
 * main.h: start-up and shutdown of the framework base.
 * Depends on: every base module.
 */
#ifndef VELTROM_BASE_MAIN_H
#define VELTROM_BASE_MAIN_H

#include "base/types.h"

int32 SYS_BaseInit(void *module, int32 argc, char **argv, void *cpu);
int32 SYS_BaseDone(void);
// Joins the framework base's option tables (log, memory, processor) into the program's options.
void SYS_BaseOptions(void);

// A name given relative to the directory the program was started in, made absolute; the result is
// written to out (at most size bytes, always terminated). Absolute names are copied as they are.
void SYS_StartPath(const char *name, char *out, size_t size);

// An error message box (caption, text); without a display the two go to standard error.
void SYS_ErrorBox(const char *caption, const char *text);
// Whether windows and message boxes can be shown (a display to show them on).
bool SYS_HasDisplay(void);
// Whether standard error goes to a terminal, where a line may be redrawn in place, rather than a file or pipe.
bool SYS_ErrorIsTerminal(void);

#endif
