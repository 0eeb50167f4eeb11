// Tests of the code page: UTF-8 text to Windows-1252 bytes, with the two forms of replacement.
#include "files/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace porvik {
namespace {

// Checks the conversion between code points, UTF-8 and Windows-1252 bytes in both directions of
// use. Each Conversion row holds one input and its expected output under the two forms of
// replacement, and a parameterized test runs both forms on it. The remaining tests take the
// building blocks singly: the decoder Utf8CharAt, the encoder AppendUtf8, whose output is read
// back through that decoder, and the lookup Cp1252Byte, which is tried on a whole range of code
// points. The cases share no state.
struct Conversion {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores, or GoogleTest rejects it.
    const char* name;
    std::string utf8;
    std::string reference;  ///< with Unmappable::CharacterReference
    std::string question;   ///< with Unmappable::QuestionMark
    // Counts replacements, not bytes, and is the same for both forms: two CJK characters of three
    // bytes each count 2, while a surrogate's three invalid bytes count 3.
    size_t replaced;
};

/// Test names show the case's name only.
void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.name;
}

class CodePageConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(CodePageConversion, WritesWindows1252) {
    const Conversion& c = GetParam();
    // The text already in out shows that the function appends and does not overwrite.
    std::string out = "<";
    EXPECT_EQ(AppendCp1252(out, c.utf8, Unmappable::CharacterReference), c.replaced);
    EXPECT_EQ(out, "<" + c.reference);
    out.clear();
    EXPECT_EQ(AppendCp1252(out, c.utf8, Unmappable::QuestionMark), c.replaced);
    EXPECT_EQ(out, c.question);
}

// Some literals are cut in two because a hex escape takes in every hex digit after it: \x80
// followed directly by 5 would be read as one number. Strings with a zero byte are given their
// length, as the plain constructor would stop at the zero. References are decimal, so U+65E5
// becomes &#26085;.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageConversion,
    ::testing::Values(
        Conversion{"Ascii", "Main St. 12\t<b>", "Main St. 12\t<b>", "Main St. 12\t<b>", 0},
        Conversion{"Empty", "", "", "", 0},
        Conversion{"ControlBytesKept", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5),
                   std::string("a\0b\r\n", 5), 0},
        Conversion{"Latin1", "Zo\xC3\xAB \xC3\xA9t\xC3\xA9 \xC2\xA0\xC3\xBF",
                   "Zo\xEB \xE9t\xE9 \xA0\xFF", "Zo\xEB \xE9t\xE9 \xA0\xFF", 0},
        Conversion{"Euro",
                   "\xE2\x82\xAC"
                   "5",
                   "\x80"
                   "5",
                   "\x80"
                   "5",
                   0},
        Conversion{"Bytes80To9F",
                   // ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ
                   "\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1"
                   "\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC5\xBD\xE2\x80\x98"
                   "\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94"
                   "\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC5\xBE\xC5\xB8",
                   "\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96"
                   "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
                   "\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96"
                   "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
                   0},
        Conversion{"Cjk", "\xE6\x97\xA5\xE6\x9C\xAC", "&#26085;&#26412;", "??", 2},
        Conversion{"OutsideBmp",
                   "a\xF0\x9F\x98\x80"
                   "b",
                   "a&#128512;b", "a?b", 1},
        // C1 control code points share no byte with cp1252's own 0x80..0x9F characters.
        Conversion{"C1Controls", "\xC2\x80\xC2\x81\xC2\x9F", "&#128;&#129;&#159;", "???", 3},
        Conversion{"CombiningMark", "e\xCC\x81", "e&#769;", "e?", 1},
        // Invalid UTF-8: each offending byte becomes U+FFFD on its own.
        Conversion{"StrayContinuation", "a\x80z", "a&#65533;z", "a?z", 1},
        Conversion{"InvalidLead", "\xFF\xFE", "&#65533;&#65533;", "??", 2},
        Conversion{"Overlong", "\xC0\xAF", "&#65533;&#65533;", "??", 2},
        Conversion{"Surrogate", "\xED\xA0\x80", "&#65533;&#65533;&#65533;", "???", 3},
        Conversion{"BeyondUnicode", "\xF4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;", "????",
                   4},
        Conversion{"CutShortAtEnd", "ok\xE6\x97", "ok&#65533;&#65533;", "ok??", 2},
        Conversion{"CutShortByAscii", "\xE6\x97z", "&#65533;&#65533;z", "??z", 2},
        Conversion{"ReplacementCharacterItself", "\xEF\xBF\xBD", "&#65533;", "?", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The returned length alone tells success from failure. The code point cannot do so, since a zero
// byte is a valid character with length 1 and code point 0, and U+FFFD can stand in the text
// itself.
TEST(Utf8CharAt, LengthAndCodePointOrZeroForBytesThatAreNoCharacter) {
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t length;  ///< 0: no well-formed character there
        char32_t cp;         ///< when length > 0
    };
    const Case cases[] = {
        {"a", 0, 1, U'a'},
        {std::string("\0", 1), 0, 1, 0},
        {"x\xC3\xA9", 1, 2, 0xE9},
        {"\xE2\x82\xAC", 0, 3, 0x20AC},
        {"\xEF\xBF\xBD", 0, 3, 0xFFFD},  // the replacement character itself is a character
        {"\xF0\x9F\x98\x80", 0, 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
        {"\x80", 0, 0, 0},              // stray continuation byte
        {"\xC0\xAF", 0, 0, 0},          // overlong
        {"\xE0\x80\xAF", 0, 0, 0},      // overlong, three bytes
        {"\xED\xA0\x80", 0, 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0, 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0, 0},  // lead byte beyond
        {"\xE6\x97", 0, 0, 0},          // cut short at the end
        {"\xE6z\x97", 0, 0, 0},         // cut short by ASCII
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(Utf8CharAt(c.text, c.pos, cp), c.length) << testing::PrintToString(c.text);
        // For a malformed sequence just the length 0 is required; what cp then holds is left open.
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.text);
        }
    }
}

TEST(AppendUtf8, EachLengthAndItsEdgesReadBackByTheDecoder) {
    // The values sit on both sides of each change in length: 0x7F takes one byte and 0x80 two,
    // 0x7FF two and 0x800 three, 0x10000 four, up to the last code point 0x10FFFF.
    const std::pair<char32_t, std::string> cases[] = {
        {0, std::string("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : cases) {
        std::string out = "x";
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<std::uint32_t>(cp);
        char32_t back = 0;
        // Reading starts at position 1, behind the x that was there before, so a wrong length or a
        // lost prefix shows up here too.
        EXPECT_EQ(Utf8CharAt(out, 1, back), bytes.size());
        EXPECT_EQ(back, cp);
    }
}

TEST(CodePage, ByteTableCoversExactlyWhatTheCodePageDefines) {
    // The five bytes the code page leaves undefined are never produced.
    int mapped = 0;
    // Walks the code points below 0x10000 and skips those without a byte, which the lookup reports
    // as a negative number.
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        const int b = Cp1252Byte(cp);
        if (b < 0) continue;
        ++mapped;
        EXPECT_NE(b, 0x81);
        EXPECT_NE(b, 0x8D);
        EXPECT_NE(b, 0x8F);
        EXPECT_NE(b, 0x90);
        EXPECT_NE(b, 0x9D);
    }
    // 251 code points have a byte, as many as there are byte values once the five undefined ones
    // are taken away.
    EXPECT_EQ(mapped, 256 - 5);
    // The control code point 0x8D is not passed through as the byte of the same value, while the
    // euro sign has the byte 0x80, far from its own number.
    EXPECT_EQ(Cp1252Byte(0x8D), -1);
    EXPECT_EQ(Cp1252Byte(0x20AC), 0x80);
    EXPECT_EQ(Cp1252Byte(0x100), -1);
}

}  // namespace
}  // namespace porvik
