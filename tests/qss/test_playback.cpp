// What the listener hears: OpenAL Soft's loopback device mixes the output at the test's own pace (each piece
// once the player has refilled its queue), and the recording is compared with oggdec's decode of the same
// file: the whole stream without gap, repeat or glitch at any buffer boundary, seeks that continue exactly at
// their target, a loop joined without a gap, short streams played out, mono, pause, a fade on stop, and a
// source that ran dry. A busy machine slows the test down but does not change what it hears.
#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "qsstest.h"

using namespace qsstest;

namespace {

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureDir();
        framework = new Framework("qss-playback");
        ASSERT_EQ(_QSS_InitLoopback(QSS_MODE_DEFAULT), 0);
        rec.channels = 2;
        rec.rate = RATE;
    }
    void TearDown() override {
        if (music != nullptr) QSS_FreeMusic(music);
        QSS_Done();
        delete framework;
    }
    // Starts the fixture; nothing is heard before the test plays the device on.
    void start(const std::string &name, int32 loop = 0) {
        music = QSS_NewMusic(QSS_TYPE_VORBIS, oggPath(name).c_str(), 0);
        ASSERT_NE(music, nullptr);
        QSS_SetMusicLoop(music, loop);
        ASSERT_EQ(QSS_PlayMusic(music), 0);
    }
    // Ends the music and the device, and returns what was played.
    void finish() {
        QSS_StopMusic(music);
        QSS_FreeMusic(music);
        music = nullptr;
        renderInto(rec, RATE / 10);  // what the device plays after the stop: silence
        QSS_Done();

    }
    bool play(double seconds) { return playFor(rec, music, (size_t)(seconds * RATE)); }

    Framework *framework = nullptr;
    QSS_Music_p music = nullptr;
    Recording rec;
};

TEST_F(Playback, TheWholeStereoStreamIsPlayedExactlyOnceToItsEnd) {
    std::vector<int16_t> ref = reference("stereo20");
    size_t frames = ref.size() / 2;
    start("stereo20");
    ASSERT_TRUE(playToEnd(rec, music, frames + RATE)) << "the player did not end by itself";
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t matched = matchLength(rec, (size_t)begin, ref, 0);
    EXPECT_EQ(matched, frames) << "first difference at frame " << matched << " (buffer " << matched / STEREO_BUFFER_FRAMES
                               << ", frame " << matched % STEREO_BUFFER_FRAMES << " in it)";
    // Nothing is repeated after the end: the rest of the recording is silence.
    size_t after = (size_t)begin + matched;
    EXPECT_EQ(silentLength(rec, after), rec.frames() - after);
}

// A seek request taken at the next refill: the queued buffers play out, then the stream goes on exactly at the
// requested position.
struct SeekCase {
    const char *what;
    bool inMilliseconds;
    int32 request;       // milliseconds or bytes
    size_t targetFrame;  // the frame the music continues from
};

void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.what; }

class Seeking : public Playback, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seeking, ContinuesExactlyAtTheTargetAfterTheQueuedBuffers) {
    const SeekCase &c = GetParam();
    std::vector<int16_t> ref = reference("stereo20");
    start("stereo20");
    ASSERT_TRUE(play(1.5));
    ASSERT_EQ(c.inMilliseconds ? QSS_SeekMusicTime(music, c.request) : QSS_SeekMusic(music, c.request), 0);
    ASSERT_TRUE(play(2.5));
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t before = matchLength(rec, (size_t)begin, ref, 0);
    EXPECT_GT(before, (size_t)RATE) << "the first second was not played as decoded";
    EXPECT_EQ(before % STEREO_BUFFER_FRAMES, 0u) << "the jump is not at a buffer boundary";
    size_t after = matchLength(rec, (size_t)begin + before, ref, c.targetFrame);
    EXPECT_GT(after, (size_t)RATE) << "after the jump the music does not continue at frame " << c.targetFrame;
}

INSTANTIATE_TEST_SUITE_P(Requests, Seeking,
                         ::testing::Values(SeekCase{"to7500ms", true, 7500, 7500 * RATE / 1000},
                                           SeekCase{"to0msRestarts", true, 0, 0},
                                           SeekCase{"toByte4s", false, 4 * RATE * 4, 4 * RATE}),
                         [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.what); });

TEST_F(Playback, ALoopJoinsTheEndToTheStartWithoutAGap) {
    std::vector<int16_t> ref = reference("loop13");  // 1.3 s: its last buffer is a partial one
    size_t frames = ref.size() / 2;
    ASSERT_NE(frames % STEREO_BUFFER_FRAMES, 0u);
    start("loop13", 1);
    ASSERT_TRUE(play(3.8));
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PLAYING);
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t matched = matchLength(rec, (size_t)begin, ref, 0, true);
    EXPECT_GT(matched, 2 * frames + RATE / 2) << "the loop broke at frame " << matched % frames << " of round "
                                              << matched / frames;
}

TEST_F(Playback, AStreamShorterThanTheRingIsPlayedOut) {
    std::vector<int16_t> ref = reference("short05");
    start("short05");
    ASSERT_TRUE(playToEnd(rec, music, 2 * RATE));
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    EXPECT_EQ(matchLength(rec, (size_t)begin, ref, 0), ref.size() / 2);
}

TEST_F(Playback, MonoIsPlayedOnBothChannelsWithOneGain) {
    std::vector<int16_t> mono = reference("mono3");
    start("mono3");
    ASSERT_TRUE(playToEnd(rec, music, 5 * RATE));
    finish();
    long begin = findStart(rec, mono, 1);
    ASSERT_GE(begin, 0);
    // The mixer pans a mono source to the middle: both channels carry the same samples at one fixed gain.
    double cross = 0, energy = 0;
    for (size_t i = 0; i < mono.size() && (size_t)begin + i < rec.frames(); i++) {
        cross += rec.at(begin + i, 0) * mono[i];
        energy += (double)mono[i] * mono[i];
    }
    double gain = cross / energy;
    EXPECT_GT(gain, 0.3);
    EXPECT_LE(gain, 1.0);
    std::vector<int16_t> asStereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); i++) asStereo[2 * i] = asStereo[2 * i + 1] = mono[i];
    EXPECT_EQ(matchLength(rec, (size_t)begin, asStereo, 0, false, gain), mono.size());
}

TEST_F(Playback, PauseHoldsTheMusicAndResumeContinuesWhereItStopped) {
    std::vector<int16_t> ref = reference("stereo20");
    start("stereo20");
    ASSERT_TRUE(play(1.5));
    ASSERT_EQ(QSS_PauseMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PAUSE);
    ASSERT_TRUE(play(0.3));
    int64 heldAt = QSS_GetMusicPos(music);
    ASSERT_TRUE(play(0.7));
    EXPECT_EQ(QSS_GetMusicPos(music), heldAt) << "the decoder ran on during the pause";
    ASSERT_EQ(QSS_PauseMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PAUSE);
    ASSERT_TRUE(play(2.0));
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t before = matchLength(rec, (size_t)begin, ref, 0);
    EXPECT_GT(before, (size_t)RATE);
    size_t resume = (size_t)begin + before;
    size_t quiet = silentLength(rec, resume);
    EXPECT_GT(quiet, (size_t)RATE / 2) << "no pause was heard";
    EXPECT_GT(matchLength(rec, resume + quiet, ref, before), (size_t)RATE) << "resume did not continue at frame "
                                                                            << before;
}

// Energy of both channels over [from, to) of the recording, and of the reference frames played there.
static void levels(const Recording &rec, const std::vector<int16_t> &ref, long begin, size_t from, size_t to,
                   double &played, double &original) {
    played = original = 0;
    for (size_t f = from; f < to; f++)
        for (int c = 0; c < 2; c++) {
            double r = ref[(f - (size_t)begin) * 2 + c];
            played += rec.at(f, c) * rec.at(f, c);
            original += r * r;
        }
}

// Stops the music while a second thread plays the device on in 1 ms pieces: each piece at once when the
// player has taken a step down, else after a short wait (the player may be waiting for more sound to be
// played). A player that is late only stretches the fade in this recording; it never shortens it.
void stopWhilePlaying(Recording &rec, QSS_Music_p music) {
    auto sounding = [&] {
        ALint state = 0;
        alGetSourcei(music->source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    std::thread device([&] {
        float rendered = QSS_GetMusicVolume(music);
        while (sounding()) {
            testutil::waitUntil([&] { return QSS_GetMusicVolume(music) != rendered || rendered == 0.0f; }, 0.02);
            rendered = QSS_GetMusicVolume(music);
            renderInto(rec, RATE / 1000);
        }
    });
    QSS_StopMusic(music);
    device.join();
}

TEST_F(Playback, StoppingWhileItSoundsFadesOutInsteadOfCutting) {
    std::vector<int16_t> ref = reference("stereo20");
    const double gain = 0.8;
    start("stereo20");
    ASSERT_EQ(QSS_SetMusicVolume(music, (float)gain), 0);
    ASSERT_TRUE(play(1.5));
    stopWhilePlaying(rec, music);
    EXPECT_FLOAT_EQ(QSS_GetMusicVolume(music), (float)gain) << "the fade did not give the music its gain back";
    finish();
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t fadeFrom = (size_t)begin + matchLength(rec, (size_t)begin, ref, 0, false, gain);
    size_t last = rec.frames();
    while (last > fadeFrom && silentLength(rec, last - 1) > 0) last--;  // first frame of the closing silence
    ASSERT_GT(fadeFrom, (size_t)begin + RATE);
    ASSERT_LT(last, (size_t)begin + ref.size() / 2) << "the music was not stopped early";
    EXPECT_GE(last - fadeFrom, (size_t)RATE * 3 / 1000) << "the sound was cut, not faded";
    EXPECT_LE(last - fadeFrom, (size_t)RATE / 5) << "the fade lasts too long";
    // Block by block (1 ms) the sound only gets quieter than the music, and its last millisecond is faint.
    const size_t block = RATE / 1000;
    double previous = 1.0;
    for (size_t f = fadeFrom; f + block <= last; f += block) {
        double played, original;
        levels(rec, ref, begin, f, f + block, played, original);
        double ratio = original > 0 ? std::sqrt(played / original) / gain : 0.0;
        EXPECT_LE(ratio, previous + 0.1) << "the level rose again " << (f - fadeFrom) * 1000 / RATE << " ms into the fade";
        previous = std::min(previous, ratio);
    }
    double played, original;
    levels(rec, ref, begin, last - block, last, played, original);
    EXPECT_LT(std::sqrt(played / original) / gain, 0.3) << "the sound still ended abruptly";
}

// The player, interrupted by the signal, holds still until the test lets it go on.
sem_t held, released;

void stall(int) {
    sem_post(&held);
    while (sem_wait(&released) != 0) {
    }
}

TEST_F(Playback, ASourceThatRanDryIsStartedAgainAndLosesNothing) {
    std::vector<int16_t> ref = reference("stereo20");
    sem_init(&held, 0, 0);
    sem_init(&released, 0, 0);
    struct sigaction action = {}, previous = {};
    action.sa_handler = stall;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    start("stereo20");
    ASSERT_TRUE(play(1.0));
    ASSERT_EQ(pthread_kill(music->thread->handle, SIGUSR1), 0);
    ASSERT_TRUE(testutil::waitUntil([] { return sem_trywait(&held) == 0; }, 20.0)) << "the player was not held";
    renderInto(rec, RATE);  // longer than the ring lasts: the source runs dry while the player is held
    sem_post(&released);
    ASSERT_TRUE(play(3.0));
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PLAYING);
    finish();
    sigaction(SIGUSR1, &previous, nullptr);
    sem_destroy(&held);
    sem_destroy(&released);
    long begin = findStart(rec, ref, 2);
    ASSERT_GE(begin, 0);
    size_t before = matchLength(rec, (size_t)begin, ref, 0);
    EXPECT_EQ(before % STEREO_BUFFER_FRAMES, 0u) << "the source did not run dry at a buffer's end";
    size_t resume = (size_t)begin + before;
    size_t quiet = silentLength(rec, resume);
    EXPECT_GT(quiet, (size_t)RATE / 8) << "the stall was not heard: the source never ran dry";
    EXPECT_GT(matchLength(rec, resume + quiet, ref, before), (size_t)RATE)
        << "after running dry the music did not go on from frame " << before;
}

}  // namespace
