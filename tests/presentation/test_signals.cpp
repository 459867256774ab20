/*
 * test_signals.cpp: the music-driven signals (envelope entries, hit envelopes, notes from the lowest pitch,
 * the remix slot map) on small hand-made envelope and event files, and the colour and rotation helpers of the
 * frame composition; the whole composition runs once over no-op GL entry points with out-of-range notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/sys.h"
#include "glnoop.h"
#include "presentation/pres.h"
#include "testutil.h"

namespace {

std::vector<uint8> envelope(const std::vector<uint16> &entries) {
    std::vector<uint8> bytes;
    for (uint16 v : entries) {
        bytes.push_back((uint8)(v & 0xFF));
        bytes.push_back((uint8)(v >> 8));
    }
    return bytes;
}

struct Event {
    int32 time;
    uint8 kind, channel, pitch;
};

std::vector<uint8> events(const std::vector<Event> &list) {
    std::vector<uint8> bytes;
    for (const Event &e : list) {
        uint32 t = (uint32)e.time;
        uint8 record[8] = {(uint8)t, (uint8)(t >> 8), (uint8)(t >> 16), (uint8)(t >> 24), e.kind, e.channel, e.pitch, 0};
        bytes.insert(bytes.end(), record, record + 8);
    }
    return bytes;
}

class SignalTest : public ::testing::Test {
protected:
    std::vector<std::vector<uint8>> files;
    std::vector<uint8> eventBytes;

    void SetUp() override {
        pres = pres_state_t{};
        presAssets = pres_assets_t{};
        files.assign(PRES_ENVELOPES, {});
        for (int i = 0; i < PRES_ENVELOPES; i++) {
            // File i holds (i + 1) x 1000 at entry 0, (i + 1) x 1000 + n at entry n for a few entries.
            std::vector<uint16> entries;
            for (int n = 0; n < 1300; n++) entries.push_back((uint16)((i + 1) * 1000 + n));
            files[i] = envelope(entries);
            presAssets.envelope[i] = {files[i].data(), (int32)files[i].size()};
        }
        pres_MakeSlotMap(false);
    }

    void useEvents(const std::vector<Event> &list) {
        eventBytes = events(list);
        presAssets.events = {eventBytes.data(), (int32)eventBytes.size()};
        pres_FindLowestPitches();
    }
};

TEST_F(SignalTest, EnvelopeEntryFromTime) {
    pres_UpdateSignals(0);
    for (int i = 0; i < PRES_ENVELOPES; i++) EXPECT_FLOAT_EQ(pres.level[i], (i + 1) * 1000 / 16384.0f);
    pres_UpdateSignals(12345);  // entry 1234
    EXPECT_FLOAT_EQ(pres.level[0], (1000 + 1234) / 16384.0f);
    EXPECT_FLOAT_EQ(pres.level[9], (10000 + 1234) / 16384.0f);
    pres_UpdateSignals(13000);  // entry 1300 lies past the end of the files: 0
    EXPECT_EQ(pres.level[3], 0.0f);
}

TEST_F(SignalTest, OddSizedEnvelopeIgnoresTheHalfEntry) {
    std::vector<uint8> odd = {0x00, 0x40, 0x7F};  // one whole entry (16384) and a stray byte
    presAssets.envelope[0] = {odd.data(), (int32)odd.size()};
    pres_UpdateSignals(0);
    EXPECT_FLOAT_EQ(pres.level[0], 1.0f);
    pres_UpdateSignals(10);
    EXPECT_EQ(pres.level[0], 0.0f);
}

TEST_F(SignalTest, BarAndBeatStep) {
    struct Case {
        int32 t, bar, step;
    } cases[] = {{0, 0, 0}, {124, 0, 0}, {125, 0, 1}, {7999, 0, 63}, {8000, 1, 0}, {179999, 22, 31}};
    for (const Case &c : cases) {
        pres_UpdateSignals(c.t);
        EXPECT_EQ(pres.bar, c.bar) << c.t;
        EXPECT_EQ(pres.beatStep, c.step) << c.t;
    }
}

TEST_F(SignalTest, HitEnvelopeAndNotes) {
    // Record 0 is not part of the lowest-pitch pass; channel 2's lowest pitch is 40 (record 2).
    useEvents({{0, 1, 2, 30}, {1000, 1, 2, 52}, {1922, 1, 2, 40}, {3000, 2, 3, 10}, {3000, 1, 11, 10}});
    EXPECT_EQ(presAssets.lowestPitch[2], 40);
    EXPECT_EQ(presAssets.lowestPitch[3], 999);  // only a kind-2 record
    pres_UpdateSignals(0);  // record 0 at tick 0: note 30 - 40 + 1, level 1
    EXPECT_EQ(pres.note[2], -9);
    EXPECT_FLOAT_EQ(pres.level[11], 1.0f);
    int32 t = 1000;  // T = 1922.3: record 2 started 0.3 ticks ago
    pres_UpdateSignals(t);
    EXPECT_EQ(pres.note[2], 1);
    EXPECT_NEAR(pres.level[11], 1.0 - 0.3 / 1000, 1e-6);
    // 1000 ticks after a note start the hit envelope is at 0, 2000 ticks after at -1 (unbounded below); a pitch
    // 12 above the channel's lowest gives note 13.
    useEvents({{0, 1, 1, 61}, {17223, 1, 1, 60}, {17224, 1, 3, 50}, {18223, 1, 3, 72}});
    pres_UpdateSignals(10000);  // T = 19223
    EXPECT_EQ(pres.note[1], 1);
    EXPECT_NEAR(pres.level[10], -1.0, 1e-6);
    EXPECT_EQ(pres.note[3], 23);
    EXPECT_NEAR(pres.level[12], 0.0, 1e-6);
    useEvents({{0, 1, 1, 61}, {1, 1, 1, 60}, {2, 1, 1, 72}});
    pres_UpdateSignals(2);  // T = 3.8: the latest start (pitch 72) wins
    EXPECT_EQ(pres.note[1], 13);
    // A jump back recomputes from the records at or before the new T.
    pres_UpdateSignals(0);
    EXPECT_EQ(pres.note[1], 2);  // record 0 (pitch 61) is at or before T = 0
}

TEST_F(SignalTest, ChannelsOutsideOneToTenAndShortListsAreIgnored) {
    useEvents({{0, 1, 0, 5}, {0, 1, 11, 5}, {0, 1, 255, 5}});
    pres_UpdateSignals(1000);
    for (int c = 1; c <= PRES_CHANNELS; c++) {
        EXPECT_EQ(pres.note[c], 0);
        EXPECT_EQ(pres.level[9 + c], 0.0f);
    }
    // A partial record at the end of the file is not read.
    std::vector<uint8> partial = events({{0, 1, 4, 20}});
    partial.resize(5);
    presAssets.events = {partial.data(), (int32)partial.size()};
    pres_UpdateSignals(1000);
    EXPECT_EQ(pres.note[4], 0);
}

TEST_F(SignalTest, OnlyRecordsUpTo1316TakePart) {
    std::vector<Event> list(1322, Event{0, 0, 0, 0});
    list[1316] = {10, 1, 5, 50};
    list[1317] = {20, 1, 6, 50};
    list[1] = {5, 1, 6, 40};
    useEvents(list);
    pres_UpdateSignals(1000);
    EXPECT_EQ(pres.note[5], 1);
    EXPECT_EQ(pres.note[6], 1);  // record 1 (pitch 40 is channel 6's lowest), record 1317 is not read
}

TEST_F(SignalTest, RemixSlotMap) {
    pres_MakeSlotMap(false);
    for (int i = 0; i < PRES_ENVELOPES; i++) EXPECT_EQ(presAssets.slotMap[i], i);
    pres_Randomize(12345);
    pres_MakeSlotMap(true);
    EXPECT_EQ(presAssets.slotMap[0], 0);  // level[0] always comes from "01.rms"
    std::vector<int32> sorted(presAssets.slotMap, presAssets.slotMap + PRES_ENVELOPES);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < PRES_ENVELOPES; i++) EXPECT_EQ(sorted[i], i);  // a permutation
    bool moved = false;
    for (int i = 1; i < PRES_ENVELOPES; i++) moved = moved || presAssets.slotMap[i] != i;
    EXPECT_TRUE(moved);
    pres_UpdateSignals(0);
    EXPECT_FLOAT_EQ(pres.level[0], 1000 / 16384.0f);
    for (int i = 1; i < PRES_ENVELOPES; i++)
        EXPECT_FLOAT_EQ(pres.level[i], (presAssets.slotMap[i] + 1) * 1000 / 16384.0f);
}

TEST_F(SignalTest, RandomGeneratorIsRepeatableAndInRange) {
    pres_Randomize(7);
    std::vector<int32> first;
    for (int i = 0; i < 100; i++) first.push_back(pres_Random(2000));
    pres_Randomize(7);
    for (int i = 0; i < 100; i++) EXPECT_EQ(pres_Random(2000), first[i]);
    for (int i = 0; i < 10000; i++) {
        int32 r = pres_Random(9);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 9);
    }
    EXPECT_EQ(pres_Random(0), 0);
    pres_MakePoints();
    for (int32 n = 0; n < PRES_POINTS; n += 997) {
        EXPECT_GE(presAssets.points[n].x, -1.0f);
        EXPECT_LE(presAssets.points[n].z, 0.999f + 1e-6f);
    }
}

/* ---- colour and rotation ---- */

TEST(FrameHelpers, TintCrossFadesRedAndBlue) {
    pres = pres_state_t{};
    float c[3];
    pres.level[2] = 0;
    pres_TintColour(0.2f, 0.5f, 0.8f, c);
    EXPECT_FLOAT_EQ(c[0], 0.8f);
    EXPECT_FLOAT_EQ(c[1], 0.55f);
    EXPECT_FLOAT_EQ(c[2], 0.2f);
    pres.level[2] = 1;
    pres_TintColour(0.2f, 0.5f, 0.8f, c);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.55f);
    EXPECT_FLOAT_EQ(c[2], 0.8f);
    pres.level[2] = 0.5f;  // s = 0.25
    pres_TintColour(1, 0, 0, c);
    EXPECT_FLOAT_EQ(c[0], 0.25f);
    EXPECT_FLOAT_EQ(c[2], 0.75f);
    static float seen[3];
    glnoop::install();
    pgl::glColor3f = [](GLfloat r, GLfloat g, GLfloat b) {
        seen[0] = r;
        seen[1] = g;
        seen[2] = b;
    };
    pres_Tint(1, 0, 0);
    EXPECT_FLOAT_EQ(seen[0], 0.25f);
    EXPECT_FLOAT_EQ(seen[2], 0.75f);
}

TEST(FrameHelpers, RotateTurnsAboutYThenX) {
    struct Case {
        pres_vec3 in;
        float A, B;
        pres_vec3 out;
    } cases[] = {
        {{1, 2, 3}, 0, 0, {1, 2, 3}},
        {{1, 0, 0}, 0, 90, {0, 0, -1}},    // about y: x goes to -z
        {{0, 0, 1}, 0, 90, {1, 0, 0}},
        {{0, 1, 0}, 90, 0, {0, 0, 1}},     // about x: y goes to z
        {{0, 0, 1}, 90, 0, {0, -1, 0}},
        {{1, 0, 0}, 90, 90, {0, 1, 0}},    // y turn first (to -z), then x turn (-z to y)
    };
    for (const Case &c : cases) {
        pres_vec3 r = pres_Rotate(c.in, c.A, c.B);
        EXPECT_NEAR(r.x, c.out.x, 1e-5);
        EXPECT_NEAR(r.y, c.out.y, 1e-5);
        EXPECT_NEAR(r.z, c.out.z, 1e-5);
    }
}

TEST(FrameHelpers, ComposeFrameWithNotesOutsideThePointTable) {
    glnoop::install();
    pres = pres_state_t{};
    presAssets = pres_assets_t{};
    pres.W = 1280;
    pres.H = 720;
    pres_Randomize(1);
    pres_MakePoints();
    for (float level : {0.0f, 0.5f, 1.5f}) {
        for (int16 note : {(int16)-50, (int16)0, (int16)99, (int16)150, (int16)32767}) {
            for (int i = 0; i < PRES_LEVELS; i++) pres.level[i] = level;
            pres.note[1] = note;
            pres.note[2] = note;
            pres.t = 90000;
            pres_ComposeFrame();  // must stay inside the point table (checked by the sanitizer build)
        }
    }
}

}  // namespace
