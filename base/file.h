/*
 * file.h: the virtual file layer, its handlers, pack archives and compressed blocks.
 *
 * Every file is opened by name through one ordered chain of handlers: the regular file system first, then
 * mounted directories, then mounted pack archives; the first handler that has the name serves it. Pack
 * archives ("QLPK") hold their members raw or as compressed blocks (a 12-byte header of unpacked size,
 * compressed size and CRC-32 in front of one zlib stream); the block helpers are shared with other readers.
 * Depends on: log (error word, lines), mem (records), list (open-file list), path (SYS_Glob), zlib.
 */
#ifndef VELTROM_BASE_FILE_H
#define VELTROM_BASE_FILE_H

#include "base/types.h"
#include "base/list.h"

/* ---- types ---- */

// Open mode bits of SYS_FileOpen; 0 is read, binary.
enum {
    SYS_FILE_READ = 0,
    SYS_FILE_TEXT = 0x08,    // text mode
    SYS_FILE_WRITE = 0x10,   // create or truncate, for reading and writing
    SYS_FILE_APPEND = 0x20,  // append
};

typedef struct SYS_File_s SYS_File_t, *SYS_File_p;

typedef int32 (*SYS_FileMount_f)(const char *name);
typedef int32 (*SYS_FileOpen_f)(SYS_File_p file);
typedef int32 (*SYS_FileSeek_f)(SYS_File_p file, int32 offset);
typedef int32 (*SYS_FileRead_f)(SYS_File_p file, void *buffer, int32 length);
typedef char *(*SYS_FileGetStr_f)(SYS_File_p file, char *buffer, int32 size);
typedef int32 (*SYS_FilePutStr_f)(SYS_File_p file, const char *text);
typedef int32 (*SYS_FileWrite_f)(SYS_File_p file, const void *buffer, int32 length);
typedef int32 (*SYS_FileEof_f)(SYS_File_p file);
typedef int32 (*SYS_FileTell_f)(SYS_File_p file);
typedef int32 (*SYS_FileClose_f)(SYS_File_p file);
typedef int32 (*SYS_FileExist_f)(const char *name);
typedef int32 (*SYS_FileSize_f)(const char *name);

// One storage kind; the chain holds one static record per kind.
typedef struct SYS_FileHandler_s {
    const char *name;
    SYS_FileMount_f mount;  // null when the handler mounts nothing
    SYS_FileOpen_f open;
    SYS_FileSeek_f seek;
    SYS_FileRead_f read;
    SYS_FileGetStr_f getstr;
    SYS_FilePutStr_f putstr;
    SYS_FileWrite_f write;
    SYS_FileEof_f eof;
    SYS_FileTell_f tell;
    SYS_FileClose_f close;
    SYS_FileExist_f exist;
    SYS_FileSize_f size;
} SYS_FileHandler_t, *SYS_FileHandler_p;

// An open file (tracked, "SYS_FileOpen").
struct SYS_File_s {
    char *name;  // the name given to SYS_FileOpen
    int32 mode;
    void *handle;  // FILE * for regular and directory files, the archive's SYS_File_p for pack members
    int32 size;    // size at open time, -1 if unknown
    const SYS_FileHandler_t *handler;
    SYS_FileSeek_f seek;
    SYS_FileRead_f read;
    SYS_FileGetStr_f getstr;
    SYS_FilePutStr_f putstr;
    SYS_FileWrite_f write;
    SYS_FileEof_f eof;
    SYS_FileTell_f tell;
    SYS_FileClose_f close;
    SYS_FileExist_f exist;
    SYS_FileSize_f sizeOf;
    void *entry;  // the pack entry (SYS_PackEntry_p) for pack members, else null
};

// Compressed block header; the zlib stream follows.
enum {
    SYS_ZBLOCK_HEADER = 12,
};

// Pack archive layout.
#define SYS_PACK_SIGNATURE "QLPK"
enum {
    SYS_PACK_HEADER = 12,    // signature, entry count, catalog offset
    SYS_PACK_RECORD = 11,    // catalog record without its name
    SYS_PACK_COMPRESSED = 1, // entry flag: the stored bytes are a compressed block
};

// One member of a mounted archive.
typedef struct SYS_PackEntry_s {
    uint32 storedSize;  // bytes in the archive (the whole block for a compressed member)
    uint32 size;        // bytes the member holds
    uint32 position;    // read position while open
    uint32 offset;      // data offset from the start of the archive
    uint8 flags;        // SYS_PACK_COMPRESSED
    char *name;         // "pack: name"
    uint8 *data;        // the whole member while it is open, else null
} SYS_PackEntry_t, *SYS_PackEntry_p;

// A mounted archive (tracked, "pack: tree list").
typedef struct SYS_Pack_s {
    char *name;        // the archive's file name as mounted
    SYS_File_p file;   // open for as long as the process runs
    int32 count;       // number of entries
    SYS_PackEntry_t *entries;  // "list", in catalog order
} SYS_Pack_t, *SYS_Pack_p;

/* ---- the file layer ---- */

SYS_File_p SYS_FileOpen(const char *name, int32 mode);
int32 SYS_FileSeek(SYS_File_p file, int32 offset);
int32 SYS_FileRead(SYS_File_p file, void *buffer, int32 length);
char *SYS_FileGetStr(SYS_File_p file, char *buffer, int32 size);
int32 SYS_FilePutStr(SYS_File_p file, const char *format, ...) __attribute__((format(printf, 2, 3)));
int32 SYS_FileWrite(SYS_File_p file, const void *buffer, int32 length);
int32 SYS_FileEof(SYS_File_p file);
int32 SYS_FileTell(SYS_File_p file);
int32 SYS_FileClose(SYS_File_p file);
int32 SYS_FileExist(const char *name);
int32 SYS_FileSize(const char *name);
int32 SYS_FilePackOpen(const char *name);

// One text line of at most size - 1 characters without its line end, whatever the handler; the rest of a
// longer line is read and dropped, so its tail is never taken for a line of its own. Null at the end.
char *SYS_FileGetLine(SYS_File_p file, char *buffer, int32 size);

// Opens a name through one given handler only, bypassing the chain (used by the pack tool to read members).
SYS_File_p SYS_FileOpenHandler(const SYS_FileHandler_t *handler, const char *name, int32 mode);
// The open-file list (newest first); items are SYS_File_p.
SYS_List_p SYS_FileGetOpenList(void);
// Shutdown: the mounted archives and directories are released (their files closed), then every file still open.
void SYS_FileDone(void);

// The three handlers, in chain order.
extern const SYS_FileHandler_t SYS_FileHandler_reg;
extern const SYS_FileHandler_t SYS_FileHandler_dir;
extern const SYS_FileHandler_t SYS_FileHandler_pack;

/* ---- directory mounts ---- */

int32 SYS_FilePackOpen_dir(const char *name);
// Takes a new snapshot of a mounted directory (same path string as mounted), so files added since are
// found; 0, or -1 with code 1 when the path is not mounted (the old snapshot then stays).
int32 SYS_FileDirRescan(const char *name);

/* ---- pack archives ---- */

int32 SYS_FilePackOpen_pack(const char *name);
SYS_Pack_p SYS_FindPack(const char *name);
// The mounted archives (items SYS_Pack_p), newest first.
SYS_List_p SYS_PackGetList(void);
// What was wrong with the last archive or member that failed to mount or open ("" when nothing was).
const char *SYS_PackError(void);
// Why the member of that name was refused when last opened ("compressed data are damaged (in veltrom.dat)"),
// or null when its last open did not fail on its data.
const char *SYS_PackEntryError(const char *name);

/* ---- compressed blocks and checksums ---- */

void SYS_ZSetCompLevel(int32 level);
int32 SYS_ZCompress(const void *data, uint32 length, void **block, uint32 *blockLength);
// Trusts the block's own compressed size; use SYS_ZUncompressEx for blocks read from a file.
int32 SYS_ZUncompress(const void *block, void **data, uint32 *length);
// The same with the number of bytes really available at block: a header or stream that does not fit, or
// an unpacked size no stream of that length can produce, fails with code 8 before anything is allocated.
int32 SYS_ZUncompressEx(const void *block, uint32 available, void **data, uint32 *length);
// The largest unpacked size a zlib stream of the given length can produce.
uint64 SYS_ZMaxUnpacked(uint32 compressedLength);
uint32 SYS_ZCrc32(const void *data, uint32 length);
uint32 SYS_ZAdler(const void *data, uint32 length);

#endif
