// Tests of the database backup: a whole, consistent copy while other connections read and
// write, targets that are refused (and left as they were), and no temporary file left behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/PorvikError.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/DatabaseBackup.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A plain connection standing for another program; Exec throws on failure.
class Connection {
  public:
    explicit Connection(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
    }
    // Closing a connection with a transaction still open rolls it back, so a test that ends early
    // commits nothing more.
    ~Connection() { sqlite3_close(db_); }
    // Runs every statement in the text and drops any rows. The message comes from the connection
    // itself, so no error string has to be freed. A transaction begun in one call stays open for
    // the next ones, until a COMMIT or ROLLBACK on the same connection.
    void Exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
};

// Each test works on a database of three listings in the fixture's folder, and most copy it to
// copy.db beside it. Because source and copy share the folder, one look at its names shows both
// the result and anything left over.
class BackupTest : public ToolsTest {
  protected:
    void SetUp() override {
        Open({MakeListing({{FILENO, "1"}, {NAME, "A"}}), MakeListing({{FILENO, "2"}, {NAME, "B"}}),
              MakeListing({{FILENO, "3"}, {NAME, "C"}, {Description, "two\nlines"}})});
        // The fixture's own cursor is let go before the test body runs. A test that wants the
        // database held open opens its own cursor or connection, so it alone decides who holds
        // what during the backup.
        cursor_.reset();
    }
    /// NAME of every listing of the database `file`, in table order.
    static std::vector<std::string> Names(const fs::path& file) {
        // Reading the copy with the directory's own cursor also shows that the copy opens as a
        // directory. The loop starts wherever a new cursor stands, so it relies on that being the
        // first listing. A Null NAME appears as "-".
        DirectoryCursor c(file);
        std::vector<std::string> names;
        for (; c.HasCurrent(); c.MoveNext()) names.push_back(c.Fields(NAME).value_or("-"));
        return names;
    }
    /// The names in the folder, so that a test sees any temporary file left behind.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives the entries in no set order, so they are sorted; lists
        // compared with this one must be in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }
    /// The error `action` throws; fails when it throws none.
    static std::string Refusal(const std::function<void()>& action) {
        // Only PorvikError counts as a refusal; any other exception passes through and fails the
        // test. When nothing is thrown, the empty text returned also fails the caller's search for
        // its expected words.
        try {
            action();
        } catch (const PorvikError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no PorvikError";
        return {};
    }

    fs::path Target() const { return folder_ / "copy.db"; }
};

TEST_F(BackupTest, CopiesEveryListingAndLeavesTheDatabaseAsItWas) {
    const std::string before = ReadBytes(Database());
    EXPECT_EQ(BackupDatabase(Database(), Target()), 3);
    EXPECT_EQ(Names(Target()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ReadBytes(Database()), before);
    // The exact list of names is the check for leftovers: a temporary or journal file beside the
    // two databases would make it differ.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"copy.db", "porvik.db"}));
}

TEST_F(BackupTest, RemovesTheTemporaryFilesOfKilledBackupsOfTheSameTargetOnly) {
    // This obtains the id of a process that has ended. The child leaves by _exit, so it runs none
    // of the test program's exit handlers. waitpid then reaps it; until that is done the id would
    // still belong to a zombie and could pass for a living process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // The backup must leave all four of these. The last one has the dead writer's id and the right
    // target but lacks the leading dot.
    const std::vector<std::string> kept = {
        ".copy.db.tmp-1-0-0",              // its writer still runs
        ".other.db.tmp-" + dead + "-0-0",  // another target
        ".copy.db.tmp-" + dead + "-0",     // not a temporary name of the writers
        "copy.db.tmp-" + dead + "-0-0",
    };
    std::vector<std::string> planted = kept;
    // These two must go: they carry the dot, the target's name and the dead process id. Their last
    // two numbers differ, 0-0 and 7-2, to show that removal does not depend on those values.
    planted.push_back(".copy.db.tmp-" + dead + "-0-0");
    planted.push_back(".copy.db.tmp-" + dead + "-7-2");
    for (const std::string& name : planted) std::ofstream(folder_ / name) << "left";
    EXPECT_EQ(BackupDatabase(Database(), Target()), 3);
    std::vector<std::string> expected = kept;
    expected.push_back("copy.db");
    expected.push_back("porvik.db");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(), expected);
    EXPECT_EQ(Names(Target()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(BackupTest, CopyIsNoMoreOpenThanTheDatabase) {
    // The database is narrowed to its owner before the backup, so a copy created with the usual,
    // wider default mode would be noticed.
    fs::permissions(Database(), fs::perms::owner_read | fs::perms::owner_write);
    BackupDatabase(Database(), Target());
    EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

struct RefusedCase {
    const char* what;
    // Creates whatever the case needs in the test's folder and returns the path to back up to. It
    // is a function because the folder exists only once the test runs, long after the case list is
    // built.
    std::function<fs::path(const fs::path& folder, const fs::path& database)> target;
    // True where not even force may overcome the refusal. The existing file is tried without it,
    // since there force would make the difference.
    bool force;
    std::string message;  ///< a part of the refusal
};

// BackupTest is not itself parameterised, so the parameter interface is added beside it and the
// cases get the same database and helpers.
class RefusedTargetTest : public BackupTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTargetTest, IsLeftAsItWas) {
    const RefusedCase& c = GetParam();
    // The target is made before the folder is listed and the bytes are read, so that what the case
    // plants belongs to the state that must survive.
    const fs::path target = c.target(folder_.path(), Database());
    const std::vector<std::string> before = FolderNames();
    const std::string databaseBytes = ReadBytes(Database());
    // Only regular files are read: opening a pipe that has no writer would block the test. This
    // check follows links, so for the link case the bytes are those of the database.
    const std::string targetBytes = fs::is_regular_file(target) ? ReadBytes(target) : "";
    // The type is taken without following links, so a link replaced by a regular file would show
    // up, although both read as files when followed.
    const fs::file_type targetType = fs::symlink_status(target).type();
    const std::string message = Refusal([&] {
        BackupOptions options;
        options.force = c.force;
        BackupDatabase(Database(), target, options);
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(FolderNames(), before);
    EXPECT_EQ(ReadBytes(Database()), databaseBytes);
    EXPECT_EQ(fs::symlink_status(target).type(), targetType);
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(ReadBytes(target), targetBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest,
                         testing::Values(RefusedCase{"Existing",
                                                     [](const fs::path& f, const fs::path&) {
                                                         // The unnamed stream closes at the end of this
                                                         // statement, so the bytes are on disk before the
                                                         // test reads them.
                                                         std::ofstream(f / "old.db") << "keep me";
                                                         return f / "old.db";
                                                     },
                                                     false, "already exists; --force replaces it"},
                                         RefusedCase{
                                             "TheDatabaseItself",
                                             [](const fs::path&, const fs::path& db) { return db; },
                                             true, "is the database itself"},
                                         RefusedCase{"TheDatabaseByAnotherName",
                                                     [](const fs::path& f, const fs::path& db) {
                                                         // The link's path differs from the database's, so
                                                         // comparing the two paths as text would not find
                                                         // that they are one file.
                                                         fs::create_symlink(db, f / "link.db");
                                                         return f / "link.db";
                                                     },
                                                     true, "is the database itself"},
                                         RefusedCase{"Folder",
                                                     [](const fs::path& f, const fs::path&) {
                                                         fs::create_directory(f / "sub");
                                                         return f / "sub";
                                                     },
                                                     true, "is a folder"},
                                         RefusedCase{"NoFile",
                                                     [](const fs::path& f, const fs::path&) {
                                                         ::mkfifo((f / "pipe.db").c_str(), 0600);
                                                         return f / "pipe.db";
                                                     },
                                                     true, "is not a file (but a device"},
                                         RefusedCase{"MissingFolder",
                                                     [](const fs::path& f, const fs::path&) {
                                                         return f / "no" / "copy.db";
                                                     },
                                                     false, "does not exist"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(BackupTest, ForceReplacesAnOldCopyWhole) {
    std::ofstream(Target()) << "an old file, longer than nothing";
    BackupOptions options;
    options.force = true;
    EXPECT_EQ(BackupDatabase(Database(), Target(), options), 3);
    EXPECT_EQ(Names(Target()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(BackupTest, SourceThatHoldsNoDirectoryIsRefused) {
    // SQLite takes a file of zero bytes for a database without tables, so the first case fails on
    // the missing table. The 2048 letters lack SQLite's file header and fail earlier, as no
    // database at all.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty.db", "", "has no table porvik"},
        {"text.db", std::string(2048, 'x'), "is not an SQLite database"},
    };
    for (const auto& c : cases) {
        const fs::path source = folder_ / c.name;
        std::ofstream(source, std::ios::binary) << c.bytes;
        const std::string message = Refusal([&] { BackupDatabase(source, Target()); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(ReadBytes(source), c.bytes) << c.name;
        EXPECT_FALSE(fs::exists(Target())) << c.name;
    }
    const std::string message = Refusal([&] { BackupDatabase(folder_ / "none.db", Target()); });
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
    // SQLite creates a missing file when it opens one in its default mode, so a mistyped source
    // could leave an empty database behind.
    EXPECT_FALSE(fs::exists(folder_ / "none.db"));
}

TEST_F(BackupTest, WhileTheWindowHoldsTheDatabaseOpenInAWalk) {
    DirectoryCursor window(Database());
    DirectoryCursor::WalkScope walk(window);  // a read transaction is open
    window.MoveLast();
    EXPECT_EQ(window.Fields(NAME), "C");
    EXPECT_EQ(BackupDatabase(Database(), Target()), 3);
}

TEST_F(BackupTest, CopiesOnlyWhatIsCommittedWhileAnotherProgramWrites) {
    Connection other(Database());
    // IMMEDIATE reserves the right to write but still lets others read, so the backup can go on
    // beside the unfinished insert.
    other.Exec("BEGIN IMMEDIATE");
    other.Exec("INSERT INTO porvik (NAME) VALUES ('not yet')");
    EXPECT_EQ(BackupDatabase(Database(), Target()), 3);
    other.Exec("COMMIT");
    EXPECT_EQ(Names(Target()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(BackupTest, WaitsForAWriterThatIsCommitting) {
    Connection other(Database());
    other.Exec("BEGIN EXCLUSIVE");  // no reader gets in until the commit
    other.Exec("INSERT INTO porvik (NAME) VALUES ('D')");
    // The commit has to come from a second thread, because this one is waiting inside
    // BackupDatabase. The default busy timeout must outlast the 200 ms pause.
    std::thread commit([&] {
        std::this_thread::sleep_for(200ms);
        other.Exec("COMMIT");
    });
    std::int64_t copied = 0;
    // An exception must not leave the test here: destroying a thread that has not been joined ends
    // the whole program.
    EXPECT_NO_THROW(copied = BackupDatabase(Database(), Target()));
    commit.join();
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(Names(Target()), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(BackupTest, GivesUpOnAWriterThatStaysAndWritesNothing) {
    Connection other(Database());
    other.Exec("BEGIN EXCLUSIVE");
    other.Exec("INSERT INTO porvik (NAME) VALUES ('D')");
    // Listed after the insert, so that any journal file of the open transaction is in both lists.
    const std::vector<std::string> before = FolderNames();
    BackupOptions options;
    // The writer never finishes during the call, so the whole timeout is waited out; a short one
    // keeps the test quick.
    options.busyTimeout = 50ms;
    const std::string message = Refusal([&] { BackupDatabase(Database(), Target(), options); });
    EXPECT_NE(message.find("busy"), std::string::npos) << message;
    EXPECT_EQ(FolderNames(), before);
    other.Exec("ROLLBACK");
}

}  // namespace
}  // namespace porvik::test
