// The device and music layers: mode codes, a device that does not open, creation and its refusals (nothing
// leaked, nothing left open), null handles, the controls, and the player's lifecycle: one player per music,
// stop, free, reclaim of an ended or paused player, decoder position, log lines.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <functional>

#include "qsstest.h"

using namespace qsstest;

namespace {

// Gives each test an open device, a log to search and a baseline of tracked memory blocks. A test
// that frees what it opened can therefore compare SYS_MemCount() with blocks at its end and expect
// equality.
class Music : public ::testing::Test {
protected:
    // The order matters: the output is chosen before QSS_Init opens the device, and the baseline
    // is taken after it, so that blocks held by the open device do not count as leaks of a music.
    void SetUp() override {
        fixtureDir();
        useWaveOutput();
        framework = new Framework("qss-music");
        ASSERT_EQ(QSS_Init(QSS_MODE_DEFAULT), 0);
        blocks = SYS_MemCount();
    }
    // Undoes SetUp in reverse, closing the device while the framework still exists. gtest runs
    // this even when the assertion in SetUp failed.
    void TearDown() override {
        QSS_Done();
        delete framework;
    }
    // The caller owns the result and frees it before the test ends. An EXPECT in a helper does not
    // stop the test, so callers still assert that the pointer is not null before using it.
    QSS_Music_p open(const std::string &fixture) {
        QSS_Music_p music = QSS_NewMusic(QSS_TYPE_VORBIS, oggPath(fixture).c_str(), 0);
        EXPECT_NE(music, nullptr) << "code " << errGetLastError();
        return music;
    }
    // Asks OpenAL itself rather than the music's own state, so that the two can be checked against
    // each other. The start value -1 keeps a failed query from passing as an empty queue, which
    // reads 0.
    ALint sourceInt(QSS_Music_p music, ALenum what) {
        ALint value = -1;
        alGetSourcei(music->source, what, &value);
        return value;
    }

    Framework *framework = nullptr;
    int32 blocks = 0;
};

/* ---- device ---- */

struct ModeCase {
    const char *what;
    // The second lowest byte selects the channels and the lowest byte the rate: 0x204 is stereo at
    // 48000, 0x102 mono at 22050.
    int32 mode;
    int32 result;
    // Compared on success too, where it must be 0.
    int32 code;
    // Left at 0 for refused modes, where the test returns before it reads a frequency.
    ALCint frequency;  // of the opened device
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ModeCase;
// without it a failing case is printed as raw bytes.
void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.what; }

// Leaves QSS_Init to the test body, since its result is what is being checked. TearDown calls
// QSS_Done after refused modes as well, so QSS_Done has to cope with a device that was never
// opened.
class DeviceModes : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { useWaveOutput(); }
    void TearDown() override { QSS_Done(); }
};

TEST_P(DeviceModes, OpenWithTheRateOrRefuseWithoutOpeningAnything) {
    const ModeCase &c = GetParam();
    EXPECT_EQ(QSS_Init(c.mode), c.result);
    EXPECT_EQ(errGetLastError(), c.code);
    ALCcontext *context = alcGetCurrentContext();
    // A refused mode must leave no current context, and without one there is no device to ask for
    // its frequency.
    if (c.result != 0) {
        EXPECT_EQ(context, nullptr);
        return;
    }
    ASSERT_NE(context, nullptr);
    ALCint frequency = 0;
    // Reads the rate from the device behind the current context, which is what OpenAL really mixes
    // at and not merely what was requested.
    alcGetIntegerv(alcGetContextsDevice(context), ALC_FREQUENCY, 1, &frequency);
    EXPECT_EQ(frequency, c.frequency);
}

// The accepted cases cover both channel counts and three rates. 0x7A5B0203 has the low half 0x0203
// and so must open exactly like stereo at 44100. The refused ones put one byte out of range while
// the other stays valid, so each check is tried by itself.
INSTANTIATE_TEST_SUITE_P(Codes, DeviceModes,
                         ::testing::Values(ModeCase{"stereo44100", QSS_MODE_DEFAULT, 0, 0, 44100},
                                           ModeCase{"stereo48000", 0x204, 0, 0, 48000},
                                           ModeCase{"mono22050", 0x102, 0, 0, 22050},
                                           ModeCase{"highBitsIgnored", 0x7A5B0203, 0, 0, 44100},
                                           ModeCase{"channelCode0", 0x003, -1, ERR_INVALID_ARG, 0},
                                           ModeCase{"channelCode3", 0x303, -1, ERR_INVALID_ARG, 0},
                                           ModeCase{"rateCode0", 0x200, -1, ERR_INVALID_ARG, 0},
                                           ModeCase{"rateCode7", 0x207, -1, ERR_INVALID_ARG, 0}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.what); });

TEST(DeviceFailure, ADeviceThatDoesNotOpenFailsInit) {
    // OpenAL reads its back-end list once per process: the check runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Assertions made in the child process would not reach the parent, so the child folds its
    // checks into the exit code and prints both values to standard error, where the pattern is
    // matched.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            int32 result = QSS_Init(QSS_MODE_DEFAULT);
            int32 code = errGetLastError();
            fprintf(stderr, "result %d code %d\n", result, code);
            exit(result == -1 && code == ERR_NOT_FOUND && alcGetCurrentContext() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "result -1 code 1");
}

/* ---- creation ---- */

TEST_F(Music, MonoAndStereoGetTheirFormatAndAStoppedFreshState) {
    struct {
        const char *fixture;
        ALenum format;
        int32 channels;
    } cases[] = {{"mono3", AL_FORMAT_MONO16, 1}, {"stereo20", AL_FORMAT_STEREO16, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        QSS_Music_p music = open(c.fixture);
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(music->format, c.format);
        EXPECT_EQ(music->stream->channels, c.channels);
        EXPECT_EQ(music->stream->rate, RATE);
        EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_STOPPED);
        EXPECT_EQ(QSS_GetMusicLoop(music), 0);
        // No thread exists until QSS_PlayMusic, and both request words start at "none", so a first
        // player does not jump.
        EXPECT_EQ(music->thread, nullptr);
        EXPECT_EQ(music->seekMs.load(), QSS_SEEK_NONE);
        EXPECT_EQ(music->seekBytes.load(), QSS_SEEK_NONE);
        EXPECT_STREQ(music->name, oggPath(c.fixture).c_str());
        // Freed inside the loop, so the checks after it cover both formats at once.
        EXPECT_EQ(QSS_FreeMusic(music), 0);
    }
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
}

// Inputs that are refused: the code, the log line that names the reason, nothing left allocated or open.
struct Refusal {
    const char *what;
    // Runs inside the test and not when the cases are registered, because the framework's
    // directory exists only once SetUp has run.
    std::function<std::string(const std::string &dir)> makeFile;  // returns the name to open
    int32 type;
    int32 fromMemory;
    int32 code;
    // Empty when no log line is checked.
    std::string logged;  // a fragment of the log line; "%s" stands for the name
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.what; }

// Writes the first keep bytes of stereo20 to a new file, with smashLength bytes from smashAt on
// replaced by a fixed pattern, so every run sees the same damage. With keep 90 and no smashing the
// file is just cut; with 300000, 100, 3000 the bytes 100 to 3099 are overwritten, which spares the
// 58-byte first Ogg page and ruins the headers after it.
std::string damagedCopy(const std::string &dir, const std::string &name, size_t keep, size_t smashAt, size_t smashLength) {
    std::string data = testutil::readFile(oggPath("stereo20")).substr(0, keep);
    for (size_t i = smashAt; i < smashAt + smashLength && i < data.size(); i++) data[i] = (char)(0x5A ^ i);
    testutil::writeFile(dir + "/" + name, data);
    return dir + "/" + name;
}

// Music already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Refused : public Music, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WithItsCodeAndLogLineAndNothingLeft) {
    const Refusal &c = GetParam();
    std::string name = c.makeFile(framework->dir.path());
    // Taken again after makeFile, so that only what QSS_NewMusic itself leaves behind can change
    // the count.
    blocks = SYS_MemCount();
    EXPECT_EQ(QSS_NewMusic(c.type, name.c_str(), c.fromMemory), nullptr);
    EXPECT_EQ(errGetLastError(), c.code);
    EXPECT_EQ(SYS_MemCount(), blocks) << "a refused music left tracked blocks behind";
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr) << "a refused music left its file open";
    if (c.logged.empty()) return;
    std::string expected = c.logged;
    size_t at = expected.find("%s");
    // Puts the real path in place of the two characters "%s", so the log must name the very file
    // that was refused.
    if (at != std::string::npos) expected.replace(at, 2, name);
    EXPECT_NE(framework->log().find(expected), std::string::npos) << "missing log line: " << expected;
}

// The fragments start at the bracket that closes the source position, which keeps line numbers out
// of the comparison. A file that exists but cannot be decoded gives the same code as a missing
// one. sixChannels differs: its stream opens properly and is refused only afterwards, so that path
// has to close a file and release a stream it already holds.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    ::testing::Values(
        Refusal{"fromMemory", [](const std::string &) { return oggPath("stereo20"); }, 0, 1, QSS_ERR_NOT_IMPLEMENTED,
                "]  ! Sorry, loading from memory not implemented."},
        Refusal{"unknownKind", [](const std::string &) { return oggPath("stereo20"); }, 1, 0, ERR_INVALID_ARG, ""},
        Refusal{"missingFile", [](const std::string &dir) { return dir + "/missing.ogg"; }, 0, 0, ERR_NOT_FOUND,
                "]  ! error when tried to loading vorbis file: %s -> 1"},
        Refusal{"emptyFile",
                [](const std::string &dir) {
                    testutil::writeFile(dir + "/empty.ogg", "");
                    return dir + "/empty.ogg";
                },
                0, 0, ERR_NOT_FOUND, "]  ! error when tried to loading vorbis file: %s -> 1"},
        Refusal{"notOgg",
                [](const std::string &dir) {
                    // Long enough to be read, but without the "OggS" mark that begins an Ogg page.
                    testutil::writeFile(dir + "/text.ogg", std::string(5000, 'x'));
                    return dir + "/text.ogg";
                },
                0, 0, ERR_NOT_FOUND, "]  ! error when tried to loading vorbis file: %s -> 1"},
        Refusal{"truncatedHeaders", [](const std::string &dir) { return damagedCopy(dir, "cut.ogg", 90, 0, 0); }, 0, 0,
                ERR_NOT_FOUND, "]  ! error when tried to loading vorbis file: %s -> 1"},
        Refusal{"smashedSetupHeader",
                [](const std::string &dir) { return damagedCopy(dir, "smashed.ogg", 300000, 100, 3000); }, 0, 0,
                ERR_NOT_FOUND, "]  ! error when tried to loading vorbis file: %s -> 1"},
        Refusal{"sixChannels", [](const std::string &) { return oggPath("six1"); }, 0, 0, ERR_INVALID_ARG,
                "] [QSS_NewMusic] too many channels (6)..."}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.what); });

/* ---- null handles and controls ---- */

TEST_F(Music, EveryOperationRefusesANullHandle) {
    // The int64 return type lets calls with 32-bit and 64-bit results share one table.
    std::vector<std::pair<const char *, std::function<int64()>>> calls = {
        {"PlayMusic", [] { return QSS_PlayMusic(nullptr); }},
        {"StopMusic", [] { return QSS_StopMusic(nullptr); }},
        {"FreeMusic", [] { return QSS_FreeMusic(nullptr); }},
        {"PauseMusic", [] { return QSS_PauseMusic(nullptr); }},
        {"GetMusicState", [] { return QSS_GetMusicState(nullptr); }},
        {"SetMusicLoop", [] { return QSS_SetMusicLoop(nullptr, 1); }},
        {"GetMusicLoop", [] { return QSS_GetMusicLoop(nullptr); }},
        {"SetMusicVolume", [] { return QSS_SetMusicVolume(nullptr, 0.5f); }},
        {"SeekMusic", [] { return QSS_SeekMusic(nullptr, 0); }},
        {"SeekMusicTime", [] { return QSS_SeekMusicTime(nullptr, 0); }},
        {"GetMusicPos", [] { return QSS_GetMusicPos(nullptr); }},
        {"GetMusicTime", [] { return QSS_GetMusicTime(nullptr); }},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.first);
        // A marker value, so that the code left by the previous call cannot pass for one set by
        // this call.
        errSetLastError(77);
        EXPECT_EQ(call.second(), -1);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    }
    // Kept out of the table because it returns a float.
    EXPECT_EQ(QSS_GetMusicVolume(nullptr), -1.0f);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

TEST_F(Music, VolumeLoopAndSeekRequestsAreCheckedAndStored) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(QSS_SetMusicVolume(music, 0.5f), 0);
    EXPECT_FLOAT_EQ(QSS_GetMusicVolume(music), 0.5f);
    // NaN compares false with everything, so a range check that only looks for values below 0 or
    // above 1 would let it through. Each refusal must also leave the stored 0.5 untouched.
    for (float bad : {1.5f, -0.1f, std::nanf("")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QSS_SetMusicVolume(music, bad), -1);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
        EXPECT_FLOAT_EQ(QSS_GetMusicVolume(music), 0.5f);
    }
    // Both ends of the range are allowed.
    EXPECT_EQ(QSS_SetMusicVolume(music, 1.0f), 0);
    EXPECT_EQ(QSS_SetMusicVolume(music, 0.0f), 0);

    EXPECT_EQ(QSS_SetMusicLoop(music, 1), 0);
    EXPECT_EQ(QSS_GetMusicLoop(music), 1);
    EXPECT_EQ(QSS_SetMusicLoop(music, 0), 0);
    EXPECT_EQ(QSS_GetMusicLoop(music), 0);

    // No player runs here, so nothing takes the requests and the stored words can be read back
    // exactly. Milliseconds and bytes have separate words: the later byte request does not replace
    // the 7500.
    EXPECT_EQ(QSS_SeekMusicTime(music, 7500), 0);
    EXPECT_EQ(music->seekMs.load(), 7500);
    EXPECT_EQ(QSS_SeekMusic(music, 4096), 0);
    EXPECT_EQ(music->seekBytes.load(), 4096);
    // The request word keeps -1 for "none": a negative request is refused rather than silently lost.
    EXPECT_EQ(QSS_SeekMusicTime(music, -5), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(QSS_SeekMusic(music, -4), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(music->seekMs.load(), 7500);
    QSS_FreeMusic(music);
}

/* ---- lifecycle ---- */

TEST_F(Music, StopOnANeverPlayedMusicKeepsItStopped) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    // There is no thread to end here, and stopping still counts as success.
    EXPECT_EQ(QSS_StopMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_STOPPED);
    EXPECT_EQ(QSS_FreeMusic(music), 0);
    EXPECT_EQ(SYS_MemCount(), blocks);
}

TEST_F(Music, PlayTwiceStartsOnePlayerAndStopEndsIt) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    SYS_Thread_p player = music->thread;
    ASSERT_NE(player, nullptr);
    // The second call succeeds without effect: the thread pointer must stay the same, and the log
    // must show one thread created.
    EXPECT_EQ(QSS_PlayMusic(music), 0);
    EXPECT_EQ(music->thread, player);
    ASSERT_TRUE(waitUntilSounding(music));
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PLAYING);
    EXPECT_EQ(sourceInt(music, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(QSS_StopMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_STOPPED);
    EXPECT_EQ(music->thread, nullptr);
    EXPECT_NE(sourceInt(music, AL_SOURCE_STATE), AL_PLAYING);
    // Stopping must also take the buffers off the source, not just silence it.
    EXPECT_EQ(sourceInt(music, AL_BUFFERS_QUEUED), 0);
    // Read after QSS_StopMusic, when the player has ended and its last line is written.
    std::string log = framework->log();
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] start playing..."), 1u);
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] prefilled buffers: 4"), 1u);
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] stop playing..."), 1u);
    EXPECT_EQ(count(log, "create thread: \"QSS Music Player\""), 1u);
    EXPECT_EQ(count(log, "thread created: \"QSS Music Player\" (priority: 2)"), 1u);
    EXPECT_EQ(QSS_FreeMusic(music), 0);
    EXPECT_EQ(SYS_MemCount(), blocks);
}

TEST_F(Music, FreeWhilePlayingStopsThePlayerAndReleasesEverything) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    ASSERT_TRUE(waitUntilSounding(music));
    EXPECT_EQ(QSS_FreeMusic(music), 0);
    // No QSS_StopMusic came before: QSS_FreeMusic itself has to end the running player before it
    // releases the stream that player reads.
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
}

TEST_F(Music, AnEndedPlayerIsReclaimedBeforeTheMusicPlaysAgain) {
    QSS_Music_p music = open("short05");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    ASSERT_TRUE(waitForState(music, QSS_STATE_ENDED, 5000));
    EXPECT_NE(music->thread, nullptr);  // ended, still to be reclaimed
    // The decoder stands at the end: seek back so the second run plays the stream again.
    EXPECT_EQ(QSS_SeekMusicTime(music, 0), 0);
    // The old thread record is still held at this point; QSS_PlayMusic has to release it before it
    // stores a new one, or the block count at the end would be too high.
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PLAYING);
    ASSERT_TRUE(waitForState(music, QSS_STATE_ENDED, 5000));
    std::string log = framework->log();
    // The short stream fills three buffers where stereo20 fills four. Seeing 3 twice shows that
    // the second run decoded the stream from its start again.
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] prefilled buffers: 3"), 2u);
    // The log was copied before QSS_FreeMusic, so this one line belongs to the first player.
    EXPECT_EQ(count(log, "[SYS_ThreadKill] terminate thread: \"QSS Music Player\""), 1u);
    EXPECT_EQ(QSS_FreeMusic(music), 0);
    EXPECT_EQ(SYS_MemCount(), blocks) << "a player thread record was left behind";
}

TEST_F(Music, PlayOnAPausedMusicReplacesItsPlayer) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    ASSERT_TRUE(waitUntilSounding(music));
    ASSERT_EQ(QSS_PauseMusic(music), 0);
    EXPECT_EQ(sourceInt(music, AL_SOURCE_STATE), AL_PAUSED);
    // Play does not resume a paused music: it ends the waiting player and starts another. Hence
    // two "start playing" lines but one "stop playing", as the new player is still running when
    // the log is read.
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    EXPECT_EQ(QSS_GetMusicState(music), QSS_STATE_PLAYING);
    EXPECT_TRUE(waitUntilSounding(music)) << "the new player did not start the source";
    std::string log = framework->log();
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] start playing..."), 2u);
    EXPECT_EQ(count(log, "[_QSS_MusicPlayer] stop playing..."), 1u) << "the paused player was not ended first";
    EXPECT_EQ(QSS_FreeMusic(music), 0);
    EXPECT_EQ(SYS_MemCount(), blocks);
}

TEST_F(Music, PositionIsTheDecodersAndAgreesInBytesAndMilliseconds) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(QSS_GetMusicPos(music), 0);
    EXPECT_EQ(QSS_GetMusicTime(music), 0);
    ASSERT_EQ(QSS_PlayMusic(music), 0);
    ASSERT_TRUE(waitUntilSounding(music));
    // With the player gone the decoder stands still, so the two positions read next describe the
    // same moment.
    QSS_StopMusic(music);
    int64 bytes = QSS_GetMusicPos(music);
    int32 ms = QSS_GetMusicTime(music);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(bytes % (QSS_BUFFER_SIZE), 0) << "the decoder stands after whole buffers";
    // A stereo frame of 16-bit samples takes 4 bytes: 176400 bytes are 44100 frames, or 1000 ms.
    // Fractions of a millisecond are cut off.
    EXPECT_EQ(ms, (int32)(bytes / 4 * 1000 / RATE));
    QSS_FreeMusic(music);
}

// A jump past the end (the presentation's clock can run beyond its soundtrack) ends the music instead of
// leaving it playing where it was.
TEST_F(Music, ASeekPastTheEndEndsTheMusic) {
    for (bool inMilliseconds : {true, false}) {
        SCOPED_TRACE(inMilliseconds ? "milliseconds" : "bytes");
        QSS_Music_p music = open("stereo20");
        ASSERT_NE(music, nullptr);
        ASSERT_EQ(QSS_PlayMusic(music), 0);
        ASSERT_TRUE(waitUntilSounding(music));
        // Both requests mean 60 s in a stream of 20 s; in bytes that is 10584000 against 3528000.
        ASSERT_EQ(inMilliseconds ? QSS_SeekMusicTime(music, 60000) : QSS_SeekMusic(music, 60 * RATE * 4), 0);
        // Keep this wait shorter than the rest of the stream, because a music that ignored the
        // seek would reach the same state at its natural end.
        EXPECT_TRUE(waitForState(music, QSS_STATE_ENDED, 5000)) << "the music went on after a seek past its end";
        QSS_FreeMusic(music);
    }
}

TEST_F(Music, TheDeviceAndStreamAreDescribedInTheLog) {
    QSS_Music_p music = open("stereo20");
    ASSERT_NE(music, nullptr);
    QSS_FreeMusic(music);
    std::string log = framework->log();
    // Fragments that end in a newline fix the whole value, while the others stop before text that
    // depends on the machine or on a source line. The size is that of the decoded sound: 20 s *
    // 44100 frames * 4 bytes = 3528000.
    const char *lines[] = {
        "[qss][QSS.cpp:", "] initialize...\n", "]  - default device: ", "]  - ALC version: 1.",
        "]  - ALC extensions: ", "]  - AL vendor: ", "]  - AL version: ", "]  - AL renderer: ",
        "]  - AL extensions: ", "]  - AL speed of sound: 343.30\n", "[vorbis][Vorbis.cpp:",
        "Vorbis_Open()] stream: ", "]  - channels: 2\n", "]  - rate: 44100Hz\n", "]  - size: 3528000 bytes\n",
    };
    size_t at = 0;
    for (const char *line : lines) {
        // Each search starts where the last fragment was found, which enforces the order. After a
        // miss the position stays, so the remaining fragments are still checked.
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
