// Tables for the request field decoding of dranovexs: SplitPairs, UrlDecode and HexChar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StdCGI_Framework.h"

namespace dranovex {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Cuts the list down to its first `count` entries, because a PairList also has slots past the used
// ones (index 255 is read below) and comparing the whole list would bring those in. There is no
// bounds check, so `count` must not exceed the list.
Pairs InUse(const PairList& list, int count) {
    Pairs out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i].name, list[i].value);
    return out;
}

struct SplitCase {
    const char* text;
    char separator;
    // How far the cut moves on from a separator: 1 for "&", 2 for the "; " between cookies. The
    // second character is skipped unseen, so "x=1;y=2" with 2 loses its "y" and gives an empty
    // name with the value "2".
    std::int16_t skip;
    Pairs expected;
};

class SplitPairsTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPairsTable, CutsPairsAndDecodesThem) {
    const SplitCase& c = GetParam();
    PairList list;
    std::int16_t count = 0;
    // `count` is read as well as written: new pairs go in after it, so it has to start at 0 for a
    // fresh list.
    SplitPairs(c.text, list, c.separator, '=', c.skip, count, 255);
    EXPECT_EQ(InUse(list, count), c.expected);
    EXPECT_EQ(count, static_cast<std::int16_t>(c.expected.size()));
}

// An empty piece still makes a pair, so "" gives one empty pair and "&&" gives three. The first
// "=" cuts name from value, which leaves "b=c" whole in "a=b=c". An escaped plus stays a plus:
// "v%2Bw" becomes "v+w", not "v w".
INSTANTIATE_TEST_SUITE_P(
    QueryAndCookies, SplitPairsTable,
    testing::Values(SplitCase{"a=1&b=2", '&', 1, {{"a", "1"}, {"b", "2"}}},
                    SplitCase{"a=1&", '&', 1, {{"a", "1"}, {"", ""}}},
                    SplitCase{"", '&', 1, {{"", ""}}}, SplitCase{"a", '&', 1, {{"a", ""}}},
                    SplitCase{"a=", '&', 1, {{"a", ""}}}, SplitCase{"=1", '&', 1, {{"", "1"}}},
                    SplitCase{"a=b=c", '&', 1, {{"a", "b=c"}}},
                    SplitCase{
                        "q=red+shoes&x=caf%E9", '&', 1, {{"q", "red shoes"}, {"x", "caf\xE9"}}},
                    SplitCase{"n%41me=v%2Bw", '&', 1, {{"nAme", "v+w"}}},
                    SplitCase{"&&", '&', 1, {{"", ""}, {"", ""}, {"", ""}}},
                    SplitCase{"x=1; y=2", ';', 2, {{"x", "1"}, {"y", "2"}}},
                    SplitCase{"x=1;y=2", ';', 2, {{"x", "1"}, {"", "2"}}},
                    SplitCase{"x=1;", ';', 2, {{"x", "1"}, {"", ""}}}));

TEST(SplitPairs, StopsAt255EntriesAndDropsTheRest) {
    std::string text;
    // 300 pairs against a maximum of 255: p0 to p254 land in slots 0 to 254, and p255 to p299 are
    // dropped without a failure.
    for (int i = 0; i < 300; ++i)
        text += (i ? "&p" : "p") + std::to_string(i) + "=" + std::to_string(i);
    PairList list;
    std::int16_t count = 0;
    SplitPairs(text, list, '&', '=', 1, count, 255);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(list[0].name, "p0");
    EXPECT_EQ(list[254].name, "p254");
    EXPECT_EQ(list[254].value, "254");
    EXPECT_EQ(list[255].name, "");  // never filled
}

TEST(SplitPairs, SecondCallContinuesTheCountAndStopsAtTheSameMaximum) {
    PairList list;
    std::int16_t count = 0;
    SplitPairs("a=1&b=2&c=3", list, '&', '=', 1, count, 255);
    SplitPairs("d=4&e=5", list, '&', '=', 1, count, 255);
    EXPECT_EQ(InUse(list, count),
              (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}));

    // A full list takes nothing more, not even the empty piece.
    std::int16_t full = 255;
    // The limit goes by the count passed in, not by what the list holds: five slots are filled
    // here, yet 255 makes it full.
    SplitPairs("z=9", list, '&', '=', 1, full, 255);
    EXPECT_EQ(full, 255);
    EXPECT_EQ(list[255].name, "");
}

// Cutting and decoding are two passes. All three pieces are counted first; then "%G1" fails in the
// second pair, after its name was stored but before its value, and the third pair is not reached.
TEST(SplitPairs, FailureKeepsDecodedEntriesAndTheFullCount) {
    PairList list;
    std::int16_t count = 0;
    try {
        SplitPairs("a=1&b=%G1&c=3", list, '&', '=', 1, count, 255);
        FAIL() << "no failure";
    } catch (const CgiFailure& f) {
        EXPECT_EQ(f.Number(), 13);
    }
    EXPECT_EQ(count, 3);  // every piece was cut before decoding began
    EXPECT_EQ(list[0].value, "1");
    EXPECT_EQ(list[1].name, "b");
    EXPECT_EQ(list[1].value, "");
    EXPECT_EQ(list[2].name, "");
}

// Holds std::string, not a C string, because "%00x" decodes to text with a NUL inside, which needs
// its length of 2 given.
struct DecodeCase {
    std::string text;
    std::string expected;
};

class UrlDecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(UrlDecodeTable, Decodes) {
    EXPECT_EQ(UrlDecode(GetParam().text), GetParam().expected);
}

// "%%" gives one percent sign and what follows is not decoded again, so "%%41" ends as "%41". A
// single digit at the end counts as a whole escape: "%4" is byte 4. The literal "\xE9" "A" is
// split because the compiler would otherwise read the A as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Escapes, UrlDecodeTable,
    testing::Values(DecodeCase{"a+b", "a b"}, DecodeCase{"%41", "A"}, DecodeCase{"%%41", "%41"},
                    DecodeCase{"%2B", "+"}, DecodeCase{"100%25", "100%"},
                    DecodeCase{"plain", "plain"}, DecodeCase{"", ""}, DecodeCase{"%7e%7E", "~~"},
                    DecodeCase{"caf%E9", "caf\xE9"}, DecodeCase{"caf%e9s", "caf\xE9s"},
                    DecodeCase{"%E9%41",
                               "\xE9"
                               "A"},
                    DecodeCase{"%7F", "\x7F"}, DecodeCase{"%80%FF", "\x80\xFF"},
                    DecodeCase{"%00x", std::string("\0x", 2)}, DecodeCase{"%4", "\x04"},
                    DecodeCase{"a%%", "a%"}, DecodeCase{"%2b+%2B", "+ +"},
                    DecodeCase{std::string(40000, 'x'), std::string(40000, 'x')}));

struct FailCase {
    std::string text;
    int number;
};

class UrlDecodeFailures : public testing::TestWithParam<FailCase> {};

TEST_P(UrlDecodeFailures, FailWithTheirNumber) {
    try {
        UrlDecode(GetParam().text);
        FAIL() << "no failure for " << GetParam().text;
    } catch (const CgiFailure& f) {
        EXPECT_EQ(f.Number(), GetParam().number);
    }
}

// The length limit applies to text with something to decode: 32767 letters and a "+" make 32768
// characters and fail with 6, while 40000 plain letters pass in the table above.
INSTANTIATE_TEST_SUITE_P(Undecodable, UrlDecodeFailures,
                         testing::Values(FailCase{"abc%", 13}, FailCase{"%G1", 13},
                                         FailCase{"%1G", 13}, FailCase{"x%-1", 13},
                                         FailCase{"% 1", 13},
                                         FailCase{std::string(32767, 'x') + "+", 6},
                                         FailCase{std::string(40000, 'x') + "%41", 6}));

TEST(UrlDecode, LongestDecodableText) {
    EXPECT_EQ(UrlDecode(std::string(32766, 'x') + "+"), std::string(32766, 'x') + " ");
}

class HexCharTable : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(HexCharTable, GivesOneCharacter) {
    EXPECT_EQ(HexChar(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Digits, HexCharTable,
                         testing::Values(std::pair<std::string, std::string>{"41", "A"},
                                         std::pair<std::string, std::string>{"e9", "\xE9"},
                                         std::pair<std::string, std::string>{"0041", "A"},
                                         std::pair<std::string, std::string>{"ff", "\xFF"},
                                         std::pair<std::string, std::string>{
                                             "0", std::string(1, '\0')}));

// A value over 255 fails with 5 ("100" is 256), and one over 65535 with 6 ("12345" is 74565).
// ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
TEST(HexChar, FailuresCarryTheirNumbers) {
    const std::vector<FailCase> cases = {{"", 13},    {"G1", 13},  {"1 ", 13},  {"100", 5},
                                         {"E941", 5}, {"FFFF", 5}, {"12345", 6}};
    for (const FailCase& c : cases) {
        try {
            HexChar(c.text);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const CgiFailure& f) {
            EXPECT_EQ(f.Number(), c.number) << c.text;
        }
    }
}

}  // namespace
}  // namespace dranovex
