// The UTF-8 decoder the font renderer and frrender share: each sequence read in both modes, with where the
// next character starts afterwards, and the refused arguments.
#include <gtest/gtest.h>

#include <string>

#include "base/sys.h"
#include "fr/FR.h"

namespace {

struct Utf8Case {
    const char *what;
    std::string bytes;
    int32 lenient;      // code point read leniently
    size_t lenientEnd;  // where the lenient read leaves *at
    int32 strict;       // code point read strictly (-1: refused, *at stays 0)
};

// Literals such as "\x80" "A" are split because a hex escape would otherwise take the A as another
// digit. A lenient read consumes the longest valid beginning: F0 9F 98 ends at 3, but E0 80 AF
// ends at 1, since 80 cannot follow E0.
const Utf8Case utf8Cases[] = {
    {"ASCII", "A", 'A', 1, 'A'},
    {"two bytes", "\xC3\xA9", 0xE9, 2, 0xE9},
    {"three bytes", "\xE2\x82\xAC", 0x20AC, 3, 0x20AC},
    {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, 0x1F600},
    {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 0x10FFFF},
    {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, 0xD7FF},
    {"first after the surrogates", "\xEE\x80\x80", 0xE000, 3, 0xE000},
    {"overlong two bytes (C0)", "\xC0\xAF", 0xFFFD, 1, -1},
    {"overlong two bytes (C1)", "\xC1\xBF", 0xFFFD, 1, -1},
    {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, 1, -1},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0xFFFD, 1, -1},
    {"high surrogate", "\xED\xA0\x80", 0xFFFD, 1, -1},
    {"low surrogate", "\xED\xBF\xBF", 0xFFFD, 1, -1},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, -1},
    {"lead byte F5", "\xF5\x80\x80\x80", 0xFFFD, 1, -1},
    {"byte FF", "\xFF", 0xFFFD, 1, -1},
    {"stray continuation", "\x80" "A", 0xFFFD, 1, -1},
    {"two bytes cut by the end", "\xC3", 0xFFFD, 1, -1},
    {"four bytes cut by the end", "\xF0\x9F\x98", 0xFFFD, 3, -1},
    {"three bytes cut by a letter", "\xE2\x82" "A", 0xFFFD, 2, -1},
};

TEST(Utf8, EachSequenceInBothModes) {
    for (const Utf8Case &c : utf8Cases) {
        SCOPED_TRACE(c.what);
        const uint8 *text = (const uint8 *)c.bytes.data();
        size_t at = 0;
        // A lenient read reports malformed bytes only through U+FFFD; the error code must stay 0
        // even then.
        EXPECT_EQ(ftUtf8Next(text, c.bytes.size(), &at, FT_UTF8_LENIENT), c.lenient);
        EXPECT_EQ(at, c.lenientEnd);
        EXPECT_EQ(errGetLastError(), 0);

        // The strict read has to start from the same place as the lenient one.
        at = 0;
        EXPECT_EQ(ftUtf8Next(text, c.bytes.size(), &at, FT_UTF8_STRICT), c.strict);
        // Each accepted row holds exactly one character, so success ends at the size of the text,
        // while a refusal must leave the position alone.
        EXPECT_EQ(at, c.strict < 0 ? 0 : c.bytes.size());
        EXPECT_EQ(errGetLastError(), c.strict < 0 ? ERR_INVALID_ARG : 0);
    }
}

// A lenient read goes on after a malformed part: one U+FFFD per maximal broken beginning, then the rest.
TEST(Utf8, LenientReadResumesAfterTheBrokenPart) {
    const std::string bytes = "a\xE2\x82" "b\xF0\x9F\x98\x80\xED\xA0\x80" "c";
    // E2 82 is a valid beginning cut off by b, so it gives one U+FFFD. A0 cannot follow ED, so ED,
    // A0 and 80 give one each.
    const int32 expected[] = {'a', 0xFFFD, 'b', 0x1F600, 0xFFFD, 0xFFFD, 0xFFFD, 'c'};
    std::vector<int32> read;
    // The loop has no step of its own: it ends only because each lenient read moves at forward by
    // at least one byte.
    for (size_t at = 0; at < bytes.size();)
        read.push_back(ftUtf8Next((const uint8 *)bytes.data(), bytes.size(), &at, FT_UTF8_LENIENT));
    EXPECT_EQ(read, std::vector<int32>(std::begin(expected), std::end(expected)));
}

TEST(Utf8, BadArgumentsAreRefusedWithCode10) {
    const uint8 text[] = {'A'};
    // at is a valid position in the one-byte text, and end equals its length, where nothing is
    // left to read.
    size_t at = 0, end = 1;
    struct {
        const char *what;
        const uint8 *text;
        size_t n;
        size_t *at;
        int32 mode;
    } cases[] = {
        {"null text", nullptr, 1, &at, FT_UTF8_STRICT},
        {"null position", text, 1, nullptr, FT_UTF8_STRICT},
        {"position at the end", text, 1, &end, FT_UTF8_LENIENT},
        {"unknown mode", text, 1, &at, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ftUtf8Next(c.text, c.n, c.at, c.mode), -1);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    }
    // Refused calls must not move the caller's position, so both variables keep their starting
    // values.
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(end, 1u);
}

}  // namespace
