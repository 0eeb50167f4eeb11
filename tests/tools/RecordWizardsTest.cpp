// Tests of Copy Record, Update Area Codes and Assign File Numbers, including refusals of the
// database part-way through.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include "files/PorvikError.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/RecordTools.h"

namespace porvik::test {
namespace {

using Values = std::vector<FieldValue>;

/// A listing with every one of the 21 fields filled with a distinct text.
Listing FullListing(const std::string& tag) {
    Listing l;
    // Tag and field name together make the text unique, as in "b-NAME", so a value copied into the
    // wrong field or from the wrong listing shows up in a comparison.
    for (int i = 0; i < kFieldCount; ++i) l[i] = tag + "-" + FieldName(i);
    // Replaces the text from the loop with one holding a line break, so that a comparison of whole
    // listings also covers text of two lines.
    l[Description] = "Line one\r\nline two of " + tag;
    return l;
}

/// Runs SQL straight on the database file (a trigger that refuses writes, say).
void Sql(const std::filesystem::path& database, const std::string& sql) {
    // The helper opens its own connection, apart from the cursor's. Its ASSERT checks leave this
    // function but not the calling test, which goes on after a failure recorded here.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Closed before the result is checked, because a failing ASSERT returns at once and would
    // leave the connection open.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << (message ? message : "");
}

// --- Copy Record ------------------------------------------------------------------------------

TEST_F(ToolsTest, CopyRecordCopiesEveryFieldButTheFileNumber) {
    // The middle listing is copied, so the test can tell the current listing from the first and
    // the last. The copy still goes to the end, as the fourth listing with number 000004.
    DirectoryCursor& cursor = Open({FullListing("a"), FullListing("b"), FullListing("c")});
    StandOn(1);
    CopyRecord(cursor);
    EXPECT_EQ(cursor.RecordCount(), 4);
    EXPECT_EQ(cursor.AbsolutePosition(), 3);  // the copy is shown
    Listing expected = FullListing("b");
    expected[FILENO] = "000004";
    EXPECT_EQ(cursor.Current(), expected);
    // The originals keep their own numbers, which are not numeric here; the new number therefore
    // cannot have been derived from them.
    EXPECT_EQ(Column(FILENO), (Values{"a-FILENO", "b-FILENO", "c-FILENO", "000004"}));
}

TEST_F(ToolsTest, CopyRecordStoresTheEmptyTextForFieldsNotPresent) {
    Listing withContact = MakeListing({{FILENO, "1"}, {NAME, "Ann's"}, {CONTACT, "Ann"}});
    Listing without = MakeListing({{FILENO, "2"}, {NAME, "Bob's"}, {EMAIL, ""}});
    DirectoryCursor& cursor = Open({withContact, without});
    CopyRecord(cursor);  // the first copy has a contact ...
    // CopyRecord left the cursor on the new copy, so it has to be put back on Bob's before the
    // second call.
    StandOn(1);
    CopyRecord(cursor);  // ... which must not carry over into the second
    Listing expected;
    // A field without a value in the source is stored as empty text in the copy, so the expected
    // listing starts with empty strings in place of missing values.
    expected.fields.fill(std::string());
    expected[FILENO] = "000004";
    expected[NAME] = "Bob's";
    EXPECT_EQ(cursor.Current(), expected);
    // Bob's original still has no contact, while his copy has an empty one. "Ann" in the last
    // place would mean that values from the previous copy had been kept.
    EXPECT_EQ(Column(CONTACT), (Values{"Ann", kNull, "Ann", ""}));
}

// Covers the step from one digit to two, where the padding must shrink to keep six characters:
// 000010, not 0000010. The second call copies the first copy, which is then current, and still
// assigns a fresh number.
TEST_F(ToolsTest, CopyRecordTwiceOnNineListingsNumbersTenAndEleven) {
    DirectoryCursor& cursor = Open(std::vector<Listing>(9, MakeListing({{NAME, "x"}})));
    CopyRecord(cursor);
    CopyRecord(cursor);
    EXPECT_EQ(cursor.AbsolutePosition(), 10);
    const Values numbers = Column(FILENO);
    EXPECT_EQ(Values(numbers.end() - 2, numbers.end()), (Values{"000010", "000011"}));
}

TEST_F(ToolsTest, CopyRecordWithoutCurrentListingIsRefusedAndStartsNothing) {
    DirectoryCursor& cursor = Open({FullListing("a")});
    cursor.MoveNext();  // past the end
    EXPECT_THROW(CopyRecord(cursor), PorvikError);
    // The refusal must come before a new listing is begun, or the cursor would be left in the
    // middle of an edit.
    EXPECT_EQ(cursor.GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_EQ(Column(NAME).size(), 1u);
}

TEST_F(ToolsTest, CopyRecordThatCannotBeWrittenLeavesNoNewListingPending) {
    Open({FullListing("a")});
    // The fixture's cursor is closed first, so the trigger is in place before the cursor under
    // test opens the database.
    cursor_.reset();
    Sql(Database(),
        "CREATE TRIGGER refuse BEFORE INSERT ON porvik BEGIN SELECT RAISE(ABORT, 'no'); END;");
    DirectoryCursor cursor(Database());
    EXPECT_THROW(CopyRecord(cursor), PorvikError);
    // After a failed insert the new listing has to be cancelled and the cursor returned to the
    // source listing, so that the caller can go on using it.
    EXPECT_EQ(cursor.GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_EQ(cursor.AbsolutePosition(), 0);
    EXPECT_EQ(cursor.RecordCount(), 1);
}

// --- Update Area Codes ------------------------------------------------------------------------

TEST_F(ToolsTest, UpdateAreaCodesRewritesOnlyDayNumbersBeginningWith404) {
    // The values probe the edge of the test for a leading 404: the bare code, the code with one
    // digit after it, a blank or bracket before it, a text too short to hold it, the code in the
    // middle, and empty or missing numbers.
    const Values before{"404-5551234", "4045551234", "404",          "4041", " 404-5551234",
                        "(404) 555",   "40",         "706-404-1234", "",     kNull};
    // The first three characters are replaced by "(706) " and the rest is kept as it stands, so
    // "404-5551234" keeps its hyphen and "404" ends in a blank. The new text begins with a
    // bracket, which is why a further run leaves it alone.
    const Values after{"(706) -5551234",
                       "(706) 5551234",
                       "(706) ",
                       "(706) 1",
                       " 404-5551234",
                       "(404) 555",
                       "40",
                       "706-404-1234",
                       "",
                       kNull};
    std::vector<Listing> listings;
    for (const FieldValue& dayno : before) {
        // Both other numbers begin with 404 too, so a rewrite that reached beyond DAYNO would be
        // noticed.
        Listing l = MakeListing({{FAXNO, "404-1111111"}, {NIGHTNO, "4042222222"}});
        l[DAYNO] = dayno;
        listings.push_back(l);
    }
    DirectoryCursor& cursor = Open(listings);
    for (int run = 1; run <= 2; ++run) {  // the second run finds nothing left to change
        SCOPED_TRACE(run);
        UpdateAreaCodes(cursor);
        EXPECT_EQ(Column(DAYNO), after);
        EXPECT_EQ(Column(FAXNO), Values(before.size(), "404-1111111"));
        EXPECT_EQ(Column(NIGHTNO), Values(before.size(), "4042222222"));
        EXPECT_EQ(cursor.AbsolutePosition(), static_cast<std::int64_t>(before.size()) - 1);
    }
}

TEST_F(ToolsTest, UpdateAreaCodesKeepsWhatWasWrittenBeforeARefusal) {
    // The walk writes A, is refused on B and stops before C. Listings are not changed as one unit:
    // A stays rewritten after the exception.
    Open({MakeListing({{FILENO, "A"}, {DAYNO, "404-1"}}),
          MakeListing({{FILENO, "B"}, {DAYNO, "404-2"}}),
          MakeListing({{FILENO, "C"}, {DAYNO, "404-3"}})});
    cursor_.reset();
    Sql(Database(),
        "CREATE TRIGGER refuse BEFORE UPDATE ON porvik WHEN OLD.FILENO = 'B' "
        "BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    DirectoryCursor cursor(Database());
    EXPECT_THROW(UpdateAreaCodes(cursor), PorvikError);
    // The edit begun on B must be dropped when its write fails, or the cursor would still hold a
    // pending change.
    EXPECT_EQ(cursor.GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_EQ(Column(DAYNO), (Values{"(706) -1", "404-2", "404-3"}));
}

// Both wizards must return quietly without a first listing to move to; an exception from either
// would fail the test.
TEST_F(ToolsTest, WizardsOnAnEmptyTableChangeNothing) {
    DirectoryCursor& cursor = Open({});
    UpdateAreaCodes(cursor);
    AssignFileNumbers(cursor);
    EXPECT_EQ(cursor.RecordCount(), 0);
    EXPECT_EQ(cursor.AbsolutePosition(), -1);
}

// --- Assign File Numbers ----------------------------------------------------------------------

TEST_F(ToolsTest, AssignFileNumbersNumbersListingsWithoutAUsableNumber) {
    // A listing is renumbered when its number is missing or reads as zero, and gets its own
    // 1-based place in the table with six digits. So "abc" in sixth place becomes 000006 and "0.0"
    // in ninth becomes 000009. "12", " 5" and "-3" are not zero and stay exactly as typed.
    const Values before{kNull, "000007", kNull, "000000", "", "abc", "12", " 5", "0.0", "-3"};
    const Values after{"000001", "000007", "000003", "000004", "000005",
                       "000006", "12",     " 5",     "000009", "-3"};
    DirectoryCursor& cursor = OpenWith(FILENO, before);
    AssignFileNumbers(cursor);
    EXPECT_EQ(Column(FILENO), after);
    EXPECT_EQ(cursor.AbsolutePosition(), static_cast<std::int64_t>(before.size()) - 1);
    // A second run finds no zero or missing number left and must leave the column as it is.
    AssignFileNumbers(cursor);
    EXPECT_EQ(Column(FILENO), after);
}

TEST_F(ToolsTest, AssignFileNumbersWritesOnlyTheFileNumber) {
    Listing l = FullListing("x");
    l[FILENO] = kNull;
    Open({l});
    AssignFileNumbers(*cursor_);
    l[FILENO] = "000001";
    // A second cursor reads the listing from the database again, so the comparison does not rest
    // on what the first cursor still holds in memory.
    DirectoryCursor reader(Database());
    EXPECT_EQ(reader.Current(), l);
}

// --- both wizards over a table larger than one read-ahead block ---------------------------------

TEST_F(ToolsTest, WizardsWriteEveryListingOfALargeTableAndLetOthersWriteAfterwards) {
    const int count = 700;
    Values dayBefore, dayAfter, fileBefore, fileAfter;
    // Going by i % 7, four listings to change alternate with three to keep, for example 7 to 10
    // and then 11 to 13. The extra condition makes 251 to 269 one unbroken run of changes.
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // Runs of listings to change and to keep, of different lengths, across block edges.
        const bool change = (i % 7) < 4 || (i > 250 && i < 270);
        dayBefore.push_back(change ? "404-" + n : "706-" + n);
        dayAfter.push_back(change ? "(706) -" + n : "706-" + n);
        // Listing 5 already has "95" and must keep it, while listing 6 has none and must get
        // 000006.
        const bool numbered = i % 5 == 0;
        fileBefore.push_back(numbered ? FieldValue("9" + n) : kNull);
        // Six digits and the terminator need seven bytes, which holds because i stays at or below
        // 700.
        char six[8];
        std::snprintf(six, sizeof six, "%06d", i);
        fileAfter.push_back(numbered ? FieldValue("9" + n) : FieldValue(six));
    }
    std::vector<Listing> listings(count);
    for (int i = 0; i < count; ++i) {
        listings[i][DAYNO] = dayBefore[i];
        listings[i][FILENO] = fileBefore[i];
    }
    DirectoryCursor& cursor = Open(listings);
    UpdateAreaCodes(cursor);
    EXPECT_EQ(cursor.AbsolutePosition(), count - 1);
    // The first wizard leaves the cursor on the last listing, so this one has to go back to the
    // first by itself to reach the whole table.
    AssignFileNumbers(cursor);
    EXPECT_EQ(cursor.AbsolutePosition(), count - 1);
    EXPECT_EQ(Column(DAYNO), dayAfter);
    EXPECT_EQ(Column(FILENO), fileAfter);
    // The cursor is still open while a separate connection writes; a write lock left behind would
    // make this statement fail.
    Sql(Database(), "UPDATE porvik SET CITY = 'x'");  // the walks left no transaction open
}

}  // namespace
}  // namespace porvik::test
