/*
 * harness_pack.cpp: the input mounted as a pack archive; every member is opened, read whole, read again from
 * the middle after a seek, and closed; then the archive is taken down again.
 * Depends on: fuzz.h, base (file layer, packs, tracked memory, lists).
 */
#include "base/base_int.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

// Takes the mounted archives down (the file layer keeps them for the whole run otherwise).
static void unmountAll(void) {
    SYS_List_p list = SYS_PackGetList();
    for (SYS_List_p node = list; node != nullptr; node = node->next) {
        SYS_Pack_p pack = (SYS_Pack_p)node->data;
        SYS_FileClose(pack->file);
        for (int32 i = 0; i < pack->count; i++) SYS_MemFree(&pack->entries[i].name);
        SYS_MemFree(&pack->entries);
        SYS_MemFree(&pack->name);
        SYS_MemFree(&pack);
    }
    if (list != nullptr) SYS_ListRemove(list);
    _SYS_PackForget();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz::scratch(data, size, ".dat");
    {
        // The catalog is unpacked (deflate: up to 1032 bytes per byte), and members are read whole.
        fuzz::Watch watch(size, 1040, 1 << 16);
        if (SYS_FilePackOpen(path.c_str()) == 0) {
            SYS_Pack_p pack = (SYS_Pack_p)SYS_PackGetList()->data;
            static uint8 buffer[1 << 16];
            for (int32 i = 0; i < pack->count && i < 64; i++) {
                SYS_File_p file = SYS_FileOpen(pack->entries[i].name, SYS_FILE_READ);
                if (file == nullptr) continue;
                int32 got;
                while ((got = SYS_FileRead(file, buffer, sizeof(buffer))) > 0) fuzz::touch(buffer, (uint64)got);
                if (file->size > 0 && SYS_FileSeek(file, file->size / 2) == 0) {
                    got = SYS_FileRead(file, buffer, 100);
                    if (got > 0) fuzz::touch(buffer, (uint64)got);
                }
                char line[80];
                SYS_FileSeek(file, 0);
                SYS_FileGetLine(file, line, sizeof(line));
                SYS_FileClose(file);
            }
        }
        unmountAll();
    }
    errClear();
    return 0;
}
