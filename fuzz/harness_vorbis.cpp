/*
 * harness_vorbis.cpp: the input as an Ogg Vorbis file through the stream layer (file-layer callbacks into
 * vorbisfile): opened, decoded in player-sized reads, sought by time and by bytes, decoded again, closed.
 * Depends on: fuzz.h, qss (stream layer), base.
 */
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
    return 0;
}
