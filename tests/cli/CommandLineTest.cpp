// Tests of porvik's command line read against the command table: one table of lines, each
// either well formed (what the parser read) or a usage error (its whole message, exit 2, the
// pointer to --help and nothing run), and the --help text checked against the rows.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/CommandLineMain.h"
#include "cli/CommandTable.h"
#include "directory/DirectoryCursor.h"
#include "tests/cli/ParseWords.h"

namespace porvik::test {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// One row of the table. It is an aggregate, so a row names just the fields it needs with
// designated initializers, which C++ requires in the order of declaration; reordering the fields
// breaks the rows. A row whose error is set is checked by that text alone: ReadOrRefused returns
// before it looks at command, operands, options, database or help.
struct LineCase {
    // Becomes the last part of the gtest name through the lambda at the end of the table, so it
    // may hold only letters, digits and underscores and must be unique among the rows.
    const char* name;
    std::vector<std::string> words;  ///< after the program name
    // Holds neither the "porvik: " in front nor the pointer to --help behind; ReadOrRefused adds
    // both before it compares.
    std::string error = {};          ///< the whole usage error; "" when the line is well formed
    // When well formed:
    std::string command = {};
    // The words as typed, in their order and with repeats: restore-deleted 1 3 1 gives {"1", "3",
    // "1"}. Positions stay text here, "-1" included; whether a listing stands there is found out
    // when the command runs.
    std::vector<std::string> operands = {};
    // Pairs of option and value in the order of the line. A flag has the value "", and --site=out
    // gives the same pair as --site out. Repeats are kept where the command allows them, as with
    // two --map. --database is not among them, even when it follows the command.
    Options options = {};
    std::string database = {};  ///< "" for the default
    // A line that asks for help is well formed even if its command is unknown or lacks its
    // operand, so such a row expects the command word together with help and no error.
    bool help = false;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LineCase.
// Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

/// What the whole program did with a line: its exit code, both streams, and whether it went
/// further than the command line (a hook of the start-up was called).
struct Outcome {
    int code = 0;
    std::string out, err;
    // Stays false unless a hook runs, so false means that no login was asked for, no password set
    // and no window opened.
    bool ran = false;
};

// Passes the words through RunCommandLine as main would, with the login, the password change and
// the windows replaced by hooks that note the call. Takes the words by value, because argv needs
// pointers to writable characters that belong to this call.
Outcome RunWhole(std::vector<std::string> words) {
    // argv[0] is the program's name. It has to go in before the pointers are taken: an insert
    // moves the strings, and with them the characters of short ones, which would leave argv
    // pointing at the wrong place.
    words.insert(words.begin(), "porvik");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // argv[argc] is null, as for main. The count passed below is words.size(), so this entry is
    // not counted: {"write-index"} gives an argc of 2 and three entries in argv.
    argv.push_back(nullptr);
    Outcome outcome;
    StartUpHooks hooks;  // the login comes before every batch command's work
    // Each hook sets ran and then yields its result through the comma. The login answers false, so
    // a batch command that gets this far is refused before its work, while ran still records that
    // the line was accepted.
    hooks.login = [&] { return outcome.ran = true, false; };
    hooks.setPassword = [&] { return outcome.ran = true, 0; };
    hooks.openWindows = [&](int, char**, const std::filesystem::path&) {
        return outcome.ran = true, 0;
    };
    std::ostringstream out, err;
    // Swapping the buffers catches what is written through std::cout and std::cerr, streams that
    // the whole process shares. Text written past them, for example with printf, would not land in
    // the outcome.
    std::streambuf* savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* savedErr = std::cerr.rdbuf(err.rdbuf());
    outcome.code = RunCommandLine(static_cast<int>(words.size()), argv.data(), hooks);
    // The old buffers must be back before out and err go out of scope: otherwise both streams
    // would keep pointers to destroyed buffers, and the next write to either would be undefined
    // behaviour.
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

class CommandLineCases : public testing::TestWithParam<LineCase> {};

// One body for both kinds of row. An expected error sends the line through the whole program,
// where the exit code, the streams and the hooks can be seen; otherwise the line is merely parsed
// and its fields are compared, so files named in the rows, such as d.db or in.csv, need not exist.
TEST_P(CommandLineCases, ReadOrRefused) {
    const LineCase& c = GetParam();
    if (!c.error.empty()) {
        const Outcome outcome = RunWhole(c.words);
        EXPECT_EQ(outcome.code, 2);
        // The comparison covers all of standard error, so a second message would fail it. For the
        // row DatabaseTwice it expects "porvik: --database is given more than once", a line end
        // and then kHelpPointer.
        EXPECT_EQ(outcome.err, "porvik: " + c.error + "\n" + std::string(kHelpPointer));
        EXPECT_EQ(outcome.out, "");
        // A faulty line is refused before the login, so nobody is asked for a password for a
        // command that will not run.
        EXPECT_FALSE(outcome.ran);
        return;
    }
    const CommandLine line = Parse(c.words);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.options, c.options);
    EXPECT_EQ(line.help, c.help);
    // Without --database the parser fills in the default path itself and does not leave the field
    // empty. A given name is kept as typed: x/d.db stays relative, and even --help is a file name
    // when it follows --database.
    EXPECT_EQ(line.database, c.database.empty() ? DirectoryCursor::DefaultDatabasePath()
                                                : std::filesystem::path(c.database));
}

// The common end of the message for write-page and delete; each row puts its command in front, as
// in "delete needs POS, ...". The messages are compared in full, so a new wording in the program
// has to be repeated here.
const std::string kPosNeeded = "needs POS, the position of the listing (1 for the first)";

// The rows also fix which rule wins. An unknown option is reported before a missing operand
// (write-page --all) and in spite of help (--help --bogus), while help outweighs a missing operand
// or an unknown command. An option with a value takes the next word whatever it looks like, so
// --map --dry-run fails on the value "--dry-run". After -- even --force is an operand. A command's
// own options have to follow it: --force backup is refused. A minus before digits can make a
// number, so -1 is read as a position but -e as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineCases,
    testing::Values(
        // --- the program's own options, and lines without a command's options ---------------
        LineCase{.name = "Nothing", .words = {}},
        LineCase{.name = "WriteIndex", .words = {"write-index"}, .command = "write-index"},
        LineCase{.name = "WritePage",
                 .words = {"write-page", "3"},
                 .command = "write-page",
                 .operands = {"3"}},
        LineCase{.name = "SetPassword", .words = {"set-password"}, .command = "set-password"},
        LineCase{.name = "Database",
                 .words = {"--database", "d.db", "write-index"},
                 .command = "write-index",
                 .database = "d.db"},
        LineCase{.name = "DatabaseWithEquals",
                 .words = {"--database=x/d.db", "export-email"},
                 .command = "export-email",
                 .database = "x/d.db"},
        LineCase{.name = "DatabaseAfterCommand",
                 .words = {"write-page", "1", "--database", "d.db"},
                 .command = "write-page",
                 .operands = {"1"},
                 .database = "d.db"},
        LineCase{.name = "DatabaseTakesTheNextWordWhateverItIs",
                 .words = {"--database", "--help", "write-index"},
                 .command = "write-index",
                 .database = "--help"},
        LineCase{.name = "NegativePositionIsAWholeNumber",
                 .words = {"write-page", "-1"},
                 .command = "write-page",
                 .operands = {"-1"}},
        LineCase{.name = "EndOfOptions",
                 .words = {"--", "write-page", "7"},
                 .command = "write-page",
                 .operands = {"7"}},
        LineCase{.name = "Help", .words = {"--help"}, .help = true},
        LineCase{.name = "ShortHelp", .words = {"-h"}, .help = true},
        LineCase{.name = "HelpOutweighsMissingPos",
                 .words = {"write-page", "-h"},
                 .command = "write-page",
                 .help = true},
        LineCase{.name = "HelpOutweighsAnUnknownCommand",
                 .words = {"write-all", "--help"},
                 .command = "write-all",
                 .help = true},
        LineCase{
            .name = "MissingPos", .words = {"write-page"}, .error = "write-page " + kPosNeeded},
        LineCase{.name = "ExtraPos",
                 .words = {"write-menu-page", "1", "2"},
                 .error = "write-menu-page takes one POS, but \"2\" follows"},
        LineCase{.name = "FractionalPos",
                 .words = {"write-page", "2.5"},
                 .error = "write-page: POS must be a whole number (1 for the first listing), not "
                          "\"2.5\""},
        LineCase{.name = "EmptyPos",
                 .words = {"write-page", ""},
                 .error = "write-page: POS must be a whole number (1 for the first listing), not "
                          "\"\""},
        LineCase{.name = "ExtraArgument",
                 .words = {"write-index", "now"},
                 .error = "write-index takes no arguments, but \"now\" follows"},
        LineCase{.name = "SetPasswordTakesNone",
                 .words = {"set-password", "secret"},
                 .error = "set-password takes no arguments, but \"secret\" follows"},
        LineCase{.name = "UnknownCommand",
                 .words = {"write-all"},
                 .error = "unknown command \"write-all\""},
        // A word that a script took from a file name: shown, its escape sequence not acted on.
        LineCase{.name = "UnknownCommandWithControlCharacters",
                 .words = {"\x1B]0;title\x07"},
                 .error = "unknown command \"\\e]0;title\\x07\""},
        LineCase{.name = "PositionWithControlCharacters",
                 .words = {"write-page", "1\x1B[2J"},
                 .error = "write-page: POS must be a whole number (1 for the first listing), not "
                          "\"1\\e[2J\""},
        LineCase{.name = "UnknownOption",
                 .words = {"--verbose", "write-index"},
                 .error = "unknown option \"--verbose\""},
        LineCase{.name = "UnknownOptionComesBeforeTheMissingPos",
                 .words = {"write-page", "--all"},
                 .error = "unknown option \"--all\""},
        LineCase{.name = "HelpDoesNotHideAWordThatCannotBeRead",
                 .words = {"--help", "--bogus"},
                 .error = "unknown option \"--bogus\""},
        LineCase{.name = "VersionTakesNoValue",
                 .words = {"--version=1"},
                 .error = "unknown option \"--version=1\""},
        LineCase{.name = "DatabaseWithoutFile",
                 .words = {"write-index", "--database"},
                 .error = "--database needs a FILE"},
        LineCase{.name = "DatabaseEmpty",
                 .words = {"--database=", "write-index"},
                 .error = "--database needs a FILE"},
        LineCase{.name = "DatabaseTwice",
                 .words = {"--database", "a", "--database", "b", "write-index"},
                 .error = "--database is given more than once"},
        // --- backup, delete, restore-deleted -------------------------------------------------
        LineCase{.name = "Backup",
                 .words = {"backup", "copy.db"},
                 .command = "backup",
                 .operands = {"copy.db"}},
        LineCase{.name = "BackupForceLast",
                 .words = {"backup", "c.db", "--force"},
                 .command = "backup",
                 .operands = {"c.db"},
                 .options = {{"--force", ""}}},
        LineCase{.name = "BackupTargetNamedLikeTheOption",
                 .words = {"backup", "--", "--force"},
                 .command = "backup",
                 .operands = {"--force"}},
        LineCase{.name = "BackupWithoutTarget",
                 .words = {"backup", "--force"},
                 .error = "backup needs TARGET, the file to write the copy to"},
        LineCase{.name = "BackupEmptyTarget",
                 .words = {"backup", ""},
                 .error = "backup needs TARGET, the file to write the copy to, not an empty name"},
        LineCase{.name = "BackupTwoTargets",
                 .words = {"backup", "a.db", "b.db"},
                 .error = "backup takes one file name, but \"b.db\" follows"},
        LineCase{.name = "BackupForceWithAValue",
                 .words = {"backup", "a.db", "--force=yes"},
                 .error = "unknown option \"--force=yes\""},
        LineCase{.name = "DeleteWithoutPos", .words = {"delete"}, .error = "delete " + kPosNeeded},
        LineCase{.name = "DeleteWordPos",
                 .words = {"delete", "last"},
                 .error = "delete: POS must be a whole number (1 for the first listing), not "
                          "\"last\""},
        LineCase{
            .name = "RestoreNothing", .words = {"restore-deleted"}, .command = "restore-deleted"},
        LineCase{.name = "RestoreList",
                 .words = {"restore-deleted", "--list"},
                 .command = "restore-deleted",
                 .options = {{"--list", ""}}},
        LineCase{.name = "RestoreNumbers",
                 .words = {"restore-deleted", "1", "3", "1"},
                 .command = "restore-deleted",
                 .operands = {"1", "3", "1"}},
        LineCase{.name = "RestoreListAndNumbers",
                 .words = {"restore-deleted", "--list", "1"},
                 .error = "restore-deleted takes --list or numbers N, not both"},
        LineCase{.name = "RestoreWord",
                 .words = {"restore-deleted", "1", "all"},
                 .error = "restore-deleted: N must be a whole number (1 for the deleted listing "
                          "listed first), not \"all\""},
        LineCase{.name = "RestoreForce",
                 .words = {"restore-deleted", "--force"},
                 .error = "unknown option \"--force\""},
        LineCase{.name = "ForceBeforeTheCommand",
                 .words = {"--force", "backup", "a.db"},
                 .error = "unknown option \"--force\""},
        // --- publish and check ---------------------------------------------------------------
        LineCase{.name = "PublishSiteKeepGoing",
                 .words = {"publish", "--site", "out", "--keep-going"},
                 .command = "publish",
                 .options = {{"--site", "out"}, {"--keep-going", ""}}},
        LineCase{.name = "PublishSiteWithEquals",
                 .words = {"publish", "--site=out"},
                 .command = "publish",
                 .options = {{"--site", "out"}}},
        LineCase{.name = "CheckSiteWithABlank",
                 .words = {"--database", "d.db", "check", "--site", "a b", "--quiet"},
                 .command = "check",
                 .options = {{"--site", "a b"}, {"--quiet", ""}},
                 .database = "d.db"},
        LineCase{.name = "SiteWithoutDir",
                 .words = {"publish", "--site"},
                 .error = "publish: --site needs a DIR"},
        LineCase{.name = "SiteEmpty",
                 .words = {"check", "--site="},
                 .error = "check: --site needs a DIR"},
        LineCase{.name = "SiteTwice",
                 .words = {"publish", "--site", "a", "--site", "b"},
                 .error = "publish: --site is given more than once"},
        LineCase{.name = "FlagTwice",
                 .words = {"check", "--quiet", "--quiet"},
                 .error = "check: --quiet is given more than once"},
        LineCase{.name = "CheckHasNoKeepGoing",
                 .words = {"check", "--keep-going"},
                 .error = "check does not take the option \"--keep-going\""},
        LineCase{.name = "PublishHasNoQuiet",
                 .words = {"publish", "--quiet"},
                 .error = "publish does not take the option \"--quiet\""},
        LineCase{.name = "PositionalArgument",
                 .words = {"publish", "out"},
                 .error = "publish takes no arguments, but \"out\" follows"},
        LineCase{.name = "OptionsEndedSiteIsAnOperand",
                 .words = {"publish", "--", "--site", "x"},
                 .error = "publish takes no arguments, but \"--site\" follows"},
        LineCase{.name = "OptionBeforeTheCommand",
                 .words = {"--keep-going", "publish"},
                 .error = "unknown option \"--keep-going\""},
        LineCase{.name = "PublishThemeAndBaseUrl",
                 .words = {"publish", "--theme", "modern", "--base-url=https://example.org/"},
                 .command = "publish",
                 .options = {{"--theme", "modern"}, {"--base-url", "https://example.org/"}}},
        LineCase{.name = "CheckLinks",
                 .words = {"check", "--links", "--site", "out"},
                 .command = "check",
                 .options = {{"--links", ""}, {"--site", "out"}}},
        LineCase{.name = "UnknownTheme",
                 .words = {"publish", "--theme", "dark"},
                 .error = "publish: --theme is classic or modern, not \"dark\""},
        LineCase{.name = "BaseUrlWithoutUrl",
                 .words = {"publish", "--base-url"},
                 .error = "publish: --base-url needs a URL"},
        LineCase{.name = "BaseUrlNotHttp",
                 .words = {"publish", "--base-url", "example.org"},
                 .error = "publish: the base URL \"example.org\" does not begin with http:// or "
                          "https://"},
        LineCase{
            .name = "BaseUrlTwice",
            .words = {"publish", "--base-url", "http://a.example", "--base-url=http://b.example"},
            .error = "publish: --base-url is given more than once"},
        LineCase{.name = "CheckHasNoTheme",
                 .words = {"check", "--theme", "modern"},
                 .error = "check does not take the option \"--theme\""},
        LineCase{.name = "PublishHasNoLinks",
                 .words = {"publish", "--links"},
                 .error = "publish does not take the option \"--links\""},
        LineCase{.name = "Deploy",
                 .words = {"deploy", "--site", "out", "--dry-run", "--delete-orphans", "h:/srv"},
                 .command = "deploy",
                 .operands = {"h:/srv"},
                 .options = {{"--site", "out"}, {"--dry-run", ""}, {"--delete-orphans", ""}}},
        LineCase{.name = "DeployNeedsADestination",
                 .words = {"deploy", "--dry-run"},
                 .error = "deploy needs DESTINATION, where rsync puts the site (host:path, "
                          "user@host:path or a folder)"},
        LineCase{.name = "DeployTwoDestinations",
                 .words = {"deploy", "a:/x", "b:/y"},
                 .error = "deploy takes one DESTINATION, but \"b:/y\" follows"},
        LineCase{.name = "DeployDestinationLikeAnOption",
                 .words = {"deploy", "-e", "sh"},
                 .error = "unknown option \"-e\""},
        LineCase{.name = "DeployHasNoKeepGoing",
                 .words = {"deploy", "--keep-going", "h:/x"},
                 .error = "deploy does not take the option \"--keep-going\""},
        LineCase{.name = "PublishHasNoDryRun",
                 .words = {"publish", "--dry-run"},
                 .error = "publish does not take the option \"--dry-run\""},
        LineCase{.name = "OtherCommandsHaveNoSite",
                 .words = {"write-index", "--site", "x"},
                 .error = "unknown option \"--site\""},
        // --- the imports and the CSV export --------------------------------------------------
        LineCase{.name = "ImportCsvEveryOption",
                 .words = {"import-csv", "--map", "NAME=Company", "in.csv", "--map=city=Town",
                           "--encoding", "UTF-8", "--dry-run"},
                 .command = "import-csv",
                 .operands = {"in.csv"},
                 .options = {{"--map", "NAME=Company"},
                             {"--map", "city=Town"},
                             {"--encoding", "UTF-8"},
                             {"--dry-run", ""}}},
        LineCase{.name = "ImportMdbTable",
                 .words = {"import-mdb", "a.mdb", "--table=Shippers"},
                 .command = "import-mdb",
                 .operands = {"a.mdb"},
                 .options = {{"--table", "Shippers"}}},
        LineCase{.name = "NoFile",
                 .words = {"import-csv"},
                 .error = "import-csv: needs CSVFILE, the file to read"},
        LineCase{.name = "NoAccessFile",
                 .words = {"import-mdb"},
                 .error = "import-mdb: needs MDBFILE, the Access database to read"},
        LineCase{.name = "NoExportFile",
                 .words = {"export-csv", "--bom"},
                 .error = "export-csv: needs CSVFILE, the file to write"},
        LineCase{.name = "TwoFiles",
                 .words = {"import-csv", "in.csv", "bad.csv"},
                 .error = "import-csv: takes one file, but \"bad.csv\" follows"},
        LineCase{.name = "MapWithoutEquals",
                 .words = {"import-csv", "in.csv", "--map", "NAME"},
                 .error = "import-csv: --map needs FIELD=COLUMN, not \"NAME\""},
        LineCase{.name = "MapTakesTheNextWordWhateverItIs",
                 .words = {"import-csv", "--map", "--dry-run", "in.csv"},
                 .error = "import-csv: --map needs FIELD=COLUMN, not \"--dry-run\""},
        LineCase{.name = "MapUnknownField",
                 .words = {"import-csv", "in.csv", "--map", "NOPE=Company"},
                 .error = "import-csv: --map NOPE=Company: \"NOPE\" is not a field (the fields "
                          "are FILENO, NATLORGCOD, NAME, CONTACT, ADDRESS1, ADDRESS2, CITY, "
                          "STATE, ZIP, DP, CARID, DAYNO, FAXNO, NIGHTNO, EMAIL, WEBSITE, "
                          "GRAPHICS, GRAP_LINK, Description, Keywords, URL)"},
        LineCase{.name = "MapOfOneFieldTwice",
                 .words = {"import-csv", "in.csv", "--map", "NAME=Company", "--map", "name=City"},
                 .error = "import-csv: --map NAME is given twice (=Company and =City)"},
        LineCase{.name = "MapAtTheEnd",
                 .words = {"import-csv", "in.csv", "--map"},
                 .error = "import-csv: --map needs a value"},
        LineCase{.name = "BadEncoding",
                 .words = {"import-csv", "in.csv", "--encoding", "latin1"},
                 .error = "import-csv: --encoding is utf-8 or windows-1252, not \"latin1\""},
        LineCase{.name = "EncodingInAnotherLetterCase",
                 .words = {"import-csv", "in.csv", "--encoding=Utf-8"},
                 .error = "import-csv: --encoding is utf-8 or windows-1252, not \"Utf-8\""},
        LineCase{.name = "EncodingTwice",
                 .words = {"import-csv", "in.csv", "--encoding", "utf-8", "--encoding", "utf-8"},
                 .error = "import-csv: --encoding is given more than once"},
        LineCase{.name = "TableWithoutName",
                 .words = {"import-mdb", "a.mdb", "--table"},
                 .error = "import-mdb: --table needs a value"},
        LineCase{.name = "TableEmpty",
                 .words = {"import-mdb", "a.mdb", "--table="},
                 .error = "import-mdb: --table needs a NAME"},
        LineCase{.name = "UnknownDataOption",
                 .words = {"import-csv", "in.csv", "--bogus"},
                 .error = "unknown option \"--bogus\""},
        LineCase{.name = "OptionOfAnotherCommand",
                 .words = {"export-csv", "out.csv", "--dry-run"},
                 .error = "export-csv: unknown option \"--dry-run\""},
        // The option is named, not the value it took along.
        LineCase{.name = "ValueOptionOfAnotherCommand",
                 .words = {"import-csv", "in.csv", "--table", "T"},
                 .error = "import-csv: unknown option \"--table\""},
        LineCase{.name = "FlagWithAValue",
                 .words = {"import-csv", "in.csv", "--dry-run=1"},
                 .error = "unknown option \"--dry-run=1\""}),
    [](const auto& info) { return std::string(info.param.name); });

// --version counts before the command as well as after it, and a missing operand does not matter:
// write-page --version has no POS and yet exits with 0. With a value it is refused, as the row
// VersionTakesNoValue shows.
TEST(CommandLineTest, VersionPrintsOneLineAndRunsNothing) {
    // Like --help, --version outweighs a command and its missing or wrong arguments.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--version"},
                                               {"write-index", "--version"},
                                               {"write-page", "--version"},
                                               {"--version", "set-password"},
                                               {"--database", "d.db", "--version"}}) {
        const Outcome outcome = RunWhole(words);
        EXPECT_EQ(outcome.code, 0) << words.front();
        // regex_match has to cover the whole output, so text before or after the one line fails.
        // The pattern asks for three numbers parted by dots, not for certain ones, so a new
        // version does not break the test.
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(R"(porvik [0-9]+\.[0-9]+\.[0-9]+\n)")))
            << outcome.out;
        EXPECT_EQ(outcome.err, "");
        // set-password and write-index are each named in one of the lines, and still their hooks
        // must stay uncalled.
        EXPECT_FALSE(outcome.ran) << words.front();
    }
}

TEST(CommandLineTest, HelpGoesToStandardOutputAndRunsNothing) {
    const Outcome outcome = RunWhole({"write-page", "--help"});
    EXPECT_EQ(outcome.code, 0);
    // This compares with the function that makes the text, so it shows where the text goes and
    // that nothing is added to it; what the text holds is checked in
    // HelpNamesEveryRowWithItsOperandsAndOptions.
    EXPECT_EQ(outcome.out, UsageText());
    // Help that was asked for is a result, with exit code 0 and on standard output, so it can be
    // piped to a pager. A usage error goes to standard error with exit code 2.
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(outcome.ran);
}

// The rows come from Commands(), the table itself, so a new command is checked without a change
// here. A row is tested in two steps: its usage text must appear in the help word for word, and
// that text must itself name the command, its operands and its options.
TEST(CommandLineTest, HelpNamesEveryRowWithItsOperandsAndOptions) {
    // The manual page is checked against --help, so --help must hold every row of the table.
    const std::string usage = UsageText();
    // rfind with position 0 can match nowhere but at the start, so this asks whether the help
    // begins with the line.
    EXPECT_EQ(usage.rfind("Usage: porvik [--database FILE] [COMMAND]\n", 0), 0u);
    // The line end and two blanks in front tie each option to the start of a help line, and the
    // blank behind ends its name or value, so a mention in running text does not count.
    for (const char* option : {"\n  --database FILE ", "\n  -h, --help ", "\n  --version "})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    for (const CommandForm& form : Commands()) {
        const std::string lines(form.usage);
        // The blank at the end closes the name: without it a longer name with the same beginning
        // would match too, as "write-index" would for a command called "write".
        const std::string start = "  " + std::string(form.name) + " ";
        // The line end put before lines lets the first line match like a later one: a text that
        // begins with "  backup " turns into "\n  backup ", which is found at 0. The name may thus
        // open any line of the usage text, but not stand in the middle of one.
        EXPECT_NE(("\n" + lines).find("\n" + start), std::string::npos) << form.name;
        // The row's text must stand in the help as one unbroken piece, line ends included;
        // wrapping or indenting it differently in UsageText would fail here.
        EXPECT_NE(usage.find(lines), std::string::npos) << form.name;
        // The search covers the command's own lines and not the whole help: write-page and delete
        // both take POS, so the lines of one could otherwise hide that the other does not name it.
        for (const OperandForm& operand : form.operands)
            EXPECT_NE(lines.find(operand.name), std::string::npos) << form.name << operand.name;
        // The same holds for options: --site is taken by publish, check and deploy, so each of the
        // three has to name it in its own lines.
        for (const OptionForm& option : form.options)
            EXPECT_NE(lines.find(option.name), std::string::npos) << form.name << option.name;
    }
}

}  // namespace
}  // namespace porvik::test
