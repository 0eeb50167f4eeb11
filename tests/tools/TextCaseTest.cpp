// Tests of UpperCase: the simple upper-case mapping over UTF-8, invalid bytes unchanged.
#include <gtest/gtest.h>

#include "tools/TextCase.h"

namespace porvik {
namespace {

struct CaseExample {
    const char* in;
    const char* out;
};

class UpperCaseTest : public testing::TestWithParam<CaseExample> {};

TEST_P(UpperCaseTest, MapsEachCharacter) {
    EXPECT_EQ(UpperCase(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, UpperCaseTest,
    testing::Values(CaseExample{"", ""}, CaseExample{"pizza Shop 42!", "PIZZA SHOP 42!"},
                    CaseExample{"b\xC3\xa4"
                                "cker",
                                "B\xC3\x84"
                                "CKER"},                        // ä -> Ä
                    CaseExample{"caf\xC3\xA9", "CAF\xC3\x89"},  // é -> É
                    CaseExample{"stra\xC3\x9F"
                                "e",
                                "STRA\xC3\x9F"
                                "E"},                     // ß has no simple upper
                    CaseExample{"\xC3\xBF", "\xC5\xB8"},  // ÿ -> Ÿ (two bytes each)
                    CaseExample{"\xC7\x86", "\xC7\x84"},  // ǆ -> Ǆ
                    CaseExample{"\xC7\x85", "\xC7\x84"},  // ǅ -> Ǆ
                    CaseExample{"\xCE\xB1\xCF\x82\xCF\x83", "\xCE\x91\xCE\xA3\xCE\xA3"},  // ας σ
                    CaseExample{"\xD0\xB6\xD1\x91\xD0\xBB", "\xD0\x96\xD0\x81\xD0\x9B"},  // жёл
                    CaseExample{"\xC4\xB1", "I"},  // dotless ı -> I, one byte
                    CaseExample{"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret, four bytes
                    CaseExample{"a\xFF"
                                "b",
                                "A\xFF"
                                "B"},  // invalid byte
                    CaseExample{"\x80"
                                "a",
                                "\x80"
                                "A"},               // stray continuation byte
                    CaseExample{"a\xC3", "A\xC3"},  // truncated sequence
                    CaseExample{"\xC0\xAF"
                                "a",
                                "\xC0\xAF"
                                "A"},  // overlong form
                    CaseExample{"\xED\xA0\x80"
                                "a",
                                "\xED\xA0\x80"
                                "A"},  // surrogate
                    CaseExample{"\xE0\xA4"
                                "x",
                                "\xE0\xA4"
                                "X"}));  // cut short before x

}  // namespace
}  // namespace porvik
