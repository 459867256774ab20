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
    // Opens the file and expects its size and its whole decode to be the reference's.
    static void expectDecodes(const std::string &file, const std::vector<int16_t> &ref) {
        Vorbis_p vorbis = Vorbis_Open(file.c_str());
        ASSERT_NE(vorbis, nullptr);
        EXPECT_EQ(vorbis->size, (int32)(ref.size() * 2));
        EXPECT_EQ(Vorbis_Size(vorbis), (int64)(ref.size() * 2));
        void *all = Vorbis_ReadAll(vorbis);
        EXPECT_NE(all, nullptr);
        if (all != nullptr) {
            EXPECT_TRUE(samples(all, ref.size() * 2) == ref);
        }
        SYS_MemFree(&all);
        Vorbis_Close(vorbis);
    }
    Framework *framework = nullptr;
};

TEST_F(Stream, ReadAllEqualsOggdecForMonoAndStereo) {
    for (const char *name : {"mono3", "stereo20", "short05"}) {
        SCOPED_TRACE(name);
        int32 blocks = SYS_MemCount();
        expectDecodes(oggPath(name), reference(name));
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

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, most significant bit first, checksum field as 0).
uint32_t oggCrc(const std::string &page) {
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); i++) {
        crc ^= (uint32_t)(i >= 22 && i < 26 ? 0 : (uint8_t)page[i]) << 24;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Sets the four bytes at `at` (little-endian) and makes the checksum of the page holding them right again.
std::string patchPage(std::string data, size_t at, const std::string &bytes) {
    data.replace(at, bytes.size(), bytes);
    size_t page = data.rfind("OggS", at);
    size_t length = 27 + (uint8_t)data[page + 26];
    for (int i = 0; i < (uint8_t)data[page + 26]; i++) length += (uint8_t)data[page + 27 + i];
    uint32_t crc = oggCrc(data.substr(page, length));
    for (int i = 0; i < 4; i++) data[page + 22 + i] = (char)(crc >> (8 * i));
    return data;
}

// Sets `count` bits of the packed data from bit `bit` of byte `at` on (least significant first, as Vorbis
// packs them) and makes the checksum of the page holding them right again.
std::string patchBits(std::string data, size_t at, int bit, int count, uint32_t value) {
    for (int i = 0; i < count; i++, bit++) {
        size_t byte = at + (size_t)bit / 8;
        uint8_t mask = (uint8_t)(1u << (bit % 8));
        uint8_t changed = (uint8_t)(((value >> i) & 1) ? data[byte] | mask : data[byte] & ~mask);
        data = patchPage(data, byte, std::string(1, (char)changed));
    }
    return data;
}

// Headers libvorbis would trust to its own harm are refused when the stream opens, with code 1: a
// zero-dimension codebook divides by zero or never ends; code lengths that do not make a whole code tree
// (too many short codes, or codes left over) fail only once decoding starts, and the decoder then divides by
// zero on the second try; a rate beyond the 32-bit byte counts turns negative. What opens decodes, seeks and
// decodes again as the player does.
TEST_F(Stream, StreamsWithDamagedHeadersAreRefusedBeforeDecoding) {
    std::string whole = testutil::readFile(oggPath("short05"));
    size_t rate = whole.find("\x01vorbis") + 12;
    size_t firstBook = whole.find("\x05vorbis") + 7 + 1 + 3;  // count byte, then the sync pattern "BCV"
    ASSERT_EQ(whole.substr(firstBook - 3, 3), "BCV");
    // After the dimension (16 bits) and the entry count (24 bits): the ordered and sparse flags, then the first
    // entry's code length less one (5 bits). oggenc's first book is an unordered, dense one of many entries.
    size_t flags = firstBook + 5;
    ASSERT_EQ((uint8_t)whole[flags] & 3, 0) << "the first codebook is not an unordered dense one";
    ASSERT_GT((uint8_t)whole[flags] >> 2 & 31, 1) << "its first code is too short to shorten";
    struct {
        const char *what;
        std::string data;
        bool opens;
    } cases[] = {
        {"checksums made again, nothing changed", patchPage(whole, rate, whole.substr(rate, 4)), true},
        {"first codebook of dimension 0", patchPage(whole, firstBook, std::string(2, '\0')), false},
        {"rate of 2^31 - 1", patchPage(whole, rate, "\xFF\xFF\xFF\x7F"), false},
        {"rate of 2^32 - 1", patchPage(whole, rate, "\xFF\xFF\xFF\xFF"), false},
        {"headers cut", whole.substr(0, firstBook + 20), false},
        {"first codebook with a one-bit first code: too many short codes", patchBits(whole, flags, 2, 5, 0), false},
        {"first codebook with a 32-bit first code: codes left over", patchBits(whole, flags, 2, 5, 31), false},
    };
    int32 blocks = SYS_MemCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::writeFile("headers.ogg", c.data);
        Vorbis_p vorbis = Vorbis_Open("headers.ogg");
        EXPECT_EQ(vorbis != nullptr, c.opens);
        if (vorbis == nullptr) {
            EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
        } else {
            EXPECT_GT(vorbis->rate, 0);
            std::vector<int16_t> buffer(QSS_BUFFER_SIZE / 2);
            for (int pass = 0; pass < 2; pass++) {
                EXPECT_GT(Vorbis_Read(vorbis, buffer.data(), QSS_BUFFER_SIZE), 0);
                Vorbis_TimeSeek(vorbis, 0);
            }
            Vorbis_Close(vorbis);
        }
    }
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
}

// The frame counts come from granule positions in the file: one near 2^62 makes a byte count beyond 64 bits,
// which is held at the largest size instead of overflowing.
TEST_F(Stream, AHugeGranulePositionGivesTheLargestSize) {
    std::string whole = testutil::readFile(oggPath("short05"));
    size_t last = whole.rfind("OggS");
    ASSERT_NE(last, std::string::npos);
    std::string granule("\x01\x00\x00\x00\x00\x00\x00\x40", 8);  // 2^62 + 1, little-endian
    testutil::writeFile("granule.ogg", patchPage(whole, last + 6, granule));
    Vorbis_p vorbis = Vorbis_Open("granule.ogg");
    ASSERT_NE(vorbis, nullptr) << "code " << errGetLastError();
    EXPECT_EQ(vorbis->size, INT32_MAX);
    EXPECT_EQ(Vorbis_Size(vorbis), INT64_MAX);
    Vorbis_Close(vorbis);
}

// A file that goes on with a second stream (a chain, or two files joined) plays its first stream alone: the
// headers of the second are never read (vorbisfile keeps memory of its own when it refuses a later stream's
// headers), and nothing of it is decoded, damaged or not, nor garbage after it.
TEST_F(Stream, AChainedFilePlaysItsFirstStreamOnly) {
    std::string first = testutil::readFile(oggPath("short05")), second = testutil::readFile(oggPath("mono3"));
    size_t firstBook = second.find("\x05vorbis") + 7 + 1 + 3;
    ASSERT_EQ(second.substr(firstBook - 3, 3), "BCV");
    ASSERT_NE(first.substr(14, 4), second.substr(14, 4)) << "the two fixtures share a serial number";
    std::vector<int16_t> ref = reference("short05");
    struct {
        const char *what;
        std::string data;
    } cases[] = {
        {"a second stream follows", first + second},
        {"its setup header is damaged", first + patchPage(second, firstBook, std::string(2, '\0'))},
        {"and garbage after it", first + patchPage(second, firstBook, std::string(2, '\0')) + std::string(70000, 'O')},
    };
    int32 blocks = SYS_MemCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::writeFile("chained.ogg", c.data);
        expectDecodes("chained.ogg", ref);
    }
    EXPECT_EQ(SYS_MemCount(), blocks);
    EXPECT_EQ(SYS_FileGetOpenList(), nullptr);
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
