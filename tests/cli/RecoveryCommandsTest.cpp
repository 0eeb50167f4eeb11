// Tests of the batch commands that keep listings safe: backup, delete and restore-deleted, each
// read by the real command-line parser and run in a working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchCommands.h"
#include "tests/cli/ParseWords.h"
#include "tests/tools/ToolsFixture.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

/// Runs the commands, as parsed from their words, on a database in a temporary working folder.
class RecoveryRunTest : public ToolsTest {
  protected:
    // The tests name files such as copy.db and porvik.txt by relative paths, which therefore land
    // in the test's own folder.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(folder_.path());
    }
    // The working folder belongs to the whole process; without this step later tests would start
    // in this test's folder.
    void TearDown() override { fs::current_path(previous_); }

    void OpenThree() {
        Open({MakeListing({{FILENO, "1"}, {NAME, "A"}}), MakeListing({{FILENO, "2"}, {NAME, "B"}}),
              MakeListing({{FILENO, "3"}, {NAME, "C"}})});
        // Drops the fixture's own cursor, so that the commands open the database by themselves, as
        // they would from a shell.
        cursor_.reset();
    }
    // Puts --database in front of the words and empties both streams, so err_ and out_ hold the
    // text of the latest run only. Without a `login` the command gets an empty function.
    int Run(std::vector<std::string> words, const std::function<bool()>& login = {}) {
        words.insert(words.begin(), {"--database", Database().string()});
        err_.str("");
        out_.str("");
        const CommandLine line = Parse(words);
        // A mistyped word in a test shows up here as a parse error, rather than only as an
        // unexpected exit code further on.
        EXPECT_EQ(line.error, "");
        return RunBatchCommand(line, err_, login, out_);
    }
    // Reads `file` through a new cursor, so it serves for copies as well as for the test's
    // database. Names come in table order, with "-" for a listing that has no NAME value.
    std::vector<std::string> Names(const fs::path& file) const {
        DirectoryCursor c(file);
        std::vector<std::string> names;
        for (; c.HasCurrent(); c.MoveNext()) names.push_back(c.Fields(NAME).value_or("-"));
        return names;
    }

    fs::path previous_;
    std::ostringstream err_, out_;
};

TEST_F(RecoveryRunTest, BackupWritesTheCopyAndRefusesToOverwriteIt) {
    OpenThree();
    EXPECT_EQ(Run({"backup", "copy.db"}), 0);
    EXPECT_EQ(err_.str(), "The database \"" + Database().string() +
                              "\" was copied to \"copy.db\" (3 listings).\n");
    EXPECT_EQ(Names("copy.db"), (std::vector<std::string>{"A", "B", "C"}));

    // Plain text rather than a database: the refusal has to leave these bytes alone, and --force
    // has to replace the file whatever it holds.
    std::ofstream("old.db") << "old";
    EXPECT_EQ(Run({"backup", "old.db"}), 1);
    EXPECT_EQ(err_.str(),
              "porvik: The backup target \"old.db\" already exists; --force replaces it.\n");
    EXPECT_EQ(ReadBytes("old.db"), "old");
    EXPECT_EQ(Run({"backup", "--force", "old.db"}), 0);
    EXPECT_EQ(Names("old.db"), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(RecoveryRunTest, BackupOfAMissingOrEmptyDatabaseIsRefused) {
    // OpenThree has not been called, so there is no database file yet.
    EXPECT_EQ(Run({"backup", "copy.db"}), 1);
    EXPECT_EQ(err_.str(), "porvik: The database \"" + Database().string() + "\" does not exist.\n");
    std::ofstream(Database()).flush();  // 0 bytes
    EXPECT_EQ(Run({"backup", "copy.db"}), 1);
    EXPECT_NE(err_.str().find("is an empty file (0 bytes)"), std::string::npos) << err_.str();
    // The refused command must not have turned the empty file into a database.
    EXPECT_EQ(fs::file_size(Database()), 0u);
    EXPECT_FALSE(fs::exists("copy.db"));
}

TEST_F(RecoveryRunTest, BackupAsksTheLoginFirst) {
    OpenThree();
    // The login is refused, so the command has to stop before it creates the copy.
    EXPECT_EQ(Run({"backup", "copy.db"}, [] { return false; }), 1);
    EXPECT_EQ(err_.str(), "porvik: login refused\n");
    EXPECT_FALSE(fs::exists("copy.db"));
}

/// The lines of `text` with the time of the delete (the last tab-separated field) cut off.
std::vector<std::string> ListedWithoutTimes(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "1\t1\tA\t<time>" becomes "1\t1\tA". A line without a tab stays whole, since rfind then
    // gives npos.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.rfind('\t')));
    return lines;
}

TEST_F(RecoveryRunTest, DeleteListRestoreRoundTrip) {
    OpenThree();
    EXPECT_EQ(Run({"delete", "2"}), 0);
    EXPECT_EQ(err_.str(),
              "Deleted the listing at position 2 (FILENO 2, NAME B); \"porvik --database " +
                  Database().string() + " restore-deleted 1\" brings it back.\n");
    // Positions close up after a delete: with B gone, position 1 is A and only C is left.
    EXPECT_EQ(Run({"delete", "1"}), 0);
    EXPECT_EQ(Names(Database()), (std::vector<std::string>{"C"}));

    // The empty string stands for no further word: restore-deleted alone has to list just as
    // --list does.
    for (const char* list : {"--list", ""}) {
        std::vector<std::string> words = {"restore-deleted"};
        if (*list) words.push_back(list);
        EXPECT_EQ(Run(words), 0);
        EXPECT_EQ(err_.str(), "");
        // The latest delete comes first, so A is number 1 and B number 2. The fields are that
        // number, FILENO and NAME.
        EXPECT_EQ(ListedWithoutTimes(out_.str()), (std::vector<std::string>{"1\t1\tA", "2\t2\tB"}));
    }
    // This 2 is a number in the list, not a position: it means B. B goes back to its former
    // position 2, behind C, which has moved up to 1.
    EXPECT_EQ(Run({"restore-deleted", "2"}), 0);
    EXPECT_EQ(err_.str(), "Restored FILENO 2, NAME B as the listing at position 2.\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Names(Database()), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(Run({"restore-deleted"}), 0);
    EXPECT_EQ(ListedWithoutTimes(out_.str()), (std::vector<std::string>{"1\t1\tA"}));
}

TEST_F(RecoveryRunTest, NamesInTheMessagesShowTheirControlCharacters) {
    Open({MakeListing({{FILENO, "1\x07"}, {NAME, "A\x1B]0;owned\x07\tB"}})});
    cursor_.reset();
    EXPECT_EQ(Run({"delete", "1"}), 0);
    EXPECT_NE(err_.str().find("(FILENO 1\\x07, NAME A\\e]0;owned\\x07\\tB)"), std::string::npos)
        << err_.str();
    EXPECT_EQ(Run({"restore-deleted", "--list"}), 0);
    // The tab inside the name becomes a blank here, while the messages show it as \t: in the list
    // a tab separates the fields, so one in a name would look like another field.
    EXPECT_EQ(ListedWithoutTimes(out_.str()),
              (std::vector<std::string>{"1\t1\\x07\tA\\e]0;owned\\x07 B"}));
    EXPECT_EQ(Run({"restore-deleted", "1"}), 0);
    EXPECT_EQ(err_.str(),
              "Restored FILENO 1\\x07, NAME A\\e]0;owned\\x07\\tB as the listing at "
              "position 1.\n");
}

TEST_F(RecoveryRunTest, SeveralComeBackOnceEachInTheirFormerOrder) {
    OpenThree();
    // The rest move up each time, so position 1 is A, then B, then C. Listed latest first, C is
    // number 1, B is 2 and A is 3.
    for (const char* pos : {"1", "1", "1"}) EXPECT_EQ(Run({"delete", pos}), 0);  // A, B, C
    // Number 1 is given twice but C comes back once. The order of the words does not matter
    // either: A returns ahead of C.
    EXPECT_EQ(Run({"restore-deleted", "1", "3", "1"}), 0);                       // C and A
    EXPECT_EQ(err_.str(),
              "Restored FILENO 1, NAME A as the listing at position 1.\n"
              "Restored FILENO 3, NAME C as the listing at position 2.\n");
    EXPECT_EQ(Names(Database()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Run({"restore-deleted"}), 0);
    // B was number 2 and is now 1; the numbers are counted afresh, so one noted before a restore
    // may mean another listing afterwards.
    EXPECT_EQ(ListedWithoutTimes(out_.str()), (std::vector<std::string>{"1\t2\tB"}));
}

TEST_F(RecoveryRunTest, NumberNotListedRefusesAllAndChangesNothing) {
    OpenThree();
    EXPECT_EQ(Run({"delete", "3"}), 0);
    const std::string before = ReadBytes(Database());
    // The valid number 1 comes first each time, so a command that restored as it went would change
    // the file before it met the wrong number.
    for (const char* n : {"2", "0", "-1"}) {
        EXPECT_EQ(Run({"restore-deleted", "1", n}), 1) << n;
        EXPECT_EQ(err_.str(), "porvik: There is no deleted listing number " + std::string(n) +
                                  "; 1 deleted listing is kept (restore-deleted --list shows "
                                  "them). Nothing was restored.\n");
    }
    // Too large for 64 bits, yet the parser accepts the word; the command refuses it when run,
    // with exit 1.
    EXPECT_EQ(Run({"restore-deleted", "99999999999999999999"}), 1);
    EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(RecoveryRunTest, NothingDeletedYetListsNothingAndWritesNothing) {
    OpenThree();
    const std::string before = ReadBytes(Database());
    EXPECT_EQ(Run({"restore-deleted"}), 0);
    // The note goes to standard error, so a script that reads the list gets no lines at all.
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "No deleted listings are kept.\n");
    EXPECT_EQ(Run({"restore-deleted", "1"}), 1);
    EXPECT_EQ(err_.str(),
              "porvik: There is no deleted listing number 1; no deleted listings are kept. "
              "Nothing was restored.\n");
    EXPECT_EQ(Run({"delete", "4"}), 1);
    EXPECT_EQ(err_.str(),
              "porvik: There is no listing at position 4; the table holds 3 listings.\n");
    EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(RecoveryRunTest, MissingOrEmptyDatabaseIsRefusedAndLeftSo) {
    // Each command meets a missing file first, then an empty one, and may neither create the one
    // nor fill the other.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"delete", "1"}, {"restore-deleted"}, {"restore-deleted", "1"}}) {
        EXPECT_EQ(Run(words), 1) << words[0];
        EXPECT_FALSE(fs::exists(Database()));
        std::ofstream(Database()).flush();
        EXPECT_EQ(Run(words), 1) << words[0];
        EXPECT_EQ(err_.str(), "porvik: The database \"" + Database().string() +
                                  "\" is an empty file (0 bytes), not a directory database.\n");
        EXPECT_EQ(fs::file_size(Database()), 0u);
        // Removed so that the next command starts with a missing file again.
        fs::remove(Database());
    }
}

TEST_F(RecoveryRunTest, PublishedIndexNeverHoldsTheDeletedListings) {
    OpenThree();
    EXPECT_EQ(Run({"delete", "2"}), 0);
    EXPECT_EQ(Run({"write-index"}), 0);
    std::string index = ReadBytes("porvik.txt");
    EXPECT_EQ(index.find("T:B"), std::string::npos) << index;
    // The index has one line for each listing: two while B is deleted, three once it is back.
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 2);
    EXPECT_EQ(Run({"restore-deleted", "1"}), 0);
    EXPECT_EQ(Run({"write-index"}), 0);
    index = ReadBytes("porvik.txt");
    EXPECT_NE(index.find("T:B"), std::string::npos) << index;
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 3);
}

TEST_F(RecoveryRunTest, DeleteAsksTheLoginFirst) {
    OpenThree();
    int asked = 0;
    // The comma expression counts the call and then returns false, which refuses the login.
    EXPECT_EQ(Run({"delete", "1"}, [&] { return ++asked, false; }), 1);
    EXPECT_EQ(Run({"restore-deleted"}, [&] { return ++asked, false; }), 1);
    // Each command asked exactly once, and merely listing the deleted ones asks too.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Names(Database()), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace porvik::test
