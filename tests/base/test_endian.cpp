// Little-endian numbers in byte buffers: known byte patterns read and written, the top bit kept unsigned, and
// a write touches only its own bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"

namespace {

struct Le32Case {
    uint8 bytes[4];
    uint32 value;
};

const Le32Case le32Cases[] = {
    {{0x00, 0x00, 0x00, 0x00}, 0x00000000u},
    {{0x78, 0x56, 0x34, 0x12}, 0x12345678u},
    {{0xFF, 0x00, 0x00, 0x00}, 0x000000FFu},
    {{0x00, 0x00, 0x00, 0x80}, 0x80000000u},  // the top byte must not sign-extend
    {{0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFEu},
};

TEST(Endian, Le32ReadsAndWritesKnownPatterns) {
    for (const Le32Case &c : le32Cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SYS_ReadLE32(c.bytes), c.value);
        uint8 out[6];
        memset(out, 0xAA, sizeof(out));
        SYS_WriteLE32(out + 1, c.value);
        EXPECT_EQ(memcmp(out + 1, c.bytes, 4), 0);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[5], 0xAA);
    }
}

TEST(Endian, Le16ReadsAndWritesKnownPatterns) {
    const struct {
        uint8 bytes[2];
        uint16 value;
    } cases[] = {{{0x00, 0x00}, 0x0000}, {{0x34, 0x12}, 0x1234}, {{0x00, 0x80}, 0x8000}, {{0xFF, 0xFF}, 0xFFFF}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SYS_ReadLE16(c.bytes), c.value);
        uint8 out[4];
        memset(out, 0xAA, sizeof(out));
        SYS_WriteLE16(out + 1, c.value);
        EXPECT_EQ(memcmp(out + 1, c.bytes, 2), 0);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[3], 0xAA);
    }
    // Only the low 16 bits of a wider value are stored.
    uint8 two[2];
    SYS_WriteLE16(two, 0xABCD1234u);
    EXPECT_EQ(SYS_ReadLE16(two), 0x1234);
}

}  // namespace
