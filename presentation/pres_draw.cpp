/*
 * pres_draw.cpp: the drawing sinks. The batch sink gathers vertices into client-side arrays and draws each
 * batch with one glDrawArrays call, counting what it sends; the immediate sink sends every vertex as its own
 * immediate-mode call and leaves nothing out.
 * Depends on: runtime (GL table), presentation/pres_int (the sink record, the sinks' state and the batch
 * sink's inline vertex step).
 */
#include "presentation/pres_int.h"

/* ---- state ---- */

pres_draw_t presDraw;

/* ---- internal functions: batch sink ---- */

static void _pres_BatchBegin(GLenum mode, bool textured, bool coloured) {
    presDraw.batch.mode = mode;
    presDraw.batch.textured = textured;
    presDraw.batch.coloured = coloured;
    presDraw.batch.tinted = false;
    presDraw.batch.count = 0;
}

void pres_BatchFlush(void) {
    if (presDraw.batch.count == 0) return;
    pgl::glEnableClientState(GL_VERTEX_ARRAY);
    pgl::glVertexPointer(3, GL_FLOAT, 0, presDraw.batch.position);
    if (presDraw.batch.textured) {
        pgl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pgl::glTexCoordPointer(2, GL_FLOAT, 0, presDraw.batch.texcoord);
    }
    if (presDraw.batch.coloured) {
        pgl::glEnableClientState(GL_COLOR_ARRAY);
        pgl::glColorPointer(3, GL_FLOAT, 0, presDraw.batch.rgb);
    }
    pgl::glDrawArrays(presDraw.batch.mode, 0, presDraw.batch.count);
    if (presDraw.batch.coloured) pgl::glDisableClientState(GL_COLOR_ARRAY);
    if (presDraw.batch.textured) pgl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    pgl::glDisableClientState(GL_VERTEX_ARRAY);
    presDraw.batch.vertices += presDraw.batch.count;
    presDraw.batch.draws++;
    presDraw.batch.count = 0;
}

// Ends the batch; the last colour set becomes the current colour, as after a glColor call per vertex.
static void _pres_BatchEnd(void) {
    pres_BatchFlush();
    if (presDraw.batch.coloured && presDraw.batch.tinted)
        pgl::glColor3f(presDraw.batch.colour[0], presDraw.batch.colour[1], presDraw.batch.colour[2]);
}

/* ---- internal functions: immediate sink ---- */

static void _pres_ImmediateBegin(GLenum mode, bool textured, bool) {
    presDraw.immediateTextured = textured;
    pgl::glBegin(mode);
}

static void _pres_ImmediateColour(const float rgb[3]) { pgl::glColor3f(rgb[0], rgb[1], rgb[2]); }

static void _pres_ImmediateVertex(float x, float y, float z, float u, float v) {
    if (presDraw.immediateTextured) pgl::glTexCoord2f(u, v);
    pgl::glVertex3f(x, y, z);
}

static void _pres_ImmediateFlush(void) {}

static void _pres_ImmediateEnd(void) { pgl::glEnd(); }

/* ---- public ---- */

const pres_sink_t pres_BatchSink = {true, _pres_BatchBegin, pres_BatchColour, pres_BatchVertex, pres_BatchFlush,
                                    _pres_BatchEnd};
const pres_sink_t pres_ImmediateSink = {false, _pres_ImmediateBegin, _pres_ImmediateColour, _pres_ImmediateVertex,
                                        _pres_ImmediateFlush, _pres_ImmediateEnd};

int64 pres_DrawnVertices(void) { return presDraw.batch.vertices; }

int64 pres_DrawCalls(void) { return presDraw.batch.draws; }
