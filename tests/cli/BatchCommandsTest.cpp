// Tests of the batch commands: the run of each command in the working folder, their refusals,
// and the progress line of the index writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "cli/BatchCommands.h"
#include "tests/tools/ToolsFixture.h"

namespace porvik::test {
namespace {

// The match is exact and case-sensitive: "write" is a mere beginning of write-index and
// "WRITE-INDEX" differs from it in letter case alone, yet both fail. set-password is a command of
// the program, but not one that RunBatchCommand takes.
TEST(BatchCommandTest, OnlyTheEngineCommandsAreBatchCommands) {
    for (const char* name :
         {"write-index", "write-page", "write-menu-page", "export-email", "publish", "check",
          "import-mdb", "import-csv", "export-csv", "backup", "delete", "restore-deleted"}) {
        EXPECT_TRUE(IsBatchCommand(name)) << name;
    }
    for (const char* name : {"", "set-password", "write", "WRITE-INDEX", "--help"}) {
        EXPECT_FALSE(IsBatchCommand(name)) << name;
    }
}

// --- runs ------------------------------------------------------------------------------------

/// Runs the commands with the temporary folder as the working folder.
class BatchRunTest : public ToolsTest {
  protected:
    // The commands write under relative names such as porvik.txt and sites/3.htm, so the working
    // folder of the whole process has to change. The old one is kept first, because TearDown must
    // put it back before the next test.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    /// The listings A (FILENO 1), B (no FILENO) and C (FILENO 3), with addresses.
    void OpenThree() {
        // B lacks both FILENO and EMAIL: it makes write-page fail at position 2 and leaves
        // export-email with two lines for three listings.
        Open({MakeListing({{FILENO, "1"}, {NAME, "A"}, {EMAIL, "a@x.example"}}),
              MakeListing({{NAME, "B"}}),
              MakeListing({{FILENO, "3"}, {NAME, "C"}, {EMAIL, "c@x.example"}})});
        cursor_.reset();
    }
    // Fills the CommandLine by hand, so the parser's own checks do not apply and options stay
    // empty. words must hold at least the command, since at(0) throws on an empty vector. err_
    // collects the messages of all runs in a test; clear it with str("") before comparing a later
    // run alone.
    int Run(std::vector<std::string> words, const std::function<bool()>& login = {}) {
        CommandLine line;
        line.database = Database();
        line.command = words.at(0);
        line.operands.assign(words.begin() + 1, words.end());
        return RunBatchCommand(line, err_, login);
    }
    bool Exists(const char* name) const { return std::filesystem::exists(folder_ / name); }

    std::filesystem::path previous_;
    std::ostringstream err_;
};

TEST_F(BatchRunTest, WritePageWritesTheListingAtThePosition) {
    OpenThree();
    std::filesystem::create_directory("sites");
    EXPECT_EQ(Run({"write-page", "3"}), 0);
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(Exists("sites/3.htm"));
    EXPECT_EQ(ReadBytes("newsites.htm"), "<a href=\"3.htm\">C - 3<br>\r\n");
    EXPECT_EQ(Run({"write-menu-page", "1"}), 0);
    EXPECT_TRUE(Exists("sites/1.htm"));
    EXPECT_NE(ReadBytes("newsites.htm").find("\r\n<b><a target=\"_top\""), std::string::npos);
}

TEST_F(BatchRunTest, WritePageWithoutFileNumberSaysSoAndFails) {
    OpenThree();
    std::filesystem::create_directory("sites");
    EXPECT_NE(Run({"write-page", "2"}), 0);
    // This text lacks the "porvik: " that begins the refusals below; it has the form in which
    // BatchOperator::ShowMessage prints a message, the text and a line end.
    EXPECT_EQ(err_.str(), "No File Number\n");
    EXPECT_TRUE(std::filesystem::is_empty("sites"));
    EXPECT_FALSE(Exists("newsites.htm"));
}

TEST_F(BatchRunTest, PositionOutsideTheTableIsRefused) {
    OpenThree();
    std::filesystem::create_directory("sites");
    // The valid positions are 1 to 3, so 0 and 4 lie just outside. The last value exceeds even an
    // unsigned 64-bit integer, whose largest value is 18446744073709551615; it must give the same
    // message, with its digits as typed, instead of wrapping round to some listing.
    for (const char* pos : {"0", "4", "-1", "99999999999999999999"}) {
        err_.str("");
        EXPECT_EQ(Run({"write-menu-page", pos}), 1) << pos;
        EXPECT_EQ(err_.str(), "porvik: There is no listing at position " + std::string(pos) +
                                  "; the table holds 3 listings.\n");
    }
    EXPECT_FALSE(Exists("newsites.htm"));
}

TEST_F(BatchRunTest, PositionOnAnEmptyTableIsRefused) {
    Open({});
    cursor_.reset();
    EXPECT_EQ(Run({"write-page", "1"}), 1);
    EXPECT_EQ(err_.str(), "porvik: There is no listing at position 1; the table is empty.\n");
}

TEST_F(BatchRunTest, MissingSitesFolderIsReportedWithTheFileName) {
    OpenThree();
    EXPECT_EQ(Run({"write-page", "1"}), 1);
    EXPECT_EQ(err_.str().rfind("porvik: ", 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find("sites/1.htm"), std::string::npos) << err_.str();
    // The link list must not name a page that could not be written.
    EXPECT_FALSE(Exists("newsites.htm"));
}

TEST_F(BatchRunTest, WriteIndexAndExportWriteTheirFiles) {
    OpenThree();
    EXPECT_EQ(Run({"write-index"}), 0);
    EXPECT_EQ(Run({"export-email"}), 0);
    EXPECT_EQ(err_.str(), "");  // no progress when standard error is no terminal
    const std::string index = ReadBytes("porvik.txt");
    EXPECT_EQ(index.rfind("T:A - 1U:", 0), 0u) << index;
    // Three line ends for the three listings: B counts although it has no FILENO, whereas
    // email.txt below has no line for it, not even an empty one.
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 3);
    EXPECT_EQ(ReadBytes("email.txt"), "a@x.example\r\nc@x.example\r\n");
}

TEST_F(BatchRunTest, RefusedLoginComesBeforeAnyWork) {
    OpenThree();
    int asked = 0;
    // The comma expression counts the call and then yields the answer, here false. A count of 1
    // shows that a refused login is not asked for again.
    EXPECT_EQ(Run({"write-index"}, [&] { return ++asked, false; }), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(err_.str(), "porvik: login refused\n");
    EXPECT_FALSE(Exists("porvik.txt"));
    EXPECT_EQ(Run({"write-index"}, [&] { return ++asked, true; }), 0);
    EXPECT_TRUE(Exists("porvik.txt"));
}

TEST_F(BatchRunTest, MissingDatabaseIsRefusedAndNotCreated) {
    EXPECT_EQ(Run({"write-index"}), 1);
    EXPECT_EQ(err_.str(), "porvik: The database \"" + Database().string() + "\" does not exist.\n");
    EXPECT_FALSE(std::filesystem::exists(Database()));
    EXPECT_FALSE(Exists("porvik.txt"));
}

TEST_F(BatchRunTest, EmptyDatabaseFileIsRefusedAndLeftEmpty) {
    // A 0-byte file would become a new, empty directory: write-index would then replace the
    // index with an empty one.
    std::ofstream("porvik.txt") << "T:the index of last week\r\n";
    // Opening the stream is what creates the 0-byte file. The call of flush writes nothing, but
    // without a call the line would declare a function named Database.
    std::ofstream(Database()).flush();
    const std::vector<std::vector<std::string>> commands = {
        {"write-index"},          {"export-email"}, {"write-page", "1"},
        {"write-menu-page", "1"}, {"publish"},      {"check"}};
    for (const std::vector<std::string>& words : commands) {
        err_.str("");
        EXPECT_EQ(Run(words), 1) << words[0];
        EXPECT_EQ(err_.str(), "porvik: The database \"" + Database().string() +
                                  "\" is an empty file (0 bytes), not a directory database.\n")
            << words[0];
    }
    EXPECT_EQ(std::filesystem::file_size(Database()), 0u);
    EXPECT_EQ(ReadBytes("porvik.txt"), "T:the index of last week\r\n");
    EXPECT_FALSE(Exists("email.txt"));
}

TEST_F(BatchRunTest, FileThatIsNoDatabaseIsRefused) {
    std::ofstream(Database()) << "just some text, not a directory\n";
    EXPECT_EQ(Run({"export-email"}), 1);
    EXPECT_EQ(err_.str().rfind("porvik: ", 0), 0u);
    EXPECT_FALSE(Exists("email.txt"));
}

TEST_F(BatchRunTest, UsageErrorsAndOtherCommandsAreNotRun) {
    CommandLine bad;
    bad.error = "unknown command \"x\"";
    // Exit code 2 marks a line that cannot be run as a batch command, as against 1 for a command
    // that was refused. err_ is not cleared between the two calls, so the final comparison holds
    // both messages in order.
    EXPECT_EQ(RunBatchCommand(bad, err_), 2);
    EXPECT_EQ(Run({"set-password"}), 2);
    EXPECT_EQ(err_.str(),
              "porvik: unknown command \"x\"\nporvik: \"set-password\" is not a batch command\n");
}

// --- progress line ----------------------------------------------------------------------------

TEST(BatchOperatorTest, ProgressLineOnATerminalOnly) {
    struct Case {
        bool terminal;
        std::chrono::milliseconds interval;
        std::string shown;
    };
    // With an interval of 0 each pass is drawn. With one hour the 2 falls inside the interval and
    // is dropped, while the 3, equal to the total, still appears. Off a terminal nothing is
    // written, not even the line end.
    const Case cases[] = {
        {true, std::chrono::milliseconds(0), "\rWorking on  1\rWorking on  2\rWorking on  3\n"},
        {true, std::chrono::hours(1), "\rWorking on  1\rWorking on  3\n"},  // first and last
        {false, std::chrono::milliseconds(0), ""},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        BatchOperator op(err, c.terminal, c.interval);
        for (std::int64_t pass = 1; pass <= 3; ++pass) op.ReportProgress(pass, 3);
        op.SetCaption(kWalkEndCaption);  // the terminal shows no caption and the line goes on
        op.EndProgress();
        op.EndProgress();  // a second end adds nothing
        EXPECT_EQ(err.str(), c.shown);
    }
}

TEST(BatchOperatorTest, MessageEndsTheProgressLineFirst) {
    std::ostringstream err;
    BatchOperator op(err, true, std::chrono::hours(1));
    op.ReportProgress(1, 0);
    // A total of 0 names no last pass, yet the 2 is on the terminal before the message although
    // the hour has not passed, so the line ends on the count reached.
    op.ReportProgress(2, 0);
    op.ShowMessage("No File Number");
    // The question comes back with an empty answer and leaves no trace in err: the expected text
    // holds no "FIND:".
    EXPECT_EQ(op.AskText("FIND:"), "");
    EXPECT_EQ(err.str(), "\rWorking on  1\rWorking on  2\nNo File Number\n");
}

}  // namespace
}  // namespace porvik::test
