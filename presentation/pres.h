/*
 * pres.h: the presentation: its shared state (window size, clock, music-driven signals), the start-up data
 * (envelopes, note events, point table, textures, effects, screen texture), the main program, the signal update,
 * the frame composition and the offline capture mode.
 * Depends on: base, runtime (registry, window set-up, GL table, texture table), presentation/ife, qss (music).
 */
#ifndef VELTROM_PRESENTATION_PRES_H
#define VELTROM_PRESENTATION_PRES_H

#include "base/types.h"
#include "presentation/ife.h"

/* ---- types ---- */

#define PRES_LEVELS 20           // level[0..19]
#define PRES_CHANNELS 10         // note[1..10]
#define PRES_ENVELOPES 10        // "01.rms" to "10.rms"
#define PRES_POINTS 100001       // point table [0..100000]
#define PRES_EVENT_SIZE 8        // bytes of one note-event record
#define PRES_EVENTS_FRAME 1317   // records 0 to 1316 take part in the per-frame pass
#define PRES_EVENTS_PITCH 1322   // records 1 to 1321 take part in the lowest-pitch pass
#define PRES_NOTE_MAX 99         // the cloud's note selects a block of 1000 points, blocks 0 to 99
#define PRES_END_MS 180000       // the presentation ends after three minutes
#define PRES_TICKS_PER_MS 1.9223

// The music signals, named once. level[0..9] is the loudness of envelope slots 0 to 9 (1.0 = sample value
// 16384); level[PRES_LEVEL_HIT + c] is channel c's hit envelope (1.0 at a note start, falling by 1.0 per 1000
// ticks, unbounded below) and note[c] the pitch of its latest note start, for the channels 1 to 10. Which part of
// the picture reads each slot:
enum pres_signal_e {
    PRES_LEVEL_RAIN = 1,     // rain lines
    PRES_LEVEL_TINT = 2,     // red/blue cross-fade of pres_Tint, mix of the two shatter layers
    PRES_LEVEL_SHATTER = 3,  // amount of the shatter layers
    PRES_LEVEL_GLOW = 4,     // additive glow
    PRES_LEVEL_BLUR = 5,     // two-pass blur
    PRES_LEVEL_GRID = 6,     // floor grid
    PRES_LEVEL_ZOOM = 7,     // zoom
    PRES_LEVEL_RINGS = 8,    // rings
    PRES_LEVEL_SPLIT = 9,    // colour-channel split
    PRES_LEVEL_HIT = 9,      // level[PRES_LEVEL_HIT + c]: hit envelope of channel c (1 to 10)
    PRES_CHANNEL_CLOUD = 1,  // hit and note of channel 1: the orbiting cloud's size, shape and texture
    PRES_CHANNEL_FLOOR = 2,  // hit and note of channel 2: floor sprite, sparks and plates, their rise and shift
};
#define PRES_LEVEL_CLOUD (PRES_LEVEL_HIT + PRES_CHANNEL_CLOUD)  // level[10]
#define PRES_LEVEL_FLOOR (PRES_LEVEL_HIT + PRES_CHANNEL_FLOOR)  // level[11]

typedef struct pres_vec3_s {
    float x, y, z;
} pres_vec3;

// The presentation state shared by the main loop, the signals and the frame composition.
typedef struct pres_state_s {
    int32 W, H;         // window client size
    int32 fullscreen;   // -1 full screen, 0 windowed
    int32 t;            // presentation time in milliseconds
    int32 debug;        // option "debug"
    bool remix;         // option "remix"
    bool sound;         // the soundtrack plays
    bool vsync;         // vertical sync chosen
    int32 textureQuality;  // 0 high, 1 medium, 2 low
    int32 loadingCounter;  // loading steps shown so far
    bool noSleep;          // capture mode: no pauses
    float level[PRES_LEVELS];       // the slots below: envelopes, then each channel's hit envelope
    int16 note[PRES_CHANNELS + 1];  // note[1..10]: each channel's latest pitch, 1 = its lowest
    int32 bar, beatStep;
} pres_state_t;

// One envelope or event file held whole in memory.
typedef struct pres_data_s {
    uint8 *bytes;
    int32 size;
} pres_data_t;

// The start-up data, built once before the first frame.
typedef struct pres_assets_s {
    pres_data_t envelope[PRES_ENVELOPES];
    pres_data_t events;
    int32 lowestPitch[PRES_CHANNELS + 1];  // [1..10], 999 for a channel without note starts
    int32 slotMap[PRES_ENVELOPES];
    pres_vec3 *points;  // P[0..100000]
    int32 particle[4];  // "particle.tga", "particle3.tga", "particle4.tga", "particle5.tga"
    ife_interface loading, title, vBlur, hBlur, whiteFlash, piroShatter, kekShatter, addition, zoom, rgbChannel;
    int32 screenTexture;
    int32 fontTexture;
} pres_assets_t;

/* ---- state ---- */

extern pres_state_t pres;
extern pres_assets_t presAssets;

/* ---- random generator (seeded once per run) ---- */

void pres_Randomize(uint32 seed);
int32 pres_Random(int32 m);  // uniform 0 .. m - 1; 0 when m <= 0

/* ---- main program (pres_main) ---- */

// The whole program: start-up, loading, frame loop (or capture), end. Returns the exit code.
int pres_Main(int argc, char **argv);
int32 pres_VH(void);  // round(W / 16 x 9)
void pres_LoadingStep(void);
// Overlay text in cells of 1/200 of the width and 1/100 of the height; scale 2 draws cells twice as large.
void pres_DrawText(const char *text, float column, float row, float scale = 1.0f);
void pres_DrawGlyph(int32 character, float column, float row, float scale = 1.0f);
void pres_CreateFontTexture(void);
// The built-in 4 x 6 font as a 64 x 64 luminance image (rows 36 to 63 zero).
void pres_FontImage(uint8 image[64 * 64]);
// The debug keys: moves the timer for the key (and the music with it); true when the key was one of them.
bool pres_DebugKey(int32 key);
// Handles every key press queued since the last frame (runtime key queue) as a debug key, oldest first.
void pres_HandleKeys(void);
// Runs one frame of the loop at the current clock (everything up to the swap).
void pres_Frame(void);
// The plain GL state a frame leaves after its composition (no lighting, no texture, identity matrices,
// whole-window viewport, white), before the overlay and the swap.
void pres_RestoreFrameState(void);
void pres_DebugOverlay(void);

/* ---- assets and signals (pres_assets) ---- */

pres_data_t pres_LoadFile(const char *name);
// The whole file without ending the program: 0, or -1 with the reason in error (nothing stays allocated).
int32 pres_ReadFile(const char *name, pres_data_t *data, char *error, size_t errorSize);
// The loaded effect record of that file name ("title.ife", ..., the loading screen's), or null.
ife_interface *pres_EffectByName(const char *name);
// Reads an envelope ("01.rms" .. "10.rms") or the event list ("music.msd") again; the old data stay when it
// does not load. 1 reloaded, 0 not such a file, -1 failed (reason in error).
int32 pres_ReloadData(const char *name, char *error, size_t errorSize);
void pres_LoadAssets(void);
// The orderly end: effects, data files and the point table are released.
void pres_ReleaseAssets(void);
void pres_CreateScreenTexture(void);
void pres_CaptureScreen(void);
void pres_UpdateSignals(int32 t);
// The lowest-pitch pass over the event list.
void pres_FindLowestPitches(void);
// The point table for the current random generator.
void pres_MakePoints(void);
// The envelope-to-slot map (shuffled with remix).
void pres_MakeSlotMap(bool remix);

/* ---- frame composition (pres_frame) ---- */

void pres_ComposeFrame(void);
// Takes the random numbers that composing a frame for the current signals would take, without drawing: frames
// skipped this way leave the next frame as it is after drawing them.
void pres_SkipFrame(void);
#define PRES_SPLIT_RENDERS 30  // jittered renders of the colour-channel split, one random number each
void pres_Tint(float a, float b, float c);
pres_vec3 pres_Rotate(pres_vec3 point, float A, float B);
// The colour pres_Tint sets, for the current level[PRES_LEVEL_TINT].
void pres_TintColour(float a, float b, float c, float out[3]);

/* ---- frame profile (pres_frame) ---- */

#define PRES_PROFILE_ROWS 16     // stages 0 to 14, then the buffer swap (or a capture's read-back)
#define PRES_PROFILE_PRESENT 15

// "-profile": from now on every stage is measured (its GL work finished at its end); the report goes to
// standard output when the process exits.
void pres_ProfileStart(void);
bool pres_Profiling(void);
// Measures the code between the two calls as the row (no-ops unless profiling).
void pres_ProfileBegin(void);
void pres_ProfileEnd(int32 row);

/* ---- capture mode (pres_capture) ---- */

typedef struct pres_capture_s {
    char dir[4096];        // absolute output directory
    int32 fpsNum, fpsDen;  // frames per second as the fraction fpsNum / fpsDen (default 30 / 1)
    char fpsText[24];      // the same rate in decimals ("30", "0.25")
    int32 from, to;        // span in milliseconds (defaults 0 and 180000)
    int32 width, height;   // frame size, 16:9 up to PRES_CAPTURE_MAX_W x PRES_CAPTURE_MAX_H (default 1280 x 720)
    int32 first, count;    // the piece written: frames first .. first + count - 1 of the span; count -1: to its end
} pres_capture_t;

#define PRES_CAPTURE_MAX_W 3840
#define PRES_CAPTURE_MAX_H 2160

// Sets the frame rate from a decimal text ("30", "0.25", "29.97"); false, leaving the rate, unless it is a plain
// decimal number above 0 and at most 1000 with at most 6 decimals.
bool pres_CaptureSetFps(pres_capture_t *capture, const char *text);
// Sets the frame size from "WxH"; false, leaving the size, unless it is 16:9 and at most 3840 x 2160.
bool pres_CaptureSetSize(pres_capture_t *capture, const char *text);
// Sets the piece from "FIRST" and "COUNT" (whole numbers from 0); false, leaving the piece, otherwise.
bool pres_CaptureSetPiece(pres_capture_t *capture, const char *first, const char *count);
// The ffmpeg command that joins the frames and the soundtrack of the capture into a video, at the same rate.
void pres_CaptureVideoCommand(const pres_capture_t *capture, char *out, size_t size);

// The number of frames of the span, and the time of frame i.
int32 pres_CaptureFrameCount(const pres_capture_t *capture);
int32 pres_CaptureFrameTime(const pres_capture_t *capture, int32 i);
// The frames the capture writes: first .. end - 1 (the piece, within the span).
int32 pres_CapturePieceEnd(const pres_capture_t *capture);
// The progress line after done of all frames in that many seconds: frames, frames a second, time left.
void pres_CaptureProgressLine(int32 done, int32 all, double seconds, char *out, size_t size);
// Whether a capture whose standard error is no terminal tells its progress after frame done of all: at every
// tenth of the frames.
bool pres_CaptureProgressDue(int32 done, int32 all);
// Opens the capture's window and the off-screen frame buffer of the frame size that every frame is drawn into
// (so the size does not depend on the screen); the log tells whether it renders on a display or through EGL.
void pres_CaptureOpen(const pres_capture_t *capture);
// Releases the frame buffer and closes the window.
void pres_CaptureClose(void);
// The scissor box and the copy of picture rows into the bound texture (level 0, at 0 0, which has the size), in
// the picture's window coordinates (bottom row 0) wherever its rows are stored: glScissor and glCopyTexSubImage2D
// outside a capture.
void pres_Scissor(int32 x, int32 y, int32 width, int32 height);
void pres_CopyPicture(int32 y, int32 width, int32 height);
// Renders the frames and the soundtrack of the span; returns the exit code.
int pres_CaptureRun(const pres_capture_t *capture);
// Writes an RGB picture stored bottom row first as a PNG; 0 or -1.
int32 pres_WritePng(const char *path, int32 width, int32 height, const uint8 *rgbBottomUp);
// The same from 4 bytes a pixel in blue, green, red, unused order (as read back from the frame buffer).
int32 pres_WritePngBgrx(const char *path, int32 width, int32 height, const uint8 *bgrxBottomUp);
// Decodes the soundtrack span through the Vorbis layer into a WAV file; 0 or -1.
int32 pres_WriteMusicWav(const char *path, const char *music, int32 from, int32 to);

#endif
