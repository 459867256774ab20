/*
 * harness_signals.cpp: the input split into the ten loudness envelopes and the note-event list (eleven
 * 16-bit lengths lead, each part as long as it says or as what is left), then the lowest pitches and the
 * per-frame signal update over the whole running time and at the ends of the clock's range.
 * Depends on: fuzz.h, presentation (assets and signals), runtime (tracked memory).
 */
#include <climits>
#include <cstring>

#include "fuzz.h"
#include "base/endian.h"
#include "presentation/pres.h"
#include "runtime/app.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

// One part as pres_LoadFile would hold it: a tracked buffer of exactly its bytes plus the terminating zero.
static pres_data_t takePart(const uint8_t *&data, size_t &left, uint32 wanted) {
    size_t length = wanted < left ? wanted : left;
    pres_data_t part = {(uint8 *)appMemGet(length + 1, "pres_LoadFile: data"), (int32)length};
    if (length > 0) memcpy(part.bytes, data, length);
    data += length;
    left -= length;
    return part;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int parts = PRES_ENVELOPES + 1;
    if (size < 2 * parts + 1) return 0;
    {
        fuzz::Watch watch(size, 2, 1 << 16);
        uint32 lengths[parts];
        for (int i = 0; i < parts; i++) lengths[i] = SYS_ReadLE16(data + 2 * i);
        bool remix = data[2 * parts] & 1;
        const uint8_t *at = data + 2 * parts + 1;
        size_t left = size - 2 * parts - 1;
        for (int i = 0; i < PRES_ENVELOPES; i++) presAssets.envelope[i] = takePart(at, left, lengths[i]);
        presAssets.events = takePart(at, left, lengths[PRES_ENVELOPES]);
        pres_Randomize(data[0]);
        pres_MakeSlotMap(remix);
        pres_FindLowestPitches();
        for (int32 t = -1000; t <= 181000; t += 997) pres_UpdateSignals(t);
        for (int32 t : {INT_MIN, INT_MIN + 1, -1, 0, 179999, 180000, INT_MAX - 1, INT_MAX}) pres_UpdateSignals(t);
        for (int i = 0; i < PRES_ENVELOPES; i++) appMemFree(&presAssets.envelope[i].bytes);
        appMemFree(&presAssets.events.bytes);
    }
    errClear();
    return 0;
}
