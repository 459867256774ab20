/*
 * harness_vorbis.cpp: the input as an Ogg Vorbis file through the stream layer (file-layer callbacks into
 * vorbisfile): opened, decoded in player-sized reads, sought by time and by bytes, decoded again, closed.
 * Each input is tried as it is and, when a page's checksum does not hold, again with every page's checksum
 * made right: a mutation inside a page then reaches the Vorbis headers and packets instead of only making
 * the Ogg layer skip the page.
 * Depends on: fuzz.h, qss (stream layer), base, libogg (page checksum).
 */
#include <ogg/ogg.h>

#include <cstring>
#include <vector>

#include "fuzz.h"
#include "qss/Vorbis.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

// Decodes at most `limit` bytes in reads of the player's buffer size.
static void decode(Vorbis_p vorbis, int32 limit) {
    static uint8 buffer[32768];
    for (int32 total = 0; total < limit;) {
        int32 got = Vorbis_Read(vorbis, buffer, sizeof(buffer));
        if (got <= 0) break;
        fuzz::touch(buffer, (uint64)got);
        total += got;
    }
}

// Makes the checksum of every complete page right; true when one changed.
static bool fixChecksums(std::vector<uint8_t> &data) {
    bool changed = false;
    size_t at = 0;
    while (at + 27 <= data.size()) {
        uint8_t *page = data.data() + at;
        size_t header = 27 + (size_t)page[26], body = 0;
        if (memcmp(page, "OggS", 4) != 0 || at + header > data.size()) {
            at++;
            continue;
        }
        for (size_t i = 27; i < header; i++) body += page[i];
        if (at + header + body > data.size()) {
            at++;
            continue;
        }
        uint8_t stored[4];
        memcpy(stored, page + 22, 4);
        ogg_page og = {page, (long)header, page + header, (long)body};
        ogg_page_checksum_set(&og);
        changed = changed || memcmp(stored, page + 22, 4) != 0;
        at += header + body;
    }
    return changed;
}

static void tryStream(const uint8_t *data, size_t size) {
    std::string name = fuzz::scratch(data, size, ".ogg");
    {
        fuzz::Watch watch(size, 4, 1 << 20);
        Vorbis_p vorbis = Vorbis_Open(name.c_str());
        if (vorbis != nullptr) {
            if (vorbis->rate <= 0 || vorbis->channels <= 0) fuzz::finding("a stream without rate or channels");
            decode(vorbis, 1 << 20);
            Vorbis_TimeSeek(vorbis, 0);
            decode(vorbis, 65536);
            if (vorbis->size > 4) Vorbis_Seek(vorbis, vorbis->size / 2);
            decode(vorbis, 65536);
            Vorbis_Tell(vorbis);
            Vorbis_TimeTell(vorbis);
            Vorbis_Close(vorbis);
        }
    }
    errClear();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tryStream(data, size);
    std::vector<uint8_t> fixed(data, data + size);
    if (fixChecksums(fixed)) tryStream(fixed.data(), fixed.size());
    return 0;
}
