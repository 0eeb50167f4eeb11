// Tests of the data commands (import-mdb, import-csv, export-csv) run from their words:
// refusals and failures (exit 1, the database untouched), and the report on success.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/BatchCommands.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

// Runs the commands from a table of cases: for each one the shared test body writes four small CSV
// files into a folder of its own, puts that folder's path in place of DIR, then parses and runs
// the words. It compares the exit code, a part of standard error and whether p.db exists
// afterwards. A separate test at the end feeds in column names that hold control characters and
// scans the whole report for raw ones. Both tests pass parsed words straight to RunBatchCommand,
// so parser and command are tested together.
struct DataLineCase {
    const char* name;
    std::vector<std::string> words;  ///< after --database DB; "DIR" stands for the test folder
    int exit;
    std::string message;  ///< a part of standard error
    bool databaseMade;    ///< the database exists afterwards (it does not before)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DataLineCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const DataLineCase& c, std::ostream* os) {
    *os << c.name;
}

class DataCommandLine : public testing::TestWithParam<DataLineCase> {};

TEST_P(DataCommandLine, ExitsAndReports) {
    const DataLineCase& c = GetParam();
    TempFolder dir;
    // Binary mode keeps each \r\n as written; a text stream on Windows would turn it into \r\r\n.
    std::ofstream(dir / "in.csv", std::ios::binary) << "Company,City\r\nAcme,Rome\r\n";
    std::ofstream(dir / "bad.csv", std::ios::binary) << "NAME\r\n\"open\r\n";
    // The comma inside the name makes the separator matter. Split at semicolons, the record is
    // "Acme, Ltd" and "Rome" under two columns; split at commas, the header is the single column
    // "NAME;CITY" while the record has two values, hence "2 values, but the header names 1
    // columns".
    std::ofstream(dir / "semi.csv", std::ios::binary) << "NAME;CITY\r\nAcme, Ltd;Rome\r\n";
    std::ofstream(dir / "nomap.csv", std::ios::binary) << "Company,Town\r\nAcme,Rome\r\n";
    std::vector<std::string> words = {"porvik", "--database", (dir / "p.db").string()};
    // Taken by value, because the replacement below changes the word and the case itself is const.
    for (std::string w : c.words) {
        // Only the first DIR in a word is replaced, wherever it stands: "DIR/in.csv" becomes the
        // folder's path followed by "/in.csv".
        if (const auto at = w.find("DIR"); at != std::string::npos)
            w.replace(at, 3, dir.path().string());
        words.push_back(w);
    }
    // These pointers lead into the strings of `words`, so nothing may be added to `words` from
    // here on: a reallocation would leave them dangling.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::ostringstream err;
    // The line is run without a look at whether it parsed, so a case can also expect wrong words
    // to be refused: BadDelimiter ends with 2, where a command that fails on its data ends with 1.
    EXPECT_EQ(RunBatchCommand(line, err), c.exit) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    // Exit 0 alone does not imply a database: DryRun succeeds and must still leave none.
    EXPECT_EQ(fs::exists(dir / "p.db"), c.databaseMade);
}

// No name generator is given, so GoogleTest numbers the cases by position and a case inserted in
// the middle renumbers those after it. The first two cases also cover both spellings of an option,
// --map=X and --map X, and options before and after the file.
INSTANTIATE_TEST_SUITE_P(
    Lines, DataCommandLine,
    testing::Values(
        DataLineCase{"DryRun",
                     {"import-csv", "DIR/in.csv", "--map=name=company", "--dry-run"},
                     0,
                     "Dry run: 1 listing would be imported",
                     false},
        DataLineCase{"Imports",
                     {"import-csv", "--map", "NAME=Company", "DIR/in.csv"},
                     0,
                     "Imported 1 listing from",
                     true},
        DataLineCase{"MapNamesNoColumn",
                     {"import-csv", "DIR/in.csv", "--map", "NAME=Firm"},
                     1,
                     "names no column there; the columns are: Company, City.",
                     false},
        DataLineCase{"Malformed",
                     {"import-csv", "DIR/bad.csv"},
                     1,
                     "bad.csv, line 2: a quoted value is not closed",
                     false},
        DataLineCase{
            "ExportNeedsADatabase", {"export-csv", "DIR/out.csv"}, 1, "does not exist", false},
        DataLineCase{"ImportsFromAccess",
                     {"import-mdb", PORVIK_TEST_DATA "/nwind.mdb", "--table", "Shippers", "--map",
                      "NAME=CompanyName"},
                     0,
                     "Imported 3 listings from",
                     true},
        // Nothing maps: an error naming the columns, and nothing written.
        DataLineCase{"NoColumnMaps",
                     {"import-csv", "DIR/nomap.csv"},
                     1,
                     "nomap.csv: no column maps to a field; the columns are: Company, Town.",
                     false},
        DataLineCase{"NoColumnOfAccessMaps",
                     {"import-mdb", PORVIK_TEST_DATA "/nwind.mdb", "--table", "Shippers"},
                     1,
                     "table Shippers: no column maps to a field; the columns are: ShipperID, "
                     "CompanyName, Phone.",
                     false},
        // The separator: read off the header, or as asked.
        DataLineCase{"SemicolonsFromTheHeader",
                     {"import-csv", "DIR/semi.csv"},
                     0,
                     "\nSeparator: semicolon (from the header line)\nMapping: NAME <- NAME, CITY "
                     "<- CITY\n",
                     true},
        DataLineCase{"CommaAsAskedOverridesTheHeader",
                     {"import-csv", "DIR/semi.csv", "--delimiter", ",", "--map", "NAME=NAME;CITY"},
                     1,
                     "semi.csv, line 2: the record has 2 values, but the header names 1 columns.",
                     false},
        DataLineCase{"BadDelimiter",
                     {"import-csv", "DIR/semi.csv", "--delimiter", "|"},
                     2,
                     "import-csv: --delimiter is ,, ; or tab, not \"|\"",
                     false},
        // Hyperlinks: the address, or the stored value as asked; the report names them.
        DataLineCase{"HyperlinkAddresses",
                     {"import-mdb", PORVIK_TEST_DATA "/nwind.mdb", "--table", "Suppliers", "--map",
                      "NAME=CompanyName", "--map", "URL=HomePage"},
                     0,
                     "Hyperlink columns: HomePage (each value imported as the address it leads "
                     "to)",
                     true},
        DataLineCase{"HyperlinksStored",
                     {"import-mdb", PORVIK_TEST_DATA "/nwind.mdb", "--table", "Suppliers", "--map",
                      "NAME=CompanyName", "--hyperlinks", "stored"},
                     0,
                     "Hyperlink columns: HomePage (imported as stored: "
                     "text#address#sub-address#tip)",
                     true},
        DataLineCase{"AccessTableMissing",
                     {"import-mdb", PORVIK_TEST_DATA "/nwind.mdb"},
                     1,
                     "has no table porvik; its tables are: Order Details,",
                     false}));

/// The first control character of `text` other than a line feed, as its code; -1 when none.
int FirstControl(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative and would pass as below 0x20; the
        // cast keeps UTF-8 text from being reported.
        const auto byte = static_cast<unsigned char>(c);
        // Tabs and carriage returns count as control characters here; only the line feed that ends
        // a report line is let through.
        if ((byte < 0x20 && c != '\n') || byte == 0x7F) return byte;
    }
    return -1;
}

TEST(DataCommandMessages, ColumnNamesFromTheFileReachNoTerminalRaw) {
    // A header that would set the terminal's title and clear it, in a column mapped, one
    // ignored and one the error lists.
    TempFolder dir;
    // A \x escape takes in every hex digit that follows it; the "]", the "[" and the closing quote
    // end these in time.
    std::ofstream(dir / "in.csv", std::ios::binary)
        << "\"Co\x1B]0;owned\x07\",\"\x1B[2JCity\"\r\nAcme,Rome\r\n";
    struct Case {
        std::vector<std::string> words;
        int exit;
        std::string shown;
    };
    // The first two cases run the same words and look at different lines of the report. In what is
    // expected, the escape character appears as the two characters \e and the bell as \x07.
    const Case cases[] = {
        {{"--map", "NAME=Co\x1B]0;owned\x07"}, 0, "NAME <- Co\\e]0;owned\\x07"},
        {{"--map", "NAME=Co\x1B]0;owned\x07"}, 0, "Columns ignored: \\e[2JCity"},
        {{"--map", "NAME=Firm"}, 1, "the columns are: Co\\e]0;owned\\x07, \\e[2JCity."},
    };
    for (const Case& c : cases) {
        // The three cases share one folder. They do not affect each other, because --dry-run
        // leaves no database behind.
        std::vector<std::string> words = {"porvik",
                                          "--database",
                                          (dir / "p.db").string(),
                                          "import-csv",
                                          (dir / "in.csv").string(),
                                          "--dry-run"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        std::ostringstream err;
        EXPECT_EQ(
            RunBatchCommand(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), err),
            c.exit)
            << err.str();
        // Checks the entire report, so a raw name in a line that no case looks for fails as well.
        EXPECT_EQ(FirstControl(err.str()), -1) << err.str();
        EXPECT_NE(err.str().find(c.shown), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace porvik::test
