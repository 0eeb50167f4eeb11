// Tests of the batch commands that keep listings safe: backup, and (below) delete and
// restore-deleted, each read by the real command-line parser and run in a working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchCommands.h"
#include "tests/tools/ToolsFixture.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

/// `porvik` and `words`, as ParseCommandLine reads them.
CommandLine Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "porvik");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

struct UsageCase {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> arguments;  ///< when well formed
    std::vector<std::string> options;
    std::string error;  ///< a part of the usage error; "" when well formed
};

class RecoveryLineTest : public testing::TestWithParam<UsageCase> {};

TEST_P(RecoveryLineTest, ReadsTheWords) {
    const UsageCase& c = GetParam();
    const CommandLine line = Parse(c.words);
    if (!c.error.empty()) {
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
        return;
    }
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.arguments, c.arguments);
    EXPECT_EQ(line.options, c.options);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecoveryLineTest,
    testing::Values(
        UsageCase{"Backup", {"backup", "copy.db"}, {"copy.db"}, {}, ""},
        UsageCase{"BackupForce", {"backup", "--force", "c.db"}, {"c.db"}, {"--force"}, ""},
        UsageCase{"BackupForceLast", {"backup", "c.db", "--force"}, {"c.db"}, {"--force"}, ""},
        UsageCase{
            "BackupTargetNamedLikeTheOption", {"backup", "--", "--force"}, {"--force"}, {}, ""},
        UsageCase{"BackupWithoutTarget", {"backup", "--force"}, {}, {}, "backup needs TARGET"},
        UsageCase{"BackupEmptyTarget", {"backup", ""}, {}, {}, "not an empty name"},
        UsageCase{"BackupTwoTargets",
                  {"backup", "a.db", "b.db"},
                  {},
                  {},
                  "backup takes one file name, but \"b.db\" follows"},
        UsageCase{"ForceBeforeTheCommand", {"--force", "backup", "a.db"}, {}, {}, "unknown option"},
        UsageCase{"ForceOnAnotherCommand",
                  {"write-index", "--force"},
                  {},
                  {},
                  "unknown option \"--force\""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RecoveryUsageTest, UsageNamesTheCommands) {
    const std::string usage = UsageText();
    for (const char* word : {"backup [--force] TARGET"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    EXPECT_TRUE(IsBatchCommand("backup"));
}

/// Runs the commands, as parsed from their words, on a database in a temporary working folder.
class RecoveryRunTest : public ToolsTest {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(folder_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

    void OpenThree() {
        Open({MakeListing({{FILENO, "1"}, {NAME, "A"}}), MakeListing({{FILENO, "2"}, {NAME, "B"}}),
              MakeListing({{FILENO, "3"}, {NAME, "C"}})});
        cursor_.reset();
    }
    int Run(std::vector<std::string> words, const std::function<bool()>& login = {}) {
        words.insert(words.begin(), {"--database", Database().string()});
        err_.str("");
        out_.str("");
        const CommandLine line = Parse(words);
        EXPECT_EQ(line.error, "");
        return RunBatchCommand(line, err_, login, out_);
    }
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

    std::ofstream("old.db") << "old";
    EXPECT_EQ(Run({"backup", "old.db"}), 1);
    EXPECT_EQ(err_.str(),
              "porvik: The backup target \"old.db\" already exists; --force replaces it.\n");
    EXPECT_EQ(ReadBytes("old.db"), "old");
    EXPECT_EQ(Run({"backup", "--force", "old.db"}), 0);
    EXPECT_EQ(Names("old.db"), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(RecoveryRunTest, BackupOfAMissingOrEmptyDatabaseIsRefused) {
    EXPECT_EQ(Run({"backup", "copy.db"}), 1);
    EXPECT_EQ(err_.str(), "porvik: The database \"" + Database().string() + "\" does not exist.\n");
    std::ofstream(Database()).flush();  // 0 bytes
    EXPECT_EQ(Run({"backup", "copy.db"}), 1);
    EXPECT_NE(err_.str().find("is an empty file (0 bytes)"), std::string::npos) << err_.str();
    EXPECT_EQ(fs::file_size(Database()), 0u);
    EXPECT_FALSE(fs::exists("copy.db"));
}

TEST_F(RecoveryRunTest, BackupAsksTheLoginFirst) {
    OpenThree();
    EXPECT_EQ(Run({"backup", "copy.db"}, [] { return false; }), 1);
    EXPECT_EQ(err_.str(), "porvik: login refused\n");
    EXPECT_FALSE(fs::exists("copy.db"));
}

}  // namespace
}  // namespace porvik::test
