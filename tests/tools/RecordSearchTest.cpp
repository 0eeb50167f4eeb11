// Tests of Find, Search by e-mail, Find Next and Go To on small tables.
#include <gtest/gtest.h>

#include "files/PorvikError.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/RecordTools.h"

namespace porvik::test {
namespace {

using Events = std::vector<std::string>;

// --- Find -------------------------------------------------------------------------------------

struct FindCase {
    // The test name generator at the end of the suite returns this text, so it must be unique in
    // the table and made of letters, digits or underscores, as GoogleTest demands of parameter
    // names.
    const char* what;
    // One listing is stored for each entry, in this order; kNull stands for a listing without a
    // name, which differs from one whose name is empty.
    std::vector<FieldValue> names;
    std::string answer;
    std::int64_t found;  ///< 0-based position the cursor ends on
};

// Joins the table fixture to the parameter interface, so a case can open its own table through
// OpenWith and script the operator through op_.
class FindTest : public ToolsTest, public testing::WithParamInterface<FindCase> {};

// Find has no return value and reports no failure, so the cursor position is the one visible
// result. A miss at the end looks the same as a match on the last listing: "eta" matches Zeta at
// 2, and "xyz" matches nothing yet also ends on 2.
TEST_P(FindTest, EndsOnFirstMatchOrLast) {
    const FindCase& c = GetParam();
    DirectoryCursor& cursor = OpenWith(NAME, c.names);
    StandOn(static_cast<std::int64_t>(c.names.size()) - 1);  // the search ignores where it stands
    // The answer has to be scripted before Find runs, because Find itself asks for the text.
    op_.answers = {c.answer};
    RecordSearch search;
    search.Find(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), c.found);
    EXPECT_EQ(op_.events, Events{"ask:FIND:"});  // no message, found or not
}

// Empty text matches a name with at least one character: {kNull, "", " ", "x"} gives 2, the single
// blank. Case folding goes no further than upper case: sharp s does not become SS, so "STRASSE 1"
// is passed over, and an accented e does not match a plain one. Some literals are split after a
// hex escape because the next letter, such as c or e, is itself a hex digit and would be read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, FindTest,
    testing::Values(
        FindCase{"LowerCaseFindsMixedCase", {"Acme", "Blue PizZa Shop", "Pizza"}, "pizza", 1},
        FindCase{"InsideAWord", {"Acme", "Hazzard", "Izzy"}, "zza", 1},
        FindCase{"StartsAtTheFirstListing", {"Pizza One", "x", "Pizza Two"}, "PIZZA", 0},
        FindCase{"NoValueOrEmptyNeverMatched", {kNull, "", " ", "x"}, "", 2},
        FindCase{"EmptyTextMatchesFirstPresent", {kNull, "Bob", "Carl"}, "", 1},
        FindCase{"OnlyTheLastMatches", {"Acme", "Bob", "Zeta"}, "eta", 2},
        FindCase{"NoMatchLeavesTheLast", {"Acme", "Bob", "Carl"}, "xyz", 2},
        FindCase{"NonAsciiLetters",
                 {"Acme",
                  "B\xC3\xA4"
                  "ckerei M\xC3\xBCller"},
                 "m\xC3\xBCll",
                 1},
        FindCase{"SharpSStaysAsItIs",
                 {"STRASSE 1",
                  "Stra\xC3\x9F"
                  "e 2"},
                 "stra\xC3\x9F"
                 "e",
                 1},
        FindCase{"NoFoldingBeyondUpperCase", {"Cafe", "Caf\xC3\xA9"}, "caf\xC3\xA9", 1}),
    [](const auto& info) { return std::string(info.param.what); });

// SearchText is what FindNext compares later, so Find must store the folded form and not the
// answer. The folding covers letters of two bytes as well: C3 B1 becomes C3 91.
TEST_F(ToolsTest, FindKeepsTheTextInUpperCase) {
    DirectoryCursor& cursor = OpenWith(NAME, {"Acme"});
    op_.answers = {
        "pi\xC3\xB1"
        "a"};
    RecordSearch search;
    search.Find(cursor, op_);
    EXPECT_EQ(search.SearchText(),
              "PI\xC3\x91"
              "A");
}

// Both asking searches still put their question when there is nothing to search, and use up one
// answer each. FindNext asks nothing and shows no "End of File" here, which is why two events are
// expected after three calls.
TEST_F(ToolsTest, SearchesOnAnEmptyTableExamineNothing) {
    DirectoryCursor& cursor = Open({});
    op_.answers = {"a", "b"};
    RecordSearch search;
    search.Find(cursor, op_);
    search.SearchEmail(cursor, op_);
    search.FindNext(cursor, op_);
    // Position -1 means that there is no current listing.
    EXPECT_EQ(cursor.AbsolutePosition(), -1);
    EXPECT_EQ(op_.events, (Events{"ask:FIND:", "ask:FIND:"}));
}

// --- Search by e-mail -------------------------------------------------------------------------

TEST_F(ToolsTest, SearchEmailLooksOnlyAtAddressesAndFindNextGoesOnInNames) {
    // Listing 0 has the text in its name but not in its address, so the e-mail search must pass it
    // and stop on 1. From there FindNext compares names: Bravo at 2 fails, and Pizza Palace at 3
    // matches although it has no address.
    DirectoryCursor& cursor = Open({
        MakeListing({{NAME, "Pizza Corner"}, {EMAIL, "info@corner.example"}}),
        MakeListing({{NAME, "Alpha"}, {EMAIL, "Orders@Pizza.example"}}),
        MakeListing({{NAME, "Bravo"}, {EMAIL, "pizza@bravo.example"}}),
        MakeListing({{NAME, "Pizza Palace"}}),
    });
    op_.answers = {"pizza"};
    RecordSearch search;
    search.SearchEmail(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), 1);
    // Both kinds of search share one stored text, which is how FindNext can go on after an e-mail
    // search without asking again.
    EXPECT_EQ(search.SearchText(), "PIZZA");
    search.FindNext(cursor, op_);  // Bravo's address would match; its name does not
    EXPECT_EQ(cursor.AbsolutePosition(), 3);
}

// --- Find Next --------------------------------------------------------------------------------

TEST_F(ToolsTest, FindNextContinuesThenRunsOutWithEndOfFile) {
    // Matches are at 0 and 2. The second FindNext starts from 2, examines Carl at 3 and runs out
    // of listings.
    DirectoryCursor& cursor = OpenWith(NAME, {"Pizza A", "Bob", "pizza b", "Carl"});
    op_.answers = {"PIZZA"};
    RecordSearch search;
    search.Find(cursor, op_);
    ASSERT_EQ(cursor.AbsolutePosition(), 0);
    search.FindNext(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), 2);
    EXPECT_TRUE(op_.messages.empty());
    search.FindNext(cursor, op_);
    EXPECT_EQ(op_.messages, Events{"End of File"});
    // Running out sends the cursor back to the first listing, unlike a Find without a match, which
    // leaves it on the last.
    EXPECT_EQ(cursor.AbsolutePosition(), 0);
}

TEST_F(ToolsTest, SearchesOverALargeTableFindAcrossBlocksAndShowNoMessageDuringTheWalk) {
    std::vector<FieldValue> names(700, FieldValue("Someone"));
    names[299] = "Pizza One";  // both in the second block of listings read ahead
    names[511] = "Pizza Two";
    // The last FindNext walks from 511 to the end and so passes this missing name, which must be
    // skipped like the other names that do not match.
    names[650] = kNull;
    DirectoryCursor& cursor = OpenWith(NAME, names);
    WriteProbingOperator op(Database());
    op.answers = {"pizza"};
    RecordSearch search;
    search.Find(cursor, op);
    EXPECT_EQ(cursor.AbsolutePosition(), 299);
    search.FindNext(cursor, op);
    EXPECT_EQ(cursor.AbsolutePosition(), 511);
    search.FindNext(cursor, op);
    EXPECT_EQ(cursor.AbsolutePosition(), 0);
    EXPECT_EQ(op.messages, Events{"End of File"});
    // One message was shown, and one probe result is expected with it: the database must be
    // writable at that moment. A message put up while the walk still held the database would block
    // other writers for as long as the operator leaves it open.
    EXPECT_EQ(op.writable, std::vector<bool>{true});
}

// With no listing left to examine, FindNext returns quietly. This differs from a walk that
// examines listings and finds none, which shows "End of File" and moves to the first.
TEST_F(ToolsTest, FindNextDoesNothingOnTheLastOrWithoutCurrentListing) {
    DirectoryCursor& cursor = OpenWith(NAME, {"Pizza A", "Pizza B"});
    RecordSearch search;
    StandOn(1);
    search.FindNext(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), 1);
    cursor.MoveNext();  // past the end
    search.FindNext(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), -1);
    EXPECT_TRUE(op_.events.empty());
}

// Without an earlier search the stored text is empty, and empty text matches a name that is
// present and not empty. From A at 0 the walk skips kNull at 1 and "" at 2, then stops on D at 3.
TEST_F(ToolsTest, FindNextBeforeAnySearchGoesToTheNextPresentName) {
    DirectoryCursor& cursor = OpenWith(NAME, {"A", kNull, "", "D", "E"});
    RecordSearch search;
    search.FindNext(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), 3);
}

// GoTo reads the leading number of "2x" and lands on position 1, but also stores the whole answer
// unfolded as the search text. FindNext compares it with "SHOP 2X" for both remaining names, so
// neither matches, not even the one stored in lower case.
TEST_F(ToolsTest, FindNextAfterGoToSearchesForTheAnswerAsTyped) {
    DirectoryCursor& cursor = OpenWith(NAME, {"Shop 1", "Shop x", "shop 2x", "Shop 2X"});
    op_.answers = {"2x"};
    RecordSearch search;
    search.GoTo(cursor, op_);
    ASSERT_EQ(cursor.AbsolutePosition(), 1);
    EXPECT_EQ(search.SearchText(), "2x");
    search.FindNext(cursor, op_);  // "2x" in lower case is in no upper-cased name
    EXPECT_EQ(op_.messages, Events{"End of File"});
    EXPECT_EQ(cursor.AbsolutePosition(), 0);
}

// --- Go To ------------------------------------------------------------------------------------

struct GoToCase {
    const char* what;
    // Passed on as typed: the test expects the same string back from SearchText.
    std::string answer;
    std::int64_t lands;  ///< 0-based position afterwards; the test starts on position 2
};

class GoToTest : public ToolsTest, public testing::WithParamInterface<GoToCase> {};

TEST_P(GoToTest, MovesToThePositionNumber) {
    const GoToCase& c = GetParam();
    DirectoryCursor& cursor = OpenWith(NAME, {"A", "B", "C", "D", "E", "F"});
    // Starting on 2, not on the first listing, lets the cases tell an ignored answer (still 2)
    // from a move to position 0.
    StandOn(2);
    op_.answers = {c.answer};
    RecordSearch search;
    search.GoTo(cursor, op_);
    EXPECT_EQ(cursor.AbsolutePosition(), c.lands);
    // The answer replaces the search text even when the cursor does not move, for example with
    // "abc" or "0".
    EXPECT_EQ(search.SearchText(), c.answer);
    EXPECT_EQ(op_.events, Events{"ask:GOTO:"});
}

// The target is k = answer - 1, rounded to the nearest whole number with halves going to the even
// one: "4.6" gives 3.6 and lands on 4. The test against 1 comes before the rounding, otherwise
// "0.9" would give -0.1 and land on 0 instead of staying. Text after the number is ignored, and
// text without a number counts as below 1. Numbers past the end, including those beyond 64 bits or
// infinite, leave no current listing, hence -1.
INSTANTIATE_TEST_SUITE_P(
    Positions, GoToTest,
    testing::Values(GoToCase{"Five", "5", 4}, GoToCase{"One", "1", 0}, GoToCase{"Last", "6", 5},
                    GoToCase{"BeyondTheEnd", "7", -1}, GoToCase{"ZeroStays", "0", 2},
                    GoToCase{"EmptyStays", "", 2}, GoToCase{"NotANumberStays", "abc", 2},
                    GoToCase{"NegativeStays", "-3", 2}, GoToCase{"BelowOneStays", "0.9", 2},
                    GoToCase{"TwoAndAHalfIsThird", "2.5", 2},    // k = 1.5 -> 2
                    GoToCase{"HalfRoundsToEven", "3.5", 2},      // k = 2.5 -> 2
                    GoToCase{"HalfRoundsDownToZero", "1.5", 0},  // k = 0.5 -> 0
                    GoToCase{"NearestWhole", "4.6", 4},
                    GoToCase{"LeadingBlankAndLetters", " 4th", 3},
                    GoToCase{"Hexadecimal", "&H5", 4},
                    GoToCase{"Beyond64Bits", "99999999999999999999999", -1},
                    GoToCase{"Huge", "1e300", -1}, GoToCase{"Infinite", "1e999", -1},
                    GoToCase{"MinusInfiniteStays", "-1e999", 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ToolsTest, GoToOnAnEmptyTableShowsTheRefusal) {
    DirectoryCursor& cursor = Open({});
    RecordSearch search;
    op_.answers = {"0"};
    search.GoTo(cursor, op_);  // below 1: nothing is asked of the cursor
    // Answer 1 gives k = 0, which does reach the cursor, and a table without listings refuses the
    // move. With six listings the answer 7 is no error and just ends past the last one.
    op_.answers = {"1"};
    EXPECT_THROW(search.GoTo(cursor, op_), PorvikError);
    EXPECT_EQ(cursor.AbsolutePosition(), -1);
}

}  // namespace
}  // namespace porvik::test
