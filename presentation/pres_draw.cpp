/*
 * pres_draw.cpp: the drawing sinks. The batch sink gathers vertices into client-side arrays and draws each
 * batch with one glDrawArrays call, counting what it sends; the immediate sink sends every vertex as its own
 * immediate-mode call and leaves nothing out.
 * Depends on: runtime (GL table), presentation/pres_int (the sink record).
 */
#include "presentation/pres_int.h"

/* ---- types ---- */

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

/* ---- state ---- */

static pres_batch_t presBatch;
static bool presImmediateTextured = false;  // the immediate run sends texture coordinates

/* ---- internal functions: batch sink ---- */

static void _pres_BatchBegin(GLenum mode, bool textured, bool coloured) {
    presBatch.mode = mode;
    presBatch.textured = textured;
    presBatch.coloured = coloured;
    presBatch.tinted = false;
    presBatch.count = 0;
}

static void _pres_BatchFlush(void) {
    if (presBatch.count == 0) return;
    pgl::glEnableClientState(GL_VERTEX_ARRAY);
    pgl::glVertexPointer(3, GL_FLOAT, 0, presBatch.position);
    if (presBatch.textured) {
        pgl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pgl::glTexCoordPointer(2, GL_FLOAT, 0, presBatch.texcoord);
    }
    if (presBatch.coloured) {
        pgl::glEnableClientState(GL_COLOR_ARRAY);
        pgl::glColorPointer(3, GL_FLOAT, 0, presBatch.rgb);
    }
    pgl::glDrawArrays(presBatch.mode, 0, presBatch.count);
    if (presBatch.coloured) pgl::glDisableClientState(GL_COLOR_ARRAY);
    if (presBatch.textured) pgl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    pgl::glDisableClientState(GL_VERTEX_ARRAY);
    presBatch.vertices += presBatch.count;
    presBatch.draws++;
    presBatch.count = 0;
}

// Ends the batch; the last colour set becomes the current colour, as after a glColor call per vertex.
static void _pres_BatchEnd(void) {
    _pres_BatchFlush();
    if (presBatch.coloured && presBatch.tinted)
        pgl::glColor3f(presBatch.colour[0], presBatch.colour[1], presBatch.colour[2]);
}

static void _pres_BatchColour(const float rgb[3]) {
    presBatch.colour[0] = rgb[0];
    presBatch.colour[1] = rgb[1];
    presBatch.colour[2] = rgb[2];
    presBatch.tinted = true;
}

static void _pres_BatchVertex(float x, float y, float z, float u, float v) {
    if (presBatch.count == PRES_BATCH_VERTICES) _pres_BatchFlush();
    int32 i = presBatch.count++;
    float *position = presBatch.position + 3 * i;
    position[0] = x;
    position[1] = y;
    position[2] = z;
    if (presBatch.textured) {
        presBatch.texcoord[2 * i] = u;
        presBatch.texcoord[2 * i + 1] = v;
    }
    if (presBatch.coloured) {
        float *rgb = presBatch.rgb + 3 * i;
        rgb[0] = presBatch.colour[0];
        rgb[1] = presBatch.colour[1];
        rgb[2] = presBatch.colour[2];
    }
}

/* ---- internal functions: immediate sink ---- */

static void _pres_ImmediateBegin(GLenum mode, bool textured, bool) {
    presImmediateTextured = textured;
    pgl::glBegin(mode);
}

static void _pres_ImmediateColour(const float rgb[3]) { pgl::glColor3f(rgb[0], rgb[1], rgb[2]); }

static void _pres_ImmediateVertex(float x, float y, float z, float u, float v) {
    if (presImmediateTextured) pgl::glTexCoord2f(u, v);
    pgl::glVertex3f(x, y, z);
}

static void _pres_ImmediateFlush(void) {}

static void _pres_ImmediateEnd(void) { pgl::glEnd(); }

/* ---- public ---- */

const pres_sink_t pres_BatchSink = {true, _pres_BatchBegin, _pres_BatchColour, _pres_BatchVertex, _pres_BatchFlush,
                                    _pres_BatchEnd};
const pres_sink_t pres_ImmediateSink = {false, _pres_ImmediateBegin, _pres_ImmediateColour, _pres_ImmediateVertex,
                                        _pres_ImmediateFlush, _pres_ImmediateEnd};

int64 pres_DrawnVertices(void) { return presBatch.vertices; }

int64 pres_DrawCalls(void) { return presBatch.draws; }
