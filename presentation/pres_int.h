/*
 * pres_int.h: what the presentation's units share among themselves: the drawing sinks that the frame stages and
 * the layer renderer send their geometry to (pres_draw), and the composition and layer renderer over a chosen
 * sink (pres_frame, ife).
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

/* ---- composition and layer renderer over a sink (pres_frame, ife) ---- */

// pres_ComposeFrame through that sink.
void pres_ComposeFrameWith(const pres_sink_t *sink);
// ife_Render through that sink.
void ife_RenderWith(const ife_interface *effect, float k, const pres_sink_t *sink);

#endif
