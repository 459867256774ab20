// The stream layer over the file layer: decodes equal oggdec's, sample for sample, from loose files and from
// pack members; seeks land on their frame; null handles are refused; damaged streams that still open play
// to an end instead of hanging or crashing.
#include <gtest/gtest.h>

#include "qsstest.h"

using namespace qsstest;

namespace {

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureDir();
        framework = new Framework("qss-stream");
    }
    void TearDown() override { delete framework; }
    static std::vector<int16_t> samples(const void *data, size_t bytes) {
        std::vector<int16_t> out(bytes / 2);
        memcpy(out.data(), data, out.size() * 2);
        return out;
    }
    Framework *framework = nullptr;
};

TEST_F(Stream, ReadAllEqualsOggdecForMonoAndStereo) {
    for (const char *name : {"mono3", "stereo20", "short05"}) {
        SCOPED_TRACE(name);
        std::vector<int16_t> ref = reference(name);
        int32 blocks = SYS_MemCount();
        Vorbis_p vorbis = Vorbis_Open(oggPath(name).c_str());
        ASSERT_NE(vorbis, nullptr);
        EXPECT_EQ(vorbis->size, (int32)(ref.size() * 2));
        EXPECT_EQ(Vorbis_Size(vorbis), (int64)(ref.size() * 2));
        void *all = Vorbis_ReadAll(vorbis);
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(samples(all, ref.size() * 2) == ref);
        SYS_MemFree(&all);
        Vorbis_Close(vorbis);
        EXPECT_EQ(SYS_MemCount(), blocks);
        EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
    }
}

TEST_F(Stream, SeeksLandOnTheirFrameAndTellReportsIt) {
    std::vector<int16_t> ref = reference("stereo20");
    Vorbis_p vorbis = Vorbis_Open(oggPath("stereo20").c_str());
    ASSERT_NE(vorbis, nullptr);
    struct {
        const char *what;
        bool inMilliseconds;
        int32 request;
        size_t frame;
    } cases[] = {{"7500 ms", true, 7500, 330750}, {"0 ms", true, 0, 0}, {"bytes of 4 s", false, 4 * RATE * 4, 176400},
                 {"odd byte count", false, 1000003, 250000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.inMilliseconds ? Vorbis_TimeSeek(vorbis, c.request) : Vorbis_Seek(vorbis, c.request), 0);
        EXPECT_EQ(Vorbis_Tell(vorbis), (int64)c.frame * 4);
        EXPECT_DOUBLE_EQ(Vorbis_TimeTell(vorbis), (double)c.frame / RATE);
        std::vector<int16_t> got(8192);
        int32 filled = 0;
        while (filled < 16384) {
            int32 n = Vorbis_Read(vorbis, (char *)got.data() + filled, 16384 - filled);
            ASSERT_GT(n, 0);
            filled += n;
        }
        EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin() + c.frame * 2));
    }
    EXPECT_LT(Vorbis_TimeSeek(vorbis, 25000), 0) << "a seek past the end is refused by the decoder";
    Vorbis_Close(vorbis);
}

TEST_F(Stream, NullHandlesAreRefused) {
    char buffer[16];
    EXPECT_EQ(Vorbis_Open(nullptr), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(Vorbis_Read(nullptr, buffer, 16), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(Vorbis_ReadAll(nullptr), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(Vorbis_Seek(nullptr, 0), -1);
    EXPECT_EQ(Vorbis_TimeSeek(nullptr, 0), -1);
    EXPECT_EQ(Vorbis_Tell(nullptr), -1);
    EXPECT_EQ(Vorbis_Size(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    Vorbis_Close(nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

TEST_F(Stream, MissingFileGivesCode1) {
    EXPECT_EQ(Vorbis_Open("no-such-file.ogg"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
}

// Pack members, compressed and raw, decode exactly like the loose file; a loose file of the same name wins.
TEST_F(Stream, PackMembersDecodeLikeTheLooseFile) {
    std::string list = "packed.ogg " + oggPath("stereo20") + "\nstored.ogg " + oggPath("mono3") + " raw\n";
    testutil::writeFile("members.txt", list);
    std::string tool = binaryDir() + "/qlpack create music.dat members.txt >qlpack.out 2>&1";
    ASSERT_EQ(system(tool.c_str()), 0) << "the pack tool failed: " << testutil::readFile("qlpack.out");
    ASSERT_EQ(SYS_FilePackOpen("music.dat"), 0);
    SYS_List_p openBefore = SYS_FileGetOpenList();  // the archive itself stays open
    for (const auto &member : {std::make_pair("packed.ogg", "stereo20"), std::make_pair("stored.ogg", "mono3")}) {
        SCOPED_TRACE(member.first);
        std::vector<int16_t> ref = reference(member.second);
        Vorbis_p vorbis = Vorbis_Open(member.first);
        ASSERT_NE(vorbis, nullptr) << "code " << errGetLastError();
        void *all = Vorbis_ReadAll(vorbis);
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(samples(all, ref.size() * 2) == ref);
        EXPECT_EQ(Vorbis_TimeSeek(vorbis, 1000), 0);
        std::vector<int16_t> got(4096);
        int32 n = Vorbis_Read(vorbis, got.data(), 4096);
        ASSERT_GT(n, 0);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n / 2, ref.begin() + (size_t)RATE * vorbis->channels));
        SYS_MemFree(&all);
        Vorbis_Close(vorbis);
    }
    EXPECT_EQ(SYS_FileGetOpenList(), openBefore);
}

// A stream damaged after its headers opens, but its music ends: the player neither hangs nor crashes.
TEST_F(Stream, DamagedStreamsThatOpenStillPlayToAnEnd) {
    useWaveOutput();
    ASSERT_EQ(QSS_Init(QSS_MODE_DEFAULT), 0);
    std::string whole = testutil::readFile(oggPath("short05"));
    struct {
        const char *what;
        std::string data;
    } cases[] = {
        {"truncated in the middle", whole.substr(0, whole.size() / 2)},
        {"truncated late", whole.substr(0, whole.size() * 3 / 4)},
        {"smashed middle", whole.substr(0, whole.size() / 3) + std::string(4000, '\x55') +
                               whole.substr(whole.size() / 3 + 4000)},
        {"garbage tail", whole + std::string(3000, '\xA7')},
    };
    int32 blocks = SYS_MemCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::writeFile("damaged.ogg", c.data);
        QSS_Music_p music = QSS_NewMusic(QSS_TYPE_VORBIS, "damaged.ogg", 0);
        if (music == nullptr) {
            EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
            continue;
        }
        void *all = Vorbis_ReadAll(music->stream);
        if (music->stream->size > 0) {
            EXPECT_NE(all, nullptr);
        } else {
            EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG) << "an empty stream has nothing to read whole";
        }
        SYS_MemFree(&all);
        QSS_SeekMusicTime(music, 0);
        ASSERT_EQ(QSS_PlayMusic(music), 0);
        EXPECT_TRUE(waitForState(music, QSS_STATE_ENDED, 5000)) << "the player did not come to an end";
        EXPECT_EQ(QSS_FreeMusic(music), 0);
    }
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
    QSS_Done();
}

}  // namespace
