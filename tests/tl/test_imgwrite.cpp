// The tools' picture writers, read back by ImageMagick: the pixels of a TGA and of a PNG written top row first
// or bottom row first come back as given, top row first; a file that cannot be written is refused and leaves
// nothing behind; the linear-to-byte conversion rounds and clips.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tltest.h"
#include "tools/common/imgwrite.h"

namespace {

// A picture whose every byte differs from its neighbours, so a swapped channel or flipped row shows.
std::string pattern(int width, int height, int channels) {
    std::string bytes((size_t)width * height * channels, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 37 + i / channels * 11 + 5);
    return bytes;
}

std::string flipRows(const std::string &bytes, int width, int height, int channels) {
    std::string out;
    size_t row = (size_t)width * channels;
    for (int y = height - 1; y >= 0; y--) out += bytes.substr(y * row, row);
    return out;
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct Size {
    int width, height;
};
const Size sizes[] = {{1, 1}, {3, 2}, {17, 5}, {256, 3}};

TEST(ToolPictures, TgaKeepsPixelsAndRowOrder) {
    testutil::ScratchDir dir("imgwrite-tga");
    for (Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::string rgb = pattern(size.width, size.height, 3);
        std::string name = dir.file("p.tga");
        ASSERT_TRUE(imgWriteTga(name.c_str(), size.width, size.height, (const uint8_t *)rgb.data()));
        EXPECT_EQ(tltest::reference(name, "rgb"), rgb);
    }
}

TEST(ToolPictures, PngKeepsPixelsInEitherRowOrder) {
    testutil::ScratchDir dir("imgwrite-png");
    for (Size size : sizes) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                         (bottomUp ? " bottom up" : " top down"));
            std::string rgba = pattern(size.width, size.height, 4);
            std::string name = dir.file("p.png");
            ASSERT_TRUE(imgWritePng(name.c_str(), size.width, size.height, (const uint8_t *)rgba.data(), bottomUp));
            std::string expected = bottomUp ? flipRows(rgba, size.width, size.height, 4) : rgba;
            EXPECT_EQ(tltest::reference(name, "rgba"), expected);
        }
    }
}

TEST(ToolPictures, UnwritableOrEmptyPicturesAreRefused) {
    testutil::ScratchDir dir("imgwrite-refused");
    std::string pixels = pattern(4, 4, 4);
    const uint8_t *bytes = (const uint8_t *)pixels.data();
    std::string missing = dir.file("no-such-folder/p");
    EXPECT_FALSE(imgWriteTga((missing + ".tga").c_str(), 4, 4, bytes));
    EXPECT_FALSE(imgWritePng((missing + ".png").c_str(), 4, 4, bytes, false));
    // No pixels, or a TGA too wide for its 16-bit header: refused before a file is made.
    const struct {
        int width, height;
    } bad[] = {{0, 4}, {4, 0}, {-1, 4}, {70000, 1}};
    for (auto size : bad) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::string tga = dir.file("bad.tga");
        EXPECT_FALSE(imgWriteTga(tga.c_str(), size.width, size.height, bytes));
        EXPECT_FALSE(exists(tga));
    }
    for (auto size : {bad[0], bad[1], bad[2]}) {
        std::string png = dir.file("bad.png");
        EXPECT_FALSE(imgWritePng(png.c_str(), size.width, size.height, bytes, false));
        EXPECT_FALSE(exists(png));
    }
}

TEST(ToolPictures, LinearValuesRoundAndClip) {
    const float values[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 7.0f};
    const uint8_t expected[] = {0, 0, 64, 128, 255, 255};  // 0.5 is 127.5: rounded to the nearest even
    std::vector<uint8_t> bytes = imgLinearToBytes(values, sizeof(values) / sizeof(values[0]));
    ASSERT_EQ(bytes.size(), sizeof(expected));
    for (size_t i = 0; i < bytes.size(); i++) EXPECT_EQ(bytes[i], expected[i]) << "value " << values[i];
}

}  // namespace
