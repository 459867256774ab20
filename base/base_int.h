/*
 * base_int.h: what the base library's modules share among themselves and no caller above base needs: the
 * shutdown hooks that forget records the memory manager has released, the regular-file routines the directory
 * handler reuses, and the priority table of the threads. The platform seams sit beside it in base/platform/.
 * Tests of base include it to reach these hooks; nothing outside base and its tests does.
 * Depends on: file, types.
 */
#ifndef VELTROM_BASE_BASE_INT_H
#define VELTROM_BASE_BASE_INT_H

#include "base/file.h"
#include "base/types.h"

/* ---- shutdown ---- */

// After the memory manager has released every block at shutdown: forget the open files, directory mounts,
// packs, module registry and unfinished XML parses, whose records went with it, so a later start-up begins
// empty (the libraries themselves stay loaded until the process ends).
void _SYS_FileForget(void);
void _SYS_DirForget(void);
void _SYS_PackForget(void);
void _SYS_DlForget(void);
// At the framework's end: releases the XML readers whose parse is still under way, which means the program
// ended inside one of their callbacks, so their owners will never close them.
void _SYS_XMLForgetParses(void);
// Shutdown of the mounts, before SYS_FileDone closes the files still open: the mounted directories and
// archives are released (their files closed).
void _SYS_DirDone(void);
void _SYS_PackDone(void);

/* ---- regular-file routines, shared by the directory handler ---- */

int32 _SYS_FileOpen_reg(SYS_File_p file);
int32 _SYS_FileSeek_reg(SYS_File_p file, int32 offset);
int32 _SYS_FileRead_reg(SYS_File_p file, void *buffer, int32 length);
char *_SYS_FileGetStr_reg(SYS_File_p file, char *buffer, int32 size);
int32 _SYS_FilePutStr_reg(SYS_File_p file, const char *text);
int32 _SYS_FileWrite_reg(SYS_File_p file, const void *buffer, int32 length);
int32 _SYS_FileEof_reg(SYS_File_p file);
int32 _SYS_FileTell_reg(SYS_File_p file);
int32 _SYS_FileClose_reg(SYS_File_p file);

/* ---- threads ---- */

// The nice value a priority code maps to; 0 with ok = 0 for codes that leave the priority alone.
int32 _SYS_ThreadNice(int32 priority, int32 *ok);

#endif
