/*
 * pres_assets.cpp: the presentation's start-up data (loudness envelopes, note events, lowest pitches, the
 * envelope slot map, the random point table, particle textures, the interface effects, the screen texture) and
 * the music-driven signals recomputed from the clock every frame.
 * Depends on: base (file layer), runtime (log, memory, fatal end, GL table, texture table), presentation/ife.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/endian.h"
#include "base/sys.h"
#include "presentation/pres.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"

/* ---- state ---- */

pres_state_t pres;
// Static storage starts zeroed, and the code relies on it: null bytes mean no envelope or event
// data yet, and a null point table makes pres_MakePoints allocate one.
pres_assets_t presAssets;

static uint32 presRandSeed = 0;  // state of the random generator

// The frame effects, in the order they load (file name -> record).
static const struct {
    // One table drives loading, lookup by name and release, so an effect added here takes part in
    // all three. The loading screen's effect is left out because its file name depends on
    // pres.remix, so those functions handle it separately.
    const char *name;
    ife_interface *effect;
} presEffects[] = {
    {"title.ife", &presAssets.title},               // title and closing picture
    {"v_blur.ife", &presAssets.vBlur},              // vertical blur pass
    {"h_blur.ife", &presAssets.hBlur},              // horizontal blur pass
    {"whiteflash.ife", &presAssets.whiteFlash},     // loaded, not drawn
    {"piroshatter.ife", &presAssets.piroShatter},   // red shatter background
    {"kekhatter.ife", &presAssets.kekShatter},      // blue shatter background
    {"addition.ife", &presAssets.addition},         // additive glow
    {"zoom.ife", &presAssets.zoom},                 // zoom
    {"rgbchannel.ife", &presAssets.rgbChannel},     // colour-channel split
};

/* ---- internal functions ---- */

// Number of whole event records in the event file.
static int32 _pres_EventCount(void) { return presAssets.events.bytes ? presAssets.events.size / PRES_EVENT_SIZE : 0; }

// Envelope entry n of file f as a level (0 beyond the end of the file).
static float _pres_EnvelopeLevel(int32 file, int32 entry) {
    const pres_data_t *data = &presAssets.envelope[file];
    // Entries are two bytes each, so an odd last byte is ignored. A file that has run out simply
    // gives silence.
    if (data->bytes == nullptr || entry < 0 || entry >= data->size / 2) return 0.0f;
    return (float)SYS_ReadLE16(data->bytes + 2 * entry) / 16384.0f;
}

/* ---- random generator ---- */

void pres_Randomize(uint32 seed) { presRandSeed = seed; }

// The state steps before m is tested, so a call with m <= 0 still uses up one number of the
// sequence. The result is the high half of state x m, which keeps it below m without a division:
// from state 1 the next state is 134775814, and with m = 2000 that gives 62.
int32 pres_Random(int32 m) {
    presRandSeed = presRandSeed * 134775813u + 1u;
    if (m <= 0) return 0;
    return (int32)(((uint64)presRandSeed * (uint64)m) >> 32);
}

/* ---- public functions ---- */

int32 pres_ReadFile(const char *name, pres_data_t *data, char *error, size_t errorSize) {
    // Emptied first, so every failure return leaves the caller with a null pointer and size 0.
    data->bytes = nullptr;
    data->size = 0;
    SYS_File_p file = SYS_FileOpen(name, 0);
    if (file == nullptr) {
        snprintf(error, errorSize, "Unable to open %s", name);
        return -1;
    }
    int32 size = SYS_FileSize(name);
    if (size < 0) {  // open but its size unknown: reading nothing would pass for an empty file
        if (errGetLastError() == ERR_NO_MEMORY) snprintf(error, errorSize, "Out of memory.");
        else snprintf(error, errorSize, "Unable to read %s", name);
        SYS_FileClose(file);
        return -1;
    }
    // The extra byte keeps the request above zero for an empty file, which therefore loads
    // successfully with size 0 and a non-null pointer.
    uint8 *bytes = (uint8 *)appMemGet((size_t)size + 1, "pres_LoadFile: data");
    if (bytes == nullptr) {
        SYS_FileClose(file);
        snprintf(error, errorSize, "Out of memory.");
        return -1;
    }
    int32 got = size > 0 ? SYS_FileRead(file, bytes, size) : 0;
    SYS_FileClose(file);
    // A short read counts as failure, so callers never see a partly filled buffer.
    if (got != size) {
        appMemFree(&bytes);
        snprintf(error, errorSize, "Data file %s: read %d of %d bytes.", name, got, size);
        return -1;
    }
    data->bytes = bytes;
    data->size = size;
    return 0;
}

pres_data_t pres_LoadFile(const char *name) {
    pres_data_t data;
    char message[APP_STRING_MAX + 1];
    if (pres_ReadFile(name, &data, message, sizeof(message)) != 0) appFatal(message);
    // The step is counted here as well as in pres_LoadAssets after each call, so every data file
    // advances the loading screen by two steps.
    pres_LoadingStep();
    return data;
}

ife_interface *pres_EffectByName(const char *name) {
    for (const auto &entry : presEffects) {
        if (strcmp(entry.name, name) == 0) return entry.effect;
    }
    // Only the loading file of the current mode matches; the other mode's name gives null.
    if (strcmp(name, pres.remix ? "loadingremix.ife" : "loading.ife") == 0) return &presAssets.loading;
    return nullptr;
}

int32 pres_ReloadData(const char *name, char *error, size_t errorSize) {
    pres_data_t *target = nullptr;
    for (int32 i = 0; i < PRES_ENVELOPES && target == nullptr; i++) {
        char envelope[16];
        // File numbers start at 1 and the array at 0: "03.rms" is envelope[2]. Which level it
        // feeds is still decided by slotMap.
        snprintf(envelope, sizeof(envelope), "%02d.rms", i + 1);
        if (strcmp(name, envelope) == 0) target = &presAssets.envelope[i];
    }
    if (strcmp(name, "music.msd") == 0) target = &presAssets.events;
    if (target == nullptr) return 0;
    pres_data_t fresh;
    if (pres_ReadFile(name, &fresh, error, errorSize) != 0) return -1;
    // The old block goes only after the new one has been read whole, so a failed read leaves the
    // signals running on the old data.
    appMemFree(&target->bytes);
    *target = fresh;
    // The notes are relative to the lowest pitches, so these must follow the new events.
    if (target == &presAssets.events) pres_FindLowestPitches();
    return 1;
}

void pres_FindLowestPitches(void) {
    for (int32 c = 1; c <= PRES_CHANNELS; c++) presAssets.lowestPitch[c] = 999;
    int32 count = _pres_EventCount();
    for (int32 r = 1; r < PRES_EVENTS_PITCH && r < count; r++) {
        const uint8 *record = presAssets.events.bytes + r * PRES_EVENT_SIZE;
        int32 channel = record[5], pitch = record[6];
        // Byte 4 must be 1 for a note start; byte 5 is the channel and byte 6 the pitch. A pitch
        // byte is at most 255, so the first note start found always replaces the 999.
        if (record[4] != 1 || channel < 1 || channel > PRES_CHANNELS) continue;
        if (pitch < presAssets.lowestPitch[channel]) presAssets.lowestPitch[channel] = pitch;
    }
}

void pres_MakePoints(void) {
    // A second call refills the existing table in place, so pointers to it stay valid.
    if (presAssets.points == nullptr) {
        presAssets.points = (pres_vec3 *)appMemGet(sizeof(pres_vec3) * PRES_POINTS, "pres_LoadAssets: point table");
        if (presAssets.points == nullptr) appFatal("Out of memory.");
    }
    for (int32 n = 0; n < PRES_POINTS; n++) {
        // Draws of 0 to 1999 become -1.0 to 0.999 in steps of 0.001; a draw of 1500 gives 0.5.
        // Each point takes three numbers in the order x, y, z, so changing the order changes the
        // table for a given seed.
        presAssets.points[n].x = (float)pres_Random(2000) / 1000.0f - 1.0f;
        presAssets.points[n].y = (float)pres_Random(2000) / 1000.0f - 1.0f;
        presAssets.points[n].z = (float)pres_Random(2000) / 1000.0f - 1.0f;
    }
}

void pres_MakeSlotMap(bool remix) {
    for (int32 i = 0; i < PRES_ENVELOPES; i++) presAssets.slotMap[i] = i;
    if (!remix) return;
    for (int32 i = 0; i < 1000; i++) {
        // Only slots 1 to 9 are swapped, so slot 0 keeps envelope 0. Swapping keeps the map a
        // permutation: each envelope still feeds exactly one slot.
        int32 a = pres_Random(9) + 1, b = pres_Random(9) + 1;
        if (a == b) continue;
        int32 swap = presAssets.slotMap[a];
        presAssets.slotMap[a] = presAssets.slotMap[b];
        presAssets.slotMap[b] = swap;
    }
}

void pres_CreateScreenTexture(void) {
    int32 vh = pres_VH();
    size_t size = (size_t)pres.W * (size_t)(vh > 0 ? vh : 1) * 4;
    void *buffer = appMemGet(size, "pres_CreateScreenTexture: buffer");
    if (buffer == nullptr) appFatal("Out of memory.");
    GLuint texture = 0;
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glGenTextures(1, &texture);
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    pgl::glTexImage2D(GL_TEXTURE_2D, 0, 4, pres.W, vh, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    // glTexImage2D has copied the pixels by the time it returns, so the buffer can go at once.
    appMemFree(&buffer);
    presAssets.screenTexture = (int32)texture;
}

void pres_CaptureScreen(void) {
    int32 vh = pres_VH();
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.screenTexture);
    // Storage is specified again at the current size before every copy, so the texture follows
    // pres.W. The null pointer uploads nothing; the copy below fills it.
    pgl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pres.W, vh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The 16:9 picture is centred vertically: in a 1280 x 1024 window vh is 720 and the copy
    // starts at row 152.
    pres_CopyPicture((pres.H - vh) / 2, pres.W, vh);
}

static int32 _pres_LoadTexture(const char *name) {
    app_string_t texName = appString(name);
    int32 texture = (int32)appTexLoad(&texName, 3);
    pres_LoadingStep();
    return texture;
}

static void _pres_LoadEffect(ife_interface *effect, const char *name) {
    ife_Load(effect, name, "");
    pres_LoadingStep();
}

void pres_LoadAssets(void) {
    for (int32 i = 0; i < 3; i++) pres_LoadingStep();
    pres_CreateScreenTexture();
    // Set before the effect files are read, since their "BUF0.JPG" layers refer to this slot.
    ife_CaptureSlot[0] = presAssets.screenTexture;
    pres_LoadingStep();
    pres_LoadingStep();
    for (const auto &entry : presEffects) _pres_LoadEffect(entry.effect, entry.name);
    for (int32 i = 0; i < PRES_ENVELOPES; i++) {
        char name[16];
        snprintf(name, sizeof(name), "%02d.rms", i + 1);
        presAssets.envelope[i] = pres_LoadFile(name);
        pres_LoadingStep();
    }
    presAssets.events = pres_LoadFile("music.msd");
    pres_LoadingStep();
    for (int32 c = 1; c <= PRES_CHANNELS; c++) presAssets.lowestPitch[c] = 999;
    pres_LoadingStep();
    pres_FindLowestPitches();
    pres_LoadingStep();
    presAssets.particle[0] = _pres_LoadTexture("particle.tga");
    presAssets.particle[1] = _pres_LoadTexture("particle3.tga");
    presAssets.particle[2] = _pres_LoadTexture("particle4.tga");
    presAssets.particle[3] = _pres_LoadTexture("particle5.tga");
    pres_LoadingStep();
    // The points draw 300003 random numbers before the slot map draws its own, so swapping these
    // two steps would change both results for the same seed.
    pres_MakePoints();
    pres_LoadingStep();
    pres_LoadingStep();
    pres_LoadingStep();
    pres_LoadingStep();
    pres_MakeSlotMap(pres.remix);
}

void pres_ReleaseAssets(void) {
    ife_Free(&presAssets.loading);
    for (const auto &entry : presEffects) ife_Free(entry.effect);
    for (pres_data_t &envelope : presAssets.envelope) appMemFree(&envelope.bytes);
    appMemFree(&presAssets.events.bytes);
    appMemFree(&presAssets.points);
}

void pres_UpdateSignals(int32 t) {
    pres.bar = t / 8000;
    // A bar of 8000 ms has 64 steps of 125 ms: t = 9000 gives bar 1, step 8.
    pres.beatStep = (t % 8000) / 125;
    // Envelopes hold one entry per 10 ms, so t = 1234 reads entry 123.
    for (int32 i = 0; i < PRES_ENVELOPES; i++) pres.level[i] = _pres_EnvelopeLevel(presAssets.slotMap[i], t / 10);
    double T = (double)t * PRES_TICKS_PER_MS;
    int32 count = _pres_EventCount();
    for (int32 r = 0; r < PRES_EVENTS_FRAME && r < count; r++) {
        const uint8 *record = presAssets.events.bytes + r * PRES_EVENT_SIZE;
        int32 time = (int32)SYS_ReadLE32(record);
        // Skips rather than stops, so the pass does not need sorted records to find every started
        // note. Later records overwrite earlier ones, though, so the values left are the latest
        // note's only if each channel's records are in time order.
        if ((double)time > T) continue;
        int32 channel = record[5];
        if (record[4] != 1 || channel < 1 || channel > PRES_CHANNELS) continue;
        // Relative to the channel's lowest pitch, so pres_FindLowestPitches must have run: pitch
        // 60 with a lowest of 48 gives 13. A channel with no started note keeps its previous note
        // and hit level, even when the clock has moved back.
        pres.note[channel] = (int16)(record[6] - presAssets.lowestPitch[channel] + 1);
        double d = (T - (double)time) / 1000.0;
        if (d < 0) d = 0;
        // At t = 1000 the clock is at 1922.3 ticks, so a note begun at tick 1500 gives about
        // 0.578. Channels 1 to 10 land in level[10] to level[19], clear of the envelope slots.
        pres.level[PRES_LEVEL_HIT + channel] = (float)(1.0 - d);
    }
}
