// Tests of DirectoryCursor opening files: new databases, files refused by name and left
// unchanged, tables made by other tools, the default database path.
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
using test::TempFolder;
using test::WriteBytes;

// --- opening ---

TEST_F(CursorTest, EmptyTableHasNoCurrentListingAndRefusesReads) {
    // Opening creates the missing file with an empty table, so the cursor starts without a current
    // listing. A position of -1 stands for that state.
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
    // The other messages are compared word for word; here the test asks merely that an error with
    // some text is thrown.
    EXPECT_FALSE(DataError([&] { c.LastModified(); }).empty());
    c.MoveNext();  // not an error on an empty table either
    EXPECT_EQ(c.AbsolutePosition(), -1);
}

TEST_F(CursorTest, MissingFileAndFoldersAreCreatedWithTheTable) {
    const fs::path deep = dir / "a" / "b" / "porvik.db";
    { DirectoryCursor c(deep); }
    // The check must come before the second connection, which opens with SQLITE_OPEN_CREATE and
    // would make a missing file itself, hiding the failure.
    ASSERT_TRUE(fs::exists(deep));
    OtherProgram other(deep);
    const std::vector<std::string> columns = {
        "FILENO", "NATLORGCOD", "NAME",     "CONTACT",   "ADDRESS1",    "ADDRESS2", "CITY",
        "STATE",  "ZIP",        "DP",       "CARID",     "DAYNO",       "FAXNO",    "NIGHTNO",
        "EMAIL",  "WEBSITE",    "GRAPHICS", "GRAP_LINK", "Description", "Keywords", "URL"};
    // Ordering by cid compares the order of the columns as well as their names.
    EXPECT_EQ(other.Column("SELECT name FROM pragma_table_info('porvik') ORDER BY cid"), columns);
    // DISTINCT folds equal types into one row, so a single TEXT row means that no column has
    // another type.
    EXPECT_EQ(other.Column("SELECT DISTINCT type FROM pragma_table_info('porvik')"),
              std::vector<std::string>{"TEXT"});
}

TEST_F(CursorTest, ZeroByteFileIsTakenAsANewDatabase) {
    // The temporary stream creates the file and closes it unwritten, which leaves the zero bytes
    // this test needs.
    std::ofstream(db).close();
    ASSERT_EQ(fs::file_size(db), 0u);
    AddListings(db, {MakeListing({{NAME, "A"}})});
    EXPECT_EQ(NamesInTable(db), std::vector<std::string>{"A"});
}

// One refused file: `make` writes it at the path it is given, and `message` completes the expected
// error text.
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
    // An empty file would be accepted as a new database, so a `make` that wrote nothing has to
    // stop the test here.
    ASSERT_FALSE(before.empty());
    try {
        DirectoryCursor c(file);
        // FAIL records the failure and returns from the test, so the comparisons below run after a
        // refusal.
        FAIL() << "opened";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Data);
        EXPECT_EQ(std::string(e.what()), "The database file " + file.string() + GetParam().message);
        EXPECT_EQ(e.where(), file.string());
    }
    EXPECT_EQ(ReadBytes(file), before);
    // A rollback journal left beside the file would show that a write had been started.
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
}

void MakeDatabase(const fs::path& file, const std::string& sql) {
    // The temporary connection closes at the end of this statement, before the test takes its copy
    // of the bytes.
    OtherProgram(file).Exec(sql);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileTest,
    ::testing::Values(
        BadFileCase{"text", [](const fs::path& f) { WriteBytes(f, "FILENO,NAME\r\n1,Shop\r\n"); },
                    " is not an SQLite database."},
        BadFileCase{"binary", [](const fs::path& f) { WriteBytes(f, std::string(4096, '\x5a')); },
                    " is not an SQLite database."},
        BadFileCase{"other table",
                    [](const fs::path& f) { MakeDatabase(f, "CREATE TABLE shops (name TEXT)"); },
                    " has no table porvik."},
        BadFileCase{"columns missing",
                    [](const fs::path& f) {
                        // With FILENO and NAME present, the message has to list the other 19 of
                        // the 21 columns, in table order.
                        MakeDatabase(f,
                                     "CREATE TABLE porvik (FILENO TEXT, NAME TEXT);"
                                     "INSERT INTO porvik VALUES ('1', 'Shop')");
                    },
                    " has no usable table porvik (missing columns: NATLORGCOD, CONTACT, "
                    "ADDRESS1, ADDRESS2, CITY, STATE, ZIP, DP, CARID, DAYNO, FAXNO, NIGHTNO, "
                    "EMAIL, WEBSITE, GRAPHICS, GRAP_LINK, Description, Keywords, URL)."}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in a case name, so "other table" becomes
        // "other_table".
        std::string name = info.param.title;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST_F(CursorTest, TableMadeByAnotherToolIsReadByColumnName) {
    // Columns in another order, another letter case and one extra column.
    std::string sql = "CREATE TABLE porvik (extra TEXT, url TEXT";
    // URL, the last field, is already declared as `url`, and SQLite ignores letter case in column
    // names. The loop therefore starts one field earlier, at index 19 of 0 to 20, and runs down to
    // 0.
    for (int i = kFieldCount - 2; i >= 0; --i) sql += std::string(", ") + FieldName(i) + " TEXT";
    sql += "); INSERT INTO porvik (extra, NAME, url) VALUES ('x', 'Shop', 'a.htm')";
    MakeDatabase(db, sql);
    {
        DirectoryCursor c(db);
        EXPECT_EQ(c.Fields(NAME), "Shop");
        EXPECT_EQ(c.Fields(URL), "a.htm");
        // The INSERT gives FILENO no value, so it is NULL and reads as no value, not as empty
        // text.
        EXPECT_EQ(c.Fields(FILENO), std::nullopt);
        c.Edit();
        c.SetField(CITY, "Rome");
        c.Update();
    }
    // In SQL, joining with NULL gives NULL. "xRome" thus shows both that CITY was written and that
    // the update kept the column unknown to the cursor.
    EXPECT_EQ(OtherProgram(db).Column("SELECT extra || CITY FROM porvik"),
              std::vector<std::string>{"xRome"});
}

TEST(DefaultDatabasePath, FollowsXdgDataHomeThenHome) {
    // An `xdg` of nullopt means the variable is unset, while "" means it is set but empty.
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
    // The value is copied because the pointer from getenv may no longer be valid after the setenv
    // calls below.
    const std::optional<std::string> savedXdg =
        oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/op", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // EXPECT lets the loop go on after a mismatch, so the environment is still restored below.
        EXPECT_EQ(DirectoryCursor::DefaultDatabasePath(), fs::path(c.expected))
            << c.xdg.value_or("<unset>");
    }
    setenv("HOME", savedHome.c_str(), 1);
    // Tests in the same process share the environment, so a variable that was unset before is
    // unset again.
    if (savedXdg)
        setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace porvik
