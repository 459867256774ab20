/*
 * pres_frame.cpp: the frame composition: fifteen fixed stages that draw one picture into the 16:9 band from the
 * clock and the music-driven signals: shatter backgrounds, a turning particle scene (floor sprite, sparks,
 * plates, orbiting cloud, grid, rain, rings), the title, and post effects over copies of the band. The stages
 * send their geometry to a drawing sink (pres_draw): the program's batches it, and with it what would add nothing
 * to the picture (black additive sprites, rain columns, sprites and lines wholly outside the camera's view,
 * screen copies that no drawn layer reads) is not sent, and of the ring sprites only the parts whose texels are
 * bright enough to add anything under the sprites' colour are filled: their faces are trimmed to those texels,
 * or, where the picture is copied afterwards, drawn whole under scissor boxes around them. The plain sink draws
 * everything immediately, the yardstick for the rest. The frame profile ("-profile") lives here too.
 * Depends on: runtime (GL table, tracked memory), presentation/ife (effects), presentation/pres (state, assets,
 * signals), presentation/pres_draw (sinks).
 */
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "presentation/pres_int.h"
#include "runtime/app.h"

/* ---- types ---- */

// The camera of the 3D stages: the matrices GL draws with, and its view volume in the scene's coordinates, made
// from the same matrices: six planes (left, right, bottom, top, near, far), each a unit normal pointing inwards
// and an offset, so a point's distance inside is n . p + d.
typedef struct pres_camera_s {
    double projection[16];  // perspective, row-major
    double modelView[16];   // eye placement and the scene's turn, row-major
    double clip[16];        // scene to clip coordinates (projection x model view), row-major
    float plane[6][4];
    float linePlane[6][4];  // the same widened for wide lines, whose pixels reach past the line itself
} pres_camera_t;

// A box of window pixels: x0 <= x < x1, y0 <= y < y1 (empty unless x0 < x1 and y0 < y1).
typedef struct pres_box_s {
    int32 x0, y0, x1, y1;
} pres_box_t;

// How a stage's sprites are cut: whole, or to the rectangle of the texture square that can show (nothing of them
// when `live` is false).
typedef struct pres_cut_s {
    bool whole;
    bool scissored;  // sent whole under scissor boxes (pres_scissor_t) instead of trimmed to the rectangle
    bool live;
    float rect[4];  // u0, u1, v0, v1
} pres_cut_t;

// Scissored sprites are sent whole, so every fragment they draw is computed exactly as for the whole sprite, but
// drawn in groups of neighbours under a scissor box around the window pixels where the group's texels can show.
// Outside that box each of their fragments adds 0, so the box leaves the picture as it was and the driver
// skips filling the rest.
typedef struct pres_scissor_s {
    bool on;                // sprites are drawn under scissor boxes
    float clip[3][4];       // rows x, y and w of the scene-to-clip matrix
    // The live rectangle's corners on the three faces of a sprite cross of half size 1, relative to its centre,
    // in clip coordinates x, y and w (arrays of 12, so the compiler can run them side by side).
    float offsetX[12], offsetY[12], offsetW[12];
    pres_box_t band;        // the viewport's pixels
    int32 members;          // sprites waiting in the batch
    pres_box_t box;         // the union of their boxes
} pres_scissor_t;

// Where a sprite texture can show: per mipmap level and per brightness T (1 to 255), the rectangle of texels
// holding every texel whose brightest colour channel is at least T (x0 > x1 when there is none). Sprites are
// drawn with additive blending and the texture modulating a small colour, so a fragment whose texels are all
// dim enough adds 0 after rounding to the frame buffer's 8 bits: only the part of a sprite that can read a
// bright enough texel is sent.
#define PRES_SUPPORT_LEVELS 16

typedef struct pres_support_s {
    GLuint texture;  // GL name measured; 0 when unknown (its sprites are drawn whole)
    int32 levels;    // levels measured, down to 1 x 1 or the last level the texture has
    int32 width[PRES_SUPPORT_LEVELS], height[PRES_SUPPORT_LEVELS];
    int16 box[PRES_SUPPORT_LEVELS][256][4];  // x0, x1, y0, y1
} pres_support_t;

// What every stage of a frame reads besides the shared state.
typedef struct pres_frame_input_s {
    const pres_sink_t *sink;  // where the geometry goes
    float hit2;      // level[11]: the sparks' and plates' rise
    float X;         // note[2]: the particle scene's shift along x
    bool carryOver;  // screen copies are taken even when no later layer reads them (see _pres_CopiesCarryOver)
} pres_frame_input_t;

// One stage of the composition: its name in the frame profile and what it draws.
typedef struct pres_stage_s {
    const char *name;
    void (*draw)(const pres_frame_input_t *in);
} pres_stage_t;

// One row of the frame profile.
typedef struct pres_profile_row_s {
    int64 frames;  // times measured
    double wallSum, wallMax, cpuSum, cpuMax;  // milliseconds
    int64 vertices, verticesMax, draws, copies;
} pres_profile_row_t;

/* ---- state ---- */

static int64 presCopyCount = 0;  // screen copies taken

static pres_camera_t presCamera;  // of this frame (stage 2)
static pres_scissor_t presScissor;

static pres_support_t presSupport[4];  // of the four particle textures
static bool presSupportMeasured = false;
static GLuint presBoundParticle = 0;   // the particle texture the stages bound last (0: another one)
static pres_sprite_mode_t presSpriteMode = PRES_SPRITES_CUT;
static bool presCutAwayPass = false;  // the second pass of PRES_SPRITES_WITH_CUT_AWAY: only what the cut left out
// Whether this frame's picture is copied after the sprites are drawn (a post stage, or a copy the next frame's
// effects read).
static bool presPictureCopied = false;

static bool presProfiling = false;
static pres_profile_row_t presProfile[PRES_PROFILE_ROWS];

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
static bool _pres_AddsNothing(const pres_frame_input_t *in, const float rgb[3]) {
    return in->sink->culls && !ife_KeepAlpha && rgb[0] <= 0.0f && rgb[1] <= 0.0f && rgb[2] <= 0.0f;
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

// The camera at time t: a perspective of 75 degrees over the 16:9 band, the eye at (0, 20, -40) looking at the
// origin with y up, the scene turned t / 50 degrees about y; and the view volume of those matrices.
static void _pres_MakeCamera(float t) {
    const double fovy = 75.0, aspect = 16.0 / 9.0, zNear = 0.1, zFar = 1000.0;
    double f = 1.0 / tan(fovy / 2.0 * M_PI / 180.0);
    double projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar),
                             2.0 * zFar * zNear / (zNear - zFar), 0, 0, -1, 0};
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
    for (int i = 0; i < 16; i++) presCamera.projection[i] = projection[i];
    _pres_MatrixMultiply(view, turn, presCamera.modelView);
    _pres_MatrixMultiply(projection, presCamera.modelView, presCamera.clip);
    _pres_ClipPlanes(presCamera.clip, 0.0, presCamera.plane);
    // A line of width W / 384 pixels reaches 1/384 of the half band past its end in x, 16/9 of that in y:
    // widened by 5 %, the side planes leave a wide margin.
    _pres_ClipPlanes(presCamera.clip, 0.05, presCamera.linePlane);
}

// Loads a row-major matrix into GL's current matrix (GL keeps columns first).
static void _pres_LoadMatrix(GLenum mode, const double rowMajor[16]) {
    double columns[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) columns[c * 4 + r] = rowMajor[r * 4 + c];
    pgl::glMatrixMode(mode);
    pgl::glLoadMatrixd(columns);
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
static inline bool _pres_Unseen(const pres_frame_input_t *in, float x, float y, float z, float radius) {
    return in->sink->culls && _pres_Outside(presCamera.plane, x, y, z, radius);
}

// Streak cross: three quads through C, half width u and half height q.
static void _pres_StreakCross(const pres_sink_t *sink, pres_vec3 C, float u, float q) {
    sink->vertex(C.x - u, C.y + q, C.z, 0, 0);
    sink->vertex(C.x + u, C.y + q, C.z, 1, 0);
    sink->vertex(C.x + u, C.y - q, C.z, 1, 1);
    sink->vertex(C.x - u, C.y - q, C.z, 0, 1);
    sink->vertex(C.x - u, C.y, C.z + u, 0, 0);
    sink->vertex(C.x + u, C.y, C.z + u, 1, 0);
    sink->vertex(C.x + u, C.y, C.z - u, 1, 1);
    sink->vertex(C.x - u, C.y, C.z - u, 0, 1);
    sink->vertex(C.x, C.y - q, C.z + u, 0, 0);
    sink->vertex(C.x, C.y + q, C.z + u, 1, 0);
    sink->vertex(C.x, C.y + q, C.z - u, 1, 1);
    sink->vertex(C.x, C.y - q, C.z - u, 0, 1);
}

// The faces of a sprite cross of half size 1 around the origin, their corners in the order _pres_SpriteCross
// sends them (texture coordinates (0, 0), (1, 0), (1, 1), (0, 1)).
static const pres_vec3 PRES_CROSS_FACES[3][4] = {
    {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}},
    {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}},
    {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}},
};

// Sprite cross: three quads through C, half size r.
static void _pres_SpriteCross(const pres_sink_t *sink, pres_vec3 C, float r) {
    sink->vertex(C.x - r, C.y, C.z + r, 0, 0);
    sink->vertex(C.x + r, C.y, C.z + r, 1, 0);
    sink->vertex(C.x + r, C.y, C.z - r, 1, 1);
    sink->vertex(C.x - r, C.y, C.z - r, 0, 1);
    sink->vertex(C.x - r, C.y + r, C.z, 0, 0);
    sink->vertex(C.x + r, C.y + r, C.z, 1, 0);
    sink->vertex(C.x + r, C.y - r, C.z, 1, 1);
    sink->vertex(C.x - r, C.y - r, C.z, 0, 1);
    sink->vertex(C.x, C.y + r, C.z - r, 0, 0);
    sink->vertex(C.x, C.y + r, C.z + r, 1, 0);
    sink->vertex(C.x, C.y - r, C.z + r, 1, 1);
    sink->vertex(C.x, C.y - r, C.z - r, 0, 1);
}

// Reads every mipmap level of a texture back from GL and notes, per level and brightness, where texels that
// bright lie. A level that cannot be read leaves the texture unknown.
static void _pres_MeasureSupport(pres_support_t *support, GLuint texture) {
    support->texture = 0;
    support->levels = 0;
    if (texture == 0) return;
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    int32 levels = 0;
    bool complete = false;
    for (int32 level = 0; level < PRES_SUPPORT_LEVELS && !complete; level++) {
        GLint w = 0, h = 0;
        pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        pgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0) {
            complete = level > 0;  // the texture has no more levels
            break;
        }
        if (w > 16384 || h > 16384) return;
        uint8 *texels = (uint8 *)appMemGet((size_t)w * (size_t)h * 4, "pres_ComposeFrame: texture level");
        if (texels == nullptr) return;
        pgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        pgl::glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        int16(*box)[4] = support->box[level];
        for (int32 v = 0; v < 256; v++) {
            box[v][0] = (int16)w;
            box[v][1] = -1;
            box[v][2] = (int16)h;
            box[v][3] = -1;
        }
        for (int32 y = 0; y < h; y++)
            for (int32 x = 0; x < w; x++) {
                const uint8 *texel = texels + ((size_t)y * (size_t)w + (size_t)x) * 4;
                int32 v = texel[0] > texel[1] ? texel[0] : texel[1];
                if (texel[2] > v) v = texel[2];
                int16 *b = box[v];
                if (x < b[0]) b[0] = (int16)x;
                if (x > b[1]) b[1] = (int16)x;
                if (y < b[2]) b[2] = (int16)y;
                if (y > b[3]) b[3] = (int16)y;
            }
        appMemFree(&texels);
        for (int32 v = 254; v >= 1; v--) {  // at least v: the texels of v and of everything brighter
            if (box[v + 1][0] < box[v][0]) box[v][0] = box[v + 1][0];
            if (box[v + 1][1] > box[v][1]) box[v][1] = box[v + 1][1];
            if (box[v + 1][2] < box[v][2]) box[v][2] = box[v + 1][2];
            if (box[v + 1][3] > box[v][3]) box[v][3] = box[v + 1][3];
        }
        support->width[level] = w;
        support->height[level] = h;
        levels = level + 1;
        complete = w == 1 && h == 1;
    }
    if (!complete) return;
    support->levels = levels;
    support->texture = texture;
}

// Measures the particle textures once, and again after a texture was loaded anew.
static void _pres_MeasureSupports(void) {
    if (presSupportMeasured) return;
    GLint bound = 0;
    pgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (int32 i = 0; i < 4; i++) _pres_MeasureSupport(&presSupport[i], (GLuint)presAssets.particle[i]);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    presSupportMeasured = true;
}

static void _pres_BindParticle(GLuint texture) {
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    presBoundParticle = texture;
}

static const pres_support_t *_pres_BoundSupport(void) {
    for (const pres_support_t &support : presSupport)
        if (support.texture != 0 && support.texture == presBoundParticle) return &support;
    return nullptr;
}

// The dimmest texel that can add to the picture under a colour: the fragment is colour x texel (filtering mixes
// texels, so it is at most the brightest texel it reads), rounded to the frame buffer's 8 bits, so a texel v
// adds 0 while c v / 255 stays below half a step, c being the brightest component; a texel counts as dim only
// when c v <= 0.45 (a tenth of a step to spare). 256 when nothing can add (a black colour).
static int32 _pres_LiveThreshold(const float rgb[3]) {
    float most = 0.0f;
    for (int c = 0; c < 3; c++)
        if (rgb[c] > most) most = rgb[c];
    if (most > 1.0f) most = 1.0f;
    if (!(most > 0.0f)) return 256;
    float dim = floorf(0.45f / most);  // the brightest dim texel
    return dim >= 255.0f ? 256 : (int32)dim + 1;
}

// The part [u0, u1] x [v0, v1] of the texture square outside which every fragment adds 0: texels at least T
// bright on any mipmap level (whichever level the sampler picks, and however it blends two), widened by what
// linear filtering reads around a sample (a texel counts for samples within 1.5 texels of its corner, taken as
// 2 texels); a rectangle touching the edge spans the whole axis (the texture repeats). False when no such texel
// exists.
static bool _pres_LiveRect(const pres_support_t *support, int32 T, float rect[4]) {
    rect[0] = rect[2] = 1.0f;
    rect[1] = rect[3] = 0.0f;
    if (T > 255) return false;
    bool live = false;
    for (int32 level = 0; level < support->levels; level++) {
        const int16 *box = support->box[level][T];
        if (box[0] > box[1]) continue;
        float w = (float)support->width[level], h = (float)support->height[level];
        float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
        if (box[0] > 0 && box[1] < support->width[level] - 1) {
            u0 = fmaxf(0.0f, (float)(box[0] - 1) / w);
            u1 = fminf(1.0f, (float)(box[1] + 2) / w);
        }
        if (box[2] > 0 && box[3] < support->height[level] - 1) {
            v0 = fmaxf(0.0f, (float)(box[2] - 1) / h);
            v1 = fminf(1.0f, (float)(box[3] + 2) / h);
        }
        rect[0] = fminf(rect[0], u0);
        rect[1] = fmaxf(rect[1], u1);
        rect[2] = fminf(rect[2], v0);
        rect[3] = fmaxf(rect[3], v1);
        live = true;
    }
    return live;
}

// a + (b - a) x f, exactly a at 0 and b at 1.
static inline float _pres_Lerp(float a, float b, float f) { return f == 0.0f ? a : f == 1.0f ? b : a + (b - a) * f; }

// One face of a sprite cross, from its corners with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1), cut to
// the part of the texture square that can show (whole when that is all of it, nothing when it is empty).
static void _pres_TrimmedFace(const pres_sink_t *sink, const pres_vec3 corner[4], const float rect[4]) {
    if (rect[0] <= 0.0f && rect[1] >= 1.0f && rect[2] <= 0.0f && rect[3] >= 1.0f) {
        sink->vertex(corner[0].x, corner[0].y, corner[0].z, 0, 0);
        sink->vertex(corner[1].x, corner[1].y, corner[1].z, 1, 0);
        sink->vertex(corner[2].x, corner[2].y, corner[2].z, 1, 1);
        sink->vertex(corner[3].x, corner[3].y, corner[3].z, 0, 1);
        return;
    }
    // The square is a parallelogram: a point (u, v) lies at corner 0 + u (corner 1 - corner 0) + v (corner 3 -
    // corner 0), the same mapping as the whole face's.
    const float us[4] = {rect[0], rect[1], rect[1], rect[0]}, vs[4] = {rect[2], rect[2], rect[3], rect[3]};
    for (int c = 0; c < 4; c++) {
        float u = us[c], v = vs[c];
        // Along u from the edge v = 0 and the edge v = 1, then along v between them.
        float x0 = _pres_Lerp(corner[0].x, corner[1].x, u), x1 = _pres_Lerp(corner[3].x, corner[2].x, u);
        float y0 = _pres_Lerp(corner[0].y, corner[1].y, u), y1 = _pres_Lerp(corner[3].y, corner[2].y, u);
        float z0 = _pres_Lerp(corner[0].z, corner[1].z, u), z1 = _pres_Lerp(corner[3].z, corner[2].z, u);
        sink->vertex(_pres_Lerp(x0, x1, v), _pres_Lerp(y0, y1, v), _pres_Lerp(z0, z1, v), u, v);
    }
}

// The parts of a face outside the rectangle (all of it when the rectangle is empty): the eight cells around it
// of the 3 x 3 grid its edges draw over the square, so every edge is shared whole and no pixel is drawn twice.
static void _pres_CutAwayFaces(const pres_sink_t *sink, const pres_vec3 corner[4], const float rect[4]) {
    if (rect[0] > rect[1] || rect[2] > rect[3]) {
        const float whole[4] = {0, 1, 0, 1};
        _pres_TrimmedFace(sink, corner, whole);
        return;
    }
    const float us[4] = {0, rect[0], rect[1], 1}, vs[4] = {0, rect[2], rect[3], 1};
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++) {
            const float cell[4] = {us[column], us[column + 1], vs[row], vs[row + 1]};
            if ((row == 1 && column == 1) || !(cell[0] < cell[1]) || !(cell[2] < cell[3])) continue;
            _pres_TrimmedFace(sink, corner, cell);
        }
}

// The cut for the sprites of a stage drawn in that colour with the bound texture. Sprites go whole without a
// measured texture, or when the alpha channel is seen (every fragment adds to it). Trimmed faces may round 1
// level apart from whole ones, and the post stages lay several copies of the picture over one another, which
// would add such differences up: when the picture is copied after the sprites, they are scissored instead.
static pres_cut_t _pres_SpriteCut(const pres_sink_t *sink, const float rgb[3]) {
    pres_cut_t cut;
    const pres_support_t *support = _pres_BoundSupport();
    cut.whole = !sink->culls || support == nullptr || ife_KeepAlpha || presSpriteMode == PRES_SPRITES_WHOLE;
    cut.scissored = !cut.whole && (presPictureCopied || presSpriteMode == PRES_SPRITES_SCISSORED);
    cut.live = cut.whole || _pres_LiveRect(support, _pres_LiveThreshold(rgb), cut.rect);
    return cut;
}

// How often a stage sends its sprites: once, or a second time with only what the cut left out.
static int32 _pres_SpritePasses(void) { return presSpriteMode == PRES_SPRITES_WITH_CUT_AWAY ? 2 : 1; }

// A sprite cross (as _pres_SpriteCross) of which only what can show is sent; in the cut-away pass, only the rest.
static void _pres_SpriteCrossCut(const pres_sink_t *sink, pres_vec3 C, float r, const pres_cut_t *cut) {
    if (cut->whole) {
        if (!presCutAwayPass) _pres_SpriteCross(sink, C, r);
        return;
    }
    if (!cut->live && !presCutAwayPass) return;
    for (const auto &unit : PRES_CROSS_FACES) {
        pres_vec3 face[4];
        for (int c = 0; c < 4; c++) face[c] = {C.x + r * unit[c].x, C.y + r * unit[c].y, C.z + r * unit[c].z};
        if (presCutAwayPass) _pres_CutAwayFaces(sink, face, cut->rect);
        else _pres_TrimmedFace(sink, face, cut->rect);
    }
}

// A group's box may grow while the extra pixels its sprites then fill cost less than a draw call of its own:
// the driver's cost of one call is about that of filling this many pixels.
#define PRES_DRAW_CALL_PIXELS 512

static inline int64 _pres_BoxArea(const pres_box_t &b) {
    return b.x0 < b.x1 && b.y0 < b.y1 ? (int64)(b.x1 - b.x0) * (int64)(b.y1 - b.y0) : 0;
}

static inline pres_box_t _pres_BoxUnion(const pres_box_t &a, const pres_box_t &b) {
    return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
            a.y1 > b.y1 ? a.y1 : b.y1};
}

// Starts drawing a stage's sprites (the batch begun) under scissor boxes when they are scissored.
static void _pres_ScissorBegin(const pres_cut_t *cut) {
    presScissor.on = cut->scissored;
    presScissor.members = 0;
    if (!presScissor.on) return;
    int32 vh = pres_VH();
    presScissor.band = {0, (pres.H - vh) / 2, pres.W, (pres.H - vh) / 2 + vh};
    const float *rect = cut->rect;
    const float us[4] = {rect[0], rect[1], rect[1], rect[0]}, vs[4] = {rect[2], rect[2], rect[3], rect[3]};
    static const int rows[3] = {0, 1, 3};  // x, y, w
    float *offsets[3] = {presScissor.offsetX, presScissor.offsetY, presScissor.offsetW};
    for (int row = 0; row < 3; row++) {
        const double *m = presCamera.clip + 4 * rows[row];
        for (int c = 0; c < 4; c++) presScissor.clip[row][c] = (float)m[c];
        for (int f = 0; f < 3; f++)
            for (int c = 0; c < 4; c++) {
                // Texture u runs from corner 0 to corner 1 of a face, v from corner 0 to corner 3.
                const pres_vec3 *k = PRES_CROSS_FACES[f];
                double u = us[c], v = vs[c];
                double p[3] = {k[0].x + u * (k[1].x - k[0].x) + v * (k[3].x - k[0].x),
                               k[0].y + u * (k[1].y - k[0].y) + v * (k[3].y - k[0].y),
                               k[0].z + u * (k[1].z - k[0].z) + v * (k[3].z - k[0].z)};
                offsets[row][f * 4 + c] = (float)(m[0] * p[0] + m[1] * p[1] + m[2] * p[2]);
            }
    }
    pgl::glEnable(GL_SCISSOR_TEST);
}

// The window pixels where a cut sprite cross can show, within the band; empty when it shows nowhere. The box
// holds every pixel whose centre lies in the projected live rectangle of a face, with a pixel to spare for the
// driver's own rounding; a sprite reaching behind the camera gets the whole band.
static pres_box_t _pres_SpriteBox(pres_vec3 C, float r) {
    float centre[3];
    for (int row = 0; row < 3; row++) {
        const float *m = presScissor.clip[row];
        centre[row] = m[0] * C.x + m[1] * C.y + m[2] * C.z + m[3];
    }
    float x0 = HUGE_VALF, x1 = -HUGE_VALF, y0 = HUGE_VALF, y1 = -HUGE_VALF;
    bool behind = false;
    for (int k = 0; k < 12; k++) {
        float w = centre[2] + r * presScissor.offsetW[k];
        behind |= !(w > 1e-3f);
        float x = (centre[0] + r * presScissor.offsetX[k]) / w, y = (centre[1] + r * presScissor.offsetY[k]) / w;
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
    if (behind) return presScissor.band;
    const pres_box_t &band = presScissor.band;
    float halfW = 0.5f * (float)(band.x1 - band.x0), halfH = 0.5f * (float)(band.y1 - band.y0);
    // Far outside the band the numbers only need to stay outside it.
    x0 = fmaxf(fminf((x0 + 1.0f) * halfW, 1e6f), -1e6f);
    x1 = fmaxf(fminf((x1 + 1.0f) * halfW, 1e6f), -1e6f);
    y0 = fmaxf(fminf((y0 + 1.0f) * halfH, 1e6f), -1e6f);
    y1 = fmaxf(fminf((y1 + 1.0f) * halfH, 1e6f), -1e6f);
    pres_box_t box = {band.x0 + (int32)floorf(x0) - 1, band.y0 + (int32)floorf(y0) - 1,
                      band.x0 + (int32)ceilf(x1) + 2, band.y0 + (int32)ceilf(y1) + 2};
    if (box.x0 < band.x0) box.x0 = band.x0;
    if (box.y0 < band.y0) box.y0 = band.y0;
    if (box.x1 > band.x1) box.x1 = band.x1;
    if (box.y1 > band.y1) box.y1 = band.y1;
    return box;
}

// Draws the waiting group under its box.
static void _pres_ScissorFlush(const pres_sink_t *sink) {
    if (presScissor.members == 0) return;
    const pres_box_t &b = presScissor.box;
    pres_Scissor(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    sink->flush();
    presScissor.members = 0;
}

// Whether a sprite whose box is `box` joins the waiting group: the group's sprites fill their part of the union
// instead of their own box, which must cost less than drawing it apart.
static bool _pres_JoinsGroup(const pres_box_t &box) {
    int32 members = presScissor.members;
    if (members == 0) return true;
    if ((members + 1) * 12 > PRES_BATCH_VERTICES) return false;  // the batch must not flush by itself
    pres_box_t both = _pres_BoxUnion(presScissor.box, box);
    int64 grown = _pres_BoxArea(both) - _pres_BoxArea(presScissor.box);
    return (int64)members * grown + _pres_BoxArea(both) - _pres_BoxArea(box) < PRES_DRAW_CALL_PIXELS;
}

// A scissored sprite cross (as _pres_SpriteCross): one that shows nowhere in the band is not sent.
static void _pres_ScissorSprite(const pres_sink_t *sink, pres_vec3 C, float r) {
    pres_box_t box = _pres_SpriteBox(C, r);
    if (_pres_BoxArea(box) == 0) return;
    if (!_pres_JoinsGroup(box)) _pres_ScissorFlush(sink);
    presScissor.box = presScissor.members == 0 ? box : _pres_BoxUnion(presScissor.box, box);
    presScissor.members++;
    _pres_SpriteCross(sink, C, r);
}

// Draws what waits and turns the scissor off again (the clears of the later stages must reach the whole window).
static void _pres_ScissorEnd(const pres_sink_t *sink) {
    if (!presScissor.on) return;
    _pres_ScissorFlush(sink);
    pgl::glDisable(GL_SCISSOR_TEST);
    presScissor.on = false;
}

static void _pres_Clear(void) { pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// Texture of the particle table chosen by the remainder of a note divided by 3 (negative keeps the current one).
static void _pres_BindByNote(int32 note, const int32 textures[3]) {
    int32 remainder = note % 3;
    if (remainder < 0) return;
    _pres_BindParticle((GLuint)textures[remainder]);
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

// Copies the band into the screen texture when a later layer will read it: the same pixels as
// pres_CaptureScreen, written into the texture's storage once it has the band's size instead of making it anew
// for every copy.
static void _pres_CaptureFor(const pres_frame_input_t *in, bool needed) {
    static GLuint madeTexture = 0;
    static int32 madeWidth = 0, madeHeight = 0;
    if (!needed && in->sink->culls) return;
    int32 vh = pres_VH();
    GLuint texture = (GLuint)presAssets.screenTexture;
    if (texture != madeTexture || pres.W != madeWidth || vh != madeHeight) {
        pres_CaptureScreen();
        madeTexture = texture;
        madeWidth = pres.W;
        madeHeight = vh;
    } else {
        pgl::glEnable(GL_TEXTURE_2D);
        pgl::glBindTexture(GL_TEXTURE_2D, texture);
        pres_CopyPicture((pres.H - vh) / 2, pres.W, vh);
    }
    presCopyCount++;
}

static void _pres_StageClear(const pres_frame_input_t *in) {
    _pres_Clear();
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glColor3f(1, 1, 1);
}

static void _pres_StageShatter(const pres_frame_input_t *in) {
    float l2 = pres.level[2], l3 = pres.level[3];
    ife_RenderWith(&presAssets.piroShatter, 100.0f * l3 * (1.0f - l2), in->sink);
    ife_RenderWith(&presAssets.kekShatter, 100.0f * l3 * l2, in->sink);
}

static void _pres_StageCamera(const pres_frame_input_t *in) {
    _pres_MakeCamera((float)pres.t);
    _pres_LoadMatrix(GL_PROJECTION, presCamera.projection);
    _pres_LoadMatrix(GL_MODELVIEW, presCamera.modelView);
    _pres_BindParticle((GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glEnable(GL_BLEND);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
}

static void _pres_StageFloorSprite(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float hit2 = in->hit2, X = in->X;
    float rgb[3];
    _pres_SetTint(hit2 / 3.0f, hit2 / 3.0f, hit2 / 1.5f, rgb);
    if (_pres_AddsNothing(in, rgb)) return;
    float s = (1.0f - hit2) * 4.0f + 1.0f;
    sink->begin(GL_QUADS, true, false);
    sink->vertex(X - 4 * s, 0, 4 * s, 0, 0);
    sink->vertex(X + 4 * s, 0, 4 * s, 1, 0);
    sink->vertex(X + 4 * s, 0, -4 * s, 1, 1);
    sink->vertex(X - 4 * s, 0, -4 * s, 0, 1);
    sink->end();
}

static void _pres_StageSparks(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float hit2 = in->hit2, X = in->X;
    sink->begin(GL_QUADS, true, true);
    for (int32 n = 0; n <= 14000; n++) {
        float p = (1.0f - hit2) - (float)n / 14000.0f - (P(n).y + 1.0f);
        p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
        float e = 40.0f * p;
        if (e == 0.0f) continue;  // the colour of a skipped point does not matter: the next point sets its own
        float rgb[3];
        pres_TintColour(0, 0, sinf(hit2 * p * (float)M_PI / 2.0f) / 4.0f, rgb);
        sink->colour(rgb);
        if (_pres_AddsNothing(in, rgb)) continue;
        pres_vec3 C = {X + 2.7f * P(n).x, e + 2.7f * fabsf(P(n).y), 2.7f * P(n).z};
        if (_pres_Unseen(in, C.x, C.y, C.z, 4.0013f)) continue;  // corners within sqrt(u² + q²)
        _pres_StreakCross(sink, C, 0.1f, 4.0f);
    }
    sink->end();
}

static void _pres_StagePlates(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float hit2 = in->hit2, X = in->X;
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[2], presAssets.particle[1]};
    _pres_BindByNote(pres.note[2], textures);
    float rgb[3];
    _pres_SetTint(0, 0, hit2 / 2.0f, rgb);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
    if (_pres_AddsNothing(in, rgb)) return;
    sink->begin(GL_QUADS, true, false);
    for (int32 n = 0; n <= 20; n++) {
        float p = (1.0f - hit2) / 2.0f - (float)n / 20.0f;
        if (p < 0.0f) p = 0.0f;
        float e = 40.0f * p;
        if (e == 0.0f) continue;
        sink->vertex(X - 5, e, 5, 0, 0);
        sink->vertex(X + 5, e, 5, 1, 0);
        sink->vertex(X + 5, e, -5, 1, 1);
        sink->vertex(X - 5, e, -5, 0, 1);
    }
    sink->end();
}

static void _pres_StageCloud(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[1], presAssets.particle[2]};
    _pres_BindByNote(pres.note[1], textures);
    float g = pres.level[10];
    float rgb[3];
    _pres_SetTint(g / 64.0f, g / 64.0f, g / 32.0f, rgb);
    if (_pres_AddsNothing(in, rgb)) return;
    // A note beyond the point table's blocks is held at the last block (and below the first at the first).
    int32 block = pres.note[1] < 0 ? 0 : pres.note[1] > PRES_NOTE_MAX ? PRES_NOTE_MAX : pres.note[1];
    float angle = (float)pres.t / 20.0f * PRES_DEG, scale = (2.0f - g) * 40.0f;
    float sa, ca;
    sincosf(angle, &sa, &ca);
    // Sent whole: its textures show nearly everywhere at the cloud's brightness, and a thousand sprites overlap
    // where it is dense, so cut faces would round differently at many places over one another.
    sink->begin(GL_QUADS, true, false);
    for (int32 n = 1; n <= 1000; n++) {
        const pres_vec3 &src = P(1000 * block + n);
        pres_vec3 Q = _pres_RotateSC({scale * src.x, scale * src.y, scale * src.z}, ca, sa, ca, sa);
        Q.x += P(n).x;
        Q.y += P(n).y;
        Q.z += P(n).z;
        if (_pres_Unseen(in, Q.x, Q.y, Q.z, 7.0711f)) continue;  // corners within r x sqrt(2)
        _pres_SpriteCross(sink, Q, 5.0f);
    }
    sink->end();
}

static void _pres_GridLines(const pres_sink_t *sink) {
    sink->begin(GL_LINES, false, false);
    for (int32 i = -50; i <= 50; i++) {
        sink->vertex(-500, 0, 10.0f * i, 0, 0);
        sink->vertex(500, 0, 10.0f * i, 0, 0);
        sink->vertex(10.0f * i, 0, -500, 0, 0);
        sink->vertex(10.0f * i, 0, 500, 0, 0);
    }
    sink->end();
}

static void _pres_StageGrid(const pres_frame_input_t *in) {
    pgl::glDisable(GL_TEXTURE_2D);
    if (!(pres.level[6] > 0.0f)) return;
    float k = pres.level[6] / 40.0f;
    pgl::glColor3f(k, k, k);
    pgl::glLineWidth(1.0f);
    _pres_GridLines(in->sink);
    pgl::glLineWidth((float)(pres.W / 384));
    _pres_GridLines(in->sink);
}

static void _pres_StageRain(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float l1 = pres.level[1];
    if (!(l1 > 0.0f)) return;
    pgl::glLineWidth((float)(pres.W / 384));
    float t = (float)pres.t;
    sink->begin(GL_LINES, false, true);
    for (int32 j = 0; j <= 100; j++) {
        float w = l1 * 0.01f / 2.0f + sinf((float)j / 10.0f) * 0.01f;
        float rgb[3];
        pres_TintColour(w / 2.0f, w / 2.0f, w, rgb);
        sink->colour(rgb);
        if (_pres_AddsNothing(in, rgb)) continue;  // a column whose colour clamps to black
        float lift = (t - 18.0f * j) / 20.0f, turn = (18.0f * j - t) / 20.0f;
        for (int32 n = 1; n <= 400; n++) {
            pres_vec3 point = {40.0f * P(n).x, lift + 100.0f * P(n).y, 40.0f * P(n).z};
            float sb, cb;
            sincosf(turn * fabsf(P(n + 1000).x) * PRES_DEG, &sb, &cb);
            pres_vec3 q = _pres_RotateSC(point, 1.0f, 0.0f, cb, sb);
            // Whole part modulo 200 (sign of the dividend) plus the fraction: y - 200 x trunc(y / 200).
            float y = q.y - 200.0f * truncf(q.y / 200.0f) - 100.0f;
            if (in->sink->culls && _pres_Outside(presCamera.linePlane, q.x, y - 1.0f, q.z, 1.0f)) continue;
            sink->vertex(q.x, y, q.z, 0, 0);
            sink->vertex(q.x, y - 2.0f, q.z, 0, 0);
        }
    }
    sink->end();
    pgl::glLineWidth(1.0f);
}

static void _pres_StageRings(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float w = pres.level[8];
    if (!(w > 0.0f)) return;
    if (w > 0.1f) w = 0.1f;
    _pres_BindParticle((GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    float rgb[3];
    _pres_SetTint(w / 64.0f, w / 64.0f, w / 32.0f, rgb);
    if (_pres_AddsNothing(in, rgb)) return;
    pres_cut_t cut = _pres_SpriteCut(in->sink, rgb);
    if (cut.scissored && !cut.live) return;  // nothing of them can show
    float t = (float)pres.t;
    // The angle of sprite j is start - j / 4 degrees: its sine and cosine come from those of start and a table of
    // j / 4 (angle-difference formulas), so the comet costs no trigonometry per sprite.
    static float trailCos[1001], trailSin[1001];
    static bool trailReady = false;
    if (!trailReady) {
        for (int32 j = 0; j <= 1000; j++) sincosf((float)j / 4.0f * PRES_DEG, &trailSin[j], &trailCos[j]);
        trailReady = true;
    }
    int32 passes = cut.scissored ? 1 : _pres_SpritePasses();
    for (int32 pass = 0; pass < passes; pass++) {
        presCutAwayPass = pass == 1;
        sink->begin(GL_QUADS, true, false);
        _pres_ScissorBegin(&cut);
        for (int32 i = 0; i <= 10; i++) {
            float start = (t / 20.0f * P(i).y + 360.0f * P(i).x) * PRES_DEG;
            float ss, cs;
            sincosf(start, &ss, &cs);
            for (int32 j = 0; j < 1000; j++) {  // sprite 1000 has size 0: its quads cover no pixel
                float cb = cs * trailCos[j] + ss * trailSin[j], sb = ss * trailCos[j] - cs * trailSin[j];
                pres_vec3 Q = _pres_RotateSC({50.0f, 2.0f * (float)(i - 5), 0.0f}, 1.0f, 0.0f, cb, sb);
                float r = (1.0f - (float)j / 1000.0f) * 5.0f;
                if (_pres_Unseen(in, Q.x, Q.y, Q.z, r * 1.4143f)) continue;
                if (cut.scissored) _pres_ScissorSprite(sink, Q, r);
                else _pres_SpriteCrossCut(sink, Q, r, &cut);
            }
        }
        _pres_ScissorEnd(sink);
        sink->end();
    }
    presCutAwayPass = false;
}

// The post stages (11 to 14). A screen copy is taken when a layer drawn after it reads it.
static void _pres_StageTitle(const pres_frame_input_t *in) {
    ife_RenderWith(&presAssets.title, ((float)pres.t - 16000.0f) / 8.0f, in->sink);
}

static void _pres_StageBlur(const pres_frame_input_t *in) {
    bool carryOver = in->carryOver;
    float l5 = pres.level[5];
    if (!(l5 > 0.0f)) return;
    int32 screen = presAssets.screenTexture;
    _pres_CaptureFor(in, carryOver || ife_ReadsTexture(&presAssets.hBlur, 1000.0f * l5, screen));
    _pres_Clear();
    ife_RenderWith(&presAssets.hBlur, 1000.0f * l5, in->sink);
    _pres_CaptureFor(in, carryOver || ife_ReadsTexture(&presAssets.vBlur, 1000.0f * l5, screen));
    _pres_Clear();
    ife_RenderWith(&presAssets.vBlur, 1000.0f * l5, in->sink);
}

static void _pres_StageGlow(const pres_frame_input_t *in) {
    bool carryOver = in->carryOver;
    float l4 = pres.level[4];
    if (!(l4 > 0.0f)) return;
    _pres_CaptureFor(in, carryOver || ife_ReadsTexture(&presAssets.addition, l4 * 1000.0f, presAssets.screenTexture));
    ife_RenderWith(&presAssets.addition, l4 * 1000.0f, in->sink);
}

static void _pres_StageZoom(const pres_frame_input_t *in) {
    bool carryOver = in->carryOver;
    float l7 = pres.level[7];
    if (!(l7 > 0.0f)) return;
    _pres_CaptureFor(in, carryOver || ife_ReadsTexture(&presAssets.zoom, l7 * 1000.0f, presAssets.screenTexture));
    ife_RenderWith(&presAssets.zoom, l7 * 1000.0f, in->sink);
}

static void _pres_StageChannelSplit(const pres_frame_input_t *in) {
    float l9 = pres.level[9];
    if (!(l9 > 0.0f)) return;
    // The thirty jittered key times first (the random numbers in the same order), then the copy they need.
    float keys[PRES_SPLIT_RENDERS];
    int32 k = (int32)nearbyintf(20.0f * l9);
    bool reads = in->carryOver;
    for (int32 i = 0; i < PRES_SPLIT_RENDERS; i++) {
        int32 r = pres_Random(2 * k);
        keys[i] = (float)(r - k) * l9 + 50.0f + 200.0f * (float)(i % 3);
        if (!reads) reads = ife_ReadsTexture(&presAssets.rgbChannel, keys[i], presAssets.screenTexture);
    }
    _pres_CaptureFor(in, reads);
    _pres_Clear();
    for (int32 i = 0; i < PRES_SPLIT_RENDERS; i++) ife_RenderWith(&presAssets.rgbChannel, keys[i], in->sink);
}

void pres_SkipFrame(void) {
    if (!(pres.level[9] > 0.0f)) return;  // as the channel split decides whether it draws
    for (int32 i = 0; i < PRES_SPLIT_RENDERS; i++) pres_Random(0);
}

// The stages in the order they draw; the frame profile has a row for each, then one for the buffer swap.
static const pres_stage_t PRES_STAGES[] = {
    {"0 clear", _pres_StageClear},
    {"1 shatter", _pres_StageShatter},
    {"2 camera", _pres_StageCamera},
    {"3 floor sprite", _pres_StageFloorSprite},
    {"4 sparks", _pres_StageSparks},
    {"5 plates", _pres_StagePlates},
    {"6 cloud", _pres_StageCloud},
    {"7 grid", _pres_StageGrid},
    {"8 rain", _pres_StageRain},
    {"9 rings", _pres_StageRings},
    {"10 title", _pres_StageTitle},
    {"11 blur", _pres_StageBlur},
    {"12 glow", _pres_StageGlow},
    {"13 zoom", _pres_StageZoom},
    {"14 channel split", _pres_StageChannelSplit},
};
#define PRES_STAGE_COUNT (int32)(sizeof(PRES_STAGES) / sizeof(PRES_STAGES[0]))
static_assert(sizeof(PRES_STAGES) / sizeof(PRES_STAGES[0]) == PRES_PROFILE_PRESENT, "a profile row per stage");

static const char *_pres_ProfileRowName(int32 row) {
    return row < PRES_STAGE_COUNT ? PRES_STAGES[row].name : "swap / read-back";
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
        printf("%-18s %9.3f %9.3f %9.3f %9.3f %10.0f %10lld %8.1f %7.2f\n", _pres_ProfileRowName(i), row.wallSum / n,
               row.wallMax, row.cpuSum / n, row.cpuMax, (double)row.vertices / n, (long long)row.verticesMax,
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

void pres_SetSpriteMode(pres_sprite_mode_t mode) { presSpriteMode = mode; }

void pres_SpriteTexturesChanged(void) { presSupportMeasured = false; }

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
    presProfileStart.vertices = pres_DrawnVertices();
    presProfileStart.draws = pres_DrawCalls();
    presProfileStart.copies = presCopyCount;
}

void pres_ProfileEnd(int32 row) {
    if (!presProfiling || row < 0 || row >= PRES_PROFILE_ROWS) return;
    if (row != PRES_PROFILE_PRESENT) pgl::glFinish();  // the stage's drawing counts to the stage
    double wall = _pres_Milliseconds(CLOCK_MONOTONIC) - presProfileStart.wall;
    double cpu = _pres_Milliseconds(CLOCK_THREAD_CPUTIME_ID) - presProfileStart.cpu;
    int64 vertices = pres_DrawnVertices() - presProfileStart.vertices;
    pres_profile_row_t &entry = presProfile[row];
    entry.frames++;
    entry.wallSum += wall;
    entry.cpuSum += cpu;
    if (wall > entry.wallMax) entry.wallMax = wall;
    if (cpu > entry.cpuMax) entry.cpuMax = cpu;
    entry.vertices += vertices;
    if (vertices > entry.verticesMax) entry.verticesMax = vertices;
    entry.draws += pres_DrawCalls() - presProfileStart.draws;
    entry.copies += presCopyCount - presProfileStart.copies;
}

void pres_ComposeFrame(void) { pres_ComposeFrameWith(&pres_BatchSink); }

void pres_ComposeFrameWith(const pres_sink_t *sink) {
    pres_frame_input_t in = {sink, pres.level[11], (float)pres.note[2], _pres_CopiesCarryOver()};
    ife_KeepAlpha = _pres_AlphaSeen();
    presPictureCopied = in.carryOver || pres.level[4] > 0.0f || pres.level[5] > 0.0f || pres.level[7] > 0.0f ||
                        pres.level[9] > 0.0f;  // glow, blur, zoom, channel split
    _pres_MeasureSupports();
    presBoundParticle = 0;
    bool profiled = sink == &pres_BatchSink;  // the profile measures the program's own drawing
    for (int32 stage = 0; stage < PRES_STAGE_COUNT; stage++) {
        if (profiled) pres_ProfileBegin();
        PRES_STAGES[stage].draw(&in);
        if (profiled) pres_ProfileEnd(stage);
    }
}
