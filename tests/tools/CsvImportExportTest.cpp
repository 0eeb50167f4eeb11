// Tests of the CSV import and export: a table of files and the listings they give, a table of
// malformed files (each leaving the database byte for byte as it was, and a missing one not
// created), the report, the dry run, and the round trip export then import.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "files/PorvikError.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/DataTestSupport.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

// Spelled out in the tables so that Null stands clearly apart from the empty string, which is a
// value of its own.
const FieldValue kNull = std::nullopt;

/// A listing from (position, value) pairs, values possibly Null.
Listing With(std::initializer_list<std::pair<int, FieldValue>> values) {
    // A new listing has Null in all its fields, so positions that are not given stay Null and are
    // compared as such.
    Listing l;
    for (const auto& [pos, v] : values) l[pos] = v;
    return l;
}

// Sets the maps and leaves the other options at their defaults; tests that need a delimiter, a dry
// run or a preview change the result afterwards.
ImportOptions Maps(std::vector<MapOption> maps = {}) {
    ImportOptions o;
    o.maps = std::move(maps);
    return o;
}

// --- files that import -------------------------------------------------------------------------

struct ReadCase {
    // Shown by PrintTo when a case fails; the tests themselves are numbered, as the suite is
    // instantiated without a name generator.
    const char* name;
    std::string file;
    std::vector<Listing> listings;
    std::string encoding;  ///< the report's Encoding line
    // The cases are filled by position, so a case that sets a later member must also spell out
    // those before it. New members belong at the end, with a default.
    CsvEncoding asked = CsvEncoding::Detect;
    std::vector<MapOption> maps = {};
    char delimiter = 0;                                      ///< asked; 0: the header decides
    std::string separator = "comma (from the header line)";  ///< the report's Separator line
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvRead : public testing::TestWithParam<ReadCase> {};

// Imports into a database that does not exist yet, so what is read back comes from the file alone,
// in the file's order.
TEST_P(CsvRead, GivesTheListings) {
    const ReadCase& c = GetParam();
    TempFolder dir;
    WriteBytes(dir / "in.csv", c.file);
    RecordingOperator op;
    ImportOptions options = Maps(c.maps);
    options.delimiter = c.delimiter;
    const ImportSummary s = ImportCsv(dir / "in.csv", dir / "new.db", options, c.asked, op);
    EXPECT_EQ(s.encoding, c.encoding);
    EXPECT_EQ(s.separator, c.separator);
    EXPECT_EQ(s.added, static_cast<std::int64_t>(c.listings.size()));
    ASSERT_TRUE(fs::exists(dir / "new.db"));  // a missing database is created, even for none
    EXPECT_EQ(ReadAll(dir / "new.db"), c.listings);
}

// Some cases worth tracing. In `,"",x` the first value is Null and the second is empty, as just
// the quotes tell them apart. In MapAddsAndOverrides the map gives NAME to Company, which frees
// the column Name for CONTACT, and TOWN finds town whatever the case. In BlankLinesAndEveryLineEnd
// a lone CR ends a line too, blank lines give no listing, and C counts without a line end. In
// CommaWinsOverSemicolonsOutsideQuotes one comma outside quotes decides, so the second column is
// called `CITY;y` and needs a map.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvRead,
    testing::Values(
        ReadCase{"QuotesAndCommas",
                 "NAME,CITY\r\n\"Smith, Jones\",\"say \"\"hi\"\"\"\r\n",
                 {With({{NAME, "Smith, Jones"}, {CITY, "say \"hi\""}})},
                 "UTF-8"},
        ReadCase{"LineBreaksInsideQuotes",
                 "NAME,Description\r\nA,\"one\r\ntwo\nthree\rfour\"\r\nB,x\r\n",
                 {With({{NAME, "A"}, {Description, "one\r\ntwo\nthree\rfour"}}),
                  With({{NAME, "B"}, {Description, "x"}})},
                 "UTF-8"},
        ReadCase{"ByteOrderMarkSkipped",
                 "\xEF\xBB\xBFNAME\nCaf\xC3\xA9\n",
                 {With({{NAME, "Caf\xC3\xA9"}})},
                 "UTF-8 with a byte order mark"},
        ReadCase{"Windows1252WhenNotUtf8",
                 "NAME,CITY\r\nCaf\xE9 \x80,ok\r\nM\xFC\x6Cler,\x93q\x94\r\n",
                 {With({{NAME, "Caf\xC3\xA9 \xE2\x82\xAC"}, {CITY, "ok"}}),
                  With({{NAME, "M\xC3\xBCller"}, {CITY, "\xE2\x80\x9Cq\xE2\x80\x9D"}})},
                 "Windows-1252 (the file is not valid UTF-8; line 2 is the first that is not)"},
        ReadCase{"Windows1252AsAsked",
                 "NAME\n\xC3\xA9\n",
                 {With({{NAME, "\xC3\x83\xC2\xA9"}})},
                 "Windows-1252 (as asked)",
                 CsvEncoding::Windows1252},
        ReadCase{"NullAndEmptyKeptApart",
                 "NAME,CITY,ZIP\n,\"\",x\n\"\",,\n",
                 {With({{NAME, kNull}, {CITY, ""}, {ZIP, "x"}}),
                  With({{NAME, ""}, {CITY, kNull}, {ZIP, kNull}})},
                 "UTF-8"},
        ReadCase{"HeaderInOtherOrderAndCase",
                 "city,Name,fileno,Grap_Link\nOslo,A,7,g\n",
                 {With({{CITY, "Oslo"}, {NAME, "A"}, {FILENO, "7"}, {GRAP_LINK, "g"}})},
                 "UTF-8"},
        ReadCase{"MapAddsAndOverrides",
                 "Company,Name,town\nAcme,Ann,Rome\n",
                 {With({{NAME, "Acme"}, {CONTACT, "Ann"}, {CITY, "Rome"}})},
                 "UTF-8",
                 CsvEncoding::Detect,
                 {{NAME, "Company"}, {CONTACT, "Name"}, {CITY, "TOWN"}}},
        ReadCase{"BlankLinesAndEveryLineEnd",
                 "NAME\r\n\r\nA\r\rB\n\nC",
                 {With({{NAME, "A"}}), With({{NAME, "B"}}), With({{NAME, "C"}})},
                 "UTF-8"},
        ReadCase{"ShortRecordLeavesNull",
                 "NAME,CITY\nA\n",
                 {With({{NAME, "A"}, {CITY, kNull}})},
                 "UTF-8"},
        ReadCase{"BlanksBelongToTheValue",
                 "NAME,CITY\n  padded  , x\n",
                 {With({{NAME, "  padded  "}, {CITY, " x"}})},
                 "UTF-8"},
        ReadCase{"HeaderOnly", "NAME,CITY\r\n", {}, "UTF-8"},
        // The separator: the header line decides unless one is asked for.
        ReadCase{"SemicolonsOfASpreadsheet",
                 "\xEF\xBB\xBFNAME;CITY;ZIP\r\n\"Caf\xC3\xA9; Bar\";Rome;00100\r\n",
                 {With({{NAME, "Caf\xC3\xA9; Bar"}, {CITY, "Rome"}, {ZIP, "00100"}})},
                 "UTF-8 with a byte order mark",
                 CsvEncoding::Detect,
                 {},
                 0,
                 "semicolon (from the header line)"},
        ReadCase{"Tabs",
                 "\nNAME\tCITY\nA, B\tOslo\n",
                 {With({{NAME, "A, B"}, {CITY, "Oslo"}})},
                 "UTF-8",
                 CsvEncoding::Detect,
                 {},
                 0,
                 "tab (from the header line)"},
        ReadCase{"CommaWinsOverSemicolonsOutsideQuotes",
                 "\"NAME;x\",CITY;y\nA,B\n",
                 {With({{CITY, "B"}})},
                 "UTF-8",
                 CsvEncoding::Detect,
                 {{CITY, "CITY;y"}}},
        ReadCase{"SemicolonsOnlyInsideQuotesMeanOneColumn",
                 "\"NAME;x\"\n\"a;b\"\n",
                 {With({{NAME, "a;b"}})},
                 "UTF-8",
                 CsvEncoding::Detect,
                 {{NAME, "NAME;x"}}},
        ReadCase{"SemicolonAsAsked",
                 "NAME,x;CITY\nA,b;Rome\n",
                 {With({{CITY, "Rome"}, {NAME, "A,b"}})},
                 "UTF-8",
                 CsvEncoding::Detect,
                 {{NAME, "NAME,x"}},
                 ';',
                 "semicolon (as asked)"},
        ReadCase{"ValueOfTheLongestLength",
                 "NAME,CITY\nA,\"" + std::string(1 << 20, 'v') + "\"\n",
                 {With({{NAME, "A"}, {CITY, std::string(1 << 20, 'v')}})},
                 "UTF-8"}));

// --- files that fail ---------------------------------------------------------------------------

struct FailCase {
    const char* name;
    // A function, so that a large file such as that of ManyThenBad is built when its test runs and
    // not when the table is set up.
    std::function<std::string()> file;
    // Compared whole, right after the path of the CSV file, so it starts with its own comma or
    // colon.
    std::string message;  ///< after the file's name
    CsvEncoding asked = CsvEncoding::Detect;
    std::vector<MapOption> maps = {};
    char delimiter = 0;                                      ///< asked; 0: the header decides
    std::string separator = "comma (from the header line)";  ///< the report's Separator line
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

// The text is captured by value, so the function outlives the argument. Taking a std::string lets
// a case pass a length and so keep NUL bytes, at which a plain literal would be cut off.
std::function<std::string()> Bytes(std::string s) {
    return [s] { return s; };
}

/// Many good records, then one that is not: the failure comes after much was written.
std::string ManyThenBad() {
    std::string s = "NAME,Description\n";
    for (int i = 0; i < 30000; ++i)
        s += "Listing " + std::to_string(i) + ",\"" + std::string(200, 'x') + "\"\n";
    return s + "bad,\"open\n";
}

/// A CR LF whose CR ends the first 64 KiB block read and whose LF starts the next: still one
/// line end, so the bad record is on line 4.
std::string CrLfAcrossBlocks() {
    std::string s = "NAME\r\n" + std::string(65536 - 6 - 1, 'x') + "\r\n";
    return s + "ok\r\n\"open\r\n";
}

class CsvFail : public testing::TestWithParam<FailCase> {};

// Runs the same bad file against a database that exists and against one whose folder does not, and
// expects the same message from both.
TEST_P(CsvFail, LeavesTheDatabaseAsItWas) {
    const FailCase& c = GetParam();
    TempFolder dir;
    const fs::path csv = dir / "in.csv";
    WriteBytes(csv, c.file());
    // One listing with a name and one with Null, so the database has content that a partial import
    // or a rollback could disturb.
    AddListings(dir / "old.db", {With({{NAME, "kept"}}), With({{NAME, kNull}})});
    const std::string before = ReadBytes(dir / "old.db");
    // For the second path the message must still be about the CSV file, so the missing folder must
    // not be what stops the import first.
    for (const char* db : {"old.db", "missing/new.db"}) {
        RecordingOperator op;
        try {
            ImportCsv(csv, dir / db, Maps(c.maps), c.asked, op);
            ADD_FAILURE() << "no error into " << db;
        } catch (const PorvikError& e) {
            EXPECT_EQ(std::string(e.what()), csv.string() + c.message) << db;
        }
    }
    // Compared byte for byte, which is stricter than reading the listings back: a write that was
    // undone could still leave traces in the file.
    EXPECT_EQ(ReadBytes(dir / "old.db"), before);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Counts the folder's entries, so a journal or temporary file left behind by the failed import
    // also fails the test.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "only in.csv and old.db";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvFail,
    testing::Values(
        FailCase{"UnterminatedQuote", Bytes("NAME\nA\n\"B\nC\n"),
                 ", line 3: a quoted value is not closed before the end of the file."},
        FailCase{"QuoteInsideUnquotedValue", Bytes("NAME,CITY\nA,B\nx\"y,z\n"),
                 ", line 3: a quote stands inside an unquoted value or right after a closing quote "
                 "(quotes inside a value are doubled, and a quoted value ends at its closing "
                 "quote)."},
        FailCase{"TextAfterClosingQuoteOfAMultiLineRecord",
                 Bytes("NAME,Description\nA,\"x\r\ny\"\"z\"q\nB,c\n"),
                 ", line 2: a quote stands inside an unquoted value or right after a closing quote "
                 "(quotes inside a value are doubled, and a quoted value ends at its closing "
                 "quote)."},
        FailCase{"MoreValuesThanHeader", Bytes("NAME,CITY\n\nA,B\nC,D,E\n"),
                 ", line 4: the record has 3 values, but the header names 2 columns."},
        FailCase{"NoColumnMapsToAField", Bytes("Company;Town\nAcme;Rome\n"),
                 ": no column maps to a field; the columns are: Company, Town. Name them as the "
                 "fields, or map them with --map FIELD=COLUMN."},
        FailCase{"EmptyFile", Bytes(""),
                 ", line 1: the file has no header row naming the columns."},
        FailCase{"NotUtf8AsAsked", Bytes("NAME\nok\nCaf\xE9\n"),
                 ", line 3: the bytes there are not UTF-8.", CsvEncoding::Utf8},
        FailCase{"MapNamesNoColumn",
                 Bytes("NAME,CITY\nA,B\n"),
                 ": --map EMAIL=Mail names no column there; the columns are: NAME, CITY.",
                 CsvEncoding::Detect,
                 {{EMAIL, "Mail"}}},
        // A UTF-16 file, as some spreadsheets save "Unicode text": no UTF-8, and NUL bytes.
        FailCase{"Utf16", Bytes(std::string("\xFF\xFEN\0A\0M\0E\0\n\0", 12)),
                 ", line 1: the file holds a NUL byte, which no text does (a UTF-16 file? save "
                 "it as UTF-8)."},
        FailCase{"NulInAMultiLineRecord", Bytes(std::string("NAME\nA\n\"B\nC\0D\"\n", 15)),
                 ", line 3: the file holds a NUL byte, which no text does (a UTF-16 file? save "
                 "it as UTF-8).",
                 CsvEncoding::Windows1252},
        // Memory stays bounded: a longer value is refused, whether it feeds a field or not.
        FailCase{"ValueOverTheLimit",
                 Bytes("NAME,Other\nA,b\nB,\"x\n" + std::string(1 << 20, 'v') + "\"\n"),
                 ", line 3: a value is longer than 1 MiB, more than the import takes."},
        // A record's values are bounded too: a line of commas is refused as it is read.
        FailCase{"HeaderOfMoreThanTheMostValues", Bytes("NAME" + std::string(4096, ',') + "\n"),
                 ", line 1: the record holds more than 4096 values, more than the import takes."},
        FailCase{"RecordOfManyMoreValues",
                 Bytes("NAME,CITY\nA,B\n\"x\ny\"" + std::string(200000, ',') + "\n"),
                 ", line 3: the record holds more than 4096 values, more than the import takes."},
        FailCase{"RecordOfTheMostValuesIsCheckedAgainstTheHeader",
                 Bytes("NAME,CITY\nA,B\n" + std::string(4095, ',') + "\n"),
                 ", line 3: the record has 4096 values, but the header names 2 columns."},
        FailCase{"CrLfAcrossBlocks", CrLfAcrossBlocks,
                 ", line 4: a quoted value is not closed before the end of the file."},
        FailCase{"ErrorAfterManyRecords", ManyThenBad,
                 ", line 30002: a quoted value is not closed before the end of the file."}));

// A huge file of NUL bytes (sparse: it takes no room) is refused at its first block, in either
// encoding; reading it all first took minutes.
TEST(CsvImport, HugeFileOfNulBytesIsRefusedAtOnce) {
    // NUL is valid UTF-8, so a check of the encoding alone would let a file of zeros pass. The
    // refusal has to come from the look for NUL bytes itself.
    TempFolder dir;
    const fs::path csv = dir / "zeros.csv";
    { std::ofstream(csv).flush(); }
    std::error_code ec;
    fs::resize_file(csv, std::uintmax_t{200} << 30, ec);
    // Not all file systems take a file of this size; that says nothing about the import, so the
    // test is skipped.
    if (ec) GTEST_SKIP() << "no sparse file of 200 GB here: " << ec.message();
    for (const CsvEncoding encoding : {CsvEncoding::Detect, CsvEncoding::Windows1252}) {
        RecordingOperator op;
        try {
            ImportCsv(csv, dir / "new.db", {}, encoding, op);
            ADD_FAILURE() << "no error";
        } catch (const PorvikError& e) {
            EXPECT_EQ(std::string(e.what()), csv.string() +
                                                 ", line 1: the file holds a NUL byte, which no "
                                                 "text does (a UTF-16 file? save it as UTF-8).");
        }
    }
    // Checked after both rounds: neither may have created the database.
    EXPECT_FALSE(fs::exists(dir / "new.db"));
}

TEST(CsvImport, UnreadableFileNamesIt) {
    TempFolder dir;
    RecordingOperator op;
    try {
        ImportCsv(dir / "nothing.csv", dir / "new.db", {}, CsvEncoding::Detect, op);
        FAIL();
    } catch (const PorvikError& e) {
        // The reason at the end is the system's own text for a missing file.
        EXPECT_EQ(std::string(e.what()), "The file " + (dir / "nothing.csv").string() +
                                             " cannot be read: No such file or directory.");
    }
    EXPECT_FALSE(fs::exists(dir / "new.db"));
}

// A pipe nobody writes would block the import, a device could never end; neither is read.
TEST(CsvImport, WhatIsNoRegularFileIsRefused) {
    TempFolder dir;
    // Opening a pipe for reading normally waits for a writer, and none comes here. An import that
    // opened it before checking its kind would hang this test, not fail it.
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.csv");
    // One of each kind the message names: a pipe, a folder and a device. The device lies outside
    // the temporary folder and is just read, if at all.
    for (const fs::path& csv : {dir / "pipe.csv", dir / "folder.csv", fs::path("/dev/zero")}) {
        RecordingOperator op;
        try {
            ImportCsv(csv, dir / "new.db", {}, CsvEncoding::Windows1252, op);
            ADD_FAILURE() << csv;
        } catch (const PorvikError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The file " + csv.string() +
                          " cannot be read: it is not a regular file (but a folder, a device or "
                          "a pipe).");
        }
        EXPECT_FALSE(fs::exists(dir / "new.db"));
    }
}

// --- report, positions, dry run ---------------------------------------------------------------

// A preview (the mapping dialog's look) reads and counts the whole source, keeps its first
// listings as they would land, opens no database and takes a mapping in which nothing maps.
TEST(CsvImport, PreviewCountsAndKeepsTheFirstListingsWritingNothing) {
    TempFolder dir;
    std::string file = "Company,City,Phone\n";
    // Seven firms and the row of x's make eight listings. That row is 51 characters long, one more
    // than NAME allows, and is there for the longCount check.
    for (int i = 1; i <= 7; ++i)
        file += "Firm " + std::to_string(i) + ",Rome,55" + std::to_string(i) + "\n";
    file += std::string(51, 'x') + ",Oslo,\n";
    WriteBytes(dir / "in.csv", file);
    struct Case {
        // Goes into mapByName: whether columns that carry a field's name map without being asked.
        bool byName;
        std::vector<MapOption> maps;
        FieldValue name, city, dayno;  ///< of the first listing
    };
    // In the third case City stays unmapped although it is named like a field, because matching by
    // name is off. The map's `phone` still finds the column Phone, and the first row's number is
    // 551.
    const Case cases[] = {
        {true, {}, kNull, "Rome", kNull},  // CITY by its name
        {false, {}, kNull, kNull, kNull},  // nothing maps: still a look
        {false, {{NAME, "Company"}, {DAYNO, "phone"}}, "Firm 1", kNull, "551"},  // only the maps
    };
    for (const Case& c : cases) {
        ImportOptions options = Maps(c.maps);
        options.mapByName = c.byName;
        options.preview = true;
        RecordingOperator op;
        const ImportSummary s =
            ImportCsv(dir / "in.csv", dir / "new.db", options, CsvEncoding::Detect, op);
        EXPECT_EQ(s.mapping.columns, (std::vector<std::string>{"Company", "City", "Phone"}));
        // The count is of listings that would land, here all eight, though nothing is written and
        // fewer may be kept for the preview.
        EXPECT_EQ(s.added, 8);
        // An ASSERT, since the lines below read the first listing kept.
        ASSERT_EQ(s.preview.size(), kPreviewListings);
        EXPECT_EQ(s.preview[0][NAME], c.name);
        EXPECT_EQ(s.preview[0][CITY], c.city);
        EXPECT_EQ(s.preview[0][DAYNO], c.dayno);
        // Having maps stands here for NAME being mapped, which is so in the third case alone. By
        // name, Company matches no field, so in the first case the long value feeds nothing and is
        // not counted.
        EXPECT_EQ(s.longCount, c.maps.empty() ? 0 : 1);  // the 51 characters, when NAME maps
        EXPECT_FALSE(fs::exists(dir / "new.db"));
    }
}

// FILENO or NAME Null in every listing is worth a warning; Null in some is not.
TEST(CsvImport, WarnsOfFilenoOrNameNullInEveryListing) {
    const std::string fileno =
        "Warning: FILENO is Null in every listing; no page can be written for them until each has "
        "one.";
    const std::string name = "Warning: NAME is Null in every listing.";
    // A field is Null throughout either because no column feeds it, as NAME in the first case, or
    // because its column holds no values, as FILENO in the second. In the fourth each is missing
    // from just one listing, so there is no warning. When both are due, FILENO comes first.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"FILENO,CITY\n1,a\n", {name}},
        {"NAME,FILENO\nA,\n", {fileno}},
        {"CITY\nx\ny\n", {fileno, name}},
        {"FILENO,NAME\n1,\n,B\n", {}},
        {"FILENO,NAME\n", {}},  // no listings, nothing to warn of
    };
    for (const auto& [file, notes] : cases) {
        TempFolder dir;
        WriteBytes(dir / "in.csv", file);
        RecordingOperator op;
        const ImportSummary s =
            ImportCsv(dir / "in.csv", dir / "p.db", Maps(), CsvEncoding::Detect, op);
        // The whole list is compared, so a note too many fails as well.
        EXPECT_EQ(s.notes, notes) << file;
    }
}

TEST(CsvImport, ReportsMappingIgnoredColumnsAndLongValues) {
    TempFolder dir;
    // Two listings are there beforehand, so the imported ones take positions 3 to 5 and the second
    // record becomes listing 4.
    AddListings(dir / "p.db", {With({{NAME, "first"}}), With({{NAME, "second"}})});
    // 50 two-byte characters fit NAME's 50; 51 do not. CITY allows 20.
    const std::string fits(100, 'x');
    std::string accented;
    for (int i = 0; i < 50; ++i) accented += "\xC3\xA9";
    // Name and city match their fields whatever the case, Other is mapped to EMAIL below, and
    // Extra feeds nothing and must be reported as ignored.
    std::string file = "Name,Extra,city,Other\n";
    // 50 characters in 100 bytes: a limit counted in bytes would wrongly report this one.
    file += accented + ",e,Rome,o\n";
    // Too long in two fields, 51 characters for NAME and 21 for CITY, so one listing gives two
    // entries in the report.
    file += accented + "\xC3\xA9,e," + std::string(21, 'c') + ",o\n";
    file += "ok,e,Oslo,o\n";
    WriteBytes(dir / "in.csv", file);

    ImportOptions dry = Maps({{EMAIL, "other"}});
    // The dry run has to come before the real import. Both reports share the tail that names
    // listing 4, and after the import the same record would be listing 7.
    dry.dryRun = true;
    const std::string before = ReadBytes(dir / "p.db");
    RecordingOperator op;
    const ImportSummary preview =
        ImportCsv(dir / "in.csv", dir / "p.db", dry, CsvEncoding::Detect, op);
    // Checked at once, before the real import changes the file.
    EXPECT_EQ(ReadBytes(dir / "p.db"), before);

    const ImportSummary s =
        ImportCsv(dir / "in.csv", dir / "p.db", Maps({{EMAIL, "other"}}), CsvEncoding::Detect, op);
    // Common to both reports; they differ in the first sentence. Mapped and unmapped fields are
    // listed in the order of the fields, not of the columns, which is why EMAIL comes last among
    // the mapped ones.
    const std::string tail =
        "\nEncoding: UTF-8"
        "\nSeparator: comma (from the header line)"
        "\nMapping: NAME <- Name, CITY <- city, EMAIL <- Other"
        "\nFields left Null: FILENO, NATLORGCOD, CONTACT, ADDRESS1, ADDRESS2, STATE, ZIP, DP, "
        "CARID, DAYNO, FAXNO, NIGHTNO, WEBSITE, GRAPHICS, GRAP_LINK, Description, Keywords, URL"
        "\nColumns ignored: Extra"
        "\nValues longer than the editor accepts: 2, kept whole: listing 4 NAME (51 characters, "
        "limit 50), listing 4 CITY (21 characters, limit 20)"
        "\nWarning: FILENO is Null in every listing; no page can be written for them until each "
        "has one.";
    const std::string db = (dir / "p.db").string(), csv = (dir / "in.csv").string();
    EXPECT_EQ(ImportReportText(s),
              "Imported 3 listings from " + csv + " into " + db + " (positions 3 to 5)." + tail);
    EXPECT_EQ(ImportReportText(preview), "Dry run: 3 listings would be imported from " + csv +
                                             " into " + db + "; nothing was changed." + tail);
    EXPECT_EQ(s.firstPosition, 3);
    const auto all = ReadAll(dir / "p.db");
    ASSERT_EQ(all.size(), 5u);
    // The limit is the editor's, so the import reports the value and does not cut it.
    EXPECT_EQ(all[3][NAME], accented + "\xC3\xA9");  // kept whole
    EXPECT_EQ(all[4][NAME], "ok");
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(op.progress.empty());
    // The last progress must reach its total, 3 of 3. The listings that were there before are not
    // counted.
    EXPECT_EQ(op.progress.back(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
}

// --- export and the round trip ---------------------------------------------------------------

TEST(CsvExport, WritesHeaderNullEmptyAndQuotedValues) {
    TempFolder dir;
    // One value for each rule of quoting: a comma and quotes, an empty string, and a line break.
    // The fields left out are Null.
    AddListings(dir / "p.db",
                {With({{FILENO, "1"}, {NAME, "A, \"B\""}, {CITY, ""}, {URL, "x\r\ny"}})});
    DirectoryCursor cursor(dir / "p.db");
    RecordingOperator op;
    EXPECT_EQ(ExportCsv(cursor, dir / "out.csv", false, op), 1);
    // Null is written as nothing between commas and the empty CITY as a pair of quotes, which is
    // how the import tells them apart. Quotes are doubled, and the CR LF inside URL stays as it is
    // within its quotes.
    EXPECT_EQ(ReadBytes(dir / "out.csv"),
              "FILENO,NATLORGCOD,NAME,CONTACT,ADDRESS1,ADDRESS2,CITY,STATE,ZIP,DP,CARID,DAYNO,"
              "FAXNO,NIGHTNO,EMAIL,WEBSITE,GRAPHICS,GRAP_LINK,Description,Keywords,URL\r\n"
              "1,,\"A, \"\"B\"\"\",,,,\"\",,,,,,,,,,,,,,\"x\r\ny\"\r\n");
    EXPECT_EQ(op.progress.back(), std::make_pair(std::int64_t{1}, std::int64_t{1}));
}

TEST(CsvExport, RoundTripGivesTheSameTable) {
    TempFolder dir;
    // Values that quoting, encoding or trimming could damage: characters of two, three and four
    // bytes, all three kinds of line break, and blanks at both ends. The listing with all fields
    // Null becomes a line of commas, which must come back as a listing and not be skipped like a
    // blank line.
    std::vector<Listing> listings = {
        With({{FILENO, "000001"}, {NAME, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x95"}, {CITY, ""}}),
        With({{NAME, "\"quoted\""}, {CONTACT, "a,b"}, {Description, "one\r\ntwo\nthree\rfour"}}),
        With({{FILENO, ""}, {URL, ""}, {Keywords, "  spaced  "}}), Listing{},  // every field Null
    };
    Listing full;
    // Each field gets its own name and number, such as `FILENO "0`, so a value that slipped into
    // another column would show. The lone quote makes the export double one in each field.
    for (int i = 0; i < kFieldCount; ++i)
        full[i] = std::string(FieldName(i)) + " \"" + std::to_string(i);
    listings.push_back(full);
    AddListings(dir / "p.db", listings);
    for (const bool bom : {false, true}) {
        const fs::path csv = dir / (bom ? "bom.csv" : "plain.csv");
        const fs::path copy = dir / (bom ? "bom.db" : "plain.db");
        DirectoryCursor cursor(dir / "p.db");
        RecordingOperator op;
        EXPECT_EQ(ExportCsv(cursor, csv, bom, op), 5);
        // The literal is split because F is a hex digit: written in one piece, the escape `\xBF`
        // would go on into FILENO. The comparison with bom checks both that the mark is there when
        // asked for and that it is missing otherwise.
        EXPECT_EQ(ReadBytes(csv).starts_with("\xEF\xBB\xBF"
                                             "FILENO,"),
                  bom);
        const ImportSummary s = ImportCsv(csv, copy, {}, CsvEncoding::Detect, op);
        EXPECT_EQ(s.encoding, bom ? "UTF-8 with a byte order mark" : "UTF-8");
        // Both files must give the same listings, so the mark may not end up in the first column's
        // name, which would leave FILENO unmapped.
        EXPECT_EQ(ReadAll(copy), listings);
    }
}

// A slip of the file name never costs the directory: the database is no CSV file to write or read.
TEST(CsvExport, TheDatabaseItselfIsRefused) {
    TempFolder dir;
    AddListings(dir / "p.db", {With({{NAME, "kept"}})});
    const std::string before = ReadBytes(dir / "p.db");
    RecordingOperator op;
    {
        // The block ends the cursor before the import and the comparison of bytes.
        DirectoryCursor cursor(dir / "p.db");
        // The extra `.` spells the same file in another way, so comparing the two paths as text
        // would not be enough to notice it.
        EXPECT_THROW(ExportCsv(cursor, dir / "." / "p.db", false, op), PorvikError);
    }
    // Source and destination are the same file here, so an import that wrote before it refused
    // would destroy what it reads.
    EXPECT_THROW(ImportCsv(dir / "p.db", dir / "p.db", {}, CsvEncoding::Detect, op), PorvikError);
    EXPECT_EQ(ReadBytes(dir / "p.db"), before);
}

TEST(CsvExport, EmptyTableGivesTheHeaderAlone) {
    TempFolder dir;
    AddListings(dir / "p.db", {});
    DirectoryCursor cursor(dir / "p.db");
    RecordingOperator op;
    EXPECT_EQ(ExportCsv(cursor, dir / "out.csv", false, op), 0);
    // The first line end is also the last two bytes of the file, so the header is there, properly
    // ended, and nothing follows it.
    EXPECT_EQ(ReadBytes(dir / "out.csv").find("\r\n"), ReadBytes(dir / "out.csv").size() - 2);
}

}  // namespace
}  // namespace porvik::test
