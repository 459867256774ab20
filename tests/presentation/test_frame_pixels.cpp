/*
 * test_frame_pixels.cpp: on the virtual display with Mesa's software GL, the frame composition (batched vertices,
 * invisible layers and unread screen copies skipped) draws exactly the pixels of the same stages drawn through the
 * plain sink (every vertex an immediate-mode call, nothing left out) at a fixed seed, for moments of the piece picked by their signals (title, shatter, a
 * quiet break, blur, glow, zoom, channel split, rain and rings, sparks, a lead note's cloud, faint rings,
 * closing picture) and for the loading screen; and each rule that skips an effect layer holds on the real
 * driver: a layer called invisible leaves the picture as it was, one that is not changes it.
 * Ring sprites cut to the texels that can show: the parts trimmed away add nothing at all (drawing them as well
 * changes no pixel), and trimmed sprites differ from whole ones by at most 1 level in a channel, where the
 * smaller faces' texture coordinates round differently inside the driver. Sprites drawn whole under scissor
 * boxes around those texels match the reference exactly; frames with post effects, which would add the
 * trimmed faces' differences up, draw them so.
 * The data pack is the build's own veltrom.dat, read by both compositions, so new effect or envelope data
 * changes what is compared but never the verdict.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/sys.h"
#include "presentation/ife.h"
#include "presentation/pres.h"
#include "presentation/pres_int.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "runtime/app_window.h"
#include "presdisplay.h"
#include "testutil.h"
#include "tl/TL.h"

namespace {

using testutil::binaryDir;

// A window small enough for quick software rendering, wide enough for 2-pixel lines (W / 384 = 2).
const int32 kWidth = 768, kHeight = 432;
const uint32 kSeed = 1234;

typedef std::vector<uint8_t> Picture;

Picture readBand() {
    Picture pixels((size_t)kWidth * kHeight * 3);
    pgl::glFinish();
    pgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    pgl::glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The state pres_Frame leaves after the composition, so both compositions start every frame alike.
void resetState() { pres_RestoreFrameState(); }

// The reference: the frame's stages drawn through the plain sink.
void composeReference() { pres_ComposeFrameWith(&pres_ImmediateSink); }

// The reference of one effect: every layer drawn through the plain sink.
void renderReference(const ife_interface *effect, float key) { ife_RenderWith(effect, key, &pres_ImmediateSink, false); }

Picture drawFrame(int32 t, const std::function<void()> &compose) {
    resetState();
    pres_Randomize(kSeed);  // the channel split's jitter
    pres.t = t;
    pgl::glViewport(0, 0, pres.W, pres.H);
    pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    pgl::glViewport(0, (pres.H - pres_VH()) / 2, pres.W, pres_VH());
    pres_UpdateSignals(t);
    compose();
    return readBand();
}

// Pixels that differ, and the largest difference in one channel.
struct Difference {
    long pixels = 0;
    int largest = 0;
    long firstAt = -1;
};

Difference compare(const Picture &a, const Picture &b) {
    Difference d;
    for (size_t i = 0; i < a.size(); i += 3) {
        int most = 0;
        for (int c = 0; c < 3; c++) most = std::max(most, std::abs((int)a[i + c] - (int)b[i + c]));
        if (most == 0) continue;
        if (d.firstAt < 0) d.firstAt = (long)(i / 3);
        d.pixels++;
        d.largest = std::max(d.largest, most);
    }
    return d;
}

long litPixels(const Picture &p) {
    long lit = 0;
    for (size_t i = 0; i < p.size(); i += 3) lit += (p[i] | p[i + 1] | p[i + 2]) != 0;
    return lit;
}

class FramePixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ready = false;
        ready = presdisplay::start("test_frame_pixels", "veltrom-pixels", binaryDir() + "/veltrom.dat", kWidth, kHeight,
                                   kSeed);
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "needs the virtual display and build/veltrom.dat";
    }
    static bool ready;
};
bool FramePixels::ready = false;

// The first time on a 100 ms grid from `from` whose signals match, or -1.
int32 findMoment(int32 from, const std::function<bool()> &wanted) {
    for (int32 t = from; t < PRES_END_MS; t += 100) {
        pres_UpdateSignals(t);
        if (wanted()) return t;
    }
    return -1;
}

TEST_F(FramePixels, BatchedFramesMatchTheReferencePixelForPixel) {
    const float *level = pres.level;
    struct Moment {
        const char *name;
        int32 from;                  // search from this time
        std::function<bool()> wanted;  // what the moment shows
    } moments[] = {
        {"title", 16500, [] { return true; }},
        {"shatter", 0, [&] { return level[3] > 0.35f; }},
        {"sparks", 0, [&] { return level[11] > 0.4f; }},
        {"break", 20000, [&] { return level[1] == 0 && level[5] == 0 && level[8] == 0 && level[9] == 0; }},
        {"blur accent", 0, [&] { return level[5] > 0.2f; }},
        {"glow", 0, [&] { return level[4] > 0.2f; }},
        {"zoom", 0, [&] { return level[7] > 0.2f; }},
        {"channel split", 0, [&] { return level[9] > 0.1f; }},
        {"rain, grid and rings", 0, [&] { return level[1] > 0 && level[6] > 0 && level[8] > 0; }},
        {"cloud at a lead note", 0, [&] { return level[10] > 0.9f; }},
        {"faint rings", 0, [&] { return level[8] > 0 && level[8] < 0.03f; }},
        {"rings, no post effect", 0,
         [&] { return level[8] > 0.02f && level[4] <= 0 && level[5] <= 0 && level[7] <= 0 && level[9] <= 0; }},
        {"closing picture", 178000, [] { return true; }},
    };
    for (const Moment &moment : moments) {
        int32 t = findMoment(moment.from, moment.wanted);
        if (t < 0) {
            printf("no moment in the piece shows the %s; skipped\n", moment.name);
            continue;
        }
        printf("%s at t = %d\n", moment.name, t);
        SCOPED_TRACE(std::string(moment.name) + " at t = " + std::to_string(t));
        Picture reference = drawFrame(t, composeReference);
        EXPECT_GT(litPixels(reference), 0) << "the reference frame is black";
        bool postEffects = level[4] > 0 || level[5] > 0 || level[7] > 0 || level[9] > 0;
        struct {
            pres_sprite_mode_t mode;
            const char *name;
            int within;  // levels a channel may differ from the reference
        } drawings[] = {
            {PRES_SPRITES_WHOLE, "ring sprites whole", 0},
            {PRES_SPRITES_SCISSORED, "ring sprites under scissor boxes", 0},
            {PRES_SPRITES_CUT, "ring sprites cut", postEffects ? 0 : 1},
        };
        for (const auto &drawing : drawings) {
            SCOPED_TRACE(drawing.name);
            pres_SetSpriteMode(drawing.mode);
            Difference d = compare(drawFrame(t, pres_ComposeFrame), reference);
            EXPECT_LE(d.largest, drawing.within) << d.pixels << " pixels differ, the first at (" << d.firstAt % kWidth
                                                 << ", " << d.firstAt / kWidth << ") from the bottom left";
            if (d.pixels > 0) printf("  %s: %ld pixels %d level apart\n", drawing.name, d.pixels, d.largest);
        }
        pres_SetSpriteMode(PRES_SPRITES_CUT);
        Picture cut = drawFrame(t, pres_ComposeFrame);
        pres_SetSpriteMode(PRES_SPRITES_WITH_CUT_AWAY);
        Difference cutAway = compare(drawFrame(t, pres_ComposeFrame), cut);
        pres_SetSpriteMode(PRES_SPRITES_CUT);
        EXPECT_EQ(cutAway.pixels, 0) << "the parts trimmed away add to " << cutAway.pixels << " pixels, by up to "
                                     << cutAway.largest << " levels, the first at (" << cutAway.firstAt % kWidth
                                     << ", " << cutAway.firstAt / kWidth << ") from the bottom left";
    }
}

// A band narrower than the window leaves bars above and below it: the scissor boxes follow the band.
TEST_F(FramePixels, RingsInABandBetweenBarsMatchTheReference) {
    const float *level = pres.level;
    int32 t = findMoment(0, [&] { return level[8] > 0.02f; });
    ASSERT_GE(t, 0) << "no moment in the piece shows the rings";
    pres.W = 640;  // a band of 640 x 360 in the middle of the 768 x 432 window
    Picture reference = drawFrame(t, composeReference);
    pres_SetSpriteMode(PRES_SPRITES_SCISSORED);
    Difference d = compare(drawFrame(t, pres_ComposeFrame), reference);
    pres_SetSpriteMode(PRES_SPRITES_CUT);
    pres.W = kWidth;
    EXPECT_GT(litPixels(reference), 0);
    EXPECT_EQ(d.pixels, 0) << d.pixels << " pixels differ, by up to " << d.largest << " levels, the first at ("
                           << d.firstAt % kWidth << ", " << d.firstAt / kWidth << ") from the bottom left";
}

TEST_F(FramePixels, LoadingScreenMatchesTheReference) {
    for (int32 step : {1, 12, 30, 48}) {
        SCOPED_TRACE("loading step " + std::to_string(step));
        float key = (float)step * 20.4f;
        resetState();
        pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ife_Render(&presAssets.loading, key);
        Picture batched = readBand();
        resetState();
        pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderReference(&presAssets.loading, key);
        EXPECT_EQ(compare(batched, readBand()).pixels, 0);
    }
}

// Every blend mode against colours and alphas that do or do not add anything: whenever the renderer calls a
// layer invisible, drawing it for real over a busy picture leaves every pixel as it was; and the cases meant to
// show do change it (so the rule is not simply "skip everything").
TEST_F(FramePixels, LayersCalledInvisibleLeaveThePictureUnchanged) {
    struct Case {
        uint8 blend;
        bool white;  // untextured
        float red, green, blue, alpha, width;
        bool invisible;  // what the renderer must decide
    } cases[] = {
        {1, false, 0, 0, 0, 255, 1280, true},     // adds black
        {1, false, 0, 0, 40, 255, 1280, false},   // adds some blue
        {1, false, -20, -1, 0, 255, 1280, true},  // negative colours clamp to black
        {2, false, 255, 255, 255, 0, 1280, true},  // fully transparent
        {2, true, 255, 0, 0, 40, 1280, false},     // partly transparent
        {3, true, 200, 50, 0, 255, 1280, true},    // inverse alpha with an opaque colour
        {4, false, 0, 0, 0, 255, 1280, true},
        {4, true, 128, 128, 128, 255, 1280, false},
        {5, true, 0, 0, 0, 255, 1280, true},
        {6, true, 0, 255, 0, 255, 1280, false},
        {0, true, 0, 0, 0, 0, 1280, false},        // blending off overwrites, even with black
        {1, true, 255, 255, 255, 255, 0, true},    // no width, no pixels
    };
    ife_keys key = {};
    ife_layer layer = {};
    layer.key_count = 1;
    layer.keys = &key;
    ife_interface effect = {1, 0, &layer};
    for (const Case &c : cases) {
        SCOPED_TRACE("blend " + std::to_string(c.blend) + (c.white ? " untextured" : " textured") + " colour " +
                     std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) +
                     " alpha " + std::to_string(c.alpha));
        snprintf(layer.texture_name, sizeof(layer.texture_name), "%s", c.white ? "white.tga" : "particle.tga");
        ife_SetLayerKind(&layer);
        layer.texture = c.white ? 0 : presAssets.particle[0];
        layer.blend = c.blend;
        key = {0, 640, 360, 0, 0, c.width, 720, c.red, c.green, c.blue, c.alpha};
        ife_state state = ife_LayerState(&layer, 0);
        EXPECT_EQ(ife_LayerAddsNothing(&layer, &state, false), c.invisible);
        // A busy picture under the layer: the shatter background at its brightest.
        Picture before = drawFrame(60000, [] { ife_Render(&presAssets.piroShatter, 30); });
        resetState();
        renderReference(&effect, 0);
        Difference d = compare(readBand(), before);
        if (c.invisible) EXPECT_EQ(d.pixels, 0);
        else EXPECT_GT(d.pixels, 0);
    }
}

}  // namespace
