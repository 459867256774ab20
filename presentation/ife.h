/*
 * ife.h: interface effects: stacks of textured, coloured rectangles in a 1280 x 720 effect space, each layer
 * animated by key frames; the text file reader ife_Load, the renderer ife_Render and the screen-capture slots
 * that layers named "BUF0.JPG" ... "BUF7.JPG", "RT" and "GLOW" read.
 * Depends on: base (file layer, log), runtime (log lines, tracked memory, fatal end, GL table, texture table).
 */
#ifndef VELTROM_PRESENTATION_IFE_H
#define VELTROM_PRESENTATION_IFE_H

#include <cstddef>

#include "base/types.h"

/* ---- types ---- */

#define IFE_TEXT_MAX 255   // texts of an effect file hold at most this many characters
#define IFE_LINE_SIZE 512  // a line is read into a buffer of this size
#define IFE_KEY_FIELDS 11  // time x y interp angle width height red green blue alpha

typedef struct ife_keys_s {
    int32 time;
    float x, y;  // centre in effect space (origin bottom-left, y up)
    uint8 interp;  // 0 linear, 1 ease-out, 2 ease-in (to the next key)
    float angle;   // degrees, counter-clockwise
    float width, height;
    float red, green, blue, alpha;  // 0 to 255
} ife_keys;

// What a layer's texture name stands for, decided once when the layer is read.
typedef enum {
    IFE_LAYER_IMAGE,          // an image file, loaded through the texture table
    IFE_LAYER_WHITE,          // "white.tga": drawn untextured, in its colour alone
    IFE_LAYER_CAPTURE,        // "BUF0.JPG" to "BUF7.JPG": a screen-capture slot
    IFE_LAYER_RENDER_TARGET,  // "RT"
    IFE_LAYER_GLOW,           // "GLOW"
    IFE_LAYER_NO_TEXTURE,     // another name beginning with "BUF": no texture
} ife_layer_kind;

typedef struct ife_layer_s {
    char texture_name[IFE_TEXT_MAX + 1];
    char aux1[IFE_TEXT_MAX + 1];
    char aux2[IFE_TEXT_MAX + 1];
    int32 texture;  // GL texture name bound when drawn
    uint8 kind;     // ife_layer_kind of texture_name
    bool flipped;   // drawn with flipped texture coordinates (frame-buffer copies are bottom row first)
    int32 name_line;  // line of texture_name in the effect file (for messages)
    int32 key_count;
    uint8 blend;  // 0 to 6
    ife_keys *keys;  // "Animation keys for interface"
} ife_layer;

typedef struct ife_interface_s {
    int32 layer_count;
    int32 info;
    ife_layer *layers;  // "Interface layers"
} ife_interface;

// The nine interpolated values of a layer at one key time.
typedef struct ife_state_s {
    float x, y, angle, width, height, red, green, blue, alpha;
} ife_state;

/* ---- capture slots ---- */

#define IFE_CAPTURE_SLOTS 8
extern int32 ife_CaptureSlot[IFE_CAPTURE_SLOTS];  // "BUF0.JPG" to "BUF7.JPG"
extern int32 ife_RenderTargetSlot;                // "RT"
extern int32 ife_GlowSlot;                        // "GLOW"

/* ---- drawing ---- */


/* ---- public functions ---- */

// Reads the effect file (from the file layer) into the record; a missing or malformed file ends the program.
void ife_Load(ife_interface *effect, const char *name, const char *prefix);
// Loads the file again into a new record; only when it loads whole does it replace the effect (whose old
// layers are released). A missing or malformed file, or a texture that does not load, leaves the effect as it
// was: -1, with "Effect file NAME, line N: reason" (or the open failure) in error.
int32 ife_Reload(ife_interface *effect, const char *name, const char *prefix, char *error, size_t errorSize);
// Releases the layers and keys of an effect; the record is then empty.
void ife_Free(ife_interface *effect);
// Draws every layer at key time k, in file order, onto a picture whose alpha channel is not seen.
void ife_Render(const ife_interface *effect, float k);

// The state of one layer at key time k (key search and interpolation of ife_Render).
ife_state ife_LayerState(const ife_layer *layer, float k);
// Whether the layer draws with flipped texture coordinates (frame-buffer copies).
bool ife_IsFlipped(const ife_layer *layer);
// Sets the layer's kind and flip from its texture name (as the reader does for every layer it reads).
void ife_SetLayerKind(ife_layer *layer);
// Whether the layer in that state leaves every pixel as it is (its colour, alpha or blend mode add nothing, or
// it has no area); ife_Render sets its state but does not draw it. keepAlpha: the picture's alpha channel can be
// seen (a screen copy is read with alpha blending), so a layer that changes only the alpha still counts.
bool ife_LayerAddsNothing(const ife_layer *layer, const ife_state *state, bool keepAlpha);
// Whether some layer that draws at key time k shows the texture (a screen copy that must be taken first).
bool ife_ReadsTexture(const ife_interface *effect, float k, int32 texture, bool keepAlpha);

// Parses one key line (eleven blank-separated numbers, "." decimals in any locale) into the key.
void ife_ParseKey(const char *line, ife_keys *key);

#endif
