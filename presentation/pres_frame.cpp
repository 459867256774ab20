/*
 * pres_frame.cpp: the frame composition: fifteen fixed stages that draw one picture into the 16:9 band from the
 * clock and the music-driven signals: shatter backgrounds, a turning particle scene (floor sprite, sparks,
 * plates, orbiting cloud, grid, rain, rings), the title, and post effects over copies of the band. The stages
 * send their geometry to a drawing sink (pres_draw): the program's batches it, and with it what would add nothing
 * to the picture (black additive sprites, rain columns, sprites and lines wholly outside the camera's view,
 * screen copies that no drawn layer reads) is not sent, and the ring sprites are cut to what can show
 * (pres_sprites). The plain sink draws everything immediately, the yardstick for the rest. The camera's matrices
 * are made here once a frame: GL draws with them and the culling uses them. The frame profile ("-profile")
 * lives here too.
 * Depends on: runtime (GL table), presentation/ife (effects), presentation/pres (state, assets, signals),
 * presentation/pres_draw (sinks), presentation/pres_sprites (sprite crosses and their cutting).
 */

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/time.h"
#include "presentation/pres_int.h"
#include "runtime/app.h"

/* ---- types ---- */

// The camera of the 3D stages, in one place for GL and for the culling: a perspective over the 16:9 band, the eye
// above and behind the origin looking at it with y up, the scene turned t / PRES_CAMERA_TURN degrees about y.
#define PRES_CAMERA_FOVY 75.0
#define PRES_CAMERA_ASPECT (16.0 / 9.0)
#define PRES_CAMERA_NEAR 0.1
#define PRES_CAMERA_FAR 1000.0
#define PRES_CAMERA_EYE_Y 20.0
#define PRES_CAMERA_EYE_Z -40.0
#define PRES_CAMERA_TURN 50.0f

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

// What every stage of a frame reads besides the shared state.
typedef struct pres_frame_input_s {
    const pres_sink_t *sink;  // where the geometry goes
    float hit2;      // level[PRES_LEVEL_FLOOR]: the sparks' and plates' rise
    float X;         // note[PRES_CHANNEL_FLOOR]: the particle scene's shift along x
    bool carryOver;  // screen copies are taken even when no later layer reads them (see _pres_CopiesCarryOver)
    bool keepAlpha;  // the picture's alpha channel can be seen (see _pres_AlphaSeen)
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

// Where the measuring of a profile row started.
typedef struct pres_profile_start_s {
    double wall, cpu;
    int64 vertices, draws, copies;
} pres_profile_start_t;

// The frame composition's state.
typedef struct pres_frame_s {
    pres_camera_t camera;  // of this frame (stage 2)
    // The screen texture's storage as the last copy made it: a copy of the same size only overwrites it.
    GLuint copyTexture;
    int32 copyWidth, copyHeight;
    int64 copies;  // screen copies taken
    // The ring trail: the sine and cosine of j / 4 degrees, j = 0 to 1000 (made once).
    bool trailReady;
    float trailCos[1001], trailSin[1001];
    bool profiling;
    pres_profile_row_t profile[PRES_PROFILE_ROWS];
    pres_profile_start_t profileStart;  // of the row being measured
} pres_frame_t;

/* ---- state ---- */

static pres_frame_t presFrame;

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
    return in->sink->culls && !in->keepAlpha && rgb[0] <= 0.0f && rgb[1] <= 0.0f && rgb[2] <= 0.0f;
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
    const double fovy = PRES_CAMERA_FOVY, aspect = PRES_CAMERA_ASPECT, zNear = PRES_CAMERA_NEAR, zFar = PRES_CAMERA_FAR;
    double f = 1.0 / tan(fovy / 2.0 * M_PI / 180.0);
    double projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar),
                             2.0 * zFar * zNear / (zNear - zFar), 0, 0, -1, 0};
    double eye[3] = {0, PRES_CAMERA_EYE_Y, PRES_CAMERA_EYE_Z}, forward[3] = {0, -PRES_CAMERA_EYE_Y, -PRES_CAMERA_EYE_Z};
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
    double a = (double)(t / PRES_CAMERA_TURN) * M_PI / 180.0, c = cos(a), s = sin(a);
    double turn[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) presFrame.camera.projection[i] = projection[i];
    _pres_MatrixMultiply(view, turn, presFrame.camera.modelView);
    _pres_MatrixMultiply(projection, presFrame.camera.modelView, presFrame.camera.clip);
    _pres_ClipPlanes(presFrame.camera.clip, 0.0, presFrame.camera.plane);
    // A line of width W / 384 pixels reaches 1/384 of the half band past its end in x, 16/9 of that in y:
    // widened by 5 %, the side planes leave a wide margin.
    _pres_ClipPlanes(presFrame.camera.clip, 0.05, presFrame.camera.linePlane);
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
    return in->sink->culls && _pres_Outside(presFrame.camera.plane, x, y, z, radius);
}

// Streak cross: three quads through C, half width u and half height q.
static void _pres_StreakCross(const pres_sink_t *sink, pres_vec3 C, float u, float q) {
    pres_SinkVertex(sink, C.x - u, C.y + q, C.z, 0, 0);
    pres_SinkVertex(sink, C.x + u, C.y + q, C.z, 1, 0);
    pres_SinkVertex(sink, C.x + u, C.y - q, C.z, 1, 1);
    pres_SinkVertex(sink, C.x - u, C.y - q, C.z, 0, 1);
    pres_SinkVertex(sink, C.x - u, C.y, C.z + u, 0, 0);
    pres_SinkVertex(sink, C.x + u, C.y, C.z + u, 1, 0);
    pres_SinkVertex(sink, C.x + u, C.y, C.z - u, 1, 1);
    pres_SinkVertex(sink, C.x - u, C.y, C.z - u, 0, 1);
    pres_SinkVertex(sink, C.x, C.y - q, C.z + u, 0, 0);
    pres_SinkVertex(sink, C.x, C.y + q, C.z + u, 1, 0);
    pres_SinkVertex(sink, C.x, C.y + q, C.z - u, 1, 1);
    pres_SinkVertex(sink, C.x, C.y - q, C.z - u, 0, 1);
}

static void _pres_Clear(void) { pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// Texture of the particle table chosen by the remainder of a note divided by 3 (negative keeps the current one).
static void _pres_BindByNote(int32 note, const int32 textures[3]) {
    int32 remainder = note % 3;
    if (remainder < 0) return;
    pres_BindParticle((GLuint)textures[remainder]);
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
    if (!needed && in->sink->culls) return;
    int32 vh = pres_VH();
    GLuint texture = (GLuint)presAssets.screenTexture;
    if (texture != presFrame.copyTexture || pres.W != presFrame.copyWidth || vh != presFrame.copyHeight) {
        pres_CaptureScreen();
        presFrame.copyTexture = texture;
        presFrame.copyWidth = pres.W;
        presFrame.copyHeight = vh;
    } else {
        pgl::glEnable(GL_TEXTURE_2D);
        pgl::glBindTexture(GL_TEXTURE_2D, texture);
        pres_CopyPicture((pres.H - vh) / 2, pres.W, vh);
    }
    presFrame.copies++;
}

// Draws an effect onto the picture.
static void _pres_Render(const pres_frame_input_t *in, const ife_interface *effect, float k) {
    ife_RenderWith(effect, k, in->sink, in->keepAlpha);
}

// Copies the band before a post effect at key time k when the effect reads the copy (or copies carry over).
static void _pres_CopyFor(const pres_frame_input_t *in, const ife_interface *effect, float k) {
    _pres_CaptureFor(in, in->carryOver || ife_ReadsTexture(effect, k, presAssets.screenTexture, in->keepAlpha));
}

static void _pres_StageClear(const pres_frame_input_t *) {
    _pres_Clear();
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glColor3f(1, 1, 1);
}

static void _pres_StageShatter(const pres_frame_input_t *in) {
    float l2 = pres.level[PRES_LEVEL_TINT], l3 = pres.level[PRES_LEVEL_SHATTER];
    _pres_Render(in, &presAssets.piroShatter, 100.0f * l3 * (1.0f - l2));
    _pres_Render(in, &presAssets.kekShatter, 100.0f * l3 * l2);
}

static void _pres_StageCamera(const pres_frame_input_t *) {
    _pres_MakeCamera((float)pres.t);
    // GL builds the same matrices from the same figures: its own rounding of them is what the pictures are made
    // with (matrices loaded ready-made round differently inside Mesa between immediate and array drawing).
    pgl::glMatrixMode(GL_PROJECTION);
    pgl::glLoadIdentity();
    pgl::gluPerspective(PRES_CAMERA_FOVY, PRES_CAMERA_ASPECT, PRES_CAMERA_NEAR, PRES_CAMERA_FAR);
    pgl::glMatrixMode(GL_MODELVIEW);
    pgl::glLoadIdentity();
    pgl::gluLookAt(0, PRES_CAMERA_EYE_Y, PRES_CAMERA_EYE_Z, 0, 0, 0, 0, 1, 0);
    pgl::glRotatef((float)pres.t / PRES_CAMERA_TURN, 0, 1, 0);
    pres_BindParticle((GLuint)presAssets.particle[0]);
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
    pres_SinkVertex(sink, X - 4 * s, 0, 4 * s, 0, 0);
    pres_SinkVertex(sink, X + 4 * s, 0, 4 * s, 1, 0);
    pres_SinkVertex(sink, X + 4 * s, 0, -4 * s, 1, 1);
    pres_SinkVertex(sink, X - 4 * s, 0, -4 * s, 0, 1);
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
        pres_SinkColour(sink, rgb);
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
    _pres_BindByNote(pres.note[PRES_CHANNEL_FLOOR], textures);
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
        pres_SinkVertex(sink, X - 5, e, 5, 0, 0);
        pres_SinkVertex(sink, X + 5, e, 5, 1, 0);
        pres_SinkVertex(sink, X + 5, e, -5, 1, 1);
        pres_SinkVertex(sink, X - 5, e, -5, 0, 1);
    }
    sink->end();
}

static void _pres_StageCloud(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[1], presAssets.particle[2]};
    _pres_BindByNote(pres.note[PRES_CHANNEL_CLOUD], textures);
    float g = pres.level[PRES_LEVEL_CLOUD];
    float rgb[3];
    _pres_SetTint(g / 64.0f, g / 64.0f, g / 32.0f, rgb);
    if (_pres_AddsNothing(in, rgb)) return;
    // A note beyond the point table's blocks is held at the last block (and below the first at the first).
    int32 block = pres.note[PRES_CHANNEL_CLOUD] < 0 ? 0 : pres.note[PRES_CHANNEL_CLOUD] > PRES_NOTE_MAX ? PRES_NOTE_MAX : pres.note[PRES_CHANNEL_CLOUD];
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
        pres_SpriteCross(sink, Q, 5.0f);
    }
    sink->end();
}

static void _pres_GridLines(const pres_sink_t *sink) {
    sink->begin(GL_LINES, false, false);
    for (int32 i = -50; i <= 50; i++) {
        pres_SinkVertex(sink, -500, 0, 10.0f * i, 0, 0);
        pres_SinkVertex(sink, 500, 0, 10.0f * i, 0, 0);
        pres_SinkVertex(sink, 10.0f * i, 0, -500, 0, 0);
        pres_SinkVertex(sink, 10.0f * i, 0, 500, 0, 0);
    }
    sink->end();
}

static void _pres_StageGrid(const pres_frame_input_t *in) {
    pgl::glDisable(GL_TEXTURE_2D);
    if (!(pres.level[PRES_LEVEL_GRID] > 0.0f)) return;
    float k = pres.level[PRES_LEVEL_GRID] / 40.0f;
    pgl::glColor3f(k, k, k);
    pgl::glLineWidth(1.0f);
    _pres_GridLines(in->sink);
    pgl::glLineWidth((float)(pres.W / 384));
    _pres_GridLines(in->sink);
}

static void _pres_StageRain(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float l1 = pres.level[PRES_LEVEL_RAIN];
    if (!(l1 > 0.0f)) return;
    pgl::glLineWidth((float)(pres.W / 384));
    float t = (float)pres.t;
    sink->begin(GL_LINES, false, true);
    for (int32 j = 0; j <= 100; j++) {
        float w = l1 * 0.01f / 2.0f + sinf((float)j / 10.0f) * 0.01f;
        float rgb[3];
        pres_TintColour(w / 2.0f, w / 2.0f, w, rgb);
        pres_SinkColour(sink, rgb);
        if (_pres_AddsNothing(in, rgb)) continue;  // a column whose colour clamps to black
        float lift = (t - 18.0f * j) / 20.0f, turn = (18.0f * j - t) / 20.0f;
        for (int32 n = 1; n <= 400; n++) {
            pres_vec3 point = {40.0f * P(n).x, lift + 100.0f * P(n).y, 40.0f * P(n).z};
            float sb, cb;
            sincosf(turn * fabsf(P(n + 1000).x) * PRES_DEG, &sb, &cb);
            pres_vec3 q = _pres_RotateSC(point, 1.0f, 0.0f, cb, sb);
            // Whole part modulo 200 (sign of the dividend) plus the fraction: y - 200 x trunc(y / 200).
            float y = q.y - 200.0f * truncf(q.y / 200.0f) - 100.0f;
            if (in->sink->culls && _pres_Outside(presFrame.camera.linePlane, q.x, y - 1.0f, q.z, 1.0f)) continue;
            pres_SinkVertex(sink, q.x, y, q.z, 0, 0);
            pres_SinkVertex(sink, q.x, y - 2.0f, q.z, 0, 0);
        }
    }
    sink->end();
    pgl::glLineWidth(1.0f);
}

static void _pres_StageRings(const pres_frame_input_t *in) {
    const pres_sink_t *sink = in->sink;
    float w = pres.level[PRES_LEVEL_RINGS];
    if (!(w > 0.0f)) return;
    if (w > 0.1f) w = 0.1f;
    pres_BindParticle((GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    float rgb[3];
    _pres_SetTint(w / 64.0f, w / 64.0f, w / 32.0f, rgb);
    if (_pres_AddsNothing(in, rgb)) return;
    int32 passes = pres_CutSpritesPrepare(sink, rgb, in->keepAlpha, presFrame.camera.clip);
    if (passes == 0) return;  // nothing of them can show
    float t = (float)pres.t;
    // The angle of sprite j is start - j / 4 degrees: its sine and cosine come from those of start and a table of
    // j / 4 (angle-difference formulas), so the comet costs no trigonometry per sprite.
    if (!presFrame.trailReady) {
        for (int32 j = 0; j <= 1000; j++)
            sincosf((float)j / 4.0f * PRES_DEG, &presFrame.trailSin[j], &presFrame.trailCos[j]);
        presFrame.trailReady = true;
    }
    const float *trailCos = presFrame.trailCos, *trailSin = presFrame.trailSin;
    for (int32 pass = 0; pass < passes; pass++) {
        pres_CutSpritesBegin(sink, pass);
        for (int32 i = 0; i <= 10; i++) {
            float start = (t / 20.0f * P(i).y + 360.0f * P(i).x) * PRES_DEG;
            float ss, cs;
            sincosf(start, &ss, &cs);
            for (int32 j = 0; j < 1000; j++) {  // sprite 1000 has size 0: its quads cover no pixel
                float cb = cs * trailCos[j] + ss * trailSin[j], sb = ss * trailCos[j] - cs * trailSin[j];
                pres_vec3 Q = _pres_RotateSC({50.0f, 2.0f * (float)(i - 5), 0.0f}, 1.0f, 0.0f, cb, sb);
                float r = (1.0f - (float)j / 1000.0f) * 5.0f;
                if (_pres_Unseen(in, Q.x, Q.y, Q.z, r * 1.4143f)) continue;
                pres_CutSprite(sink, Q, r);
            }
        }
        pres_CutSpritesEnd(sink);
    }
}

// The post stages (11 to 14). A screen copy is taken when a layer drawn after it reads it.
static void _pres_StageTitle(const pres_frame_input_t *in) {
    _pres_Render(in, &presAssets.title, ((float)pres.t - 16000.0f) / 8.0f);
}

static void _pres_StageBlur(const pres_frame_input_t *in) {
    float l5 = pres.level[PRES_LEVEL_BLUR];
    if (!(l5 > 0.0f)) return;
    _pres_CopyFor(in, &presAssets.hBlur, 1000.0f * l5);
    _pres_Clear();
    _pres_Render(in, &presAssets.hBlur, 1000.0f * l5);
    _pres_CopyFor(in, &presAssets.vBlur, 1000.0f * l5);
    _pres_Clear();
    _pres_Render(in, &presAssets.vBlur, 1000.0f * l5);
}

static void _pres_StageGlow(const pres_frame_input_t *in) {
    float l4 = pres.level[PRES_LEVEL_GLOW];
    if (!(l4 > 0.0f)) return;
    _pres_CopyFor(in, &presAssets.addition, l4 * 1000.0f);
    _pres_Render(in, &presAssets.addition, l4 * 1000.0f);
}

static void _pres_StageZoom(const pres_frame_input_t *in) {
    float l7 = pres.level[PRES_LEVEL_ZOOM];
    if (!(l7 > 0.0f)) return;
    _pres_CopyFor(in, &presAssets.zoom, l7 * 1000.0f);
    _pres_Render(in, &presAssets.zoom, l7 * 1000.0f);
}

static void _pres_StageChannelSplit(const pres_frame_input_t *in) {
    float l9 = pres.level[PRES_LEVEL_SPLIT];
    if (!(l9 > 0.0f)) return;
    // The thirty jittered key times first (the random numbers in the same order), then the copy they need.
    float keys[PRES_SPLIT_RENDERS];
    int32 k = (int32)nearbyintf(20.0f * l9);
    bool reads = in->carryOver;
    for (int32 i = 0; i < PRES_SPLIT_RENDERS; i++) {
        int32 r = pres_Random(2 * k);
        keys[i] = (float)(r - k) * l9 + 50.0f + 200.0f * (float)(i % 3);
        if (!reads) reads = ife_ReadsTexture(&presAssets.rgbChannel, keys[i], presAssets.screenTexture,
                                             in->keepAlpha);
    }
    _pres_CaptureFor(in, reads);
    _pres_Clear();
    for (int32 i = 0; i < PRES_SPLIT_RENDERS; i++) _pres_Render(in, &presAssets.rgbChannel, keys[i]);
}

void pres_SkipFrame(void) {
    if (!(pres.level[PRES_LEVEL_SPLIT] > 0.0f)) return;  // as the channel split decides whether it draws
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

static void _pres_ProfileReport(void) {
    int64 frames = presFrame.profile[0].frames;
    printf("frame profile: %lld frames; per row the mean and the largest milliseconds (wall: with its GL work "
           "finished; cpu: the main thread's processor time), vertices and draw calls per frame, screen copies\n",
           (long long)frames);
    printf("%-18s %9s %9s %9s %9s %10s %10s %8s %7s\n", "stage", "wall mean", "wall max", "cpu mean", "cpu max",
           "vertices", "vert. max", "draws", "copies");
    double wallTotal = 0, cpuTotal = 0;
    for (int32 i = 0; i < PRES_PROFILE_ROWS; i++) {
        const pres_profile_row_t &row = presFrame.profile[i];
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
    float s = pres.level[PRES_LEVEL_TINT] * pres.level[PRES_LEVEL_TINT];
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
    if (presFrame.profiling) return;
    presFrame.profiling = true;
    atexit(_pres_ProfileReport);
}

bool pres_Profiling(void) { return presFrame.profiling; }

void pres_ProfileBegin(void) {
    if (!presFrame.profiling) return;
    presFrame.profileStart.wall = SYS_ClockFine();
    presFrame.profileStart.cpu = SYS_ThreadCpuTime();
    presFrame.profileStart.vertices = pres_DrawnVertices();
    presFrame.profileStart.draws = pres_DrawCalls();
    presFrame.profileStart.copies = presFrame.copies;
}

void pres_ProfileEnd(int32 row) {
    if (!presFrame.profiling || row < 0 || row >= PRES_PROFILE_ROWS) return;
    if (row != PRES_PROFILE_PRESENT) pgl::glFinish();  // the stage's drawing counts to the stage
    double wall = SYS_ClockFine() - presFrame.profileStart.wall;
    double cpu = SYS_ThreadCpuTime() - presFrame.profileStart.cpu;
    int64 vertices = pres_DrawnVertices() - presFrame.profileStart.vertices;
    pres_profile_row_t &entry = presFrame.profile[row];
    entry.frames++;
    entry.wallSum += wall;
    entry.cpuSum += cpu;
    if (wall > entry.wallMax) entry.wallMax = wall;
    if (cpu > entry.cpuMax) entry.cpuMax = cpu;
    entry.vertices += vertices;
    if (vertices > entry.verticesMax) entry.verticesMax = vertices;
    entry.draws += pres_DrawCalls() - presFrame.profileStart.draws;
    entry.copies += presFrame.copies - presFrame.profileStart.copies;
}

void pres_ComposeFrame(void) { pres_ComposeFrameWith(&pres_BatchSink); }

void pres_ComposeFrameWith(const pres_sink_t *sink) {
    pres_frame_input_t in = {sink, pres.level[PRES_LEVEL_FLOOR], (float)pres.note[PRES_CHANNEL_FLOOR], _pres_CopiesCarryOver(), _pres_AlphaSeen()};
    bool pictureCopied = in.carryOver || pres.level[PRES_LEVEL_GLOW] > 0.0f || pres.level[PRES_LEVEL_BLUR] > 0.0f || pres.level[PRES_LEVEL_ZOOM] > 0.0f ||
                         pres.level[PRES_LEVEL_SPLIT] > 0.0f;  // glow, blur, zoom, channel split
    pres_SpritesFrameBegin(pictureCopied);
    bool profiled = sink == &pres_BatchSink;  // the profile measures the program's own drawing
    for (int32 stage = 0; stage < PRES_STAGE_COUNT; stage++) {
        if (profiled) pres_ProfileBegin();
        PRES_STAGES[stage].draw(&in);
        if (profiled) pres_ProfileEnd(stage);
    }
}
