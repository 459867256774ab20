/*
 * file-pack.cpp: the "Pack handler" (read-only "QLPK" archives) and the compressed-block helpers.
 *
 * Mounting reads the archive's header and its catalog (one compressed block at the end of the file) and
 * checks every count, length and offset in it against the bytes really there, so a damaged archive is
 * refused at mount time instead of being read out of bounds later. A member is loaded whole into memory
 * when it is opened (a compressed member unpacked in one inflate pass); reads are then memory copies.
 * Depends on: log, mem, list, file (the archive itself is read through the file layer), zlib.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

#include "base/endian.h"
#include "base/base_int.h"
#include "base/file.h"
#include "base/list.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/platform/os.h"

/* ---- state ---- */

static struct PackState {
    SYS_List_p packs = nullptr;     // SYS_Pack_p, newest first
    int32 compLevel = 9;            // SYS_ZSetCompLevel
    char error[512] = "";           // what was wrong with the last refused archive or member
    char entryName[256] = "";       // the last member whose data could not be loaded ("" when none)
    char entryReason[400] = "";     // why, and in which archive
} packState;

/* ---- internal ---- */

// Records why an archive or member was refused, logs it and sets the code; always -1.
static int32 packFail(int32 code, const char *archive, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
static int32 packFail(int32 code, const char *archive, const char *format, ...) {
    // The text is formatted into a local buffer first because the archive name still has to go in
    // front of it. Both snprintf calls cut text that is too long, so a long path can shorten the
    // reason but not overrun packState.error. The code is set last, after the message has been
    // logged.
    char reason[400];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    snprintf(packState.error, sizeof(packState.error), "%s: %s", archive, reason);
    SYS_MSG(2 * SYS_dbgFile, "file-pack", "refused %s\n", packState.error);
    errSetLastError(code);
    return -1;
}

// Records why a member's data could not be loaded (as packFail does for the archive, and for the member alone).
static int32 entryFail(int32 code, SYS_Pack_p pack, SYS_PackEntry_p entry, const char *reason) {
    // Only the part after the last "/" goes into the member's reason, while packFail below still
    // gets the full archive name. With no "/" in the name, the whole name is used.
    const char *slash = strrchr(pack->name, '/');
    snprintf(packState.entryName, sizeof(packState.entryName), "%s", entry->name);
    snprintf(packState.entryReason, sizeof(packState.entryReason), "%s (in %s)", reason, slash != nullptr ? slash + 1 : pack->name);
    return packFail(code, pack->name, "entry '%s': %s", entry->name, reason);
}

// Packs are walked from the head of the list, so a member of a later mounted archive hides one of
// the same name in an earlier archive. Within one pack the first matching record wins. The
// comparison is exact: letter case and separators must match the catalog. On a miss packOut is
// left untouched and no error code is set, so callers set their own.
static SYS_PackEntry_p findEntry(const char *name, SYS_Pack_p *packOut) {
    if (name == nullptr) return nullptr;
    for (SYS_List_p node = packState.packs; node != nullptr; node = node->next) {
        SYS_Pack_p pack = (SYS_Pack_p)node->data;
        for (int32 i = 0; i < pack->count; i++) {
            if (strcmp(pack->entries[i].name, name) == 0) {
                if (packOut != nullptr) *packOut = pack;
                return &pack->entries[i];
            }
        }
    }
    return nullptr;
}

// Undoes a mount that did not complete. It frees no entry data, because members are loaded only by
// openPack, and it does not close pack->file, so the caller must. Name slots that readEntries did
// not reach are freed too, which relies on their being null.
static void releasePack(SYS_Pack_p pack) {
    if (pack == nullptr) return;
    for (int32 i = 0; i < pack->count; i++) SYS_MemFree(&pack->entries[i].name);
    SYS_MemFree(&pack->entries);
    SYS_MemFree(&pack->name);
    SYS_MemFree(&pack);
}

// Reads the whole catalog block (from its offset to the end of the archive) and unpacks it.
static int32 readCatalog(SYS_File_p file, const char *name, uint32 offset, uint32 archiveSize, uint8 **catalog,
                         uint32 *catalogSize) {
    // An offset equal to archiveSize passes this test, but then gives a block of 0 bytes, which
    // the header length test below refuses. Testing the upper bound here keeps the subtraction
    // from wrapping.
    if (offset < SYS_PACK_HEADER || offset > archiveSize) {
        return packFail(ERR_COMPRESSION, name, "catalog offset %u outside the archive (%u bytes)", offset,
                        archiveSize);
    }
    uint32 blockSize = archiveSize - offset;
    if (blockSize < SYS_ZBLOCK_HEADER) {
        return packFail(ERR_COMPRESSION, name, "catalog block of %u bytes is shorter than its header", blockSize);
    }
    uint8 *block = (uint8 *)SYS_MemGet(blockSize, "pack: catalog");
    if (block == nullptr) return packFail(ERR_NO_MEMORY, name, "no memory for the catalog");
    if (SYS_FileSeek(file, (int32)offset) != 0 || SYS_FileRead(file, block, (int32)blockSize) != (int32)blockSize) {
        SYS_MemFree(&block);
        return packFail(ERR_COMPRESSION, name, "catalog cannot be read");
    }
    // The block runs to the end of the archive, and blockSize is passed as the number of bytes
    // really held, so the lengths in the block header are checked against it. On success the
    // caller owns *catalog.
    int32 result = SYS_ZUncompressEx(block, blockSize, (void **)catalog, catalogSize);
    SYS_MemFree(&block);
    if (result != 0) {
        int32 code = errGetLastError();
        return packFail(code, name, "catalog block is damaged");
    }
    return 0;
}

// Fills the size of a compressed entry from its block header, checked against its stored bytes.
static int32 readEntryHeader(SYS_File_p file, const char *archive, SYS_PackEntry_p entry) {
    uint8 header[SYS_ZBLOCK_HEADER];
    // This must come before the subtraction further down: a stored size smaller than the header
    // would wrap around and let nearly any packed length through.
    if (entry->storedSize < SYS_ZBLOCK_HEADER) {
        return packFail(ERR_COMPRESSION, archive, "entry '%s': stored size %u is shorter than a block header",
                        entry->name, entry->storedSize);
    }
    // Only the block header is read while mounting; the data are inflated when the member is
    // opened. This gives sizePack the unpacked size without loading anything.
    if (SYS_FileSeek(file, (int32)entry->offset) != 0 ||
        SYS_FileRead(file, header, SYS_ZBLOCK_HEADER) != SYS_ZBLOCK_HEADER) {
        return packFail(ERR_COMPRESSION, archive, "entry '%s': block header cannot be read", entry->name);
    }
    uint32 unpacked = SYS_ReadLE32(header);
    uint32 packed = SYS_ReadLE32(header + 4);
    if (packed > entry->storedSize - SYS_ZBLOCK_HEADER) {
        return packFail(ERR_COMPRESSION, archive, "entry '%s': compressed size %u exceeds its stored size %u",
                        entry->name, packed, entry->storedSize);
    }
    // The first test refuses sizes that deflate cannot reach: 10 packed bytes allow at most 10 *
    // 1032 + 1032 = 11352 unpacked ones. The second keeps the size within int32, the type used for
    // file->size and for the result of sizePack.
    if (unpacked > SYS_ZMaxUnpacked(packed) || unpacked > INT32_MAX) {
        return packFail(ERR_COMPRESSION, archive, "entry '%s': unpacked size %u impossible for %u compressed bytes",
                        entry->name, unpacked, packed);
    }
    entry->size = unpacked;
    return 0;
}

// Fills the entry table from the unpacked catalog, checking every record against the catalog and archive.
static int32 readEntries(SYS_File_p file, SYS_Pack_p pack, const uint8 *catalog, uint32 catalogSize,
                         uint32 archiveSize) {
    // The rule of this loop is at <= catalogSize. Both length tests subtract at from catalogSize
    // instead of adding to it, so a huge length cannot wrap, and at moves on only after both have
    // passed.
    uint32 at = 0;
    for (int32 i = 0; i < pack->count; i++) {
        if (catalogSize - at < SYS_PACK_RECORD) {
            return packFail(ERR_COMPRESSION, pack->name, "catalog record %d runs past the end of the catalog", i);
        }
        const uint8 *record = catalog + at;
        // A record holds the stored size at byte 0, the offset at 4, the flags at 8 and a 16-bit
        // name length at 9. The name follows the fixed part, without a terminator of its own in
        // the count.
        uint32 nameLength = SYS_ReadLE16(record + 9);
        if (catalogSize - at - SYS_PACK_RECORD < nameLength) {
            return packFail(ERR_COMPRESSION, pack->name, "catalog record %d: name length %u runs past the catalog",
                            i, nameLength);
        }
        SYS_PackEntry_p entry = &pack->entries[i];
        entry->storedSize = SYS_ReadLE32(record);
        entry->offset = SYS_ReadLE32(record + 4);
        entry->flags = record[8];
        // The extra byte is for the terminator. Nothing here writes it, so the code relies on
        // SYS_MemGet returning zeroed memory, as it does for entry->data, which openPack compares
        // with null.
        entry->name = (char *)SYS_MemGet(nameLength + 1, "pack: name");
        if (entry->name == nullptr) return packFail(ERR_NO_MEMORY, pack->name, "no memory for entry names");
        memcpy(entry->name, record + SYS_PACK_RECORD, nameLength);
        at += SYS_PACK_RECORD + nameLength;
        // The sum is made in 64 bits because two 32-bit values can wrap: offset 4294967290 plus 10
        // bytes is 4294967300, but would be 4 in 32 bits and pass. The name is already filled in
        // by now, so the message can show it. On failure the caller releases the names read so
        // far.
        if ((uint64)entry->offset + entry->storedSize > archiveSize) {
            return packFail(ERR_COMPRESSION, pack->name, "entry '%s': data (offset %u, %u bytes) beyond the end",
                            entry->name, entry->offset, entry->storedSize);
        }
        if (entry->flags & SYS_PACK_COMPRESSED) {
            if (readEntryHeader(file, pack->name, entry) != 0) return -1;
        } else {
            entry->size = entry->storedSize;
        }
        SYS_MSG(2 * SYS_dbgFile, "file-pack", "    - %s\n", entry->name);
    }
    return 0;
}

// Loads an entry's data: one seek and one read, and for a compressed entry one inflate pass.
static int32 loadEntry(SYS_Pack_p pack, SYS_PackEntry_p entry) {
    // One archive handle serves all members of the pack, so its position is wherever the last load
    // left it. Each load must therefore seek first.
    SYS_File_p file = pack->file;
    if (entry->flags & SYS_PACK_COMPRESSED) {
        uint8 *stored = (uint8 *)SYS_MemGet(entry->storedSize, "open: tmp buffer");
        if (stored == nullptr) return entryFail(ERR_NO_MEMORY, pack, entry, "not enough memory");
        if (SYS_FileSeek(file, (int32)entry->offset) != 0 ||
            SYS_FileRead(file, stored, (int32)entry->storedSize) != (int32)entry->storedSize) {
            SYS_MemFree(&stored);
            return entryFail(ERR_NOT_FOUND, pack, entry, "the archive ends before the member's data");
        }
        void *data = nullptr;
        uint32 length = 0;
        int32 result = SYS_ZUncompressEx(stored, entry->storedSize, &data, &length);
        SYS_MemFree(&stored);
        if (result != 0) {
            int32 code = errGetLastError();
            return entryFail(code, pack, entry, "compressed data are damaged");
        }
        // entry->size was taken from the block header at mount time, and file->size and sizePack
        // report it. Data of another length would break the bounds used by the read routines, so
        // they are dropped.
        if (length != entry->size) {
            SYS_MemFree(&data);
            char reason[80];
            snprintf(reason, sizeof(reason), "unpacked to %u bytes instead of %u", length, entry->size);
            return entryFail(ERR_COMPRESSION, pack, entry, reason);
        }
        entry->data = (uint8 *)data;
        return 0;
    }
    // An empty member still gets one byte, since a null entry->data means "not loaded" to openPack
    // and is an error to readPack.
    uint8 *data = (uint8 *)SYS_MemGet(entry->size ? entry->size : 1, "open: buffer");
    if (data == nullptr) return entryFail(ERR_NO_MEMORY, pack, entry, "not enough memory");
    if (SYS_FileSeek(file, (int32)entry->offset) != 0 ||
        SYS_FileRead(file, data, (int32)entry->size) != (int32)entry->size) {
        SYS_MemFree(&data);
        return entryFail(ERR_NOT_FOUND, pack, entry, "the archive ends before the member's data");
    }
    entry->data = data;
    return 0;
}

// The comparison comes before the subtraction, so a position at or past the end gives 0 instead of
// wrapping to a huge count.
static uint32 remaining(const SYS_PackEntry_t *entry) {
    return entry->position < entry->size ? entry->size - entry->position : 0;
}

/* ---- mounting ---- */

int32 SYS_FilePackOpen_pack(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    packState.error[0] = '\0';
    // The archive is looked for as the regular handler would, with either separator.
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    // The converted path serves only this test. SYS_FileOpen and the pack's own name use the name
    // as the caller gave it.
    if (osPathKind(path.c_str(), nullptr) == OS_PATH_NONE) return packFail(ERR_NOT_FOUND, name, "no such file");
    SYS_File_p file = SYS_FileOpen(name, SYS_FILE_READ);
    if (file == nullptr) {
        int32 code = errGetLastError();
        return packFail(code, name, "cannot be opened");
    }
    uint8 header[SYS_PACK_HEADER];
    // A file too short to hold the header is reported just like one with a wrong signature. The
    // count and catalog offset follow the four signature bytes, so they are decoded only after
    // both tests.
    if (SYS_FileRead(file, header, SYS_PACK_HEADER) != SYS_PACK_HEADER ||
        memcmp(header, SYS_PACK_SIGNATURE, 4) != 0) {
        SYS_FileClose(file);
        return packFail(ERR_NOT_A_PACK, name, "no \"QLPK\" signature");
    }
    uint32 count = SYS_ReadLE32(header + 4);
    uint32 catalogOffset = SYS_ReadLE32(header + 8);
    SYS_MSG(2 * SYS_dbgFile, "file-pack", "%s\n", name);
    SYS_MSG(2 * SYS_dbgFile, "file-pack", " - number of entries: %d\n", (int32)count);
    SYS_MSG(2 * SYS_dbgFile, "file-pack", " - catalog's offset: %u\n", catalogOffset);
    // The regular handler gives a size of -1 when the real one does not fit an int32. From here on
    // archiveSize is at most INT32_MAX, which is what lets the other routines cast checked offsets
    // and lengths to int32.
    if (file->size < SYS_PACK_HEADER) {
        SYS_FileClose(file);
        return packFail(ERR_NOT_A_PACK, name, "archive size unknown");
    }
    uint32 archiveSize = (uint32)file->size;
    uint8 *catalog = nullptr;
    uint32 catalogSize = 0;
    if (readCatalog(file, name, catalogOffset, archiveSize, &catalog, &catalogSize) != 0) {
        // The code is saved before the archive is closed and then set again, so the caller sees
        // why the catalog was refused whatever the close does to the error word.
        int32 code = errGetLastError();
        SYS_FileClose(file);
        errSetLastError(code);
        return -1;
    }
    // Every record takes at least its fixed part, so the count is bounded by the catalog before allocating.
    if (count > catalogSize / SYS_PACK_RECORD) {
        SYS_MemFree(&catalog);
        SYS_FileClose(file);
        return packFail(ERR_COMPRESSION, name, "entry count %u does not fit a catalog of %u bytes", count,
                        catalogSize);
    }
    SYS_MSG(2 * SYS_dbgFile, "file-pack", " - files:\n");
    SYS_Pack_p pack = (SYS_Pack_p)SYS_MemGet(sizeof(SYS_Pack_t), "pack: tree list");
    if (pack != nullptr) {
        pack->name = SYS_StrDup(name);
        // The count is already limited by the catalog's size, which keeps this product small. An
        // archive with no entries still gets one byte, so that null here can only mean lack of
        // memory.
        pack->entries = (SYS_PackEntry_t *)SYS_MemGet(count ? count * sizeof(SYS_PackEntry_t) : 1, "list");
        pack->count = (int32)count;
        pack->file = file;
    }
    if (pack == nullptr || pack->name == nullptr || pack->entries == nullptr) {
        // The entry table may be the allocation that failed, and releasePack walks count entries.
        // Setting the count to 0 stops it from going through a null table.
        if (pack != nullptr) pack->count = 0;
        releasePack(pack);
        SYS_MemFree(&catalog);
        SYS_FileClose(file);
        return packFail(ERR_NO_MEMORY, name, "no memory for the catalog");
    }
    int32 result = readEntries(file, pack, catalog, catalogSize, archiveSize);
    SYS_MemFree(&catalog);
    // The pack joins the list only after every record has passed its checks, so findEntry cannot
    // meet a half-filled table. Either kind of failure then goes through the one cleanup path
    // below.
    SYS_List_p list = result == 0 ? SYS_ListAddFirst(packState.packs, pack) : nullptr;
    if (list == nullptr) {
        int32 code = result == 0 ? ERR_NO_MEMORY : errGetLastError();
        releasePack(pack);
        SYS_FileClose(file);
        errSetLastError(code);
        return -1;
    }
    // From here the list owns the pack and its open archive. The handle has to stay open because
    // loadEntry reads members from it on demand; _SYS_PackDone closes it.
    packState.packs = list;
    errClear();
    return 0;
}

// A lookup that leaves the error word as it is, so a caller can ask where a member came from while it
// reports another failure.
SYS_Pack_p SYS_FindPack(const char *name) {
    if (name == nullptr) return nullptr;
    SYS_Pack_p pack = nullptr;
    return findEntry(name, &pack) != nullptr ? pack : nullptr;
}

// Returns the head of the live list, not a copy. The nodes and packs still belong to this module.
SYS_List_p SYS_PackGetList(void) {
    errClear();
    return packState.packs;
}

// Drops the list without freeing a pack or closing an archive, unlike _SYS_PackDone.
void _SYS_PackForget(void) { packState.packs = nullptr; }

// Members should be closed before this call, because an open file's entry pointer leads into the
// tables freed here. Loaded data are freed along with the names. The list nodes are removed only
// after the loop, which still needs their next pointers.
void _SYS_PackDone(void) {
    for (SYS_List_p node = packState.packs; node != nullptr; node = node->next) {
        SYS_Pack_p pack = (SYS_Pack_p)node->data;
        for (int32 i = 0; i < pack->count; i++) {
            SYS_MemFree(&pack->entries[i].name);
            SYS_MemFree(&pack->entries[i].data);
        }
        SYS_MemFree(&pack->entries);
        SYS_FileClose(pack->file);
        SYS_MemFree(&pack->name);
        SYS_MemFree(&pack);
    }
    if (packState.packs != nullptr) SYS_ListRemove(packState.packs);
    packState.packs = nullptr;
}

// The text sits in one static buffer that the next refusal overwrites, so a caller who wants to
// keep it must copy it. A mount attempt with a non-null name empties it first.
const char *SYS_PackError(void) {
    errClear();
    return packState.error;
}

// Null (no code) when the member was not refused: a query, not a failure.
const char *SYS_PackEntryError(const char *name) {
    errClear();
    // Only the last failing member is remembered, and openPack forgets it as soon as it finds a
    // member to open. Ask right after the failed open.
    return name != nullptr && packState.entryName[0] != '\0' && strcmp(name, packState.entryName) == 0 ? packState.entryReason : nullptr;
}

/* ---- handler routines ---- */

static int32 existPack(const char *name) {
    if (findEntry(name, nullptr) != nullptr) return 0;
    errSetLastError(ERR_NOT_FOUND);
    return -1;
}

// Gives the unpacked size worked out at mount time, so the member need not be open. The mount
// checks keep it within int32.
static int32 sizePack(const char *name) {
    SYS_PackEntry_p entry = findEntry(name, nullptr);
    if (entry != nullptr) return (int32)entry->size;
    errSetLastError(ERR_NOT_FOUND);
    return -1;
}

static int32 openPack(SYS_File_p file) {
    errClear();
    // The mode is tested before the name, so opening for write or append gives ERR_UNSUPPORTED
    // even when no such member exists.
    if (file->mode & (SYS_FILE_WRITE | SYS_FILE_APPEND)) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    SYS_Pack_p pack = nullptr;
    SYS_PackEntry_p entry = findEntry(file->name, &pack);
    if (entry == nullptr) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    // Data that cannot be loaded fail the open, so a damaged member never looks like an empty one.
    packState.entryName[0] = '\0';
    // Data still in memory from an earlier open are used again; otherwise loadEntry reads them and
    // sets the code if it fails. The read position is kept in the entry, not in the file, so each
    // open rewinds it.
    if (entry->data == nullptr && loadEntry(pack, entry) != 0) return -1;
    entry->position = 0;
    file->entry = entry;
    // The handle is borrowed from the pack and shared by its members. closePack therefore leaves
    // it open.
    file->handle = pack->file;
    file->size = (int32)entry->size;
    return 0;
}

// The offset counts unpacked bytes from the start. For a member of 100 bytes, 100 is accepted as
// the end, while 150 is moved to 99. A negative offset becomes a large unsigned number and is
// moved to the last byte too.
static int32 seekPack(SYS_File_p file, int32 offset) {
    SYS_PackEntry_p entry = (SYS_PackEntry_p)file->entry;
    uint32 position = (uint32)offset;
    if (position > entry->size) position = entry->size ? entry->size - 1 : 0;
    entry->position = position;
    return 0;
}

static int32 readPack(SYS_File_p file, void *buffer, int32 length) {
    SYS_PackEntry_p entry = (SYS_PackEntry_p)file->entry;
    if (entry == nullptr || entry->data == nullptr) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    // Near the end the read is shortened: with size 10, position 7 and length 5, three bytes are
    // copied and the position becomes 10. The next read returns 0, which is not an error.
    uint32 count = remaining(entry);
    if (length <= 0) return 0;
    if ((uint32)length < count) count = (uint32)length;
    memcpy(buffer, entry->data + entry->position, count);
    entry->position += count;
    return (int32)count;
}

static char *getstrPack(SYS_File_p file, char *buffer, int32 size) {
    if (buffer == nullptr || size <= 0) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // Clearing the whole buffer supplies the terminator, since the copy below takes at most size -
    // 1 bytes and adds none.
    memset(buffer, 0, (size_t)size);
    SYS_PackEntry_p entry = (SYS_PackEntry_p)file->entry;
    if (entry == nullptr || entry->data == nullptr) return nullptr;
    // For the data "ab\ncd" and a size of 10, successive calls give "ab\n", then "cd", then null.
    // With a size of 3 the first call gives "ab" and the second just the LF. The regular handler
    // differs: it strips the line end.
    uint32 limit = remaining(entry);
    if ((uint32)(size - 1) < limit) limit = (uint32)(size - 1);
    const uint8 *from = entry->data + entry->position;
    uint32 count = 0;
    while (count < limit) {
        if (from[count++] == '\n') break;  // the line keeps its LF
    }
    // Reached at the end of the data, and also for a size of 1, which has room only for the
    // terminator.
    if (count == 0) return nullptr;
    memcpy(buffer, from, count);
    entry->position += count;
    return buffer;
}

static int32 putstrPack(SYS_File_p, const char *) {
    errSetLastError(ERR_UNSUPPORTED);
    return -1;
}

static int32 writePack(SYS_File_p, const void *, int32) {
    errSetLastError(ERR_UNSUPPORTED);
    return -1;
}

static int32 eofPack(SYS_File_p file) {
    SYS_PackEntry_p entry = (SYS_PackEntry_p)file->entry;
    return entry->position < entry->size ? 1 : 0;
}

// The position counts unpacked bytes within the member, not bytes in the archive.
static int32 tellPack(SYS_File_p file) { return (int32)((SYS_PackEntry_p)file->entry)->position; }

// Frees the loaded data, so the next open reads the archive again. The entry itself belongs to the
// pack and stays in its table.
static int32 closePack(SYS_File_p file) {
    SYS_PackEntry_p entry = (SYS_PackEntry_p)file->entry;
    if (entry != nullptr) SYS_MemFree(&entry->data);
    file->entry = nullptr;
    return 0;
}

// The initialisers go by position, so their order must follow the fields of SYS_FileHandler_t. The
// second one mounts an archive; the regular handler has null there.
const SYS_FileHandler_t SYS_FileHandler_pack = {
    "Pack handler",
    SYS_FilePackOpen_pack,
    openPack,
    seekPack,
    readPack,
    getstrPack,
    putstrPack,
    writePack,
    eofPack,
    tellPack,
    closePack,
    existPack,
    sizePack,
};

/* ---- compressed blocks and checksums ---- */

void SYS_ZSetCompLevel(int32 level) {
    // A level outside 0 to 9 leaves the old one in force, and that includes zlib's own -1 for
    // "default". The level applies to later SYS_ZCompress calls.
    errClear();
    if (level < 0 || level > 9) {
        errSetLastError(ERR_COMP_LEVEL);
        return;
    }
    packState.compLevel = level;
}

// Works in 64 bits, because the product passes 32 bits from about 4 MB of input. It also clears
// the error word, so a caller must set its own code after this call, not before.
uint64 SYS_ZMaxUnpacked(uint32 compressedLength) {
    errClear();
    // Deflate's densest code spends at least two bits on a 258-byte match: 1032 bytes per input byte.
    return (uint64)compressedLength * 1032u + 1032u;
}

// Builds a block of three little-endian words (unpacked length, packed length, CRC-32) followed by
// the deflate stream. The caller owns *block. Both outputs are written only on success, and empty
// input is refused.
int32 SYS_ZCompress(const void *data, uint32 length, void **block, uint32 *blockLength) {
    errClear();
    if (data == nullptr || length == 0 || block == nullptr || blockLength == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // A window value of 15 selects the zlib wrapper around the deflate data, which is the form
    // inflateInit expects in SYS_ZUncompressEx. Changing one side means changing the other.
    if (deflateInit2(&stream, packState.compLevel, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        errSetLastError(ERR_COMPRESSION);
        return -1;
    }
    // Room for the worst case, so the stream always finishes in this one buffer.
    uint64 workSize = (uint64)llround((double)length * 1.001) + 12;
    // deflateBound depends on the stream's settings, so it is asked after deflateInit2, and the
    // larger estimate wins. For 1000 bytes the first estimate is 1001 + 12 = 1013.
    uint64 bound = deflateBound(&stream, length);
    if (workSize < bound) workSize = bound;
    // zlib's avail_out is a 32-bit count, so a larger work buffer could not be described to it.
    // That case is reported as ERR_NO_MEMORY, like a failed allocation.
    uint8 *work = workSize <= UINT32_MAX ? (uint8 *)SYS_MemGet((size_t)workSize, "z compress tmp") : nullptr;
    if (work == nullptr) {
        deflateEnd(&stream);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    stream.next_in = (Bytef *)data;
    stream.avail_in = length;
    stream.next_out = work;
    stream.avail_out = (uInt)workSize;
    int32 result = Z_OK;
    while (stream.avail_in > 0 && result == Z_OK) result = deflate(&stream, Z_NO_FLUSH);
    // One Z_FINISH call is enough because the output has room for the worst case. Anything but
    // Z_STREAM_END, even Z_OK, means the stream is incomplete and is treated as a failure.
    if (result == Z_OK) result = deflate(&stream, Z_FINISH);
    uint32 packed = (uint32)stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        SYS_MemFree(&work);
        errSetLastError(ERR_COMPRESSION);
        return -1;
    }
    // The result is copied into a buffer of exact size, so the caller does not hold on to the
    // worst-case room.
    uint8 *out = (uint8 *)SYS_MemGet((size_t)SYS_ZBLOCK_HEADER + packed, "z compress");
    if (out == nullptr) {
        SYS_MemFree(&work);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_WriteLE32(out, length);
    SYS_WriteLE32(out + 4, packed);
    // The checksum covers the packed bytes, not the original data.
    SYS_WriteLE32(out + 8, (uint32)crc32(0, work, packed));
    memcpy(out + SYS_ZBLOCK_HEADER, work, packed);
    SYS_MemFree(&work);
    *block = out;
    *blockLength = SYS_ZBLOCK_HEADER + packed;
    return 0;
}

// "available" is the number of bytes the caller really holds, and the lengths in the header are
// checked against it. Bytes after the packed data are ignored. Once the arguments are accepted,
// both outputs are reset, so a failure leaves null and 0. On success the caller owns *data.
int32 SYS_ZUncompressEx(const void *block, uint32 available, void **data, uint32 *length) {
    errClear();
    if (block == nullptr || data == nullptr || length == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    *data = nullptr;
    *length = 0;
    const uint8 *bytes = (const uint8 *)block;
    if (available < SYS_ZBLOCK_HEADER) {
        errSetLastError(ERR_COMPRESSION);
        return -1;
    }
    uint32 unpacked = SYS_ReadLE32(bytes);
    uint32 packed = SYS_ReadLE32(bytes + 4);
    // Both tests come before the allocation, so a few damaged bytes cannot ask for gigabytes. The
    // subtraction cannot wrap, because shorter input was refused above.
    if (packed > available - SYS_ZBLOCK_HEADER || unpacked > SYS_ZMaxUnpacked(packed)) {
        errSetLastError(ERR_COMPRESSION);
        return -1;
    }
    // At least one byte is requested, so an unpacked size of 0 still gives a real pointer to zlib
    // and to the caller.
    uint8 *out = (uint8 *)SYS_MemGet(unpacked ? unpacked : 1, "z uncompress");
    if (out == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    int32 result = inflateInit(&stream);
    if (result == Z_OK) {
        stream.next_in = (Bytef *)(bytes + SYS_ZBLOCK_HEADER);
        stream.avail_in = packed;
        stream.next_out = out;
        stream.avail_out = unpacked;
        // The loop goes on only while zlib reports progress and input is left. If the data would
        // overflow the promised size, inflate runs out of output room and does not reach
        // Z_STREAM_END, so the test below refuses the block.
        do {
            result = inflate(&stream, Z_SYNC_FLUSH);
        } while (stream.avail_in > 0 && result == Z_OK);
        inflateEnd(&stream);
    }
    // The stream must end and fill exactly the size the header promises.
    if (result != Z_STREAM_END || stream.total_out != unpacked) {
        SYS_MemFree(&out);
        errSetLastError(ERR_COMPRESSION);
        return -1;
    }
    *data = out;
    *length = unpacked;
    return 0;
}

// Takes the block's length from its own header, so the caller must be sure that the header and all
// the packed bytes are in memory. When the number of bytes held is known, SYS_ZUncompressEx can
// check against it.
int32 SYS_ZUncompress(const void *block, void **data, uint32 *length) {
    if (block == nullptr) {
        errClear();
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // The sum is made in 64 bits and capped at UINT32_MAX. With a packed length of 4294967295 the
    // capped value, less the header, is smaller than that length, so SYS_ZUncompressEx refuses the
    // block.
    uint64 whole = (uint64)SYS_ZBLOCK_HEADER + SYS_ReadLE32((const uint8 *)block + 4);
    return SYS_ZUncompressEx(block, whole > UINT32_MAX ? UINT32_MAX : (uint32)whole, data, length);
}

// The failure value 0xFFFFFFFF can also be a genuine CRC, so a caller has to look at the error
// word to tell them apart; it is cleared on entry for that purpose.
uint32 SYS_ZCrc32(const void *data, uint32 length) {
    errClear();
    if (data == nullptr || length == 0) {
        errSetLastError(ERR_INVALID_ARG);
        return (uint32)-1;
    }
    return (uint32)crc32(0, (const Bytef *)data, length);
}

// The sum starts from 1, the standard Adler-32 seed. Each half of a result is below 65521, so the
// failure value 0xFFFFFFFF cannot be a real checksum here.
uint32 SYS_ZAdler(const void *data, uint32 length) {
    errClear();
    if (data == nullptr || length == 0) {
        errSetLastError(ERR_INVALID_ARG);
        return (uint32)-1;
    }
    return (uint32)adler32(1, (const Bytef *)data, length);
}
