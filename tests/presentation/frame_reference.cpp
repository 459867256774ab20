/*
 * frame_reference.cpp: the frame composition and the layer renderer as they drew before vertex batching and the
 * skipping of invisible work: every vertex one immediate-mode call, every layer and screen copy drawn. Kept
 * unchanged as the yardstick the pixel-equality test and the frame benchmarks hold the real composition to.
 * Depends on: runtime (GL table), presentation (state, assets, signals, effects).
 */
#include "frame_reference.h"

#include <cmath>
#include <cstring>

#include "presentation/pres.h"
#include "runtime/app_gl.h"

namespace framereference {

namespace {

// Blend modes of a layer.
void SetBlend(uint8 mode) {
    static const GLenum factors[7][2] = {
        {GL_ONE, GL_ZERO},                       // 0: blending off
        {GL_ONE, GL_ONE},                        // 1: additive
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // 2: alpha
        {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},  // 3: inverse alpha
        {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},  // 4: colour
        {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},       // 5: darken by colour
        {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},       // 6: darken by colour
    };
    if (mode == 0) {
        pgl::glDisable(GL_BLEND);
    } else if (mode <= 6) {
        pgl::glEnable(GL_BLEND);
        pgl::glBlendFunc(factors[mode][0], factors[mode][1]);
    }
}

// The screen copy of the band, as a new texture image each time.
void CaptureScreen(void) {
    int32 vh = pres_VH();
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.screenTexture);
    pgl::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, (pres.H - vh) / 2, pres.W, vh, 0);
}


const float PRES_DEG = (float)M_PI / 180.0f;

inline const pres_vec3 &P(int32 n) { return presAssets.points[n]; }

// pres_Rotate with the sines and cosines of A and B already known.
inline pres_vec3 _pres_RotateSC(pres_vec3 p, float ca, float sa, float cb, float sb) {
    pres_vec3 r;
    r.x = p.x * cb + p.z * sb;
    r.y = p.x * sa * sb + p.y * ca - p.z * sa * cb;
    r.z = -p.x * ca * sb + p.y * sa + p.z * ca * cb;
    return r;
}

inline void _pres_Vertex(float x, float y, float z, float u, float v) {
    pgl::glTexCoord2f(u, v);
    pgl::glVertex3f(x, y, z);
}

// Streak cross: three quads through C, half width u and half height q.
void _pres_StreakCross(pres_vec3 C, float u, float q) {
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
void _pres_SpriteCross(pres_vec3 C, float r) {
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

void _pres_Clear(void) { pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// Texture of the particle table chosen by the remainder of a note divided by 3 (negative keeps the current one).
void _pres_BindByNote(int32 note, const int32 textures[3]) {
    int32 remainder = note % 3;
    if (remainder < 0) return;
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)textures[remainder]);
}

void _pres_StageShatter(void) {
    float l2 = pres.level[2], l3 = pres.level[3];
    RenderEffect(&presAssets.piroShatter, 100.0f * l3 * (1.0f - l2));
    RenderEffect(&presAssets.kekShatter, 100.0f * l3 * l2);
}

void _pres_StageCamera(void) {
    pgl::glMatrixMode(GL_PROJECTION);
    pgl::glLoadIdentity();
    pgl::gluPerspective(75.0, 16.0 / 9.0, 0.1, 1000.0);
    pgl::glMatrixMode(GL_MODELVIEW);
    pgl::glLoadIdentity();
    pgl::gluLookAt(0, 20, -40, 0, 0, 0, 0, 1, 0);
    pgl::glRotatef((float)pres.t / 50.0f, 0, 1, 0);
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    pgl::glEnable(GL_BLEND);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
}

void _pres_StageFloorSprite(float hit2, float X) {
    pres_Tint(hit2 / 3.0f, hit2 / 3.0f, hit2 / 1.5f);
    float s = (1.0f - hit2) * 4.0f + 1.0f;
    pgl::glBegin(GL_QUADS);
    _pres_Vertex(X - 4 * s, 0, 4 * s, 0, 0);
    _pres_Vertex(X + 4 * s, 0, 4 * s, 1, 0);
    _pres_Vertex(X + 4 * s, 0, -4 * s, 1, 1);
    _pres_Vertex(X - 4 * s, 0, -4 * s, 0, 1);
    pgl::glEnd();
}

void _pres_StageSparks(float hit2, float X) {
    pgl::glBegin(GL_QUADS);
    for (int32 n = 0; n <= 14000; n++) {
        float p = (1.0f - hit2) - (float)n / 14000.0f - (P(n).y + 1.0f);
        p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
        float e = 40.0f * p;
        if (e == 0.0f) continue;  // the colour of a skipped point does not matter: the next point sets its own
        pres_Tint(0, 0, sinf(hit2 * p * (float)M_PI / 2.0f) / 4.0f);
        pres_vec3 C = {X + 2.7f * P(n).x, e + 2.7f * fabsf(P(n).y), 2.7f * P(n).z};
        _pres_StreakCross(C, 0.1f, 4.0f);
    }
    pgl::glEnd();
}

void _pres_StagePlates(float hit2, float X) {
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[2], presAssets.particle[1]};
    _pres_BindByNote(pres.note[2], textures);
    pres_Tint(0, 0, hit2 / 2.0f);
    pgl::glBlendFunc(GL_ONE, GL_ONE);
    pgl::glBegin(GL_QUADS);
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
    pgl::glEnd();
}

void _pres_StageCloud(void) {
    const int32 textures[3] = {presAssets.particle[3], presAssets.particle[1], presAssets.particle[2]};
    _pres_BindByNote(pres.note[1], textures);
    float g = pres.level[10];
    pres_Tint(g / 64.0f, g / 64.0f, g / 32.0f);
    // A note beyond the point table's blocks is held at the last block (and below the first at the first).
    int32 block = pres.note[1] < 0 ? 0 : pres.note[1] > PRES_NOTE_MAX ? PRES_NOTE_MAX : pres.note[1];
    float angle = (float)pres.t / 20.0f * PRES_DEG, scale = (2.0f - g) * 40.0f;
    float sa, ca;
    sincosf(angle, &sa, &ca);
    pgl::glBegin(GL_QUADS);
    for (int32 n = 1; n <= 1000; n++) {
        const pres_vec3 &src = P(1000 * block + n);
        pres_vec3 Q = _pres_RotateSC({scale * src.x, scale * src.y, scale * src.z}, ca, sa, ca, sa);
        Q.x += P(n).x;
        Q.y += P(n).y;
        Q.z += P(n).z;
        _pres_SpriteCross(Q, 5.0f);
    }
    pgl::glEnd();
}

void _pres_GridLines(void) {
    pgl::glBegin(GL_LINES);
    for (int32 i = -50; i <= 50; i++) {
        pgl::glVertex3f(-500, 0, 10.0f * i);
        pgl::glVertex3f(500, 0, 10.0f * i);
        pgl::glVertex3f(10.0f * i, 0, -500);
        pgl::glVertex3f(10.0f * i, 0, 500);
    }
    pgl::glEnd();
}

void _pres_StageGrid(void) {
    pgl::glDisable(GL_TEXTURE_2D);
    if (!(pres.level[6] > 0.0f)) return;
    float k = pres.level[6] / 40.0f;
    pgl::glColor3f(k, k, k);
    pgl::glLineWidth(1.0f);
    _pres_GridLines();
    pgl::glLineWidth((float)(pres.W / 384));
    _pres_GridLines();
}

void _pres_StageRain(void) {
    float l1 = pres.level[1];
    if (!(l1 > 0.0f)) return;
    pgl::glLineWidth((float)(pres.W / 384));
    float t = (float)pres.t;
    pgl::glBegin(GL_LINES);
    for (int32 j = 0; j <= 100; j++) {
        float w = l1 * 0.01f / 2.0f + sinf((float)j / 10.0f) * 0.01f;
        pres_Tint(w / 2.0f, w / 2.0f, w);
        float lift = (t - 18.0f * j) / 20.0f, turn = (18.0f * j - t) / 20.0f;
        for (int32 n = 1; n <= 400; n++) {
            pres_vec3 point = {40.0f * P(n).x, lift + 100.0f * P(n).y, 40.0f * P(n).z};
            float sb, cb;
            sincosf(turn * fabsf(P(n + 1000).x) * PRES_DEG, &sb, &cb);
            pres_vec3 q = _pres_RotateSC(point, 1.0f, 0.0f, cb, sb);
            // Whole part modulo 200 (sign of the dividend) plus the fraction: y - 200 x trunc(y / 200).
            float y = q.y - 200.0f * truncf(q.y / 200.0f) - 100.0f;
            pgl::glVertex3f(q.x, y, q.z);
            pgl::glVertex3f(q.x, y - 2.0f, q.z);
        }
    }
    pgl::glEnd();
    pgl::glLineWidth(1.0f);
}

void _pres_StageRings(void) {
    float w = pres.level[8];
    if (!(w > 0.0f)) return;
    if (w > 0.1f) w = 0.1f;
    pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)presAssets.particle[0]);
    pgl::glEnable(GL_TEXTURE_2D);
    pres_Tint(w / 64.0f, w / 64.0f, w / 32.0f);
    float t = (float)pres.t;
    // The angle of sprite j is start - j / 4 degrees: its sine and cosine come from those of start and a table of
    // j / 4 (angle-difference formulas), so the comet costs no trigonometry per sprite.
    static float trailCos[1001], trailSin[1001];
    static bool trailReady = false;
    if (!trailReady) {
        for (int32 j = 0; j <= 1000; j++) sincosf((float)j / 4.0f * PRES_DEG, &trailSin[j], &trailCos[j]);
        trailReady = true;
    }
    pgl::glBegin(GL_QUADS);
    for (int32 i = 0; i <= 10; i++) {
        float start = (t / 20.0f * P(i).y + 360.0f * P(i).x) * PRES_DEG;
        float ss, cs;
        sincosf(start, &ss, &cs);
        for (int32 j = 0; j <= 1000; j++) {
            float cb = cs * trailCos[j] + ss * trailSin[j], sb = ss * trailCos[j] - cs * trailSin[j];
            pres_vec3 Q = _pres_RotateSC({50.0f, 2.0f * (float)(i - 5), 0.0f}, 1.0f, 0.0f, cb, sb);
            _pres_SpriteCross(Q, (1.0f - (float)j / 1000.0f) * 5.0f);
        }
    }
    pgl::glEnd();
}

void _pres_StagePost(void) {
    float l4 = pres.level[4], l5 = pres.level[5], l7 = pres.level[7], l9 = pres.level[9];
    if (l5 > 0.0f) {
        CaptureScreen();
        _pres_Clear();
        RenderEffect(&presAssets.hBlur, 1000.0f * l5);
        CaptureScreen();
        _pres_Clear();
        RenderEffect(&presAssets.vBlur, 1000.0f * l5);
    }
    if (l4 > 0.0f) {
        CaptureScreen();
        RenderEffect(&presAssets.addition, l4 * 1000.0f);
    }
    if (l7 > 0.0f) {
        CaptureScreen();
        RenderEffect(&presAssets.zoom, l7 * 1000.0f);
    }
    if (l9 > 0.0f) {
        CaptureScreen();
        _pres_Clear();
        int32 k = (int32)nearbyintf(20.0f * l9);
        for (int32 i = 1; i <= 10; i++) {
            for (int32 b = 0; b < 3; b++) {
                int32 r = pres_Random(2 * k);
                RenderEffect(&presAssets.rgbChannel, (float)(r - k) * l9 + 50.0f + 200.0f * (float)b);
            }
        }
    }
}

}  // namespace

void RenderEffect(const ife_interface *effect, float k) {
    // Texture coordinates of the four corners: normal, then flipped (frame-buffer copies are bottom row first).
    static const float corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    static const float texNormal[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    static const float texFlipped[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_DEPTH_TEST);
    pgl::glDisable(GL_ALPHA_TEST);
    pgl::glDisable(GL_CULL_FACE);
    for (int32 i = 0; i < effect->layer_count; i++) {
        const ife_layer *layer = &effect->layers[i];
        if (layer->key_count <= 0) continue;  // a layer without keys has nothing to show
        pgl::glMatrixMode(GL_TEXTURE);
        pgl::glLoadIdentity();
        pgl::glMatrixMode(GL_MODELVIEW);
        pgl::glLoadIdentity();
        pgl::glMatrixMode(GL_PROJECTION);
        pgl::glLoadIdentity();
        pgl::gluOrtho2D(0, 1280, 0, 720);
        SetBlend(layer->blend);
        pgl::glEnable(GL_TEXTURE_2D);
        pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)layer->texture);
        ife_state s = ife_LayerState(layer, k);
        pgl::glColor4f(s.red / 255.0f, s.green / 255.0f, s.blue / 255.0f, s.alpha / 255.0f);
        pgl::glTranslatef(s.x, s.y, 0.0f);
        pgl::glRotatef(s.angle, 0.0f, 0.0f, 1.0f);
        if (strcmp(layer->texture_name, "white.tga") == 0) pgl::glDisable(GL_TEXTURE_2D);
        else pgl::glEnable(GL_TEXTURE_2D);
        const float (*tex)[2] = ife_IsFlipped(layer) ? texFlipped : texNormal;
        float hw = s.width / 2.0f, hh = s.height / 2.0f;
        pgl::glBegin(GL_QUADS);
        for (int c = 0; c < 4; c++) {
            pgl::glTexCoord2f(tex[c][0], tex[c][1]);
            pgl::glVertex2f(corners[c][0] * hw, corners[c][1] * hh);
        }
        pgl::glEnd();
    }
    pgl::glMatrixMode(GL_MODELVIEW);
}

void ComposeFrame(void) {
    float hit2 = pres.level[11], X = (float)pres.note[2];
    _pres_Clear();  // stage 0
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_TEXTURE_2D);
    pgl::glColor3f(1, 1, 1);
    _pres_StageShatter();                // 1
    _pres_StageCamera();                 // 2
    _pres_StageFloorSprite(hit2, X);     // 3
    _pres_StageSparks(hit2, X);          // 4
    _pres_StagePlates(hit2, X);          // 5
    _pres_StageCloud();                  // 6
    _pres_StageGrid();                   // 7
    _pres_StageRain();                   // 8
    _pres_StageRings();                  // 9
    RenderEffect(&presAssets.title, ((float)pres.t - 16000.0f) / 8.0f);  // 10
    _pres_StagePost();                   // 11 to 14
}

}  // namespace framereference
