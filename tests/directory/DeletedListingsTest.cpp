// Tests of the listings the cursor's Delete keeps in porvik_deleted: kept whole in the same
// transaction, listed newest first, brought back at the end of the table, a table of the wrong
// shape refused, and a database that is only opened left unchanged.
#include <ctime>
#include <functional>
#include <regex>

#include "directory/ListingAppender.h"
#include "tests/directory/CursorTestSupport.h"

namespace porvik {
namespace {

using test::AddListings;
using test::CursorTest;
using test::DataError;
using test::MakeListing;
using test::OtherProgram;
using test::ReadBytes;
using test::Recorder;
namespace fs = std::filesystem;

/// The current time in UTC as the kept listings write it, to the second.
std::string UtcNow() {
    // The fields are of fixed width from year to second, so two such texts compare as strings in
    // time order. The delete test relies on that, and on the length of 19 characters.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// Fixture of four listings in a fresh file. Tests spell table order as one string of names, so
// "ACDB" means B now stands last.
class DeletedTest : public CursorTest {
  protected:
    /// Listings A, B, C, D (FILENO 1 to 4); B has every field, some empty and one of no value.
    void SetUp() override {
        // Each field first gets a text of its own, such as "CITY of B", so a value that lands in
        // the wrong column makes the comparison with b fail.
        Listing full;
        for (int i = 0; i < kFieldCount; ++i) full[i] = std::string(FieldName(i)) + " of B";
        full[FILENO] = "2";
        full[NAME] = "B";
        full[CONTACT] = "";             // empty text
        full[ADDRESS2] = std::nullopt;  // no value
        full[Description] = "two\nlines";
        // Kept as the expected value: tests compare a deleted or restored B with it, field by
        // field.
        b = full;
        AddListings(db, {MakeListing({{FILENO, "1"}, {NAME, "A"}}), full,
                         MakeListing({{FILENO, "3"}, {NAME, "C"}}),
                         MakeListing({{FILENO, "4"}, {NAME, "D"}})});
    }
    // Moves the cursor and leaves it past the end with no current listing, so checks of position
    // or current listing must come before this call.
    static std::string Names(DirectoryCursor& c) {
        std::string names;
        for (c.MoveFirst(); c.HasCurrent(); c.MoveNext()) names += c.Fields(NAME).value_or("-");
        return names;
    }
    // Gives the names in the order DeletedListings returns them and does not move the cursor.
    static std::string KeptNames(const DirectoryCursor& c) {
        std::string names;
        for (const DeletedListing& d : c.DeletedListings()) names += d.listing[NAME].value_or("-");
        return names;
    }
    /// Makes the listing named `name` current.
    static void StandOn(DirectoryCursor& c, const std::string& name) {
        for (c.MoveFirst(); c.HasCurrent(); c.MoveNext())
            if (c.Fields(NAME) == name) return;
        // Stops the test here, since going on would leave the cursor past the end and make later
        // checks fail for a misleading reason.
        throw std::runtime_error("no listing " + name);
    }
    // Asks through a second connection, so it sees what is committed in the file and not what the
    // cursor believes. A view of that name would count too.
    bool HasDeletedTable() {
        return OtherProgram(db).Column(
                   "SELECT count(*) FROM sqlite_master WHERE name = 'porvik_deleted'") ==
               std::vector<std::string>{"1"};
    }

    Listing b;
};

// The first half only reads and must leave the file identical byte for byte. The second half
// writes listings, so there only the absence of the table can be checked.
TEST_F(DeletedTest, OpeningMovingAndEditingNeverCreateTheTable) {
    const std::string before = ReadBytes(db);
    {
        DirectoryCursor c(db);
        c.MoveLast();
        c.MoveFirst();
        EXPECT_TRUE(c.DeletedListings().empty());
        // With no table there is no entry to restore; the call must throw and must not create the
        // table on the way.
        EXPECT_THROW(c.RestoreDeleted({1}), PorvikError);
    }
    EXPECT_EQ(ReadBytes(db), before);
    // Changing and adding are the writes that have no need of the table; only a delete gives a
    // reason to make it.
    DirectoryCursor c(db);
    c.Edit();
    c.SetField(CITY, "X");
    c.Update();
    c.AddNew();
    c.SetField(NAME, "E");
    c.Update();
    EXPECT_FALSE(HasDeletedTable());
}

TEST_F(DeletedTest, DeleteKeepsTheWholeListingItsRowIdAndTheTime) {
    DirectoryCursor c(db);
    StandOn(c, "B");
    // Taken before Delete, which leaves no current listing to ask for a bookmark.
    const DirectoryCursor::Bookmark row = c.GetBookmark();
    // The clock is read on both sides of the delete, so the time kept must lie between the two
    // readings, whatever the speed of the machine.
    const std::string from = UtcNow();
    const std::int64_t entry = c.Delete();
    const std::string to = UtcNow();

    // Delete returned the entry number, and the kept listing must carry the same one, because
    // callers pass it to RestoreDeleted.
    const std::vector<DeletedListing> kept = c.DeletedListings();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].entry, entry);
    EXPECT_EQ(kept[0].listingRow, row);
    EXPECT_EQ(kept[0].listing, b);  // empty text and no value stay apart
    EXPECT_TRUE(std::regex_match(kept[0].deletedAt,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << kept[0].deletedAt;
    // Cut to 19 characters to drop the fraction and the Z. Uncut, a time ending "05.300Z" would
    // sort after "05" and fail the upper bound within the same second.
    EXPECT_GE(kept[0].deletedAt.substr(0, 19), from);
    EXPECT_LE(kept[0].deletedAt.substr(0, 19), to);
    EXPECT_EQ(Names(c), "ACD");
    // The published table keeps its 21 columns and nothing else.
    EXPECT_EQ(OtherProgram(db).Column("SELECT count(*) FROM pragma_table_info('porvik')"),
              std::vector<std::string>{"21"});
}

// Deleting B, D, A in that order must list them as A, D, B. The order of deletion differs from
// table order and from its reverse, so neither can pass by chance.
TEST_F(DeletedTest, KeptListingsAreListedNewestFirst) {
    DirectoryCursor c(db);
    for (const char* name : {"B", "D", "A"}) {
        StandOn(c, name);
        c.Delete();
    }
    EXPECT_EQ(KeptNames(c), "ADB");
    EXPECT_EQ(Names(c), "C");
    DirectoryCursor other(db);  // another program sees the same
    EXPECT_EQ(KeptNames(other), "ADB");
}

// A restored listing goes to the end and not back to its old place: ABCD without B is ACD, and
// with B again ACDB.
TEST_F(DeletedTest, RestoreAppendsAtTheEndShowsItAndForgetsIt) {
    DirectoryCursor c(db);
    StandOn(c, "B");
    const std::int64_t entry = c.Delete();
    // Moves to C first, so that B being current after the restore can only come from the restore
    // itself.
    c.MoveNext();
    EXPECT_EQ(c.Fields(NAME), "C");

    const std::vector<DirectoryCursor::Bookmark> back = c.RestoreDeleted({entry});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(c.HasCurrent());
    // Zero-based, so 3 is the last of four listings.
    EXPECT_EQ(c.AbsolutePosition(), 3);
    EXPECT_EQ(c.GetBookmark(), back[0]);
    EXPECT_EQ(c.Current(), b);
    EXPECT_EQ(c.RecordCount(), 4);
    EXPECT_EQ(Names(c), "ACDB");
    EXPECT_TRUE(c.DeletedListings().empty());
    // A cursor opened afterwards builds its own view from the file, which shows that the restore
    // was written and not only noted in the first cursor.
    DirectoryCursor fresh(db);
    EXPECT_EQ(Names(fresh), "ACDB");
    fresh.MoveLast();
    EXPECT_EQ(fresh.Current(), b);
}

// A call naming several entries must restore all of them or none. One bad entry among good ones
// leaves both tables as they were.
TEST_F(DeletedTest, RestoreOfSeveralIsAllOrNothing) {
    DirectoryCursor c(db);
    StandOn(c, "A");
    const std::int64_t a = c.Delete();
    StandOn(c, "C");
    const std::int64_t cc = c.Delete();
    // Taken after both deletes, so the bytes include the kept listings and any later difference
    // comes from the refused restores.
    const std::string before = ReadBytes(db);

    // The first entry is good and the second was never given out. The good one must not stay
    // restored when the second fails.
    EXPECT_NE(DataError([&] {
                  c.RestoreDeleted({a, cc + 100});
              }).find("no longer kept"),
              std::string::npos);
    // The same entry twice: once the first use has taken it, the second finds nothing to restore,
    // so the call is refused as a whole.
    EXPECT_NE(DataError([&] {
                  c.RestoreDeleted({a, a});
              }).find("no longer kept"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(db), before);
    EXPECT_EQ(KeptNames(c), "CA");
    EXPECT_EQ(c.RecordCount(), 2);

    // C goes in before A although A was deleted first, giving BD followed by CA.
    c.RestoreDeleted({cc, a});  // in the order given
    EXPECT_EQ(Names(c), "BDCA");
    EXPECT_TRUE(c.DeletedListings().empty());
}

// Two cursors know the same entry and the second restore comes too late. It must be refused, or B
// would stand in the table twice.
TEST_F(DeletedTest, ListingBroughtBackByAnotherProgramIsRefusedHere) {
    DirectoryCursor window(db);
    StandOn(window, "B");
    const std::int64_t entry = window.Delete();
    DirectoryCursor batch(db);
    batch.RestoreDeleted({entry});
    EXPECT_NE(DataError([&] { window.RestoreDeleted({entry}); }).find("another program"),
              std::string::npos);
    // The window's own list dates from before the other restore; Refresh brings B in at the end.
    window.Refresh();
    EXPECT_EQ(Names(window), "ACDB");
}

// The delete finds its row already gone. Since this would have been the first delete in the file,
// a leftover empty table would show that the work was only half undone.
TEST_F(DeletedTest, FailedDeleteKeepsNothingAndMakesNoTable) {
    DirectoryCursor c(db);
    StandOn(c, "B");
    OtherProgram(db).Exec("DELETE FROM porvik WHERE NAME = 'B'");  // another program was first
    EXPECT_NE(DataError([&] { c.Delete(); }).find("no longer exists"), std::string::npos);
    EXPECT_FALSE(HasDeletedTable());
}

// Restoring must go by column name. Copying by position would put the values in reverse order
// here, and the added column would shift them as well.
TEST_F(DeletedTest, RestoreAfterTheTableWasRebuiltPutsEachFieldInItsColumn) {
    // Declared outside the block so that the entry outlives the cursor, which is closed before the
    // table is renamed and dropped.
    std::int64_t entry = 0;
    {
        DirectoryCursor c(db);
        StandOn(c, "B");
        entry = c.Delete();
    }
    // Another tool rebuilds the table with its columns in reverse order and one more column.
    std::string columns;
    // Every name is followed by a comma and a space, so Notes can be appended directly. Where the
    // list stands alone, its last two characters are cut off.
    for (int i = kFieldCount - 1; i >= 0; --i) columns += std::string("\"") + FieldName(i) + "\", ";
    OtherProgram other(db);
    other.Exec("ALTER TABLE porvik RENAME TO old");
    other.Exec("CREATE TABLE porvik (" + columns + "Notes TEXT DEFAULT 'n')");
    other.Exec("INSERT INTO porvik (" + columns.substr(0, columns.size() - 2) + ") SELECT " +
               columns.substr(0, columns.size() - 2) + " FROM old");
    other.Exec("DROP TABLE old");

    DirectoryCursor c(db);
    c.RestoreDeleted({entry});
    EXPECT_EQ(c.Current(), b);
    EXPECT_EQ(Names(c), "ACDB");
    // SQLite applies a default only to a column that the INSERT does not name, so "n" shows that
    // the restore left Notes out instead of writing NULL.
    EXPECT_EQ(other.Column("SELECT Notes FROM porvik WHERE NAME = 'B'"),
              std::vector<std::string>{"n"});
}

// One unusable porvik_deleted. The field what also becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique.
struct ShapeCase {
    const char* what;
    const char* sql;      ///< makes a porvik_deleted
    const char* message;  ///< a part of the refusal
};

class WrongShapeTest : public DeletedTest, public ::testing::WithParamInterface<ShapeCase> {};

// All three operations that use the table must refuse it, with a message naming the table and the
// reason, and moves through the listings must still work.
TEST_P(WrongShapeTest, RefusesDeleteListAndRestoreAndChangesNothing) {
    OtherProgram(db).Exec(GetParam().sql);
    // Taken after the odd table is made, so that only changes by the cursor would show.
    const std::string before = ReadBytes(db);
    DirectoryCursor c(db);
    StandOn(c, "B");
    // Delete runs first, while B is current, so its refusal comes from the table's shape and not
    // from a missing current listing.
    for (const std::function<void()>& action : std::vector<std::function<void()>>{
             [&] { c.Delete(); }, [&] { c.DeletedListings(); }, [&] { c.RestoreDeleted({1}); }}) {
        const std::string message = DataError(action);
        EXPECT_NE(message.find("porvik_deleted"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
    EXPECT_EQ(ReadBytes(db), before);
    EXPECT_EQ(Names(c), "ABCD");
}

// WithoutRowId has all the needed columns and is still refused, so checking column names alone is
// not enough. FewColumns expects the missing names in a fixed order.
INSTANTIATE_TEST_SUITE_P(
    Tables, WrongShapeTest,
    ::testing::Values(
        ShapeCase{"FewColumns", "CREATE TABLE porvik_deleted (FILENO TEXT, NAME TEXT)",
                  "lacks the columns deleted_at, listing_rowid, NATLORGCOD"},
        ShapeCase{"View", "CREATE VIEW porvik_deleted AS SELECT * FROM porvik",
                  "not a plain table (it is a view)"},
        ShapeCase{"WithoutRowId",
                  "CREATE TABLE porvik_deleted (k INTEGER PRIMARY KEY, deleted_at, listing_rowid, "
                  "FILENO, NATLORGCOD, NAME, CONTACT, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, DP, "
                  "CARID, DAYNO, FAXNO, NIGHTNO, EMAIL, WEBSITE, GRAPHICS, GRAP_LINK, "
                  "Description, Keywords, URL) WITHOUT ROWID",
                  "not a plain table"}),
    [](const auto& info) { return std::string(info.param.what); });

// A table made by another tool serves if the needed columns are there, whatever their order or
// letter case. The round trip of B checks every field.
TEST_F(DeletedTest, TableMadeElsewhereWithTheColumnsServes) {
    // Another order, lower-case names, an extra column with a default.
    OtherProgram(db).Exec(
        "CREATE TABLE porvik_deleted (note TEXT DEFAULT '', url, keywords, description, "
        "grap_link, graphics, website, email, nightno, faxno, dayno, carid, dp, zip, state, city, "
        "address2, address1, contact, name, natlorgcod, fileno, listing_rowid, deleted_at)");
    DirectoryCursor c(db);
    StandOn(c, "B");
    const std::int64_t entry = c.Delete();
    EXPECT_EQ(KeptNames(c), "B");
    c.RestoreDeleted({entry});
    EXPECT_EQ(c.Current(), b);
}

// The cursor stands on B, at position 0 of BCD, when the restore begins, and A comes back at
// position 3. One pair of notifications covers the whole call.
TEST_F(DeletedTest, RestoreIsAMoveTheObserverHears) {
    Recorder r;
    DirectoryCursor c(db);
    // A new cursor stands on the first listing, so this deletes A. The observer is set later,
    // which keeps the delete and the move out of the log.
    const std::int64_t entry = c.Delete();  // A
    c.MoveNext();
    c.SetObserver(&r);
    c.RestoreDeleted({entry});
    EXPECT_EQ(r.log, "before@0 after@3 ");
    c.SetObserver(nullptr);
}

// --- row ids of deleted listings are not given again ---

/// A way a listing E is added once D, the last listing, was deleted; true when porvik itself
/// adds it (and so takes a row id above every one kept as deleted).
struct AddCase {
    const char* name;
    // When false the new row may get D's old id again, so the test then checks only that the stale
    // save is refused.
    bool byPorvik;
    std::function<void(const fs::path&, DirectoryCursor&)> add;
};

const Listing kE = MakeListing({{FILENO, "5"}, {NAME, "E"}});

const AddCase kAddCases[] = {
    {"Add", true,
     [](const fs::path&, DirectoryCursor& c) {
         // Copies every field, those without value included, so that the new listing equals kE.
         c.AddNew();
         for (int i = 0; i < kFieldCount; ++i) c.SetField(i, kE[i]);
         c.Update();
     }},
    {"Import", true,
     [](const fs::path& file, DirectoryCursor&) {
         ListingAppender appender(file);
         appender.Append(kE);
         appender.Commit();
     }},
    {"RestoreDeleted", true,
     [](const fs::path&, DirectoryCursor& c) {
         // E was deleted before D; brought back, it must not take D's row id either.
         const std::vector<DeletedListing> kept = c.DeletedListings();
         // Kept listings come newest first: D is at index 0 and E at index 1. The at() call throws
         // if E is missing.
         c.RestoreDeleted({kept.at(1).entry});
     }},
    {"OtherProgramInserts", false,
     [](const fs::path& file, DirectoryCursor&) {
         OtherProgram(file).Exec("INSERT INTO porvik (FILENO, NAME) VALUES ('5', 'E')");
     }},
};

class DeletedRowIdTest : public DeletedTest, public ::testing::WithParamInterface<int> {};

// One window shows D while another cursor deletes it and E is added. Saving the window's change
// must end in a conflict, even where E has taken D's row id.
TEST_P(DeletedRowIdTest, AWindowEditingTheDeletedListingNeverSavesIntoTheNewOne) {
    const AddCase& t = kAddCases[GetParam()];
    // Only this case needs E to be among the kept listings beforehand, and it must be deleted
    // before D to be the older entry.
    if (std::string(t.name) == "RestoreDeleted") {
        DirectoryCursor c(db);
        c.AddNew();
        for (int i = 0; i < kFieldCount; ++i) c.SetField(i, kE[i]);
        c.Update();
        // Update makes the earlier listing current again, so the cursor must go to E by bookmark
        // or Delete would take the wrong one.
        c.SetBookmark(c.LastModified());
        c.Delete();
    }
    DirectoryCursor window(db);
    // StandOn also reads D's name, so the window has seen D before it is deleted.
    StandOn(window, "D");
    const DirectoryCursor::Bookmark d = window.GetBookmark();
    DirectoryCursor other(db);
    StandOn(other, "D");
    other.Delete();
    t.add(db, other);

    const std::vector<std::string> rowOfE =
        OtherProgram(db).Column("SELECT rowid FROM porvik WHERE NAME = 'E'");
    // Must hold before rowOfE[0] is used below.
    ASSERT_EQ(rowOfE.size(), 1u);
    if (t.byPorvik) {
        // A higher id means that the window's stale bookmark cannot name E.
        EXPECT_GT(std::stoll(rowOfE[0]), d);
    }
    window.Edit();
    window.SetField(CITY, "Rome");
    try {
        window.Update();
        ADD_FAILURE() << "saved into the listing added in D's place";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Conflict) << e.what();
        // The conflict must say that D is gone, not that D was changed, even if a row with its id
        // exists again.
        EXPECT_TRUE(window.Conflict().gone);
    }
    // Looks at the whole table, so a save into E or into any other listing would be found.
    EXPECT_EQ(OtherProgram(db).Column("SELECT count(*) FROM porvik WHERE CITY = 'Rome'"),
              std::vector<std::string>{"0"});
}

// The parameter is an index into kAddCases, so a case added to the array is run without a change
// here.
INSTANTIATE_TEST_SUITE_P(Ways, DeletedRowIdTest, ::testing::Range(0, int(std::size(kAddCases))),
                         [](const auto& info) { return std::string(kAddCases[info.param].name); });

}  // namespace
}  // namespace porvik
