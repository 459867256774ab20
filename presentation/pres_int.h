/*
 * pres_int.h: what the presentation's units share among themselves: the drawing sinks that the frame stages and
 * the layer renderer send their geometry to (pres_draw), the sprite crosses and their cutting (pres_sprites),
 * and the composition and layer renderer over a chosen sink (pres_frame, ife).
 * Depends on: presentation/pres (state, assets), presentation/ife (effects), runtime (GL table).
 */
#ifndef VELTROM_PRESENTATION_PRES_INT_H
#define VELTROM_PRESENTATION_PRES_INT_H

#include "presentation/ife.h"
#include "presentation/pres.h"
#include "runtime/app_gl.h"

/* ---- drawing sinks (pres_draw) ---- */

// Vertices the batch sink gathers for one glDrawArrays call. A batch flushes whole primitives only (the size is a
// multiple of the 4 vertices of a quad and the 2 of a line), so splitting a run changes nothing drawn.
#define PRES_BATCH_VERTICES 12288

// Where geometry goes: a run of primitives of one kind (begin ... end), each vertex with its texture coordinates
// (used when the run is textured) and, when the run is coloured, the colour set last.
typedef struct pres_sink_s {
    // Whether the drawing leaves out work that adds nothing to the picture: geometry outside the view, black
    // additive sprites, layers that change no pixel, screen copies no later layer reads, dim sprite texels.
    bool culls;
    void (*begin)(GLenum mode, bool textured, bool coloured);
    void (*colour)(const float rgb[3]);
    void (*vertex)(float x, float y, float z, float u, float v);
    void (*flush)(void);  // draws what waits, the run going on (a scissor box changes between two flushes)
    void (*end)(void);    // the colour set last stays the current colour
} pres_sink_t;

// Vertices gathered into client-side arrays and drawn in batches, with the culling: what the program draws with.
extern const pres_sink_t pres_BatchSink;
// Every vertex one immediate-mode call and nothing left out: the plain drawing the batched one must match.
extern const pres_sink_t pres_ImmediateSink;

// Vertices and draw calls the batch sink has sent so far (for the frame profile).
int64 pres_DrawnVertices(void);
int64 pres_DrawCalls(void);

// The sinks' state. The batch sink's vertex and colour steps are inline functions over it (below): the heaviest
// frames send hundreds of thousands of vertices, and a call through the sink for each costs more than the copy.
typedef struct pres_batch_s {
    GLenum mode;      // GL_QUADS or GL_LINES
    bool textured;    // texture coordinates are sent
    bool coloured;    // every vertex carries its colour; otherwise the current colour applies
    bool tinted;      // a colour was set during the batch (it becomes the current colour at the end)
    int32 count;      // vertices waiting
    float colour[3];  // colour of the vertices added next
    float position[PRES_BATCH_VERTICES * 3];
    float texcoord[PRES_BATCH_VERTICES * 2];
    float rgb[PRES_BATCH_VERTICES * 3];
    int64 vertices, draws;  // sent so far
} pres_batch_t;

typedef struct pres_draw_s {
    pres_batch_t batch;
    bool immediateTextured;  // the immediate run sends texture coordinates
} pres_draw_t;

extern pres_draw_t presDraw;

// Draws the vertices the batch sink holds (its flush step).
void pres_BatchFlush(void);

static inline void pres_BatchColour(const float rgb[3]) {
    pres_batch_t *batch = &presDraw.batch;
    batch->colour[0] = rgb[0];
    batch->colour[1] = rgb[1];
    batch->colour[2] = rgb[2];
    batch->tinted = true;
}

static inline void pres_BatchVertex(float x, float y, float z, float u, float v) {
    pres_batch_t *batch = &presDraw.batch;
    if (batch->count == PRES_BATCH_VERTICES) pres_BatchFlush();
    int32 i = batch->count++;
    float *position = batch->position + 3 * i;
    position[0] = x;
    position[1] = y;
    position[2] = z;
    if (batch->textured) {
        batch->texcoord[2 * i] = u;
        batch->texcoord[2 * i + 1] = v;
    }
    if (batch->coloured) {
        float *rgb = batch->rgb + 3 * i;
        rgb[0] = batch->colour[0];
        rgb[1] = batch->colour[1];
        rgb[2] = batch->colour[2];
    }
}

// A vertex or a colour to the sink: the batch sink's steps inline, any other sink through its record.
static inline void pres_SinkVertex(const pres_sink_t *sink, float x, float y, float z, float u, float v) {
    if (sink == &pres_BatchSink) pres_BatchVertex(x, y, z, u, v);
    else sink->vertex(x, y, z, u, v);
}

static inline void pres_SinkColour(const pres_sink_t *sink, const float rgb[3]) {
    if (sink == &pres_BatchSink) pres_BatchColour(rgb);
    else sink->colour(rgb);
}

/* ---- sprite crosses and their cutting (pres_sprites) ---- */

// How the ring sprites are drawn. The cut modes leave out what their texels are too dim to add.
typedef enum {
    PRES_SPRITES_WHOLE,          // whole
    PRES_SPRITES_CUT,            // the default: faces trimmed to the texels that can show, or, in frames whose
                                 // picture is copied afterwards, whole under scissor boxes around them
    PRES_SPRITES_SCISSORED,      // whole under scissor boxes in every frame
    PRES_SPRITES_WITH_CUT_AWAY,  // as PRES_SPRITES_CUT, then what the trimmed faces leave out (must add nothing)
} pres_sprite_mode_t;
// Sets how the ring sprites are drawn (PRES_SPRITES_CUT unless a test compares the others).
void pres_SetSpriteMode(pres_sprite_mode_t mode);
// A texture was loaded anew: the particle textures are measured again before the next frame.
void pres_SpriteTexturesChanged(void);
// Before a frame's stages: measures the particle textures where needed. pictureCopied: the picture is copied
// after the sprites are drawn (by a post stage, or for the next frame's effects).
void pres_SpritesFrameBegin(bool pictureCopied);
// Binds a particle texture; the next stage's cut sprites are cut to what it can show.
void pres_BindParticle(GLuint texture);
// A sprite cross: three quads through C, half size r, each with the whole texture square.
void pres_SpriteCross(const pres_sink_t *sink, pres_vec3 C, float r);
// Cut sprites of one stage, drawn in the colour rgb with the bound particle texture under the camera whose
// scene-to-clip matrix (row-major) is clip: how many passes the stage sends them in (0: nothing of them can
// show). Each pass runs from pres_CutSpritesBegin to pres_CutSpritesEnd, every sprite through pres_CutSprite.
// keepAlpha: the picture's alpha channel can be seen, so every fragment adds to it (the sprites go whole).
int32 pres_CutSpritesPrepare(const pres_sink_t *sink, const float rgb[3], bool keepAlpha, const double clip[16]);
void pres_CutSpritesBegin(const pres_sink_t *sink, int32 pass);
void pres_CutSprite(const pres_sink_t *sink, pres_vec3 C, float r);
void pres_CutSpritesEnd(const pres_sink_t *sink);

/* ---- composition and layer renderer over a sink (pres_frame, ife) ---- */

// pres_ComposeFrame through that sink.
void pres_ComposeFrameWith(const pres_sink_t *sink);
// ife_Render through that sink; keepAlpha: the picture's alpha channel can be seen (a screen copy is read with
// alpha blending), so a layer that leaves the colour but changes the alpha still counts.
void ife_RenderWith(const ife_interface *effect, float k, const pres_sink_t *sink, bool keepAlpha);

#endif
