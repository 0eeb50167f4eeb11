// Tests of walks inside a DirectoryCursor::WalkScope: the listings read ahead in blocks from one
// read transaction, writes and other programs along the walk.
#include "tests/directory/CursorTestSupport.h"

namespace porvik {
namespace {

namespace fs = std::filesystem;
using test::CursorTest;
using test::DataError;
using test::OtherProgram;
using test::Recorder;

// --- walks inside a WalkScope ---

/// A table of `count` listings made by another program, with row ids `step` apart (gaps when
/// above 1): FILENO "000001", ..., NAME "Name i", CITY sometimes without value, sometimes "".
class WalkTest : public CursorTest {
  protected:
    void MakeTable(int count, int step = 1) {
        DirectoryCursor{db};  // creates the table
        if (count == 0) return;
        OtherProgram(db).Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(count) +
            ") INSERT INTO porvik (rowid, FILENO, NAME, CITY, Description) SELECT i * " +
            std::to_string(step) +
            ", printf('%06d', i), 'Name ' || i, CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE "
            "'City ' || i END, 'Line one' || char(13, 10) || 'line ' || i FROM n");
    }
    /// The listing MakeTable wrote as number i (1-based).
    static Listing Expected(int i) {
        Listing l;
        char fileno[16];
        std::snprintf(fileno, sizeof fileno, "%06d", i);
        l[FILENO] = fileno;
        l[NAME] = "Name " + std::to_string(i);
        if (i % 3 == 1) l[CITY] = "";
        if (i % 3 == 2) l[CITY] = "City " + std::to_string(i);
        l[Description] = "Line one\r\nline " + std::to_string(i);
        return l;
    }
    /// The whole-table walk of the commands: MoveLast, MoveFirst, every listing, MoveNext
    /// between them; the listings as read, and the cursor ends on the last one.
    static std::vector<Listing> Walk(DirectoryCursor& c) {
        std::vector<Listing> seen;
        const std::int64_t n = c.RecordCount();
        if (n == 0) return seen;
        c.MoveLast();
        c.MoveFirst();
        for (std::int64_t pass = 1; pass <= n; ++pass) {
            seen.push_back(c.Current());
            if (pass < n) c.MoveNext();
        }
        return seen;
    }
};

struct WalkShape {
    const char* name;
    int count;
    int step;
};

class WalkShapes : public WalkTest, public ::testing::WithParamInterface<WalkShape> {};

TEST_P(WalkShapes, SeeEveryListingInOrderAsOutside) {
    const WalkShape& shape = GetParam();
    MakeTable(shape.count, shape.step);
    std::vector<Listing> expected;
    for (int i = 1; i <= shape.count; ++i) expected.push_back(Expected(i));

    DirectoryCursor outside(db);
    Recorder outsideLog;
    outside.SetObserver(&outsideLog);
    EXPECT_EQ(Walk(outside), expected);

    DirectoryCursor inside(db);
    Recorder insideLog;
    inside.SetObserver(&insideLog);
    {
        DirectoryCursor::WalkScope walk(inside);
        EXPECT_EQ(Walk(inside), expected);
    }
    EXPECT_EQ(insideLog.log, outsideLog.log);
    EXPECT_EQ(inside.AbsolutePosition(), outside.AbsolutePosition());
    EXPECT_EQ(inside.AbsolutePosition(), shape.count - 1);
    // Back outside the walk, moves read as before.
    if (shape.count > 0) {
        inside.MovePrevious();
        inside.MoveNext();
        EXPECT_EQ(inside.Current(), expected.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, WalkShapes,
                         ::testing::Values(WalkShape{"Empty", 0, 1}, WalkShape{"One", 1, 1},
                                           WalkShape{"OneBlock", 256, 1},
                                           WalkShape{"OneMoreThanABlock", 257, 1},
                                           WalkShape{"SeveralBlocks", 700, 1},
                                           WalkShape{"GapsInRowIds", 600, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, MovesBackAndAroundInsideTheScopeReadTheRightListings) {
    MakeTable(600, 3);
    DirectoryCursor c(db);
    DirectoryCursor::WalkScope walk(c);
    struct Step {
        std::function<void()> move;
        int number;  ///< 1-based number of the listing reached
    };
    const Step steps[] = {
        {[&] { c.MoveLast(); }, 600},     {[&] { c.MovePrevious(); }, 599},
        {[&] { c.MoveFirst(); }, 1},      {[&] { c.Move(300); }, 301},
        {[&] { c.Move(-299); }, 2},       {[&] { c.Move(257); }, 259},
        {[&] { c.MovePrevious(); }, 258}, {[&] { c.Move(342); }, 600},
    };
    for (const Step& s : steps) {
        s.move();
        EXPECT_EQ(c.Current(), Expected(s.number));
    }
}

struct WalkWrite {
    const char* name;
    int every;  ///< the walk changes every n-th listing
};

class WalkWrites : public WalkTest, public ::testing::WithParamInterface<WalkWrite> {};

// The wizards' pattern: Edit, SetField, Update on listings along the walk.
TEST_P(WalkWrites, LandAndAreSeenDuringAndAfterTheWalk) {
    const int every = GetParam().every;
    const int count = 600;
    MakeTable(count, 2);
    DirectoryCursor c(db);
    {
        DirectoryCursor::WalkScope walk(c);
        c.MoveLast();
        c.MoveFirst();
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(c.Current(), Expected(i)) << i;  // listings after a write read right
            if (i % every == 0) {
                c.Edit();
                c.SetField(CITY, "Changed " + std::to_string(i));
                c.Update();
                EXPECT_EQ(c.Fields(CITY), "Changed " + std::to_string(i));
                EXPECT_EQ(c.Fields(NAME), "Name " + std::to_string(i));
            }
            if (i < count) c.MoveNext();
        }
        c.MoveFirst();  // back over listings written in the walk
        for (int i = 1; i <= every; ++i, c.MoveNext()) {
            Listing l = Expected(i);
            if (i % every == 0) l[CITY] = "Changed " + std::to_string(i);
            EXPECT_EQ(c.Current(), l);
        }
    }
    DirectoryCursor reader(db);
    for (int i = 1; i <= count; ++i, reader.MoveNext()) {
        Listing l = Expected(i);
        if (i % every == 0) l[CITY] = "Changed " + std::to_string(i);
        ASSERT_EQ(reader.Current(), l) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, WalkWrites,
                         ::testing::Values(WalkWrite{"EveryListing", 1}, WalkWrite{"EveryThird", 3},
                                           WalkWrite{"EveryHundredth", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, AddAndDeleteInsideTheScope) {
    MakeTable(300);
    DirectoryCursor c(db);
    DirectoryCursor::WalkScope walk(c);
    c.Move(255);
    EXPECT_EQ(c.Current(), Expected(256));
    c.Delete();
    c.MoveNext();
    EXPECT_EQ(c.Current(), Expected(257));
    c.AddNew();
    c.SetField(NAME, "Added");
    c.Update();
    EXPECT_EQ(c.Current(), Expected(257));
    c.MoveLast();
    EXPECT_EQ(c.Fields(NAME), "Added");
    c.MovePrevious();
    EXPECT_EQ(c.Current(), Expected(300));
    EXPECT_EQ(c.RecordCount(), 300);
}

// The editor window saves its boxes in BeforeMove; during a walk that is a write per move.
TEST_F(WalkTest, ObserverSavingInBeforeMoveDuringTheWalk) {
    MakeTable(300);
    DirectoryCursor c(db);
    Recorder r;
    r.onBefore = [](DirectoryCursor& k) {
        if (!k.HasCurrent()) return;
        k.Edit();
        k.SetField(CARID, "Saved " + *k.Fields(FILENO));
        k.Update();
    };
    c.SetObserver(&r);
    {
        DirectoryCursor::WalkScope walk(c);
        EXPECT_EQ(Walk(c).size(), 300u);
    }
    c.SetObserver(nullptr);
    DirectoryCursor reader(db);
    // MoveLast saved the first listing, MoveFirst the last, each MoveNext the one it left.
    for (int i = 1; i <= 300; ++i, reader.MoveNext()) {
        Listing l = Expected(i);
        l[CARID] = "Saved " + *l[FILENO];
        ASSERT_EQ(reader.Current(), l) << i;
    }
}

class DeletedAhead : public WalkTest, public ::testing::WithParamInterface<int> {};

// Another program deleted the listing after the cursor listed it, before the walk got there.
TEST_P(DeletedAhead, GivesTheErrorWhenReadAndTheWalkGoesOn) {
    const int gone = GetParam();  // 1-based number of the deleted listing
    const int count = 600;
    MakeTable(count);
    DirectoryCursor c(db);
    OtherProgram(db).Exec("DELETE FROM porvik WHERE NAME = 'Name " + std::to_string(gone) + "'");
    DirectoryCursor::WalkScope walk(c);
    c.MoveFirst();
    for (int i = 1; i <= count; ++i) {
        if (i == gone) {
            try {
                c.Fields(NAME);
                ADD_FAILURE() << "the deleted listing was read";
            } catch (const PorvikError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "The listing no longer exists; another program deleted it.");
                EXPECT_EQ(e.where(), db.string());
            }
            EXPECT_EQ(DataError([&] { c.Edit(); }),
                      "The listing no longer exists; another program deleted it.");
        } else {
            ASSERT_EQ(c.Current(), Expected(i)) << i;
        }
        if (i < count) c.MoveNext();
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DeletedAhead, ::testing::Values(1, 2, 256, 257, 300, 600));

TEST_F(WalkTest, ReadsOneStateOfTheTableAndEndsItsTransaction) {
    MakeTable(600);
    DirectoryCursor c(db);
    OtherProgram other(db);  // no busy timeout: a refused write fails at once
    {
        DirectoryCursor::WalkScope walk(c);
        EXPECT_EQ(c.Current(), Expected(1));
        // The walk holds its read: the other program cannot change the table under it.
        EXPECT_THROW(other.Exec("UPDATE porvik SET CITY = 'Other' WHERE NAME = 'Name 500'"),
                     std::runtime_error);
        c.Move(499);
        EXPECT_EQ(c.Current(), Expected(500));
    }
    other.Exec("UPDATE porvik SET CITY = 'Other' WHERE NAME = 'Name 500'");
    EXPECT_EQ(c.Fields(CITY), "Other");  // outside the walk the listing is read anew
}

TEST_F(WalkTest, TransactionEndsWhenTheWalkFails) {
    MakeTable(300);
    OtherProgram other(db);
    struct Failure {
        const char* name;
        const char* before;  ///< what the other program does first, if anything
        std::function<void(DirectoryCursor&)> walk;
    };
    const Failure failures[] = {
        {"thrown by the caller", nullptr,
         [](DirectoryCursor& c) {
             c.Move(280);
             c.Fields(NAME);
             throw std::runtime_error("stop");
         }},
        {"deleted listing", "DELETE FROM porvik WHERE NAME = 'Name 149'",
         [](DirectoryCursor& c) {
             c.MoveLast();
             c.Fields(NAME);  // the walk holds its read from here on
             c.Move(-151);
             c.Fields(NAME);  // Name 149: gone
         }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        DirectoryCursor c(db);
        if (f.before) other.Exec(f.before);
        EXPECT_ANY_THROW({
            DirectoryCursor::WalkScope walk(c);
            f.walk(c);
        });
        other.Exec("UPDATE porvik SET CITY = 'After' WHERE NAME = 'Name 2'");  // not refused
    }
}

TEST_F(WalkTest, WriteInsideTheWalkWaitsForAnotherProgramInsteadOfFailing) {
    MakeTable(300);
    DirectoryCursor c(db);
    DirectoryCursor::WalkScope walk(c);
    EXPECT_EQ(c.Current(), Expected(1));  // the walk reads
    OtherProgram other(db);
    other.Exec("PRAGMA busy_timeout = 5000");
    other.Exec("BEGIN IMMEDIATE; INSERT INTO porvik (NAME) VALUES ('Other')");
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.Exec("COMMIT");  // waits until the walk lets go of its read
    });
    c.Edit();
    c.SetField(CITY, "Mine");
    c.Update();
    finisher.join();
    c.MoveNext();
    EXPECT_EQ(c.Current(), Expected(2));
    c.Refresh();
    c.MoveLast();
    EXPECT_EQ(c.Fields(NAME), "Other");
    c.MoveFirst();
    EXPECT_EQ(c.Fields(CITY), "Mine");
}

TEST_F(WalkTest, RefreshInsideTheScopeLetsOthersWriteAndSeesTheirListings) {
    MakeTable(300);
    DirectoryCursor c(db);
    DirectoryCursor::WalkScope walk(c);
    c.MoveLast();
    EXPECT_EQ(c.Current(), Expected(300));
    c.Refresh();
    OtherProgram other(db);
    other.Exec("INSERT INTO porvik (NAME) VALUES ('Added elsewhere')");
    other.Exec("UPDATE porvik SET CITY = 'Changed elsewhere' WHERE NAME = 'Name 1'");
    c.Refresh();
    EXPECT_EQ(c.RecordCount(), 301);
    EXPECT_EQ(c.Fields(CITY), "Changed elsewhere");
    c.MoveLast();
    EXPECT_EQ(c.Fields(NAME), "Added elsewhere");
}

TEST_F(WalkTest, NestedScopesKeepTheOuterOneOpen) {
    MakeTable(10);
    DirectoryCursor c(db);
    OtherProgram other(db);
    {
        DirectoryCursor::WalkScope outer(c);
        {
            DirectoryCursor::WalkScope inner(c);
            c.Fields(NAME);
        }
        EXPECT_THROW(other.Exec("UPDATE porvik SET CITY = 'x'"), std::runtime_error);
        c.MoveNext();
        EXPECT_EQ(c.Current(), Expected(2));
    }
    other.Exec("UPDATE porvik SET CITY = 'x'");
}

}  // namespace
}  // namespace porvik
