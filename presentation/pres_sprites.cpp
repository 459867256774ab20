/*
 * pres_sprites.cpp: sprite crosses, and the cutting of the ring sprites to what can show. Each particle texture
 * is measured once (and again after a texture is loaded anew): per mipmap level and brightness, the rectangle of
 * texels that bright. Sprites drawn additively in a small colour add nothing where every texel they read is too
 * dim to round to a level of the frame buffer, so only the rest is filled: the faces are trimmed to the
 * rectangle of texels that can show, or, where the picture is copied afterwards (where trimmed faces' 1-level
 * rounding differences would add up), sent whole in groups under scissor boxes around those texels.
 * Depends on: runtime (GL table, tracked memory), presentation/pres (state, assets), presentation/pres_draw
 * (sinks).
 */
#include <cmath>

#include "presentation/pres_int.h"
#include "runtime/app.h"

/* ---- types ---- */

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

// The sprite cutting's state.
typedef struct pres_sprites_s {
    pres_sprite_mode_t mode;
    pres_support_t support[4];  // of the four particle textures
    bool measured;              // the supports are of the textures as they are now
    GLuint bound;               // the particle texture the stages bound last (0: another one)
    bool pictureCopied;         // this frame's picture is copied after the sprites are drawn
    pres_cut_t cut;             // of the stage drawing its sprites
    const double *clip;         // its camera's scene-to-clip matrix, row-major
    bool cutAwayPass;           // the second pass of PRES_SPRITES_WITH_CUT_AWAY: only what the cut left out
    pres_scissor_t scissor;
} pres_sprites_t;

/* ---- state ---- */

static pres_sprites_t presSprites = {PRES_SPRITES_CUT, {}, false, 0, false, {}, nullptr, false, {}};

/* ---- internal functions ---- */

// The faces of a sprite cross of half size 1 around the origin, their corners in the order pres_SpriteCross
// sends them (texture coordinates (0, 0), (1, 0), (1, 1), (0, 1)).
static const pres_vec3 PRES_CROSS_FACES[3][4] = {
    {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}},
    {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}},
    {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}},
};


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
    if (presSprites.measured) return;
    GLint bound = 0;
    pgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (int32 i = 0; i < 4; i++) _pres_MeasureSupport(&presSprites.support[i], (GLuint)presAssets.particle[i]);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    presSprites.measured = true;
}

static const pres_support_t *_pres_BoundSupport(void) {
    for (const pres_support_t &support : presSprites.support)
        if (support.texture != 0 && support.texture == presSprites.bound) return &support;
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
        pres_SinkVertex(sink, corner[0].x, corner[0].y, corner[0].z, 0, 0);
        pres_SinkVertex(sink, corner[1].x, corner[1].y, corner[1].z, 1, 0);
        pres_SinkVertex(sink, corner[2].x, corner[2].y, corner[2].z, 1, 1);
        pres_SinkVertex(sink, corner[3].x, corner[3].y, corner[3].z, 0, 1);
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
        pres_SinkVertex(sink, _pres_Lerp(x0, x1, v), _pres_Lerp(y0, y1, v), _pres_Lerp(z0, z1, v), u, v);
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
static pres_cut_t _pres_SpriteCut(const pres_sink_t *sink, const float rgb[3], bool keepAlpha) {
    pres_cut_t cut;
    const pres_support_t *support = _pres_BoundSupport();
    cut.whole = !sink->culls || support == nullptr || keepAlpha || presSprites.mode == PRES_SPRITES_WHOLE;
    cut.scissored = !cut.whole && (presSprites.pictureCopied || presSprites.mode == PRES_SPRITES_SCISSORED);
    cut.live = cut.whole || _pres_LiveRect(support, _pres_LiveThreshold(rgb), cut.rect);
    return cut;
}

// A sprite cross (as pres_SpriteCross) of which only what can show is sent; in the cut-away pass, only the rest.
static void _pres_SpriteCrossCut(const pres_sink_t *sink, pres_vec3 C, float r, const pres_cut_t *cut) {
    if (cut->whole) {
        if (!presSprites.cutAwayPass) pres_SpriteCross(sink, C, r);
        return;
    }
    if (!cut->live && !presSprites.cutAwayPass) return;
    for (const auto &unit : PRES_CROSS_FACES) {
        pres_vec3 face[4];
        for (int c = 0; c < 4; c++) face[c] = {C.x + r * unit[c].x, C.y + r * unit[c].y, C.z + r * unit[c].z};
        if (presSprites.cutAwayPass) _pres_CutAwayFaces(sink, face, cut->rect);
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
    presSprites.scissor.on = cut->scissored;
    presSprites.scissor.members = 0;
    if (!presSprites.scissor.on) return;
    int32 vh = pres_VH();
    presSprites.scissor.band = {0, (pres.H - vh) / 2, pres.W, (pres.H - vh) / 2 + vh};
    const float *rect = cut->rect;
    const float us[4] = {rect[0], rect[1], rect[1], rect[0]}, vs[4] = {rect[2], rect[2], rect[3], rect[3]};
    static const int rows[3] = {0, 1, 3};  // x, y, w
    float *offsets[3] = {presSprites.scissor.offsetX, presSprites.scissor.offsetY, presSprites.scissor.offsetW};
    for (int row = 0; row < 3; row++) {
        const double *m = presSprites.clip + 4 * rows[row];
        for (int c = 0; c < 4; c++) presSprites.scissor.clip[row][c] = (float)m[c];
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
        const float *m = presSprites.scissor.clip[row];
        centre[row] = m[0] * C.x + m[1] * C.y + m[2] * C.z + m[3];
    }
    float x0 = HUGE_VALF, x1 = -HUGE_VALF, y0 = HUGE_VALF, y1 = -HUGE_VALF;
    bool behind = false;
    for (int k = 0; k < 12; k++) {
        float w = centre[2] + r * presSprites.scissor.offsetW[k];
        behind |= !(w > 1e-3f);
        float x = (centre[0] + r * presSprites.scissor.offsetX[k]) / w, y = (centre[1] + r * presSprites.scissor.offsetY[k]) / w;
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
    if (behind) return presSprites.scissor.band;
    const pres_box_t &band = presSprites.scissor.band;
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
    if (presSprites.scissor.members == 0) return;
    const pres_box_t &b = presSprites.scissor.box;
    pres_Scissor(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    sink->flush();
    presSprites.scissor.members = 0;
}

// Whether a sprite whose box is `box` joins the waiting group: the group's sprites fill their part of the union
// instead of their own box, which must cost less than drawing it apart.
static bool _pres_JoinsGroup(const pres_box_t &box) {
    int32 members = presSprites.scissor.members;
    if (members == 0) return true;
    if ((members + 1) * 12 > PRES_BATCH_VERTICES) return false;  // the batch must not flush by itself
    pres_box_t both = _pres_BoxUnion(presSprites.scissor.box, box);
    int64 grown = _pres_BoxArea(both) - _pres_BoxArea(presSprites.scissor.box);
    return (int64)members * grown + _pres_BoxArea(both) - _pres_BoxArea(box) < PRES_DRAW_CALL_PIXELS;
}

// A scissored sprite cross (as pres_SpriteCross): one that shows nowhere in the band is not sent.
static void _pres_ScissorSprite(const pres_sink_t *sink, pres_vec3 C, float r) {
    pres_box_t box = _pres_SpriteBox(C, r);
    if (_pres_BoxArea(box) == 0) return;
    if (!_pres_JoinsGroup(box)) _pres_ScissorFlush(sink);
    presSprites.scissor.box = presSprites.scissor.members == 0 ? box : _pres_BoxUnion(presSprites.scissor.box, box);
    presSprites.scissor.members++;
    pres_SpriteCross(sink, C, r);
}

// Draws what waits and turns the scissor off again (the clears of the later stages must reach the whole window).
static void _pres_ScissorEnd(const pres_sink_t *sink) {
    if (!presSprites.scissor.on) return;
    _pres_ScissorFlush(sink);
    pgl::glDisable(GL_SCISSOR_TEST);
    presSprites.scissor.on = false;
}

/* ---- public functions ---- */

// Sprite cross: three quads through C, half size r.
void pres_SpriteCross(const pres_sink_t *sink, pres_vec3 C, float r) {
    pres_SinkVertex(sink, C.x - r, C.y, C.z + r, 0, 0);
    pres_SinkVertex(sink, C.x + r, C.y, C.z + r, 1, 0);
    pres_SinkVertex(sink, C.x + r, C.y, C.z - r, 1, 1);
    pres_SinkVertex(sink, C.x - r, C.y, C.z - r, 0, 1);
    pres_SinkVertex(sink, C.x - r, C.y + r, C.z, 0, 0);
    pres_SinkVertex(sink, C.x + r, C.y + r, C.z, 1, 0);
    pres_SinkVertex(sink, C.x + r, C.y - r, C.z, 1, 1);
    pres_SinkVertex(sink, C.x - r, C.y - r, C.z, 0, 1);
    pres_SinkVertex(sink, C.x, C.y + r, C.z - r, 0, 0);
    pres_SinkVertex(sink, C.x, C.y + r, C.z + r, 1, 0);
    pres_SinkVertex(sink, C.x, C.y - r, C.z + r, 1, 1);
    pres_SinkVertex(sink, C.x, C.y - r, C.z - r, 0, 1);
}

void pres_SetSpriteMode(pres_sprite_mode_t mode) { presSprites.mode = mode; }

void pres_SpriteTexturesChanged(void) { presSprites.measured = false; }

void pres_SpritesFrameBegin(bool pictureCopied) {
    presSprites.pictureCopied = pictureCopied;
    _pres_MeasureSupports();
    presSprites.bound = 0;
}

void pres_BindParticle(GLuint texture) {
    pgl::glBindTexture(GL_TEXTURE_2D, texture);
    presSprites.bound = texture;
}

int32 pres_CutSpritesPrepare(const pres_sink_t *sink, const float rgb[3], bool keepAlpha, const double clip[16]) {
    presSprites.cut = _pres_SpriteCut(sink, rgb, keepAlpha);
    presSprites.clip = clip;
    if (presSprites.cut.scissored) return presSprites.cut.live ? 1 : 0;
    return presSprites.mode == PRES_SPRITES_WITH_CUT_AWAY ? 2 : 1;
}

void pres_CutSpritesBegin(const pres_sink_t *sink, int32 pass) {
    presSprites.cutAwayPass = pass == 1;
    sink->begin(GL_QUADS, true, false);
    _pres_ScissorBegin(&presSprites.cut);
}

void pres_CutSprite(const pres_sink_t *sink, pres_vec3 C, float r) {
    if (presSprites.cut.scissored) _pres_ScissorSprite(sink, C, r);
    else _pres_SpriteCrossCut(sink, C, r, &presSprites.cut);
}

void pres_CutSpritesEnd(const pres_sink_t *sink) {
    _pres_ScissorEnd(sink);
    sink->end();
    presSprites.cutAwayPass = false;
}
