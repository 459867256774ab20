/*
 * pres_frame.cpp: the frame composition: fifteen fixed stages that draw one picture into the 16:9 band from the
 * clock and the music-driven signals: shatter backgrounds, a turning particle scene (floor sprite, sparks,
 * plates, orbiting cloud, grid, rain, rings), the title, and post effects over copies of the band. Vertices go to
 * GL in batches from client-side arrays; what would add nothing to the picture (black additive sprites, rain
 * columns, sprites and lines wholly outside the camera's view, screen copies that no drawn layer reads) is not
 * sent. The frame profile ("-profile") lives here too.
 * Depends on: runtime (GL table), presentation/ife (effects), presentation/pres (state, assets, signals).
 */
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "presentation/pres.h"
#include "runtime/app_gl.h"

/* ---- types ---- */

// Vertices gathered for one glDrawArrays call. A batch flushes whole primitives only (the size is a multiple of
// the 4 vertices of a quad and the 2 of a line), so splitting a stage's batch changes nothing drawn.
#define PRES_BATCH_VERTICES 12288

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
} pres_batch_t;

// The camera's view volume in the scene's coordinates: six planes (left, right, bottom, top, near, far), each
// a unit normal pointing inwards and an offset, so a point's distance inside is n . p + d.
typedef struct pres_frustum_s {
    float plane[6][4];
    float linePlane[6][4];  // the same widened for wide lines, whose pixels reach past the line itself
} pres_frustum_t;

// One row of the frame profile.
typedef struct pres_profile_row_s {
    const char *name;
    int64 frames;  // times measured
    double wallSum, wallMax, cpuSum, cpuMax;  // milliseconds
    int64 vertices, verticesMax, draws, copies;
} pres_profile_row_t;

/* ---- state ---- */

static pres_batch_t presBatch;
static int64 presVertexCount = 0;  // vertices and draw calls the stages sent (the effects count their own)
static int64 presDrawCount = 0;
static int64 presCopyCount = 0;    // screen copies taken

static pres_frustum_t presFrustum;  // of this frame's camera (stage 2)

static bool presProfiling = false;
static pres_profile_row_t presProfile[PRES_PROFILE_ROWS] = {
    {"0 clear", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 0
    {"1 shatter", 0, 0, 0, 0, 0, 0, 0, 0, 0},           // stage 1
    {"2 camera", 0, 0, 0, 0, 0, 0, 0, 0, 0},            // stage 2
    {"3 floor sprite", 0, 0, 0, 0, 0, 0, 0, 0, 0},      // stage 3
    {"4 sparks", 0, 0, 0, 0, 0, 0, 0, 0, 0},            // stage 4
    {"5 plates", 0, 0, 0, 0, 0, 0, 0, 0, 0},            // stage 5
    {"6 cloud", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 6
    {"7 grid", 0, 0, 0, 0, 0, 0, 0, 0, 0},              // stage 7
    {"8 rain", 0, 0, 0, 0, 0, 0, 0, 0, 0},              // stage 8
    {"9 rings", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 9
    {"10 title", 0, 0, 0, 0, 0, 0, 0, 0, 0},            // stage 10
    {"11 blur", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 11
    {"12 glow", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 12
    {"13 zoom", 0, 0, 0, 0, 0, 0, 0, 0, 0},             // stage 13
    {"14 channel split", 0, 0, 0, 0, 0, 0, 0, 0, 0},    // stage 14
    {"swap / read-back", 0, 0, 0, 0, 0, 0, 0, 0, 0},    // PRES_PROFILE_PRESENT
};

// Start of the row being measured.
static struct {
    double wall, cpu;
    int64 vertices, draws, copies;
} presProfileStart;

/* ---- internal functions ---- */

static const float PRES_DEG = (float)M_PI / 180.0f;

static inline const pres_vec3 &P(int32 n) { return presAssets.points[n]; }

// pres_Rotate with the sines and cosines of A and B already known.
static inline pres_vec3 _pres_RotateSC(pres_vec3 p, float ca, float sa, float cb, float sb) {
    pres_vec3 r;
    r.x = p.x * cb + p.z * sb;
    r.y = p.x * sa * sb + p.y * ca - p.z * sa * cb;
    r.z = -p.x * ca * sb + p.y * sa + p.z * ca * cb;
    return r;
}

// Whether vertices of this colour add nothing under additive blending: the colour is clamped to 0..1, so no
// component above 0 means 0 is added (the colour's alpha of 1 still adds to the alpha channel, which counts
// only when it can be seen).
static bool _pres_AddsNothing(const float rgb[3]) {
    return !ife_KeepAlpha && rgb[0] <= 0.0f && rgb[1] <= 0.0f && rgb[2] <= 0.0f;
}

// Row-major 4 x 4 product a x b.
static void _pres_MatrixMultiply(const double a[16], const double b[16], double out[16]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// Planes of clip = P x V (row-major): x, y, z between -w and w. `widen` moves the side planes out by that
// share of w (wide lines); near and far stay, as the line's width does not cross them.
static void _pres_ClipPlanes(const double m[16], double widen, float planes[6][4]) {
    static const int axis[6] = {0, 0, 1, 1, 2, 2};
    static const double sign[6] = {1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 6; i++) {
        double w = i < 4 ? 1.0 + widen : 1.0;
        double p[4];
        for (int c = 0; c < 4; c++) p[c] = m[12 + c] * w + sign[i] * m[axis[i] * 4 + c];
        double length = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int c = 0; c < 4; c++) planes[i][c] = (float)(p[c] / length);
    }
}

// The view volume of the camera of stage 2 (the same perspective, eye and turn), in the scene's coordinates.
static void _pres_MakeFrustum(float t) {
    const double fovy = 75.0, aspect = 16.0 / 9.0, zNear = 0.1, zFar = 1000.0;
    double f = 1.0 / tan(fovy / 2.0 * M_PI / 180.0);
    double projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar),
                             2.0 * zFar * zNear / (zNear - zFar), 0, 0, -1, 0};
    // gluLookAt from (0, 20, -40) to the origin, y up.
    double eye[3] = {0, 20, -40}, forward[3] = {0, -20, 40};
    double fl = sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    for (double &v : forward) v /= fl;
    double side[3] = {-forward[2], 0.0, forward[0]};  // forward x (0, 1, 0)
    double sl = sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    for (double &v : side) v /= sl;
    double up[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                    side[0] * forward[1] - side[1] * forward[0]};
    double view[16] = {side[0], side[1], side[2], 0, up[0], up[1], up[2], 0, -forward[0], -forward[1], -forward[2], 0,
                       0, 0, 0, 1};
    for (int r = 0; r < 3; r++) view[r * 4 + 3] = -(view[r * 4] * eye[0] + view[r * 4 + 1] * eye[1] + view[r * 4 + 2] * eye[2]);
    double a = (double)(t / 50.0f) * M_PI / 180.0, c = cos(a), s = sin(a);
    double turn[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    double modelView[16], clip[16];
    _pres_MatrixMultiply(view, turn, modelView);
    _pres_MatrixMultiply(projection, modelView, clip);
    _pres_ClipPlanes(clip, 0.0, presFrustum.plane);
    // A line of width W / 384 pixels reaches 1/384 of the half band past its end in x, 16/9 of that in y:
    // widened by 5 %, the side planes leave a wide margin.
    _pres_ClipPlanes(clip, 0.05, presFrustum.linePlane);
}

// Whether a ball (centre, radius) lies wholly outside one plane: everything in it is clipped away and covers no
// pixel. The margin (0.05 units, 1 % of the radius) is far beyond the rounding of the GL's own transform.
static inline bool _pres_Outside(const float planes[6][4], float x, float y, float z, float radius) {
    float reach = -(radius * 1.01f + 0.05f);
    for (int i = 0; i < 6; i++)
        if (planes[i][0] * x + planes[i][1] * y + planes[i][2] * z + planes[i][3] < reach) return true;
    return false;
}

// Whether a sprite within the ball lies outside the view (the bound of a sprite cross of half size r is r x sqrt(2),
// of a streak cross sqrt(u² + q²)).
static inline bool _pres_Unseen(float x, float y, float z, float radius) {
    return _pres_Outside(presFrustum.plane, x, y, z, radius);
}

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
    presVertexCount += presBatch.count;
    presDrawCount++;
    presBatch.count = 0;
}

// Ends the batch; the last colour set becomes the current colour, as after a glColor call per vertex.
static void _pres_BatchEnd(void) {
    _pres_BatchFlush();
    if (presBatch.coloured && presBatch.tinted)
        pgl::glColor3f(presBatch.colour[0], presBatch.colour[1], presBatch.colour[2]);
}

static inline void _pres_BatchColour(const float rgb[3]) {
    presBatch.colour[0] = rgb[0];
    presBatch.colour[1] = rgb[1];
    presBatch.colour[2] = rgb[2];
    presBatch.tinted = true;
}

static inline void _pres_Vertex(float x, float y, float z, float u, float v) {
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

// Streak cross: three quads through C, half width u and half height q.
static void _pres_StreakCross(pres_vec3 C, float u, float q) {
    _pres_Vertex(C.x - u, C.y + q, C.z, 0, 0);
    _pres_Vertex(C.x + u, C.y + q, C.z, 1, 0);
    _pres_Vertex(C.x + u, C.y - q, C.z, 1, 1);
    _pres_Vertex(C.x - u, C.y - q, C.z, 0, 1);
    _pres_Vertex(C.x - u, C.y, C.z + u, 0, 0);
    _pres_Vertex(C.x + u, C.y, C.z + u, 1, 0);
    _pres_Vertex(C.x + u, C.y, C.z - u, 1, 1);
    _pres_Vertex(C.x - u, C.y, C.z - u, 0, 1);
    _pres_Vertex(C.x, C.y - q, C.z + u, 0, 0);
    _pres_Vertex(C.x, C.y + q, C.z + u, 1, 0);
    _pres_Vertex(C.x, C.y + q, C.z - u, 1, 1);
    _pres_Vertex(C.x, C.y - q, C.z - u, 0, 1);
}

// Sprite cross: three quads through C, half size r.
static void _pres_SpriteCross(pres_vec3 C, float r) {
    _pres_Vertex(C.x - r, C.y, C.z + r, 0, 0);
    _pres_Vertex(C.x + r, C.y, C.z + r, 1, 0);
    _pres_Vertex(C.x + r, C.y, C.z - r, 1, 1);
    _pres_Vertex(C.x - r, C.y, C.z - r, 0, 1);
    _pres_Vertex(C.x - r, C.y + r, C.z, 0, 0);
    _pres_Vertex(C.x + r, C.y + r, C.z, 1, 0);
    _pres_Vertex(C.x + r, C.y - r, C.z, 1, 1);
    _pres_Vertex(C.x - r, C.y - r, C.z, 0, 1);
    _pres_Vertex(C.x, C.y + r, C.z - r, 0, 0);
    _pres_Vertex(C.x, C.y + r, C.z + r, 1, 0);
    _pres_Vertex(C.x, C.y - r, C.z + r, 1, 1);
    _pres_Vertex(C.x, C.y - r, C.z - r, 0, 1);
}

static void _pres_Clear(void) { pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// Texture of the particle table chosen by the remainder of a note divided by 3 (negative keeps the current one).
static void _pres_BindByNote(int32 note, const int32 textures[3]) {
    int32 remainder = note % 3;
    if (remainder < 0) return;
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)textures[remainder]);
}

// Sets the tint as the current colour and returns it.
static void _pres_SetTint(float a, float b, float c, float rgb[3]) {
    pres_TintColour(a, b, c, rgb);
    pgl::glColor3f(rgb[0], rgb[1], rgb[2]);
}

static bool _pres_ReadsScreen(const ife_interface *effect) {
    for (int32 i = 0; i < effect->layer_count; i++)
        if (effect->layers[i].key_count > 0 && effect->layers[i].texture == presAssets.screenTexture) return true;
    return false;
}

static bool _pres_ReadsScreenAlpha(const ife_interface *effect) {
    for (int32 i = 0; i < effect->layer_count; i++) {
        const ife_layer &layer = effect->layers[i];
        if (layer.texture == presAssets.screenTexture && (layer.blend == 2 || layer.blend == 3)) return true;
    }
    return false;
}

// Whether a screen copy must be taken even when the effect after it does not read it: when an effect drawn
// before the post stages reads the screen texture, it sees the last copy of the previous frame.
static bool _pres_CopiesCarryOver(void) {
    return _pres_ReadsScreen(&presAssets.piroShatter) || _pres_ReadsScreen(&presAssets.kekShatter) ||
           _pres_ReadsScreen(&presAssets.title);
}

// The alpha channel can be seen only through a screen copy drawn with alpha blending.
static bool _pres_AlphaSeen(void) {
    const ife_interface *effects[] = {&presAssets.piroShatter, &presAssets.kekShatter, &presAssets.title,
                                      &presAssets.hBlur,       &presAssets.vBlur,      &presAssets.addition,
                                      &presAssets.zoom,        &presAssets.rgbChannel};
    for (const ife_interface *effect : effects)
        if (_pres_ReadsScreenAlpha(effect)) return true;
    return false;
}

// Copies the band into the screen texture when a later layer will read it.
static void _pres_CaptureFor(bool needed) {
    if (!needed) return;
    pres_CaptureScreen();
    presCopyCount++;
}

static void _pres_StageShatter(void) {
    float l2 = pres.level[2], l3 = pres.level[3];
    ife_Render(&presAssets.piroShatter, 100.0f * l3 * (1.0f - l2));
    ife_Render(&presAssets.kekShatter, 100.0f * l3 * l2);
}

static void _pres_StageCamera(void) {
    pgl::glMatrixMode(GL_PROJECTION);
    pgl::glLoadIdentity();
    pgl::gluPerspective(75.0, 16.0 / 9.0, 0.1, 1000.0);
    pgl::glMatrixMode(GL_MODELVIEW);
    pgl::glLoadIdentity();
    pgl::gluLookAt(0, 20, -40, 0, 0, 0, 0, 1, 0);
    pgl::glRotatef((float)pres.t / 50.0f, 0, 1, 0);
    _pres_MakeFrustum((float)pres.t);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glEnable(GL_BLEND);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
}

static void _pres_StageFloorSprite(float hit2, float X) {
    float rgb[3];
    _pres_SetTint(hit2 / 3.0f, hit2 / 3.0f, hit2 / 1.5f, rgb);
    if (_pres_AddsNothing(rgb)) return;
    float s = (1.0f - hit2) * 4.0f + 1.0f;
    _pres_BatchBegin(GL_QUADS, true, false);
    _pres_Vertex(X - 4 * s, 0, 4 * s, 0, 0);
    _pres_Vertex(X + 4 * s, 0, 4 * s, 1, 0);
    _pres_Vertex(X + 4 * s, 0, -4 * s, 1, 1);
    _pres_Vertex(X - 4 * s, 0, -4 * s, 0, 1);
    _pres_BatchEnd();
}

static void _pres_StageSparks(float hit2, float X) {
    _pres_BatchBegin(GL_QUADS, true, true);
    for (int32 n = 0; n <= 14000; n++) {
        float p = (1.0f - hit2) - (float)n / 14000.0f - (P(n).y + 1.0f);
        p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
        float e = 40.0f * p;
        if (e == 0.0f) continue;  // the colour of a skipped point does not matter: the next point sets its own
        float rgb[3];
        pres_TintColour(0, 0, sinf(hit2 * p * (float)M_PI / 2.0f) / 4.0f, rgb);
        _pres_BatchColour(rgb);
        if (_pres_AddsNothing(rgb)) continue;
        pres_vec3 C = {X + 2.7f * P(n).x, e + 2.7f * fabsf(P(n).y), 2.7f * P(n).z};
        if (_pres_Unseen(C.x, C.y, C.z, 4.0013f)) continue;  // corners within sqrt(u² + q²)
        _pres_StreakCross(C, 0.1f, 4.0f);
    }
    _pres_BatchEnd();
}

static void _pres_StagePlates(float hit2, float X) {
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[2], presAssets.particle[1]};
    _pres_BindByNote(pres.note[2], textures);
    float rgb[3];
    _pres_SetTint(0, 0, hit2 / 2.0f, rgb);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
    if (_pres_AddsNothing(rgb)) return;
    _pres_BatchBegin(GL_QUADS, true, false);
    for (int32 n = 0; n <= 20; n++) {
        float p = (1.0f - hit2) / 2.0f - (float)n / 20.0f;
        if (p < 0.0f) p = 0.0f;
        float e = 40.0f * p;
        if (e == 0.0f) continue;
        _pres_Vertex(X - 5, e, 5, 0, 0);
        _pres_Vertex(X + 5, e, 5, 1, 0);
        _pres_Vertex(X + 5, e, -5, 1, 1);
        _pres_Vertex(X - 5, e, -5, 0, 1);
    }
    _pres_BatchEnd();
}

static void _pres_StageCloud(void) {
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[1], presAssets.particle[2]};
    _pres_BindByNote(pres.note[1], textures);
    float g = pres.level[10];
    float rgb[3];
    _pres_SetTint(g / 64.0f, g / 64.0f, g / 32.0f, rgb);
    if (_pres_AddsNothing(rgb)) return;
    // A note beyond the point table's blocks is held at the last block (and below the first at the first).
    int32 block = pres.note[1] < 0 ? 0 : pres.note[1] > PRES_NOTE_MAX ? PRES_NOTE_MAX : pres.note[1];
    float angle = (float)pres.t / 20.0f * PRES_DEG, scale = (2.0f - g) * 40.0f;
    float sa, ca;
    sincosf(angle, &sa, &ca);
    _pres_BatchBegin(GL_QUADS, true, false);
    for (int32 n = 1; n <= 1000; n++) {
        const pres_vec3 &src = P(1000 * block + n);
        pres_vec3 Q = _pres_RotateSC({scale * src.x, scale * src.y, scale * src.z}, ca, sa, ca, sa);
        Q.x += P(n).x;
        Q.y += P(n).y;
        Q.z += P(n).z;
        if (_pres_Unseen(Q.x, Q.y, Q.z, 7.0711f)) continue;  // corners within r x sqrt(2)
        _pres_SpriteCross(Q, 5.0f);
    }
    _pres_BatchEnd();
}

static void _pres_GridLines(void) {
    _pres_BatchBegin(GL_LINES, false, false);
    for (int32 i = -50; i <= 50; i++) {
        _pres_Vertex(-500, 0, 10.0f * i, 0, 0);
        _pres_Vertex(500, 0, 10.0f * i, 0, 0);
        _pres_Vertex(10.0f * i, 0, -500, 0, 0);
        _pres_Vertex(10.0f * i, 0, 500, 0, 0);
    }
    _pres_BatchEnd();
}

static void _pres_StageGrid(void) {
    pgl::glDisable(GL_TEXTURE_2D);
    if (!(pres.level[6] > 0.0f)) return;
    float k = pres.level[6] / 40.0f;
    pgl::glColor3f(k, k, k);
    pgl::glLineWidth(1.0f);
    _pres_GridLines();
    pgl::glLineWidth((float)(pres.W / 384));
    _pres_GridLines();
}

static void _pres_StageRain(void) {
    float l1 = pres.level[1];
    if (!(l1 > 0.0f)) return;
    pgl::glLineWidth((float)(pres.W / 384));
    float t = (float)pres.t;
    _pres_BatchBegin(GL_LINES, false, true);
    for (int32 j = 0; j <= 100; j++) {
        float w = l1 * 0.01f / 2.0f + sinf((float)j / 10.0f) * 0.01f;
        float rgb[3];
        pres_TintColour(w / 2.0f, w / 2.0f, w, rgb);
        _pres_BatchColour(rgb);
        if (_pres_AddsNothing(rgb)) continue;  // a column whose colour clamps to black
        float lift = (t - 18.0f * j) / 20.0f, turn = (18.0f * j - t) / 20.0f;
        for (int32 n = 1; n <= 400; n++) {
            pres_vec3 point = {40.0f * P(n).x, lift + 100.0f * P(n).y, 40.0f * P(n).z};
            float sb, cb;
            sincosf(turn * fabsf(P(n + 1000).x) * PRES_DEG, &sb, &cb);
            pres_vec3 q = _pres_RotateSC(point, 1.0f, 0.0f, cb, sb);
            // Whole part modulo 200 (sign of the dividend) plus the fraction: y - 200 x trunc(y / 200).
            float y = q.y - 200.0f * truncf(q.y / 200.0f) - 100.0f;
            if (_pres_Outside(presFrustum.linePlane, q.x, y - 1.0f, q.z, 1.0f)) continue;
            _pres_Vertex(q.x, y, q.z, 0, 0);
            _pres_Vertex(q.x, y - 2.0f, q.z, 0, 0);
        }
    }
    _pres_BatchEnd();
    pgl::glLineWidth(1.0f);
}

static void _pres_StageRings(void) {
    float w = pres.level[8];
    if (!(w > 0.0f)) return;
    if (w > 0.1f) w = 0.1f;
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    float rgb[3];
    _pres_SetTint(w / 64.0f, w / 64.0f, w / 32.0f, rgb);
    if (_pres_AddsNothing(rgb)) return;
    float t = (float)pres.t;
    // The angle of sprite j is start - j / 4 degrees: its sine and cosine come from those of start and a table of
    // j / 4 (angle-difference formulas), so the comet costs no trigonometry per sprite.
    static float trailCos[1001], trailSin[1001];
    static bool trailReady = false;
    if (!trailReady) {
        for (int32 j = 0; j <= 1000; j++) sincosf((float)j / 4.0f * PRES_DEG, &trailSin[j], &trailCos[j]);
        trailReady = true;
    }
    _pres_BatchBegin(GL_QUADS, true, false);
    for (int32 i = 0; i <= 10; i++) {
        float start = (t / 20.0f * P(i).y + 360.0f * P(i).x) * PRES_DEG;
        float ss, cs;
        sincosf(start, &ss, &cs);
        for (int32 j = 0; j < 1000; j++) {  // sprite 1000 has size 0: its quads cover no pixel
            float cb = cs * trailCos[j] + ss * trailSin[j], sb = ss * trailCos[j] - cs * trailSin[j];
            pres_vec3 Q = _pres_RotateSC({50.0f, 2.0f * (float)(i - 5), 0.0f}, 1.0f, 0.0f, cb, sb);
            float r = (1.0f - (float)j / 1000.0f) * 5.0f;
            if (_pres_Unseen(Q.x, Q.y, Q.z, r * 1.4143f)) continue;
            _pres_SpriteCross(Q, r);
        }
    }
    _pres_BatchEnd();
}

// The post stages (11 to 14). A screen copy is taken when a layer drawn after it reads it.
static void _pres_StageBlur(bool carryOver) {
    float l5 = pres.level[5];
    if (!(l5 > 0.0f)) return;
    int32 screen = presAssets.screenTexture;
    _pres_CaptureFor(carryOver || ife_ReadsTexture(&presAssets.hBlur, 1000.0f * l5, screen));
    _pres_Clear();
    ife_Render(&presAssets.hBlur, 1000.0f * l5);
    _pres_CaptureFor(carryOver || ife_ReadsTexture(&presAssets.vBlur, 1000.0f * l5, screen));
    _pres_Clear();
    ife_Render(&presAssets.vBlur, 1000.0f * l5);
}

static void _pres_StageGlow(bool carryOver) {
    float l4 = pres.level[4];
    if (!(l4 > 0.0f)) return;
    _pres_CaptureFor(carryOver || ife_ReadsTexture(&presAssets.addition, l4 * 1000.0f, presAssets.screenTexture));
    ife_Render(&presAssets.addition, l4 * 1000.0f);
}

static void _pres_StageZoom(bool carryOver) {
    float l7 = pres.level[7];
    if (!(l7 > 0.0f)) return;
    _pres_CaptureFor(carryOver || ife_ReadsTexture(&presAssets.zoom, l7 * 1000.0f, presAssets.screenTexture));
    ife_Render(&presAssets.zoom, l7 * 1000.0f);
}

static void _pres_StageChannelSplit(bool carryOver) {
    float l9 = pres.level[9];
    if (!(l9 > 0.0f)) return;
    // The thirty jittered key times first (the random numbers in the same order), then the copy they need.
    float keys[30];
    int32 k = (int32)nearbyintf(20.0f * l9);
    bool reads = carryOver;
    for (int32 i = 0; i < 30; i++) {
        int32 r = pres_Random(2 * k);
        keys[i] = (float)(r - k) * l9 + 50.0f + 200.0f * (float)(i % 3);
        if (!reads) reads = ife_ReadsTexture(&presAssets.rgbChannel, keys[i], presAssets.screenTexture);
    }
    _pres_CaptureFor(reads);
    _pres_Clear();
    for (int32 i = 0; i < 30; i++) ife_Render(&presAssets.rgbChannel, keys[i]);
}

static double _pres_Milliseconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static void _pres_ProfileReport(void) {
    int64 frames = presProfile[0].frames;
    printf("frame profile: %lld frames; per row the mean and the largest milliseconds (wall: with its GL work "
           "finished; cpu: the main thread's processor time), vertices and draw calls per frame, screen copies\n",
           (long long)frames);
    printf("%-18s %9s %9s %9s %9s %10s %10s %8s %7s\n", "stage", "wall mean", "wall max", "cpu mean", "cpu max",
           "vertices", "vert. max", "draws", "copies");
    double wallTotal = 0, cpuTotal = 0;
    for (int32 i = 0; i < PRES_PROFILE_ROWS; i++) {
        const pres_profile_row_t &row = presProfile[i];
        double n = row.frames > 0 ? (double)row.frames : 1.0;
        printf("%-18s %9.3f %9.3f %9.3f %9.3f %10.0f %10lld %8.1f %7.2f\n", row.name, row.wallSum / n, row.wallMax,
               row.cpuSum / n, row.cpuMax, (double)row.vertices / n, (long long)row.verticesMax,
               (double)row.draws / n, (double)row.copies / n);
        wallTotal += row.wallSum / n;
        cpuTotal += row.cpuSum / n;
    }
    printf("%-18s %9.3f %9s %9.3f\n", "total", wallTotal, "", cpuTotal);
    fflush(stdout);
}

/* ---- public functions ---- */

void pres_TintColour(float a, float b, float c, float out[3]) {
    float s = pres.level[2] * pres.level[2];
    out[0] = (1.0f - s) * c + s * a;
    out[1] = 1.1f * b;
    out[2] = (1.0f - s) * a + s * c;
}

void pres_Tint(float a, float b, float c) {
    float colour[3];
    pres_TintColour(a, b, c, colour);
    pgl::glColor3f(colour[0], colour[1], colour[2]);
}

pres_vec3 pres_Rotate(pres_vec3 p, float A, float B) {
    float sa, ca, sb, cb;
    sincosf(A * PRES_DEG, &sa, &ca);
    sincosf(B * PRES_DEG, &sb, &cb);
    return _pres_RotateSC(p, ca, sa, cb, sb);
}

void pres_ProfileStart(void) {
    if (presProfiling) return;
    presProfiling = true;
    atexit(_pres_ProfileReport);
}

bool pres_Profiling(void) { return presProfiling; }

void pres_ProfileBegin(void) {
    if (!presProfiling) return;
    presProfileStart.wall = _pres_Milliseconds(CLOCK_MONOTONIC);
    presProfileStart.cpu = _pres_Milliseconds(CLOCK_THREAD_CPUTIME_ID);
    presProfileStart.vertices = presVertexCount + ife_VertexCount;
    presProfileStart.draws = presDrawCount + ife_DrawCount;
    presProfileStart.copies = presCopyCount;
}

void pres_ProfileEnd(int32 row) {
    if (!presProfiling || row < 0 || row >= PRES_PROFILE_ROWS) return;
    if (row != PRES_PROFILE_PRESENT) pgl::glFinish();  // the stage's drawing counts to the stage
    double wall = _pres_Milliseconds(CLOCK_MONOTONIC) - presProfileStart.wall;
    double cpu = _pres_Milliseconds(CLOCK_THREAD_CPUTIME_ID) - presProfileStart.cpu;
    int64 vertices = presVertexCount + ife_VertexCount - presProfileStart.vertices;
    pres_profile_row_t &entry = presProfile[row];
    entry.frames++;
    entry.wallSum += wall;
    entry.cpuSum += cpu;
    if (wall > entry.wallMax) entry.wallMax = wall;
    if (cpu > entry.cpuMax) entry.cpuMax = cpu;
    entry.vertices += vertices;
    if (vertices > entry.verticesMax) entry.verticesMax = vertices;
    entry.draws += presDrawCount + ife_DrawCount - presProfileStart.draws;
    entry.copies += presCopyCount - presProfileStart.copies;
}

void pres_ComposeFrame(void) {
    float hit2 = pres.level[11], X = (float)pres.note[2];
    ife_KeepAlpha = _pres_AlphaSeen();
    bool carryOver = _pres_CopiesCarryOver();
    pres_ProfileBegin();
    _pres_Clear();  // stage 0
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glColor3f(1, 1, 1);
    pres_ProfileEnd(0);
#define PRES_STAGE(number, call) \
    do {                         \
        pres_ProfileBegin();     \
        call;                    \
        pres_ProfileEnd(number); \
    } while (0)
    PRES_STAGE(1, _pres_StageShatter());
    PRES_STAGE(2, _pres_StageCamera());
    PRES_STAGE(3, _pres_StageFloorSprite(hit2, X));
    PRES_STAGE(4, _pres_StageSparks(hit2, X));
    PRES_STAGE(5, _pres_StagePlates(hit2, X));
    PRES_STAGE(6, _pres_StageCloud());
    PRES_STAGE(7, _pres_StageGrid());
    PRES_STAGE(8, _pres_StageRain());
    PRES_STAGE(9, _pres_StageRings());
    PRES_STAGE(10, ife_Render(&presAssets.title, ((float)pres.t - 16000.0f) / 8.0f));
    PRES_STAGE(11, _pres_StageBlur(carryOver));
    PRES_STAGE(12, _pres_StageGlow(carryOver));
    PRES_STAGE(13, _pres_StageZoom(carryOver));
    PRES_STAGE(14, _pres_StageChannelSplit(carryOver));
#undef PRES_STAGE
}
