// Tests of the number reader in both its forms: LeadingNumber (lenient) and WholeNumber (strict).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "directory/Numbers.h"

namespace porvik {
namespace {

// One table of texts drives both readers, so each row shows where they part. The lenient form
// keeps what it has read when a character no longer fits, and gives 0 if that is nothing; the
// strict form gives no value unless the whole text fits. Two separate tests cover the sign of
// zero, results beyond the range of a double, and a zero byte inside the text.
constexpr std::optional<double> kFails = std::nullopt;

struct NumberCase {
    const char* text;
    double lenient;                ///< LeadingNumber
    std::optional<double> strict;  ///< WholeNumber; kFails when the text is not one number
};

class NumberReaderTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReaderTest, ReadsTheLeadingAndTheWholeNumber) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.lenient) << "text: \"" << c.text << "\"";
    // Compared as optionals, so an empty result never equals 0: "abc" must give 0 above but no
    // value here.
    EXPECT_EQ(WholeNumber(c.text), c.strict) << "text: \"" << c.text << "\"";
}

// Each row runs as its own test. "&H424" is 4*256 + 2*16 + 4 = 1060; "&O18" stops at 8, which is
// no octal digit, and leaves 1. An exponent without digits is dropped, so "1e+" leaves 1, and a
// sign before "&H" leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberReaderTest,
    ::testing::Values(
        // digits, letters, nothing
        NumberCase{"12abc", 12, kFails}, NumberCase{"abc", 0, kFails}, NumberCase{"", 0, kFails},
        NumberCase{"a12", 0, kFails}, NumberCase{"1059", 1059, 1059},
        // blanks, tabs and line feeds: skipped in front and inside by the lenient form; only
        // blanks and tabs around the number by the strict one
        NumberCase{" 7", 7, 7}, NumberCase{"  1060\t ", 1060, 1060}, NumberCase{"1 2", 12, kFails},
        NumberCase{"\t\n 42", 42, kFails}, NumberCase{"1\t2\n3", 123, kFails},
        NumberCase{"\n1\t0 6\n0x", 1060, kFails}, NumberCase{"\r5", 0, kFails},
        NumberCase{"5\r", 5, kFails},
        // sign
        NumberCase{"-3", -3, -3}, NumberCase{"+4", 4, 4}, NumberCase{"- 3", -3, kFails},
        NumberCase{"--3", 0, kFails}, NumberCase{"-", 0, kFails}, NumberCase{"+", 0, kFails},
        NumberCase{"+-1", 0, kFails},
        // decimal point
        NumberCase{"2.5", 2.5, 2.5}, NumberCase{".5", 0.5, 0.5}, NumberCase{"1.2.3", 1.2, kFails},
        NumberCase{".", 0, kFails}, NumberCase{"5.", 5, 5}, NumberCase{"-.25x", -0.25, kFails},
        // exponent (E or D, either case)
        NumberCase{"1e3", 1000, 1000}, NumberCase{"1E3", 1000, 1000}, NumberCase{"2d2", 200, 200},
        NumberCase{"2D2", 200, 200}, NumberCase{"1e-3", 0.001, 0.001}, NumberCase{"1e+2", 100, 100},
        NumberCase{"1.06e3", 1060, 1060}, NumberCase{"10600E-1", 1060, 1060},
        NumberCase{"1e", 1, kFails}, NumberCase{"1e+", 1, kFails},
        NumberCase{"1 e 3", 1000, kFails}, NumberCase{"1.5e1x", 15, kFails},
        NumberCase{"1ee3", 1, kFails}, NumberCase{"e3", 0, kFails},
        // hexadecimal and octal
        NumberCase{"&HFF", 255, 255}, NumberCase{"&hff", 255, 255}, NumberCase{"&O17", 15, 15},
        NumberCase{"&o17", 15, 15}, NumberCase{"&H424", 1060, 1060}, NumberCase{"&H", 0, kFails},
        NumberCase{"&O", 0, kFails}, NumberCase{"&", 0, kFails}, NumberCase{"&17", 0, kFails},
        NumberCase{"&O18", 1, kFails}, NumberCase{"&HFG", 15, kFails},
        NumberCase{"&H1Fz", 31, kFails}, NumberCase{" &H 1 0", 16, kFails},
        NumberCase{"& H1", 1, kFails}, NumberCase{"&HFFFF", 65535, 65535},
        NumberCase{"-&H10", 0, kFails},
        // realistic file numbers, telephone numbers and tags
        NumberCase{"000123", 123, 123}, NumberCase{"555-1234", 555, kFails},
        NumberCase{"(555) 1234", 0, kFails}, NumberCase{"12,5", 12, kFails},
        NumberCase{"00000000000000000001060", 1060, 1060}));

TEST(NumberReader, NeverNegativeZeroAndOverflowIsInfinite) {
    // The sign bit is read because -0.0 == 0.0 holds, so an equality check would let a negative
    // zero pass.
    EXPECT_FALSE(std::signbit(LeadingNumber("-0")));
    EXPECT_FALSE(std::signbit(LeadingNumber("-x")));
    EXPECT_FALSE(std::signbit(*WholeNumber("-0")));
    EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
    EXPECT_TRUE(std::isinf(*WholeNumber("1e999")));
    EXPECT_LT(LeadingNumber("-1e999"), 0);
    EXPECT_LT(*WholeNumber("-1e999"), 0);
    // Too small for a double: the result becomes 0, and the strict form still counts the text as a
    // number.
    EXPECT_EQ(LeadingNumber("1e-999"), 0);
    EXPECT_EQ(WholeNumber("1e-999"), 0.0);
    // Overflow by digits alone, without an exponent: 400 nines exceed the largest double, about
    // 1.8e308.
    EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
    EXPECT_DOUBLE_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0);
}

TEST(NumberReader, StopsAtAZeroByte) {
    // The length 4 keeps the zero byte and the 3 after it; without it the string would end at
    // "12". The literal is split because "\03" would be read as one octal escape.
    const std::string text(
        "12\0"
        "3",
        4);
    EXPECT_EQ(LeadingNumber(text), 12);
    EXPECT_EQ(WholeNumber(text), kFails);
}

}  // namespace
}  // namespace porvik
