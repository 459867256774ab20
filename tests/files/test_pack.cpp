// Pack archives and compressed blocks: archives written by the pack tool read back raw and compressed, the
// tool's own commands, damaged archives and blocks with the code each gets, the block helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "filetest.h"

using filetest::Archive;
using filetest::buildArchive;
using filetest::Member;
using filetest::readThrough;
using filetest::runQlpack;
using filetest::setLE32;
using filetest::zblock;
using testutil::readFile;
using testutil::ScratchDir;
using testutil::writeFile;

namespace {

// Picks words with a linear congruential generator, so a given size and seed yield the same text
// in every run. The word index comes from bits 16 and up because the low bits of such a generator
// repeat after short cycles. Seven words repeated make the text compress well, which the
// compressed members rely on.
std::string pseudoText(size_t size, uint32_t seed) {
    static const char *const words[] = {"alpha ", "beta ", "gamma ", "delta ", "signal ", "level\n", "note "};
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 7];
    }
    // The loop stops at the first word that reaches or passes size, so the last word may be cut
    // here to make the length exact.
    text.resize(size);
    return text;
}

// Takes the top byte of each generator state. The result has no repetition for deflate to use, so
// it stands for data that compression cannot shrink.
std::string randomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = (char)(seed >> 24);
    }
    return bytes;
}

}  // namespace

// Follows one archive from the list file through create, list, verify, mounting, reading by name
// and extract, so the tool and the file layer must agree on the same format.
TEST(PackTool, RoundTripRawAndCompressed) {
    ScratchDir dir("roundtrip");
    // The two sources force both storage choices: 300000 bytes of repeated words shrink, 4096
    // random bytes do not.
    const std::string text = pseudoText(300000, 1), noise = randomBytes(4096, 2);
    writeFile("text.src", text);
    writeFile("noise.src", noise);
    writeFile("empty.src", "");
    mkdir("in", 0755);
    writeFile("in/deep.src", "deep\n");
    // A list line holds the member name, the source path and an optional flag. The same source
    // appears twice, once with raw, so the flag is the one difference between rt-text.txt and
    // rt-forced.txt.
    writeFile("list",
              "# members\n"
              "rt-text.txt text.src\n"
              "\n"
              "rt-noise.bin noise.src\n"
              "rt-forced.txt text.src raw\n"
              "rt-empty empty.src\n"
              "rt/dir/deep.txt in/deep.src\n");
    ASSERT_EQ(runQlpack("create rt.dat list"), 0);

    // list: compressed only when that is smaller; "raw" forces raw.
    ASSERT_EQ(runQlpack("list rt.dat"), 0);
    std::vector<std::string> rows = testutil::lines(readFile("qlpack.out"));
    // Five rows from seven list lines: the comment and the blank line make no member.
    ASSERT_EQ(rows.size(), 5u);
    // The prefix is 11 characters of name, a blank, 6 digits and a blank, 19 in all. The stored
    // size that follows depends on the zlib build, so it is left out of the comparison.
    EXPECT_EQ(rows[0].substr(0, 19), "rt-text.txt 300000 ");
    EXPECT_NE(rows[0].find(" compressed"), std::string::npos);
    EXPECT_EQ(rows[1], "rt-noise.bin 4096 4096 raw");
    EXPECT_EQ(rows[2], "rt-forced.txt 300000 300000 raw");
    // An empty source gains nothing from compression, so it is stored raw with both sizes 0.
    EXPECT_EQ(rows[3], "rt-empty 0 0 raw");
    EXPECT_EQ(rows[4], "rt/dir/deep.txt 5 5 raw");
    EXPECT_EQ(runQlpack("verify rt.dat"), 0);

    // Read back through the file layer.
    ASSERT_EQ(SYS_FilePackOpen("rt.dat"), 0);
    SYS_Pack_p pack = SYS_FindPack("rt-text.txt");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->count, 5);
    // Entry 0 is rt-text.txt, since the archive keeps the order of the list file. The block check
    // further down relies on that too.
    EXPECT_TRUE(pack->entries[0].flags & SYS_PACK_COMPRESSED);
    EXPECT_EQ(readThrough("rt-text.txt"), text);
    EXPECT_EQ(readThrough("rt-noise.bin"), noise);
    EXPECT_EQ(readThrough("rt-forced.txt"), text);
    EXPECT_EQ(readThrough("rt-empty"), "");
    EXPECT_EQ(readThrough("rt/dir/deep.txt"), "deep\n");
    EXPECT_EQ(SYS_FileSize("rt-text.txt"), 300000);

    // The compressed member is a block in the framework's format that zlib itself unpacks.
    const SYS_PackEntry_t &entry = pack->entries[0];
    std::string archive = readFile("rt.dat");
    // The entry's offset counts from the start of the archive file, and storedSize includes the
    // block's own 12-byte header.
    std::string block = archive.substr(entry.offset, entry.storedSize);
    // For uncompress this is the capacity of the buffer on entry and the number of bytes produced
    // on return.
    uLongf length = 300000;
    std::string unpacked(length, '\0');
    // Skips the 12 header bytes (unpacked size, stream length, CRC-32); what follows is a plain
    // zlib stream. A short result would leave zeros at the end of unpacked and fail the comparison
    // below.
    ASSERT_EQ(uncompress((Bytef *)&unpacked[0], &length, (const Bytef *)block.data() + 12, block.size() - 12), Z_OK);
    EXPECT_EQ(unpacked, text);

    // extract writes every member below the directory.
    ASSERT_EQ(runQlpack("extract rt.dat out"), 0);
    EXPECT_EQ(readFile("out/rt-text.txt"), text);
    EXPECT_EQ(readFile("out/rt/dir/deep.txt"), "deep\n");
    EXPECT_TRUE(testutil::fileExists("out/rt-empty"));
}

TEST(PackTool, ErrorsNameTheFieldAndExitWithOne) {
    ScratchDir dir("toolerrors");
    std::string err;
    writeFile("a", "a");
    // A case is the whole content of a list file together with a part of the message that create
    // must print for it.
    struct Case {
        const char *list;
        const char *message;
    } cases[] = {
        {"m-missing no-such-file\n", "member 'm-missing': source 'no-such-file' cannot be read"},
        {"m-flag a zip\n", "member 'm-flag': unknown flag 'zip'"},
        {"m-alone\n", "member 'm-alone': no source path"},
        {"m-twice a\nm-twice a\n", "member 'm-twice' listed twice"},
        // Names that extract would refuse are refused when the archive is made.
        {"../up a\n", "member '../up': name could not be extracted safely"},
        {"/etc/abs a\n", "member '/etc/abs': name could not be extracted safely"},
        {"a/../../b a\n", "member 'a/../../b': name could not be extracted safely"},
        {"..\\win a\n", "member '..\\win': name could not be extracted safely"},
        {"a//b a\n", "member 'a//b': name could not be extracted safely"},
        {"dir/ a\n", "member 'dir/': name could not be extracted safely"},
        {"./here a\n", "member './here': name could not be extracted safely"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        writeFile("list", c.list);
        EXPECT_EQ(runQlpack("create bad.dat list", &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A refused list must leave no archive behind. The cases share the name bad.dat, so a
        // leftover would also show up in the cases after it.
        EXPECT_FALSE(testutil::fileExists("bad.dat"));
    }
    EXPECT_EQ(runQlpack("create bad.dat missing-list", &err), 1);
    // Exit code 1 means the command was understood but failed; 2 is kept for a command line the
    // tool cannot interpret.
    EXPECT_EQ(runQlpack("frobnicate x", &err), 2);  // a wrong command line
    EXPECT_NE(err.find("usage"), std::string::npos);

    // Sixteen bytes are more than the 12-byte archive header, so the refusal comes from the wrong
    // first four bytes and not from the length.
    writeFile("notpack", "JUNKJUNKJUNKJUNK");
    EXPECT_EQ(runQlpack("verify notpack", &err), 1);
    EXPECT_NE(err.find("signature"), std::string::npos) << err;

    // A damaged member is named by verify.
    Archive archive = buildArchive({{"good", "good data", true}, {"bad", pseudoText(5000, 3), true}});
    // Position of the second member's zlib stream: 12 bytes of archive header, the whole first
    // block, then the 12-byte header of the second block.
    size_t badData = 12 + zblock("good data").size() + 12;
    // XOR with a nonzero value changes each byte it touches, whatever it held. Starting 20 bytes
    // into the stream keeps the block header and the first member intact, so verify has to name
    // 'bad'.
    for (size_t i = 20; i < 60; i++) archive.bytes[badData + i] ^= 0x55;
    writeFile("damaged.dat", archive.bytes);
    EXPECT_EQ(runQlpack("verify damaged.dat", &err), 1);
    EXPECT_NE(err.find("entry 'bad'"), std::string::npos) << err;
}

TEST(PackTool, ExtractRefusesNamesThatLeaveTheDirectory) {
    ScratchDir dir("zipslip");
    mkdir("target", 0755);
    // The archive is built by hand because create refuses such names. They cover a parent path, an
    // absolute path and backslashes as separators; the last one is harmless.
    Archive archive = buildArchive({{"../escaped.txt", "x", false},
                                    {"/tmp/zipslip-absolute.txt", "x", false},
                                    {"ok\\..\\..\\escaped2.txt", "x", false},
                                    {"fine/inside.txt", "in", false}});
    writeFile("evil.dat", archive.bytes);
    std::string err;
    // One refused name makes the whole command exit with 1, yet extraction goes on: the last
    // member is still written, as the final check shows.
    EXPECT_EQ(runQlpack("extract evil.dat target", &err), 1);
    EXPECT_NE(err.find("'../escaped.txt': name leaves the target directory"), std::string::npos) << err;
    EXPECT_FALSE(testutil::fileExists("escaped.txt"));
    // With backslashes taken as separators, target/ok/../../escaped2.txt would land in the scratch
    // directory, beside target.
    EXPECT_FALSE(testutil::fileExists("escaped2.txt"));
    EXPECT_FALSE(testutil::fileExists("/tmp/zipslip-absolute.txt"));
    EXPECT_EQ(readFile("target/fine/inside.txt"), "in");
}

TEST(PackArchive, EmptyArchiveMountsAndServesNothing) {
    ScratchDir dir("emptypack");
    writeFile("list", "");
    ASSERT_EQ(runQlpack("create empty.dat list"), 0);
    // Calls the pack format's own opener, not the general SYS_FilePackOpen, whose failure code
    // says less about the cause.
    ASSERT_EQ(SYS_FilePackOpen_pack("empty.dat"), 0);
    // The newest mount is at the head of the list, so this looks at empty.dat even when earlier
    // tests have left archives mounted.
    EXPECT_EQ(((SYS_Pack_p)SYS_PackGetList()->data)->count, 0);
    EXPECT_EQ(runQlpack("verify empty.dat"), 0);
    writeFile("hand.dat", buildArchive({}).bytes);
    EXPECT_EQ(SYS_FilePackOpen_pack("hand.dat"), 0);
}

TEST(PackArchive, NewestArchiveWinsAndFindPackLeavesTheErrorAlone) {
    ScratchDir dir("newest");
    // The member names start with the test's name because mounts outlast a test; a shared name
    // could be answered by an archive from another one.
    writeFile("old.dat", buildArchive({{"newest-shared", "old", false}, {"newest-old", "o", false}}).bytes);
    writeFile("new.dat", buildArchive({{"newest-shared", "new", true}}).bytes);
    ASSERT_EQ(SYS_FilePackOpen_pack("old.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen_pack("new.dat"), 0);
    // The newer copy is compressed and the older one raw, so the order of mounting decides, not
    // the way a member is stored.
    EXPECT_EQ(readThrough("newest-shared"), "new");
    // 77 is a marker: two successful lookups and one miss follow, and none of them may replace the
    // last error.
    errSetLastError(77);
    SYS_Pack_p pack = SYS_FindPack("newest-shared");
    ASSERT_NE(pack, nullptr);
    EXPECT_STREQ(pack->name, "new.dat");
    EXPECT_STREQ(SYS_FindPack("newest-old")->name, "old.dat");
    EXPECT_EQ(SYS_FindPack("newest-none"), nullptr);
    EXPECT_EQ(errGetLastError(), 77);
}

// Every damaged archive is refused with a code and a reason; none is read outside its bytes (the suite
// also runs under AddressSanitizer).
TEST(PackArchive, DamagedArchivesAreRefused) {
    ScratchDir dir("damaged");
    const std::string text = pseudoText(20000, 4);
    // Builds a new archive at each call, so the damage done in one block does not carry into the
    // next.
    auto good = [&] { return buildArchive({{"d-raw", "raw data", false}, {"d-z", text, true}}); };
    // The compressed member's block starts at 20: its unpacked size is at 20, its stream length at
    // 24 and its CRC at 28.
    const size_t zOffset = 12 + 8;  // after the header and the raw member

    struct Case {
        const char *what;
        std::string bytes;
        int32 code;
        const char *reason;
    };
    std::vector<Case> cases;
    // The string is built from a C literal and ends at the first zero byte, so the file holds 5
    // bytes: the signature and a 1. A right signature is not enough when the 12-byte header is
    // incomplete.
    cases.push_back({"shorter than a header", "QLPK\1\0", ERR_NOT_A_PACK, "signature"});
    cases.push_back({"empty file", "", ERR_NOT_A_PACK, "signature"});
    {
        Archive a = good();
        a.bytes[0] = 'X';
        cases.push_back({"wrong signature", a.bytes, ERR_NOT_A_PACK, "signature"});
    }
    {
        Archive a = good();
        // The archive header is the signature at 0, the entry count at 4 and the catalog offset at
        // 8. The three cases here overwrite the same field, so one copy of the archive serves
        // them.
        setLE32(a.bytes, 8, (uint32_t)a.bytes.size() + 1);
        cases.push_back({"catalog offset past the end", a.bytes, ERR_COMPRESSION, "catalog offset"});
        setLE32(a.bytes, 8, 4);
        cases.push_back({"catalog offset inside the header", a.bytes, ERR_COMPRESSION, "catalog offset"});
        // Leaves 5 bytes for the catalog, fewer than the 12 its block header needs.
        setLE32(a.bytes, 8, (uint32_t)a.bytes.size() - 5);
        cases.push_back({"catalog shorter than a block header", a.bytes, ERR_COMPRESSION, "shorter than its header"});
    }
    {
        Archive a = good();
        // The catalog is itself a compressed block, so offset 4 within it holds its stream length.
        setLE32(a.bytes, a.catalogOffset + 4, 100000);
        cases.push_back({"catalog stream longer than the file", a.bytes, ERR_COMPRESSION, "catalog block"});
    }
    {
        Archive a = good();
        setLE32(a.bytes, a.catalogOffset, 0xFFFFFFF0u);
        cases.push_back({"impossible catalog size", a.bytes, ERR_COMPRESSION, "catalog block"});
        // The real catalog of two short records unpacks to far less than 500 bytes, so the size
        // disagrees with a stream that is itself undamaged.
        setLE32(a.bytes, a.catalogOffset, 500);
        cases.push_back({"catalog size larger than its stream", a.bytes, ERR_COMPRESSION, "catalog block"});
    }
    {
        Archive a = good();
        // Starts after the 12-byte block header and the 2-byte zlib header, so the damage lies in
        // the compressed data and the sizes still look right.
        for (size_t i = a.catalogOffset + 14; i < a.bytes.size(); i++) a.bytes[i] = (char)0xA5;
        cases.push_back({"catalog stream garbage", a.bytes, ERR_COMPRESSION, "catalog block"});
        // Cuts the archive that is already garbled; now the catalog's stated stream length also
        // runs 3 bytes past the end of the file.
        a.bytes.resize(a.bytes.size() - 3);
        cases.push_back({"truncated archive", a.bytes, ERR_COMPRESSION, "catalog block"});
    }
    {
        Archive a = good();
        setLE32(a.bytes, 4, 1000000);
        cases.push_back({"count beyond the catalog", a.bytes, ERR_COMPRESSION, "entry count"});
    }
    {
        Archive a = buildArchive({{std::string(30, 'n'), "1", false}, {std::string(30, 'm'), "2", false}});
        // The catalog holds two records but the header claims three. Three passes the plausibility
        // check of the count, so the failure comes while reading the record with index 2, the
        // third.
        setLE32(a.bytes, 4, 3);
        cases.push_back({"one record missing", a.bytes, ERR_COMPRESSION, "catalog record 2"});
    }
    cases.push_back({"name length past the catalog",
                     buildArchive({{"d-raw", "raw", false, -1, -1, 300}}).bytes, ERR_COMPRESSION, "name length"});
    cases.push_back({"data beyond the end",
                     buildArchive({{"d-raw", "raw", false, 1000}}).bytes, ERR_COMPRESSION, "beyond the end"});
    // The offset is the largest 32-bit value. Added to the stored size 3 in 32 bits it would wrap
    // round to 2 and look valid, so the range check must not depend on such a sum.
    cases.push_back({"data offset beyond the end",
                     buildArchive({{"d-raw", "raw", false, -1, 0xFFFFFFFF}}).bytes, ERR_COMPRESSION, "beyond the end"});
    // A stored size of 8 cannot hold the 12-byte block header that a compressed member starts
    // with.
    cases.push_back({"compressed member shorter than a block header",
                     buildArchive({{"d-z", "abc", true, 8}}).bytes, ERR_COMPRESSION, "shorter than a block header"});
    {
        Archive a = good();
        setLE32(a.bytes, zOffset + 4, 1u << 30);
        cases.push_back({"member stream longer than its stored size", a.bytes, ERR_COMPRESSION, "exceeds its stored"});
    }
    {
        Archive a = good();
        // Deflate shrinks data by roughly 1000 to 1 at best, so the stored stream of a 20000-byte
        // text cannot unpack to 2 GB. The size is refused at mounting, before memory is requested
        // for it.
        setLE32(a.bytes, zOffset, 0x7FFFFFFF);
        cases.push_back({"impossible member size", a.bytes, ERR_COMPRESSION, "impossible"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("case.dat", c.bytes);
        // Counted anew for each case, so a block left behind is charged to the case that leaked
        // it.
        int32 before = SYS_MemCount();
        EXPECT_EQ(SYS_FilePackOpen_pack("case.dat"), -1);
        EXPECT_EQ(errGetLastError(), c.code);
        EXPECT_NE(std::string(SYS_PackError()).find(c.reason), std::string::npos) << SYS_PackError();
        EXPECT_EQ(SYS_MemCount(), before);  // nothing kept, archive closed
        // The general opener refuses the same file but reports ERR_UNSUPPORTED, so the precise
        // code has to be read after the pack opener.
        EXPECT_EQ(SYS_FilePackOpen("case.dat"), -1);
        EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    }
    EXPECT_EQ(SYS_FilePackOpen_pack("no-such.dat"), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    EXPECT_EQ(SYS_FilePackOpen_pack(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

// A member whose stream is damaged mounts (its header is sound) but fails to open with the uncompress code
// instead of looking like an empty file; a member whose stream is short of its size likewise.
TEST(PackArchive, DamagedMemberFailsToOpen) {
    ScratchDir dir("badmember");
    const std::string text = pseudoText(20000, 5);
    Archive a = buildArchive({{"bm-garbled", text, true}, {"bm-fine", "fine", false}});
    // The first member's block starts at 12 and its stream at 24. Bytes 42 to 91 are changed,
    // which leaves the header that mounting checks as it was.
    for (size_t i = 12 + 30; i < 12 + 80; i++) a.bytes[i] ^= 0x3C;
    writeFile("garbled.dat", a.bytes);
    ASSERT_EQ(SYS_FilePackOpen_pack("garbled.dat"), 0);
    // The size is answered without unpacking, so it is still available for a member that cannot be
    // opened.
    EXPECT_EQ(SYS_FileSize("bm-garbled"), 20000);
    EXPECT_EQ(SYS_FileOpen("bm-garbled", 0), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_COMPRESSION);
    // The reason is kept for the member, for the message that names it.
    ASSERT_NE(SYS_PackEntryError("bm-garbled"), nullptr);
    EXPECT_STREQ(SYS_PackEntryError("bm-garbled"), "compressed data are damaged (in garbled.dat)");
    EXPECT_EQ(SYS_PackEntryError("bm-fine"), nullptr);
    EXPECT_EQ(readThrough("bm-fine"), "fine");

    Archive b = buildArchive({{"bm-short", text, true}});
    // Offset 12 is the unpacked size in the block header. 20001 is plausible for this stream, so
    // mounting accepts it and the mismatch appears when the member is opened.
    setLE32(b.bytes, 12, 20001);  // one byte more than the stream holds
    writeFile("short.dat", b.bytes);
    ASSERT_EQ(SYS_FilePackOpen_pack("short.dat"), 0);
    EXPECT_EQ(SYS_FileOpen("bm-short", 0), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_COMPRESSION);
    EXPECT_STREQ(SYS_PackEntryError("bm-short"), "compressed data are damaged (in short.dat)");
    EXPECT_EQ(SYS_PackEntryError("bm-garbled"), nullptr) << "a reason outlived the next refusal";
}

TEST(CompressedBlocks, RoundTripLevelAndChecksums) {
    const std::string text = pseudoText(100000, 6);
    // Level 0 makes zlib store the data without compressing them, 1 is its fastest and 9 its
    // strongest setting. The block layout must be the same for each.
    for (int32 level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        SYS_ZSetCompLevel(level);
        void *block = nullptr, *data = nullptr;
        uint32 blockLength = 0, length = 0;
        ASSERT_EQ(SYS_ZCompress(text.data(), (uint32)text.size(), &block, &blockLength), 0);
        // The header is put together byte by byte, which checks little-endian order whatever the
        // byte order of the machine. The top byte is cast to unsigned first where bit 31 may be
        // set.
        const uint8 *header = (const uint8 *)block;
        EXPECT_EQ(header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24, 100000);
        uint32 packed = header[4] | header[5] << 8 | header[6] << 16 | (uint32)header[7] << 24;
        EXPECT_EQ(blockLength, packed + 12);
        uint32 crc = header[8] | header[9] << 8 | header[10] << 16 | (uint32)header[11] << 24;
        // The checksum covers the packed stream, not the unpacked data, so damage can be noticed
        // without unpacking.
        EXPECT_EQ(crc, (uint32)crc32(0, header + 12, packed));
        // This variant gets no length and has to take the extent of the block from its header;
        // SYS_ZUncompressEx is told how many bytes are available.
        ASSERT_EQ(SYS_ZUncompress(block, &data, &length), 0);
        EXPECT_EQ(length, 100000u);
        EXPECT_EQ(std::string((char *)data, length), text);
        SYS_MemFree(&block);
        SYS_MemFree(&data);
    }
    // Incompressible data still fit the work buffer.
    const std::string noise = randomBytes(70000, 7);
    void *block = nullptr, *data = nullptr;
    uint32 blockLength = 0, length = 0;
    ASSERT_EQ(SYS_ZCompress(noise.data(), (uint32)noise.size(), &block, &blockLength), 0);
    ASSERT_EQ(SYS_ZUncompressEx(block, blockLength, &data, &length), 0);
    EXPECT_EQ(std::string((char *)data, length), noise);
    SYS_MemFree(&block);
    SYS_MemFree(&data);

    // The setter's failure is seen through the last error; 10 and -1 are the nearest values
    // outside the range 0 to 9.
    SYS_ZSetCompLevel(10);
    EXPECT_EQ(errGetLastError(), ERR_COMP_LEVEL);
    SYS_ZSetCompLevel(-1);
    EXPECT_EQ(errGetLastError(), ERR_COMP_LEVEL);
    SYS_ZSetCompLevel(9);

    EXPECT_EQ(SYS_ZCompress(text.data(), 0, &block, &blockLength), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_ZUncompress(nullptr, &data, &length), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits, so the test does not
    // depend on comparing zlib with itself.
    EXPECT_EQ(SYS_ZCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(SYS_ZAdler("Wikipedia", 9), 0x11E60398u);
    // The failure value 0xFFFFFFFF is also a possible checksum, so the last error is what tells a
    // refusal apart.
    EXPECT_EQ(SYS_ZCrc32(nullptr, 3), (uint32)-1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_ZAdler("x", 0), (uint32)-1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

TEST(CompressedBlocks, DamagedBlocksFailBeforeAllocating) {
    const std::string good = zblock(pseudoText(5000, 8));
    struct Case {
        const char *what;
        std::string block;
        uint32 available;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a header", good.substr(0, 11), 11});
    // The header still states the full stream length while 10 bytes fewer are available.
    cases.push_back({"stream cut short", good.substr(0, good.size() - 10), (uint32)good.size() - 10});
    std::string huge = good;
    setLE32(huge, 0, 0xFFFFFFFFu);
    cases.push_back({"impossible unpacked size", huge, (uint32)huge.size()});
    std::string more = good;
    setLE32(more, 0, 5001);
    cases.push_back({"unpacked size larger than the stream", more, (uint32)more.size()});
    std::string less = good;
    // With 4999 the output is full one byte before the stream ends. This must fail and not return
    // a shortened text.
    setLE32(less, 0, 4999);
    cases.push_back({"unpacked size smaller than the stream", less, (uint32)less.size()});
    std::string garbage = good;
    // Keeps the block header and the two bytes of the zlib header, so the sizes pass and the data
    // themselves are wrong.
    for (size_t i = 14; i < garbage.size(); i++) garbage[i] = (char)(i * 7);
    cases.push_back({"garbage stream", garbage, (uint32)garbage.size()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A pointer that is not null shows below that the call itself clears the output when it
        // fails.
        void *data = (void *)1;
        uint32 length = 7;
        int32 before = SYS_MemCount();
        EXPECT_EQ(SYS_ZUncompressEx(c.block.data(), c.available, &data, &length), -1);
        EXPECT_EQ(errGetLastError(), ERR_COMPRESSION);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(SYS_MemCount(), before);
    }
    // The bound is generous enough for the densest real stream: 1 MB of zeros.
    std::string zeros = zblock(std::string(1 << 20, '\0'));
    void *data = nullptr;
    uint32 length = 0;
    ASSERT_EQ(SYS_ZUncompressEx(zeros.data(), (uint32)zeros.size(), &data, &length), 0);
    EXPECT_EQ(length, 1u << 20);
    SYS_MemFree(&data);
}

// Random damage anywhere in an archive: every result is a clean refusal, a refused member, or the data.
TEST(PackArchive, RandomDamageIsRefusedCleanly) {
    ScratchDir dir("randomdamage");
    const std::string text = pseudoText(3000, 9);
    const Archive good = buildArchive({{"rd-z", text, true}, {"rd-raw", "raw bytes", false}, {"rd-e", "", true}});
    uint32_t seed = 12345;
    // Drops the low 8 bits of the state, the weakest of this generator. The fixed seed makes a
    // failing round repeatable.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; round++) {
        std::string bytes = good.bytes;
        int changes = 1 + (int)(next() % 4);
        // Positions may coincide and a new value may equal the old one, so a round can also leave
        // the archive undamaged; mounting is then the right result.
        for (int i = 0; i < changes; i++) bytes[next() % bytes.size()] = (char)next();
        // About one round in eight also cuts the file, to anywhere from 0 bytes to one less than
        // its length.
        if (next() % 8 == 0) bytes.resize(next() % bytes.size());
        // Archives that mount stay mounted, so each round gets a file of its own and does not
        // overwrite one still in use.
        std::string name = "r" + std::to_string(round) + ".dat";
        writeFile(name, bytes);
        if (SYS_FilePackOpen_pack(name.c_str()) != 0) {
            int32 code = errGetLastError();
            EXPECT_TRUE(code == ERR_NOT_A_PACK || code == ERR_COMPRESSION) << round << ": " << code;
            continue;
        }
        SYS_Pack_p pack = (SYS_Pack_p)SYS_PackGetList()->data;
        for (int32 i = 0; i < pack->count; i++) {
            // Goes straight to the pack handler, so a damaged name cannot be looked up as an
            // ordinary file.
            SYS_File_p file = SYS_FileOpenHandler(&SYS_FileHandler_pack, pack->entries[i].name, 0);
            if (file == nullptr) continue;
            // One byte more than the member's size: a read that delivers too much shows in the
            // count, and an empty member still has a buffer. Contents are not compared, since
            // changed bytes in a raw member cannot be noticed.
            std::vector<char> buffer(pack->entries[i].size + 1);
            EXPECT_EQ(SYS_FileRead(file, buffer.data(), (int32)buffer.size()), (int32)pack->entries[i].size);
            SYS_FileClose(file);
        }
    }
}
