// Little-endian numbers in byte buffers: known byte patterns read and written at both widths, the top bit kept
// unsigned, only the low bits of a wider value stored, and a write touches only its own bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"

namespace {

struct Case {
    int width;  // bytes: 2 or 4
    uint8 bytes[4];
    uint32 value;    // what is read back
    uint32 written;  // what is given to the writer
};

const Case cases[] = {
    {4, {0x00, 0x00, 0x00, 0x00}, 0x00000000u, 0x00000000u},
    {4, {0x78, 0x56, 0x34, 0x12}, 0x12345678u, 0x12345678u},
    {4, {0xFF, 0x00, 0x00, 0x00}, 0x000000FFu, 0x000000FFu},
    {4, {0x00, 0x00, 0x00, 0x80}, 0x80000000u, 0x80000000u},  // the top byte must not sign-extend
    {4, {0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFEu, 0xFFFFFFFEu},
    {2, {0x00, 0x00}, 0x0000, 0x0000},
    {2, {0x34, 0x12}, 0x1234, 0x1234},
    {2, {0x00, 0x80}, 0x8000, 0x8000},
    {2, {0xFF, 0xFF}, 0xFFFF, 0xFFFF},
    {2, {0x34, 0x12}, 0x1234, 0xABCD1234u},  // only the low 16 bits are stored
};

TEST(Endian, KnownPatternsReadAndWrittenInPlace) {
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " bytes, 0x" << std::hex << c.written);
        uint8 out[6];
        memset(out, 0xAA, sizeof(out));
        if (c.width == 4) {
            EXPECT_EQ(SYS_ReadLE32(c.bytes), c.value);
            SYS_WriteLE32(out + 1, c.written);
        } else {
            EXPECT_EQ(SYS_ReadLE16(c.bytes), c.value);
            SYS_WriteLE16(out + 1, c.written);
        }
        EXPECT_EQ(memcmp(out + 1, c.bytes, c.width), 0);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[1 + c.width], 0xAA);
    }
}

}  // namespace
