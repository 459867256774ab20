/*
 * test_effects.cpp: the presentation's own effect files (assets/effects) read by the effect reader with their
 * generated textures (build/data): the loading bar fills by 800/48 units a step and is full at 979.2, the title
 * arrives at key 0 and the closing picture from key 19000, the channel split shows one colour per key base, the
 * shatter shards appear only as the key grows. GL entry points are no-ops; the textures really load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "base/sys.h"
#include "glnoop.h"
#include "presentation/ife.h"
#include "presentation/pres.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "testutil.h"

namespace {

class EffectFiles : public ::testing::Test {
protected:
    testutil::Args args{"test_effects"};

    void SetUp() override {
        std::string source = testutil::sourceDir();
        std::string data = testutil::binaryDir() + "/data";
        if (!testutil::fileExists(data + "/title.tga")) GTEST_SKIP() << "generated data missing";
        glnoop::startFramework(args.count(), args.argv());
        glMaxTextureSize = 4096;
        appTexInit();
        SYS_FilePackOpen((source + "/assets/effects").c_str());
        SYS_FilePackOpen(data.c_str());
        started = true;
    }
    void TearDown() override {
        if (started) SYS_BaseDone();
    }


    ife_interface load(const char *name) {
        ife_interface effect = {};
        ife_Load(&effect, name, "");
        return effect;
    }

    bool started = false;
};

const ife_layer *layerNamed(const ife_interface &e, const char *aux1) {
    for (int32 i = 0; i < e.layer_count; i++)
        if (std::string(e.layers[i].aux1) == aux1) return &e.layers[i];
    return nullptr;
}

TEST_F(EffectFiles, EveryFileReads) {
    for (const char *name : {"loading.ife", "loadingremix.ife", "title.ife", "piroshatter.ife", "kekhatter.ife",
                             "h_blur.ife", "v_blur.ife", "addition.ife", "zoom.ife", "rgbchannel.ife",
                             "whiteflash.ife"}) {
        ife_interface e = load(name);
        EXPECT_GT(e.layer_count, 0) << name;
        for (int32 i = 0; i < e.layer_count; i++) {
            EXPECT_GT(e.layers[i].key_count, 0) << name;
            EXPECT_LE(e.layers[i].blend, 6) << name;
            for (int32 k = 1; k < e.layers[i].key_count; k++)
                EXPECT_LT(e.layers[i].keys[k - 1].time, e.layers[i].keys[k].time) << name;
        }
    }
}

TEST_F(EffectFiles, LoadingBarFillsByTheStep) {
    for (const char *name : {"loading.ife", "loadingremix.ife"}) {
        ife_interface e = load(name);
        const ife_layer *fill = layerNamed(e, "bar fill");
        ASSERT_NE(fill, nullptr) << name;
        for (int step = 0; step <= 48; step++) {
            ife_state s = ife_LayerState(fill, (float)step * 20.4f);
            EXPECT_NEAR(s.width, 800.0f * step / 48, 0.5f) << name << " step " << step;
            EXPECT_NEAR(s.x - s.width / 2, 240.0f, 0.5f) << name << " step " << step;  // left edge stays put
        }
        EXPECT_NEAR(ife_LayerState(fill, 5000).width, 800.0f, 1e-3) << name;  // beyond the end: full
        EXPECT_EQ(ife_LayerState(fill, -100).width, 0.0f) << name;
    }
}

TEST_F(EffectFiles, TitleAndClosingPicture) {
    ife_interface e = load("title.ife");
    const ife_layer *title = layerNamed(e, "title");
    const ife_layer *closing = layerNamed(e, "closing picture");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(closing, nullptr);
    auto key = [](float t) { return (t - 16000.0f) / 8.0f; };
    EXPECT_EQ(ife_LayerState(title, key(0)).red, 0.0f);        // before 16 s: nothing
    EXPECT_EQ(ife_LayerState(title, key(16000)).red, 0.0f);    // arrives from 16 s
    EXPECT_EQ(ife_LayerState(title, key(18000)).red, 255.0f);
    EXPECT_EQ(ife_LayerState(title, key(40000)).red, 0.0f);    // gone again
    EXPECT_EQ(ife_LayerState(closing, key(160000)).red, 0.0f);
    EXPECT_EQ(ife_LayerState(closing, key(171000)).red, 255.0f);  // the last 12 seconds
    EXPECT_EQ(ife_LayerState(closing, key(178000)).red, 255.0f);
    // it keeps moving while the last chord rings: a slow drift towards the viewer, then out with the music
    EXPECT_GT(ife_LayerState(closing, key(178000)).width, ife_LayerState(closing, key(171000)).width + 40.0f);
    EXPECT_GT(ife_LayerState(closing, key(179000)).red, 0.0f);
    EXPECT_LT(ife_LayerState(closing, key(179000)).red, 255.0f);
    EXPECT_EQ(ife_LayerState(closing, key(180000)).red, 0.0f);
    EXPECT_EQ(ife_LayerState(closing, key(400000)).red, 0.0f);  // stays dark beyond the end
}

TEST_F(EffectFiles, ChannelSplitOneColourPerBase) {
    ife_interface e = load("rgbchannel.ife");
    ASSERT_EQ(e.layer_count, 3);
    struct Case {
        float k;
        float r, g, b;
    } cases[] = {{50, 25.5f, 0, 0}, {30, 25.5f, 0, 0}, {250, 0, 25.5f, 0}, {270, 0, 25.5f, 0}, {450, 0, 0, 25.5f}};
    for (const Case &c : cases) {
        float sum[3] = {0, 0, 0};
        for (int32 i = 0; i < 3; i++) {
            ife_state s = ife_LayerState(&e.layers[i], c.k);
            sum[0] += s.red;
            sum[1] += s.green;
            sum[2] += s.blue;
        }
        EXPECT_FLOAT_EQ(sum[0], c.r) << c.k;
        EXPECT_FLOAT_EQ(sum[1], c.g) << c.k;
        EXPECT_FLOAT_EQ(sum[2], c.b) << c.k;
    }
    // At a base the copy sits exactly over the picture; away from it, it moves off.
    EXPECT_FLOAT_EQ(ife_LayerState(&e.layers[0], 50).x, 640.0f);
    EXPECT_NE(ife_LayerState(&e.layers[0], 70).x, 640.0f);
}

TEST_F(EffectFiles, ShardsFlyOnlyAsTheKeyGrows) {
    for (const char *name : {"piroshatter.ife", "kekhatter.ife"}) {
        ife_interface e = load(name);
        ASSERT_GT(e.layer_count, 1);
        for (int32 i = 1; i < e.layer_count; i++) {
            const ife_layer *shard = &e.layers[i];
            EXPECT_EQ(ife_LayerState(shard, 0).red + ife_LayerState(shard, 0).blue, 0.0f) << name;
            EXPECT_GT(ife_LayerState(shard, 60).red + ife_LayerState(shard, 60).blue, 0.0f) << name;
            float home = ife_LayerState(shard, 0).x, away = ife_LayerState(shard, 150).x;
            EXPECT_GT(std::fabs(away - 640.0f), std::fabs(home - 640.0f)) << name;  // outward
        }
        EXPECT_GT(ife_LayerState(&e.layers[0], 0).red + ife_LayerState(&e.layers[0], 0).blue, 0.0f);  // backdrop
    }
}

TEST_F(EffectFiles, AssetsLoadInFortySevenSteps) {
    // With the step after the loading screen's own load, the screen advances 48 times: 48 x 20.4 = 979.2.
    pres = pres_state_t{};
    presAssets = pres_assets_t{};
    pres.W = 1024;
    pres.H = 576;
    pres.noSleep = true;
    pres_Randomize(9);
    pres_LoadAssets();
    EXPECT_EQ(pres.loadingCounter, 47);
    EXPECT_EQ(ife_CaptureSlot[0], presAssets.screenTexture);
    EXPECT_EQ(presAssets.rgbChannel.layers[0].texture, presAssets.screenTexture);  // "BUF0.JPG" sees the screen
    for (int i = 0; i < PRES_ENVELOPES; i++) EXPECT_GE(presAssets.envelope[i].size, 36000) << i;
    EXPECT_GE(presAssets.events.size, PRES_EVENTS_PITCH * PRES_EVENT_SIZE);
    // The piece's channel-1 notes stay inside the point table's blocks.
    for (int32 t = 0; t <= PRES_END_MS; t += 250) {
        pres_UpdateSignals(t);
        ASSERT_GE(pres.note[1], 0) << t;
        ASSERT_LE(pres.note[1], PRES_NOTE_MAX) << t;
    }
    ife_CaptureSlot[0] = 0;
}

}  // namespace
