// The txinfo tool: its record line, its PAM output against ImageMagick's decode, packs, and its errors.
#include <gtest/gtest.h>

#include "tltest.h"

using testutil::ScratchDir;
using testutil::readFile;
using testutil::writeFile;
using namespace tltest;

namespace {

std::string txinfo(const std::string &arguments, int *status) {
    return run(binaryDir() + "/txinfo " + arguments + " 2>&1", status);
}

// The pixel bytes of a PAM file (everything after "ENDHDR\n").
std::string pamPixels(const std::string &pam) {
    size_t at = pam.find("ENDHDR\n");
    return at == std::string::npos ? "" : pam.substr(at + 7);
}

}  // namespace

TEST(Txinfo, PrintsTheRecordAndWritesLevelZero) {
    ScratchDir dir("txinfo");
    ASSERT_TRUE(convert("-seed 8 -size 13x9 plasma:fractal -depth 8 -type TrueColor pic.tga"));
    int status = -1;
    std::string out = txinfo("pic.tga pic.pam", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "format=9 width=13 height=9 bits=24 type=0 subtype=0 mipmaps=1\n");
    std::string pam = readFile("pic.pam");
    EXPECT_EQ(pam.rfind("P7\nWIDTH 13\nHEIGHT 9\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 0), 0u);
    EXPECT_TRUE(pamPixels(pam) == reference("pic.tga", "rgb"));
    // ImageMagick reads the PAM back as the same picture.
    EXPECT_TRUE(reference("pic.pam", "rgb") == reference("pic.tga", "rgb"));

    out = txinfo("-q 1 -order 0 pic.tga", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "format=9 width=6 height=4 bits=24 type=0 subtype=0 mipmaps=1\n");
}

TEST(Txinfo, CompressedLevelsAreDecodedForThePam) {
    ScratchDir dir("txinfo-dxt");
    ASSERT_TRUE(convert("-size 16x16 gradient:red-blue -alpha set -channel A -fx 'i/16' +channel "
                        "-define dds:compression=dxt5 g.dds"));
    int status = -1;
    std::string kept = txinfo("-dxt5 g.dds kept.pam", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kept, "format=4 width=16 height=16 bits=32 type=5 subtype=33779 mipmaps=5\n");
    std::string decoded = txinfo("g.dds decoded.pam", &status);
    EXPECT_EQ(decoded, "format=4 width=16 height=16 bits=32 type=1 subtype=2 mipmaps=5\n");
    EXPECT_EQ(readFile("kept.pam"), readFile("decoded.pam"));
}

TEST(Txinfo, LoadsFromAPackAndReportsErrorsWithTheirCode) {
    ScratchDir dir("txinfo-pack");
    ASSERT_TRUE(convert("-size 4x4 xc:red -type TrueColor red.tga"));
    writeFile("list", "art/red.tga red.tga\n");
    int status = -1;
    run(binaryDir() + "/qlpack create art.dat list 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::string out = txinfo("-pack art.dat art/red.tga", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("format=9 width=4 height=4", 0), 0u);

    struct Case {
        const char *arguments;
        const char *message;
    } cases[] = {
        {"missing.tga", "error 1\n"},
        {"list", "error 1000\n"},
        {"-pack nothing.dat red.tga", "error 11\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        out = txinfo(c.arguments, &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}
