// Tests of UpperCase (the simple upper-case mapping over UTF-8, invalid bytes unchanged) and of
// SearchFolded (case and accents folded, the letters without a base letter kept).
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

// Every accented letter of the code page folds to its base letter, in either case; the
// letters without one stay (upper-cased), and so does what is not a letter of that kind.
TEST(SearchFoldedTest, FoldsCaseAndAccentsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"caf\xC3\xA9 CAF\xC3\x89 Cafe", "CAFE CAFE CAFE"},
        {"\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\xA0\xC3\xA5", "AAAAAAAA"},
        {"\xC3\x87\xC3\xA7\xC3\x88\xC3\x8B\xC3\xA8\xC3\xAB\xC3\x8C\xC3\x8F\xC3\xAC\xC3\xAF",
         "CCEEEEIIII"},
        {"\xC3\x91\xC3\xB1\xC3\x92\xC3\x96\xC3\xB2\xC3\xB6\xC3\x99\xC3\x9C\xC3\xB9\xC3\xBC",
         "NNOOOOUUUU"},
        {"\xC3\x9D\xC3\xBD\xC3\xBF\xC5\xB8\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE", "YYYYSSZZ"},
        // Ø Æ Œ Ð Þ (and their lower case) stay as their upper case; ß stays ß; × is no letter.
        {"\xC3\xB8\xC3\xA6\xC5\x93\xC3\xB0\xC3\xBE\xC3\x9F\xC3\x97",
         "\xC3\x98\xC3\x86\xC5\x92\xC3\x90\xC3\x9E\xC3\x9F\xC3\x97"},
        {"\xC4\x87", "\xC4\x86"},  // ć: upper case, no base letter outside the code page
        {"a\xFF"
         "b",
         "A\xFF"
         "B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SearchFolded(in), out) << in;
}

}  // namespace
}  // namespace porvik
