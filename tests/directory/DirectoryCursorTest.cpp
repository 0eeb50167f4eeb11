// Tests of DirectoryCursor over SQLite: moves, adding, changing and deleting listings, other
// programs changing the table, and the observer.
#include "tests/directory/CursorTestSupport.h"

namespace porvik {
namespace {

namespace fs = std::filesystem;
using test::AddListings;
using test::CursorTest;
using test::DataError;
using test::MakeListing;
using test::NamesInTable;
using test::OtherProgram;
using test::ReadBytes;
using test::Recorder;
using test::TempFolder;

// --- moves ---

TEST_F(CursorTest, MovesFollowTableOrderAndPassTheEndWithoutError) {
    // The steps share one cursor, and each starts where the one before it ended, so their order
    // matters.
    Fill(5);
    DirectoryCursor c(db);
    EXPECT_EQ(c.AbsolutePosition(), 0);
    EXPECT_EQ(Here(c), "A");
    EXPECT_EQ(c.RecordCount(), 5);

    // The state expected after a move. Position is zero-based, and -1 with the name "-" means no
    // current listing.
    struct Step {
        const char* what;
        std::function<void(DirectoryCursor&)> move;
        std::int64_t position;
        const char* name;
        bool last;
    };
    // Position -1 stands for both ends, but the cursor knows which one it is at: MovePrevious from
    // past the end gives E, and MoveNext from before the first gives A. Moving on past the end
    // changes nothing.
    const Step steps[] = {
        {"next", [](auto& k) { k.MoveNext(); }, 1, "B", false},
        {"move 2", [](auto& k) { k.Move(2); }, 3, "D", false},
        {"next to last", [](auto& k) { k.MoveNext(); }, 4, "E", true},
        {"next past end", [](auto& k) { k.MoveNext(); }, -1, "-", false},
        {"next again", [](auto& k) { k.MoveNext(); }, -1, "-", false},
        {"move past end", [](auto& k) { k.Move(3); }, -1, "-", false},
        {"previous from past end", [](auto& k) { k.MovePrevious(); }, 4, "E", true},
        {"first", [](auto& k) { k.MoveFirst(); }, 0, "A", false},
        {"move 0", [](auto& k) { k.Move(0); }, 0, "A", false},
        {"move 4", [](auto& k) { k.Move(4); }, 4, "E", true},
        {"first then move 5", [](auto& k) { k.MoveFirst(), k.Move(5); }, -1, "-", false},
        {"last", [](auto& k) { k.MoveLast(); }, 4, "E", true},
        {"previous", [](auto& k) { k.MovePrevious(); }, 3, "D", false},
        {"first, previous", [](auto& k) { k.MoveFirst(), k.MovePrevious(); }, -1, "-", false},
        {"next from before first", [](auto& k) { k.MoveNext(); }, 0, "A", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.move(c);
        EXPECT_EQ(c.AbsolutePosition(), s.position);
        EXPECT_EQ(Here(c), s.name);
        EXPECT_EQ(c.IsLast(), s.last);
        // Moves never change the count, even when they leave the table.
        EXPECT_EQ(c.RecordCount(), 5);
    }
}

// The loop stops before the move that would follow the last listing, so four listings take three
// moves and the cursor ends on D.
TEST_F(CursorTest, WholeTableWalkVisitsEveryListingOnce) {
    Fill(4);
    DirectoryCursor c(db);
    c.MoveLast();
    c.MoveFirst();
    const std::int64_t n = c.RecordCount();
    std::string seen;
    for (std::int64_t k = 1;; ++k) {
        // Reading through the optional needs a value; Fill gives every listing a name.
        seen += *c.Fields(NAME);
        if (k == n) break;
        c.MoveNext();
    }
    EXPECT_EQ(seen, "ABCD");
    EXPECT_TRUE(c.IsLast());
}

TEST_F(CursorTest, BookmarksFindTheirListing) {
    Fill(3);
    DirectoryCursor c(db);
    c.MoveLast();
    // A bookmark names the listing itself and not the cursor's position, so it can be used after
    // other moves.
    const auto third = c.GetBookmark();
    c.MoveFirst();
    c.SetBookmark(third);
    EXPECT_EQ(Here(c), "C");
    EXPECT_EQ(c.AbsolutePosition(), 2);
    // A refused bookmark must leave the cursor where it was, still on C.
    EXPECT_EQ(DataError([&] { c.SetBookmark(third + 100); }),
              "The bookmark " + std::to_string(third + 100) + " names no listing.");
    EXPECT_EQ(Here(c), "C");
}

// --- adding, changing, deleting ---

TEST_F(CursorTest, AddedListingGoesLastAndThePreviousOneIsCurrentAgain) {
    // A new listing is written at the end of the table, but the cursor returns to the listing that
    // was current before AddNew, here B.
    Fill(3);
    DirectoryCursor c(db);
    c.MoveNext();  // B
    c.AddNew();
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Adding);
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.AbsolutePosition(), -1);
    EXPECT_EQ(c.Current(), Listing{});  // no value in any field
    EXPECT_EQ(c.RecordCount(), 3);      // not counted until written
    c.SetField(NAME, "New");
    // While adding, Fields reads the pending values, before anything is in the file.
    EXPECT_EQ(c.Fields(NAME), "New");
    c.Update();
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_EQ(Here(c), "B");
    EXPECT_EQ(c.AbsolutePosition(), 1);
    EXPECT_EQ(c.RecordCount(), 4);
    // Update does not stand on the new listing, so LastModified is how a caller finds it.
    const auto added = c.LastModified();
    c.MoveLast();
    EXPECT_EQ(Here(c), "New");
    EXPECT_EQ(c.GetBookmark(), added);
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "B", "C", "New"}));
}

// With nothing current before AddNew there is nothing to return to, so the cursor must not pick
// the new listing by itself.
TEST_F(CursorTest, AddingWithNoCurrentListingLeavesNoneAfterUpdate) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty table" : "past the end");
        // Made inside the loop so that each pass has a file of its own and the first case really
        // starts without listings.
        TempFolder here;
        const fs::path file = here / "d.db";
        if (!empty) AddListings(file, {MakeListing({{NAME, "A"}})});
        DirectoryCursor c(file);
        if (!empty) c.MoveNext();
        c.AddNew();
        c.SetField(NAME, "New");
        c.Update();
        EXPECT_FALSE(c.HasCurrent());
        EXPECT_EQ(c.RecordCount(), empty ? 1 : 2);
        // The new listing can still be reached through LastModified, and being the last one added
        // it is also last in the table.
        c.SetBookmark(c.LastModified());
        EXPECT_EQ(Here(c), "New");
        EXPECT_TRUE(c.IsLast());
    }
}

// Changes stay pending until Update. Until then a reader of this cursor sees the new values, and a
// second Edit does not reset them.
TEST_F(CursorTest, EditAndUpdateWriteTheListing) {
    Fill(3);
    {
        DirectoryCursor c(db);
        c.MoveNext();
        c.Edit();
        EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Editing);
        c.SetField(NAME, "Bakery");
        c.SetField(CITY, "Oslo");
        EXPECT_EQ(c.Fields(NAME), "Bakery");  // the pending value is what a reader sees
        c.Edit();                             // again while changing: the changes stay
        EXPECT_EQ(c.Fields(CITY), "Oslo");
        c.Update();
        // After a change LastModified names the changed listing, which stays current; only an
        // added one differs from the bookmark.
        EXPECT_EQ(c.LastModified(), c.GetBookmark());
        EXPECT_EQ(c.AbsolutePosition(), 1);
        EXPECT_EQ(c.Fields(NAME), "Bakery");
    }
    // Read by a new cursor after the first has closed, so the names come from the file.
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "Bakery", "C"}));
}

// Three ways to drop pending work: cancelling a new listing, cancelling a change, and moving away
// from a change. None may alter a byte of the file.
TEST_F(CursorTest, CancelUpdateDropsTheNewListingOrTheChanges) {
    Fill(2);
    const std::string before = ReadBytes(db);
    {
        DirectoryCursor c(db);
        c.MoveNext();
        c.AddNew();
        c.SetField(NAME, "Dropped");
        c.CancelUpdate();
        // Cancelling a new listing returns to B, as Update would.
        EXPECT_EQ(Here(c), "B");
        EXPECT_EQ(c.RecordCount(), 2);
        c.Edit();
        c.SetField(NAME, "Dropped");
        c.CancelUpdate();
        EXPECT_EQ(Here(c), "B");
        EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::None);
        // A move without an observer to save it drops a pending change too.
        c.Edit();
        // With no observer set nobody saves the change, so leaving the listing and coming back
        // shows the old name.
        c.SetField(NAME, "Dropped");
        c.MoveFirst();
        c.MoveNext();
        EXPECT_EQ(Here(c), "B");
    }
    EXPECT_EQ(ReadBytes(db), before);
}

// After a delete the cursor stands in the gap: no listing is current, and the next move counts
// from that place. The table shrinks from ABCD to ACD, AD, A and then nothing.
TEST_F(CursorTest, DeleteLeavesNoCurrentListingUntilTheNextMove) {
    Fill(4);
    DirectoryCursor c(db);
    c.MoveNext();  // B
    c.Delete();
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.AbsolutePosition(), -1);
    EXPECT_EQ(c.RecordCount(), 3);
    // Reading and a second Delete are refused, so a repeated Delete cannot take the next listing
    // by accident.
    EXPECT_EQ(DataError([&] { c.Fields(NAME); }), "No current listing.");
    EXPECT_EQ(DataError([&] { c.Delete(); }), "No current listing.");
    c.MoveNext();
    EXPECT_EQ(Here(c), "C");
    // C has moved up into the place B had, so the position is again 1.
    EXPECT_EQ(c.AbsolutePosition(), 1);

    c.Delete();  // C; the previous one is A
    c.MovePrevious();
    EXPECT_EQ(Here(c), "A");

    c.MoveLast();  // D
    c.Delete();
    // D was the last listing, so the move after its deletion passes the end.
    c.MoveNext();
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.RecordCount(), 1);

    c.MoveFirst();
    c.Delete();  // the only one
    // With the table empty there is no listing to reach, and the move must not throw.
    c.Move(1);
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.RecordCount(), 0);
    EXPECT_TRUE(NamesInTable(db).empty());
}

// From the gap left by B, C is one step on and D two. Counting from C instead would wrongly reach
// E.
TEST_F(CursorTest, DeleteThenMoveCountsFromTheDeletedPlace) {
    Fill(5);
    DirectoryCursor c(db);
    c.Move(1);  // B
    c.Delete();
    c.Move(2);  // the second listing after B: D
    EXPECT_EQ(Here(c), "D");
}

// Values must come back exactly as stored: empty text apart from no value, spaces, both kinds of
// line end, UTF-8 and a zero character inside the text.
TEST_F(CursorTest, NoValueAndEmptyTextStayApart) {
    Listing l;
    l[FILENO] = "";
    l[NAME] = " ";
    l[Description] = "two\r\nlines\nand a tab\t";
    l[Keywords] = "caf\xc3\xa9 \xe2\x82\xac";  // UTF-8
    // The length is given because a plain C string would end at the zero character and store only
    // "nul".
    l[URL] = std::string("nul\0inside", 10);
    AddListings(db, {l});
    DirectoryCursor c(db);
    EXPECT_EQ(c.Current(), l);
    OtherProgram other(db);
    // Asks SQLite for the stored types: empty text is of type text, and a field never set is null,
    // so the two words join to "textnull".
    EXPECT_EQ(other.Column("SELECT typeof(FILENO) || typeof(NATLORGCOD) FROM porvik"),
              std::vector<std::string>{"textnull"});
    // A copied listing keeps both states.
    c.AddNew();
    // Passing the optional on as it is keeps a field without value from turning into empty text in
    // the copy.
    for (int i = 0; i < kFieldCount; ++i) c.SetField(i, l[i]);
    c.Update();
    c.MoveLast();
    EXPECT_EQ(c.Current(), l);
}

// Each call here breaks a rule of the cursor's state or takes an index or bookmark that does not
// exist. All must throw a Data error and leave the file alone.
TEST_F(CursorTest, RefusedOperationsWriteNothing) {
    Fill(2);
    const std::string before = ReadBytes(db);
    {
        DirectoryCursor c(db);
        // Neither Update nor SetField is allowed before Edit or AddNew has opened something to
        // write to.
        EXPECT_FALSE(DataError([&] { c.Update(); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetField(NAME, "x"); }).empty());
        // Fields are numbered from 0 and there are 21 of them, so 21 is the first index out of
        // range.
        EXPECT_FALSE(DataError([&] { c.Fields(21); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetBookmark(-5); }).empty());
        // While a listing is being added, Edit and Delete are refused, because no existing listing
        // is current.
        c.AddNew();
        EXPECT_FALSE(DataError([&] { c.Edit(); }).empty());
        EXPECT_FALSE(DataError([&] { c.Delete(); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetField(-1, "x"); }).empty());
        c.CancelUpdate();
        c.MoveLast();
        // Now past the end, where there is nothing to edit or delete.
        c.MoveNext();
        EXPECT_FALSE(DataError([&] { c.Edit(); }).empty());
        EXPECT_FALSE(DataError([&] { c.Delete(); }).empty());
        EXPECT_EQ(c.RecordCount(), 2);
    }
    EXPECT_EQ(ReadBytes(db), before);
}

// --- other programs on the same file ---

TEST_F(CursorTest, RefreshSeesListingsAnotherProgramAdded) {
    Fill(2);
    DirectoryCursor c(db);
    c.MoveLast();
    OtherProgram(db).Exec("INSERT INTO porvik (NAME) VALUES ('Other')");
    EXPECT_EQ(c.RecordCount(), 2);
    c.Refresh();
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_EQ(Here(c), "A");
    c.MoveLast();
    EXPECT_EQ(Here(c), "Other");
}

TEST_F(CursorTest, TwoCursorsShareTheFile) {
    Fill(1);
    DirectoryCursor a(db);
    DirectoryCursor b(db);
    a.Edit();
    a.SetField(NAME, "Changed");
    a.Update();
    a.AddNew();
    a.SetField(NAME, "Added");
    a.Update();
    // Without this, b would go on with the single listing it knew when it was opened.
    b.Refresh();
    EXPECT_EQ(Here(b), "Changed");
    EXPECT_EQ(b.RecordCount(), 2);
}

// The save must fail with a message that explains the missing file, and the user's typing must
// survive in the cursor.
TEST_F(CursorTest, FileDeletedWhileOpenIsNamedAsSuchAndTheChangeKept) {
    Fill(2);
    DirectoryCursor c(db);
    c.Edit();
    c.SetField(CITY, "Lima");
    // On POSIX systems an open file can be removed; the cursor's connection stays open on a file
    // that no longer has a name.
    fs::remove(db);
    const std::string error = DataError([&] { c.Update(); });
    EXPECT_NE(error.find("deleted or moved while it was open"), std::string::npos) << error;
    // SQLite's own wording for this failure speaks of a readonly database, which would mislead the
    // user and so must not appear.
    EXPECT_EQ(error.find("readonly"), std::string::npos) << error;
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Editing);
    EXPECT_EQ(c.Fields(CITY), "Lima");
    EXPECT_FALSE(fs::exists(db));  // nothing made anew in its place
}

// The cursor's list still holds B after another program has deleted it. Saving, reading, editing
// and deleting B report this, while moves pass over it as usual.
TEST_F(CursorTest, ListingDeletedByAnotherProgramIsReportedAndMovesGoOn) {
    Fill(3);
    DirectoryCursor c(db);
    c.MoveNext();  // B, read and cached
    c.Edit();
    c.SetField(CITY, "Lima");
    // Done while the change to B is pending, so only the save can find out.
    OtherProgram(db).Exec("DELETE FROM porvik WHERE NAME = 'B'");
    const std::string gone = "The listing no longer exists; another program deleted it.";
    // The pending change is kept so that it can be cancelled or copied.
    try {
        c.Update();
        ADD_FAILURE() << "Update of a deleted listing succeeded";
    } catch (const PorvikError& e) {
        EXPECT_EQ(std::string(e.what()), gone);
        // Update reports a conflict, unlike Edit, Delete and Fields below, which give an error of
        // Kind::Data.
        EXPECT_EQ(e.kind(), PorvikError::Kind::Conflict);
        EXPECT_EQ(e.where(), db.string());
    }
    EXPECT_TRUE(c.Conflict().gone);
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Editing);
    EXPECT_EQ(c.Fields(CITY), "Lima");
    c.CancelUpdate();

    c.MovePrevious();
    c.MoveNext();  // back on the deleted one: it is read anew
    // The place in the list still counts as current; the loss shows only when the row itself is
    // read.
    EXPECT_TRUE(c.HasCurrent());
    EXPECT_EQ(DataError([&] { c.Fields(NAME); }), gone);
    EXPECT_EQ(DataError([&] { c.Edit(); }), gone);
    EXPECT_EQ(DataError([&] { c.Delete(); }), gone);
    c.MoveNext();
    EXPECT_EQ(Here(c), "C");
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "C"}));
}

// A save that meets another program's open write must wait for it. Both writes must then be in the
// table.
TEST_F(CursorTest, UpdateWaitsWhileAnotherProgramIsWriting) {
    Fill(1);
    DirectoryCursor c(db);
    OtherProgram other(db);
    // BEGIN IMMEDIATE takes the write lock at once, so the lock is held before the thread starts
    // and the cursor's save is sure to meet it.
    other.Exec("BEGIN IMMEDIATE; INSERT INTO porvik (NAME) VALUES ('Other')");
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("COMMIT");
    });
    EXPECT_EQ(c.Fields(NAME), "A");  // reading goes on while the other program writes
    c.Edit();
    c.SetField(NAME, "Mine");
    c.Update();  // waits for the other program's transaction instead of failing at once
    // A thread must be joined before it is destroyed, and other must not be used by two threads at
    // once.
    finisher.join();
    c.Refresh();
    std::vector<std::string> names;
    for (; c.HasCurrent(); c.MoveNext()) names.push_back(*c.Fields(NAME));
    EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Other"}));
}

// SQLite normally gives a new row the highest id plus one, so New gets the id that C had. The
// cursor still lists C under that id and must replace it instead of holding it twice: the count is
// 3, not 4.
TEST_F(CursorTest, NewRowIdReusedAfterAnotherProgramDeletedTheLastRow) {
    Fill(3);
    DirectoryCursor c(db);
    OtherProgram(db).Exec("DELETE FROM porvik WHERE NAME = 'C'");
    c.AddNew();
    c.SetField(NAME, "New");
    c.Update();
    EXPECT_EQ(c.RecordCount(), 3);
    c.MoveLast();
    EXPECT_EQ(Here(c), "New");
    // Stepping back to B shows that no entry for the deleted C is left in between.
    c.MovePrevious();
    EXPECT_EQ(Here(c), "B");
}

// --- the observer ---

TEST_F(CursorTest, ObserverHearsMovesButNotEditsOrRefusals) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    c.SetObserver(&r);
    // Fetched through another cursor so that c stays on the first listing, where the cases expect
    // it. It names C, at position 2.
    const std::int64_t mark = [&] {
        DirectoryCursor other(db);
        other.MoveLast();
        return other.GetBookmark();
    }();
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* log;
    };
    // The cases run in order on one cursor, so each "before" position is where the case above left
    // off. Update and CancelUpdate return to the old listing in silence, which is why the AddNew
    // cases and Delete all start at 0.
    const Case cases[] = {
        {"MoveNext", [&] { c.MoveNext(); }, "before@0 after@1 "},
        {"MovePrevious", [&] { c.MovePrevious(); }, "before@1 after@0 "},
        {"MoveLast", [&] { c.MoveLast(); }, "before@0 after@2 "},
        {"MoveFirst", [&] { c.MoveFirst(); }, "before@2 after@0 "},
        {"Move", [&] { c.Move(1); }, "before@0 after@1 "},
        {"SetBookmark", [&] { c.SetBookmark(mark); }, "before@1 after@2 "},
        {"Refresh", [&] { c.Refresh(); }, "before@2 after@0 "},
        {"Edit, SetField, Update", [&] { c.Edit(), c.SetField(CITY, "X"), c.Update(); }, ""},
        {"AddNew", [&] { c.AddNew(); }, "before@0 after@-1 "},
        {"SetField, Update", [&] { c.SetField(NAME, "D"), c.Update(); }, ""},
        {"AddNew, CancelUpdate", [&] { c.AddNew(), c.CancelUpdate(); }, "before@0 after@-1 "},
        {"Delete", [&] { c.Delete(); }, "before@0 after@-1 "},
        {"refused Delete", [&] { EXPECT_THROW(c.Delete(), PorvikError); }, ""},
        {"refused SetBookmark", [&] { EXPECT_THROW(c.SetBookmark(-1), PorvikError); }, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each case so that the log holds only that case's notifications.
        r.log.clear();
        k.action();
        EXPECT_EQ(r.log, k.log);
    }
    c.SetObserver(nullptr);
    r.log.clear();
    c.MoveFirst();
    EXPECT_EQ(r.log, "");  // removed
}

// Saving from BeforeMove is allowed, and the move then goes on as asked. The saves add nothing to
// the log.
TEST_F(CursorTest, ObserverCanSaveInsideBeforeMove) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    r.onBefore = [](DirectoryCursor& k) {
        // A pending new listing must be handled first: in that mode there is no current listing,
        // and Edit would be refused.
        if (k.GetEditMode() == DirectoryCursor::EditMode::Adding) {
            k.SetField(NAME, "Saved new");
            k.Update();
        } else if (k.HasCurrent()) {
            k.Edit();
            k.SetField(CITY, "Saved");
            k.Update();
        }
    };
    c.SetObserver(&r);
    c.MoveLast();   // saves A
    c.AddNew();     // saves C
    c.MoveFirst();  // writes the new listing, back on C, then to the first
    // Three moves give three pairs. The last one starts at -1, since the position is logged before
    // the callback writes the new listing.
    EXPECT_EQ(r.log, "before@0 after@2 before@2 after@-1 before@-1 after@0 ");
    // The loop below moves through the whole table, and with the observer still set it would save
    // every listing it leaves.
    c.SetObserver(nullptr);
    EXPECT_EQ(c.RecordCount(), 4);
    std::vector<std::string> cities;
    for (c.MoveFirst(); c.HasCurrent(); c.MoveNext())
        cities.push_back(c.Fields(CITY).value_or("-"));
    // Only A and C were left by a move while current. B was never visited, and the new listing got
    // a name but no city.
    EXPECT_EQ(cities, (std::vector<std::string>{"Saved", "-", "Saved", "-"}));
    EXPECT_EQ(NamesInTable(db).back(), "Saved new");
}

// A move made by the callback must not notify again, or the callback would call itself without
// end.
TEST_F(CursorTest, MovesInsideTheObserverAreNotNotified) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    r.onBefore = [](DirectoryCursor& k) { k.MoveLast(); };
    c.SetObserver(&r);
    // From A the callback goes to C, the last of three, and MoveNext counts from there. The log
    // shows one pair, with no trace of the inner move.
    c.MoveNext();  // the callback went to the last listing first, so this passes the end
    EXPECT_EQ(r.log, "before@0 after@-1 ");
}

}  // namespace
}  // namespace porvik
