// Tests of DirectoryCursor over SQLite: opening and refusing files, moves, adding, changing and
// deleting listings, other programs changing the table, and the observer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/PorvikError.h"
#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

namespace fs = std::filesystem;
using test::AddListings;
using test::MakeListing;
using test::ReadBytes;
using test::TempFolder;

/// A second connection to the database, standing for another program.
class OtherProgram {
  public:
    explicit OtherProgram(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~OtherProgram() { sqlite3_close(db_); }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string message = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    /// The first column of every row of `sql`; "<null>" for NULL.
    std::vector<std::string> Column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.push_back(text ? std::string(text, sqlite3_column_bytes(stmt, 0)) : "<null>");
        }
        sqlite3_finalize(stmt);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

/// The message of the PorvikError (Kind::Data) that `action` throws; fails when it throws none.
std::string DataError(const std::function<void()>& action) {
    try {
        action();
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Data) << e.what();
        return e.what();
    }
    ADD_FAILURE() << "no PorvikError thrown";
    return {};
}

/// The names of the listings in table order, read through a fresh cursor.
std::vector<std::string> NamesInTable(const fs::path& file) {
    DirectoryCursor c(file);
    std::vector<std::string> names;
    for (; c.HasCurrent(); c.MoveNext()) names.push_back(c.Fields(NAME).value_or("<none>"));
    return names;
}

/// A database of listings named A, B, C, ... (FILENO 1, 2, 3, ...).
class CursorTest : public ::testing::Test {
  protected:
    void Fill(int count) {
        std::vector<Listing> listings;
        for (int i = 0; i < count; ++i)
            listings.push_back(MakeListing(
                {{FILENO, std::to_string(i + 1)}, {NAME, std::string(1, char('A' + i))}}));
        AddListings(db, listings);
    }
    /// Name of the current listing, or "-" with none.
    static std::string Here(const DirectoryCursor& c) {
        return c.HasCurrent() ? c.Fields(NAME).value_or("<none>") : "-";
    }

    TempFolder dir;
    fs::path db = dir / "porvik.db";
};

// --- opening ---

TEST_F(CursorTest, EmptyTableHasNoCurrentListingAndRefusesReads) {
    DirectoryCursor c(db);
    EXPECT_EQ(c.RecordCount(), 0);
    EXPECT_EQ(c.AbsolutePosition(), -1);
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_FALSE(c.IsLast());
    EXPECT_EQ(DataError([&] { c.MoveFirst(); }), "The table is empty.");
    EXPECT_EQ(DataError([&] { c.MoveLast(); }), "The table is empty.");
    EXPECT_EQ(DataError([&] { c.Fields(NAME); }), "No current listing.");
    EXPECT_EQ(DataError([&] { c.Edit(); }), "No current listing.");
    EXPECT_EQ(DataError([&] { c.Delete(); }), "No current listing.");
    EXPECT_EQ(DataError([&] { c.GetBookmark(); }), "No current listing.");
    EXPECT_FALSE(DataError([&] { c.LastModified(); }).empty());
    c.MoveNext();  // not an error on an empty table either
    EXPECT_EQ(c.AbsolutePosition(), -1);
}

TEST_F(CursorTest, MissingFileAndFoldersAreCreatedWithTheTable) {
    const fs::path deep = dir / "a" / "b" / "porvik.db";
    { DirectoryCursor c(deep); }
    ASSERT_TRUE(fs::exists(deep));
    OtherProgram other(deep);
    const std::vector<std::string> columns = {
        "FILENO", "NATLORGCOD", "NAME",     "CONTACT",   "ADDRESS1",    "ADDRESS2", "CITY",
        "STATE",  "ZIP",        "DP",       "CARID",     "DAYNO",       "FAXNO",    "NIGHTNO",
        "EMAIL",  "WEBSITE",    "GRAPHICS", "GRAP_LINK", "Description", "Keywords", "URL"};
    EXPECT_EQ(other.Column("SELECT name FROM pragma_table_info('porvik') ORDER BY cid"), columns);
    EXPECT_EQ(other.Column("SELECT DISTINCT type FROM pragma_table_info('porvik')"),
              std::vector<std::string>{"TEXT"});
}

TEST_F(CursorTest, ZeroByteFileIsTakenAsANewDatabase) {
    std::ofstream(db).close();
    ASSERT_EQ(fs::file_size(db), 0u);
    AddListings(db, {MakeListing({{NAME, "A"}})});
    EXPECT_EQ(NamesInTable(db), std::vector<std::string>{"A"});
}

struct BadFileCase {
    const char* title;
    std::function<void(const fs::path&)> make;
    const char* message;  // after the file name
};

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTest, IsRefusedByNameAndLeftUnchanged) {
    TempFolder dir;
    const fs::path file = dir / "porvik.db";
    GetParam().make(file);
    const std::string before = ReadBytes(file);
    ASSERT_FALSE(before.empty());
    try {
        DirectoryCursor c(file);
        FAIL() << "opened";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Data);
        EXPECT_EQ(std::string(e.what()), "The database file " + file.string() + GetParam().message);
        EXPECT_EQ(e.where(), file.string());
    }
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}
void MakeDatabase(const fs::path& file, const std::string& sql) {
    OtherProgram(file).Exec(sql);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileTest,
    ::testing::Values(
        BadFileCase{"text", [](const fs::path& f) { WriteText(f, "FILENO,NAME\r\n1,Shop\r\n"); },
                    " is not an SQLite database."},
        BadFileCase{"binary", [](const fs::path& f) { WriteText(f, std::string(4096, '\x5a')); },
                    " is not an SQLite database."},
        BadFileCase{"other table",
                    [](const fs::path& f) { MakeDatabase(f, "CREATE TABLE shops (name TEXT)"); },
                    " has no table porvik."},
        BadFileCase{"columns missing",
                    [](const fs::path& f) {
                        MakeDatabase(f,
                                     "CREATE TABLE porvik (FILENO TEXT, NAME TEXT);"
                                     "INSERT INTO porvik VALUES ('1', 'Shop')");
                    },
                    " has no usable table porvik (missing columns: NATLORGCOD, CONTACT, "
                    "ADDRESS1, ADDRESS2, CITY, STATE, ZIP, DP, CARID, DAYNO, FAXNO, NIGHTNO, "
                    "EMAIL, WEBSITE, GRAPHICS, GRAP_LINK, Description, Keywords, URL)."}),
    [](const auto& info) {
        std::string name = info.param.title;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST_F(CursorTest, TableMadeByAnotherToolIsReadByColumnName) {
    // Columns in another order, another letter case and one extra column.
    std::string sql = "CREATE TABLE porvik (extra TEXT, url TEXT";
    for (int i = kFieldCount - 2; i >= 0; --i) sql += std::string(", ") + FieldName(i) + " TEXT";
    sql += "); INSERT INTO porvik (extra, NAME, url) VALUES ('x', 'Shop', 'a.htm')";
    MakeDatabase(db, sql);
    {
        DirectoryCursor c(db);
        EXPECT_EQ(c.Fields(NAME), "Shop");
        EXPECT_EQ(c.Fields(URL), "a.htm");
        EXPECT_EQ(c.Fields(FILENO), std::nullopt);
        c.Edit();
        c.SetField(CITY, "Rome");
        c.Update();
    }
    EXPECT_EQ(OtherProgram(db).Column("SELECT extra || CITY FROM porvik"),
              std::vector<std::string>{"xRome"});
}

TEST(DefaultDatabasePath, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/data", "/srv/data/porvik/porvik.db"},
        {std::nullopt, "/home/op/.local/share/porvik/porvik.db"},
        {"", "/home/op/.local/share/porvik/porvik.db"},
        {"relative/dir", "/home/op/.local/share/porvik/porvik.db"},  // not absolute: ignored
    };
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> savedXdg =
        oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/op", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(DirectoryCursor::DefaultDatabasePath(), fs::path(c.expected))
            << c.xdg.value_or("<unset>");
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg)
        setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// --- moves ---

TEST_F(CursorTest, MovesFollowTableOrderAndPassTheEndWithoutError) {
    Fill(5);
    DirectoryCursor c(db);
    EXPECT_EQ(c.AbsolutePosition(), 0);
    EXPECT_EQ(Here(c), "A");
    EXPECT_EQ(c.RecordCount(), 5);

    struct Step {
        const char* what;
        std::function<void(DirectoryCursor&)> move;
        std::int64_t position;
        const char* name;
        bool last;
    };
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
        EXPECT_EQ(c.RecordCount(), 5);
    }
}

TEST_F(CursorTest, WholeTableWalkVisitsEveryListingOnce) {
    Fill(4);
    DirectoryCursor c(db);
    c.MoveLast();
    c.MoveFirst();
    const std::int64_t n = c.RecordCount();
    std::string seen;
    for (std::int64_t k = 1;; ++k) {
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
    const auto third = c.GetBookmark();
    c.MoveFirst();
    c.SetBookmark(third);
    EXPECT_EQ(Here(c), "C");
    EXPECT_EQ(c.AbsolutePosition(), 2);
    EXPECT_EQ(DataError([&] { c.SetBookmark(third + 100); }),
              "The bookmark " + std::to_string(third + 100) + " names no listing.");
    EXPECT_EQ(Here(c), "C");
}

// --- adding, changing, deleting ---

TEST_F(CursorTest, AddedListingGoesLastAndThePreviousOneIsCurrentAgain) {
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
    EXPECT_EQ(c.Fields(NAME), "New");
    c.Update();
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_EQ(Here(c), "B");
    EXPECT_EQ(c.AbsolutePosition(), 1);
    EXPECT_EQ(c.RecordCount(), 4);
    const auto added = c.LastModified();
    c.MoveLast();
    EXPECT_EQ(Here(c), "New");
    EXPECT_EQ(c.GetBookmark(), added);
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "B", "C", "New"}));
}

TEST_F(CursorTest, AddingWithNoCurrentListingLeavesNoneAfterUpdate) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty table" : "past the end");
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
        c.SetBookmark(c.LastModified());
        EXPECT_EQ(Here(c), "New");
        EXPECT_TRUE(c.IsLast());
    }
}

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
        EXPECT_EQ(c.LastModified(), c.GetBookmark());
        EXPECT_EQ(c.AbsolutePosition(), 1);
        EXPECT_EQ(c.Fields(NAME), "Bakery");
    }
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "Bakery", "C"}));
}

TEST_F(CursorTest, CancelUpdateDropsTheNewListingOrTheChanges) {
    Fill(2);
    const std::string before = ReadBytes(db);
    {
        DirectoryCursor c(db);
        c.MoveNext();
        c.AddNew();
        c.SetField(NAME, "Dropped");
        c.CancelUpdate();
        EXPECT_EQ(Here(c), "B");
        EXPECT_EQ(c.RecordCount(), 2);
        c.Edit();
        c.SetField(NAME, "Dropped");
        c.CancelUpdate();
        EXPECT_EQ(Here(c), "B");
        EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::None);
        // A move without an observer to save it drops a pending change too.
        c.Edit();
        c.SetField(NAME, "Dropped");
        c.MoveFirst();
        c.MoveNext();
        EXPECT_EQ(Here(c), "B");
    }
    EXPECT_EQ(ReadBytes(db), before);
}

TEST_F(CursorTest, DeleteLeavesNoCurrentListingUntilTheNextMove) {
    Fill(4);
    DirectoryCursor c(db);
    c.MoveNext();  // B
    c.Delete();
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.AbsolutePosition(), -1);
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_EQ(DataError([&] { c.Fields(NAME); }), "No current listing.");
    EXPECT_EQ(DataError([&] { c.Delete(); }), "No current listing.");
    c.MoveNext();
    EXPECT_EQ(Here(c), "C");
    EXPECT_EQ(c.AbsolutePosition(), 1);

    c.Delete();  // C; the previous one is A
    c.MovePrevious();
    EXPECT_EQ(Here(c), "A");

    c.MoveLast();  // D
    c.Delete();
    c.MoveNext();
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.RecordCount(), 1);

    c.MoveFirst();
    c.Delete();  // the only one
    c.Move(1);
    EXPECT_FALSE(c.HasCurrent());
    EXPECT_EQ(c.RecordCount(), 0);
    EXPECT_TRUE(NamesInTable(db).empty());
}

TEST_F(CursorTest, DeleteThenMoveCountsFromTheDeletedPlace) {
    Fill(5);
    DirectoryCursor c(db);
    c.Move(1);  // B
    c.Delete();
    c.Move(2);  // the second listing after B: D
    EXPECT_EQ(Here(c), "D");
}

TEST_F(CursorTest, NoValueAndEmptyTextStayApart) {
    Listing l;
    l[FILENO] = "";
    l[NAME] = " ";
    l[Description] = "two\r\nlines\nand a tab\t";
    l[Keywords] = "caf\xc3\xa9 \xe2\x82\xac";  // UTF-8
    l[URL] = std::string("nul\0inside", 10);
    AddListings(db, {l});
    DirectoryCursor c(db);
    EXPECT_EQ(c.Current(), l);
    OtherProgram other(db);
    EXPECT_EQ(other.Column("SELECT typeof(FILENO) || typeof(NATLORGCOD) FROM porvik"),
              std::vector<std::string>{"textnull"});
    // A copied listing keeps both states.
    c.AddNew();
    for (int i = 0; i < kFieldCount; ++i) c.SetField(i, l[i]);
    c.Update();
    c.MoveLast();
    EXPECT_EQ(c.Current(), l);
}

TEST_F(CursorTest, RefusedOperationsWriteNothing) {
    Fill(2);
    const std::string before = ReadBytes(db);
    {
        DirectoryCursor c(db);
        EXPECT_FALSE(DataError([&] { c.Update(); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetField(NAME, "x"); }).empty());
        EXPECT_FALSE(DataError([&] { c.Fields(21); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetBookmark(-5); }).empty());
        c.AddNew();
        EXPECT_FALSE(DataError([&] { c.Edit(); }).empty());
        EXPECT_FALSE(DataError([&] { c.Delete(); }).empty());
        EXPECT_FALSE(DataError([&] { c.SetField(-1, "x"); }).empty());
        c.CancelUpdate();
        c.MoveLast();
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
    b.Refresh();
    EXPECT_EQ(Here(b), "Changed");
    EXPECT_EQ(b.RecordCount(), 2);
}

TEST_F(CursorTest, ListingDeletedByAnotherProgramIsReportedAndMovesGoOn) {
    Fill(3);
    DirectoryCursor c(db);
    c.MoveNext();  // B, read and cached
    c.Edit();
    c.SetField(CITY, "Lima");
    OtherProgram(db).Exec("DELETE FROM porvik WHERE NAME = 'B'");
    const std::string gone = "The listing no longer exists; another program deleted it.";
    // The pending change is kept so that it can be cancelled or copied.
    try {
        c.Update();
        ADD_FAILURE() << "Update of a deleted listing succeeded";
    } catch (const PorvikError& e) {
        EXPECT_EQ(std::string(e.what()), gone);
        EXPECT_EQ(e.where().rfind("UPDATE porvik SET ", 0), 0u) << e.where();
    }
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Editing);
    EXPECT_EQ(c.Fields(CITY), "Lima");
    c.CancelUpdate();

    c.MovePrevious();
    c.MoveNext();  // back on the deleted one: it is read anew
    EXPECT_TRUE(c.HasCurrent());
    EXPECT_EQ(DataError([&] { c.Fields(NAME); }), gone);
    EXPECT_EQ(DataError([&] { c.Edit(); }), gone);
    EXPECT_EQ(DataError([&] { c.Delete(); }), gone);
    c.MoveNext();
    EXPECT_EQ(Here(c), "C");
    EXPECT_EQ(NamesInTable(db), (std::vector<std::string>{"A", "C"}));
}

TEST_F(CursorTest, UpdateWaitsWhileAnotherProgramIsWriting) {
    Fill(1);
    DirectoryCursor c(db);
    OtherProgram other(db);
    other.Exec("BEGIN IMMEDIATE; INSERT INTO porvik (NAME) VALUES ('Other')");
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("COMMIT");
    });
    EXPECT_EQ(c.Fields(NAME), "A");  // reading goes on while the other program writes
    c.Edit();
    c.SetField(NAME, "Mine");
    c.Update();  // waits for the other program's transaction instead of failing at once
    finisher.join();
    c.Refresh();
    std::vector<std::string> names;
    for (; c.HasCurrent(); c.MoveNext()) names.push_back(*c.Fields(NAME));
    EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Other"}));
}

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
    c.MovePrevious();
    EXPECT_EQ(Here(c), "B");
}

// --- the observer ---

/// Records the notifications with the position at the time.
class Recorder : public CursorObserver {
  public:
    void BeforeMove(DirectoryCursor& c) override {
        log += "before@" + std::to_string(c.AbsolutePosition()) + " ";
        if (onBefore) onBefore(c);
    }
    void AfterMove(DirectoryCursor& c) override {
        log += "after@" + std::to_string(c.AbsolutePosition()) + " ";
    }
    std::string log;
    std::function<void(DirectoryCursor&)> onBefore;
};

TEST_F(CursorTest, ObserverHearsMovesButNotEditsOrRefusals) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    c.SetObserver(&r);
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
        r.log.clear();
        k.action();
        EXPECT_EQ(r.log, k.log);
    }
    c.SetObserver(nullptr);
    r.log.clear();
    c.MoveFirst();
    EXPECT_EQ(r.log, "");  // removed
}

TEST_F(CursorTest, ObserverCanSaveInsideBeforeMove) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    r.onBefore = [](DirectoryCursor& k) {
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
    EXPECT_EQ(r.log, "before@0 after@2 before@2 after@-1 before@-1 after@0 ");
    c.SetObserver(nullptr);
    EXPECT_EQ(c.RecordCount(), 4);
    std::vector<std::string> cities;
    for (c.MoveFirst(); c.HasCurrent(); c.MoveNext())
        cities.push_back(c.Fields(CITY).value_or("-"));
    EXPECT_EQ(cities, (std::vector<std::string>{"Saved", "-", "Saved", "-"}));
    EXPECT_EQ(NamesInTable(db).back(), "Saved new");
}

TEST_F(CursorTest, MovesInsideTheObserverAreNotNotified) {
    Fill(3);
    DirectoryCursor c(db);
    Recorder r;
    r.onBefore = [](DirectoryCursor& k) { k.MoveLast(); };
    c.SetObserver(&r);
    c.MoveNext();  // the callback went to the last listing first, so this passes the end
    EXPECT_EQ(r.log, "before@0 after@-1 ");
}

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
                EXPECT_EQ(e.where().rfind("SELECT ", 0), 0u) << e.where();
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
