// Tests of the Access import on a real Jet 3 file (nwind.mdb): counts and every imported value
// against what mdb-export reads from the same table, exact values with accents, line breaks
// and hyperlinks, the text of dates and numbers, and the refusals.
#include <csv.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "files/PorvikError.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/DataTestSupport.h"
#include "tools/MdbImport.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

// The folder macro has to expand to a string literal, since it is joined to the file name at
// compile time.
const fs::path kNwind = PORVIK_TEST_DATA "/nwind.mdb";

/// A table as mdb-export writes it: header, then rows; an empty unquoted field is Null.
struct Reference {
    std::vector<std::string> header;
    // After Export the header is no longer among the rows, so rows[0] is the first data row and
    // lines up with the first imported listing.
    std::vector<std::vector<FieldValue>> rows;
};

// Called by libcsv for each field. The text is not ended by a zero, so its length is used, and a
// null pointer stands for an empty unquoted field. The first field of all finds no row yet and
// starts one; later rows are started by OnRow.
void OnField(void* text, std::size_t len, void* data) {
    auto& r = *static_cast<Reference*>(data);
    if (r.rows.empty()) r.rows.emplace_back();
    r.rows.back().push_back(text ? FieldValue(std::string(static_cast<char*>(text), len))
                                 : FieldValue());
}
// Called at the end of each row, it opens the next one in advance. After the last row this leaves
// an empty one, which Export takes off again.
void OnRow(int, void* data) {
    static_cast<Reference*>(data)->rows.emplace_back();
}

/// mdb-export's reading of `table`, dates as YYYY-MM-DD HH:MM:SS.
Reference Export(const std::string& table) {
    // The single quotes keep a path or table name with blanks as one shell argument; a name that
    // itself held a single quote would break the command. The date format matches the text
    // AccessDateText gives, so that the two readings can be compared.
    const std::string command = std::string(PORVIK_MDB_EXPORT) +
                                " -T '%Y-%m-%d %H:%M:%S' -b strip '" + kNwind.string() + "' '" +
                                table + "'";
    // The deleter closes the pipe on every way out, also when a later step throws. A command that
    // starts but prints nothing is noticed further down, where taking row 0 of no rows throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("mdb-export does not run");
    csv_parser p;
    // Without this option an empty unquoted field would arrive as an empty text, and Null columns
    // would not compare equal to the import's Null.
    csv_init(&p, CSV_EMPTY_IS_NULL);
    Reference r;
    char buf[65536];
    std::size_t n;
    // A block may end in the middle of a field or a row. The parser keeps its state between calls,
    // so the cuts do not show in the result.
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0)
        csv_parse(&p, buf, n, OnField, OnRow, &r);
    // Delivers a last field and row that no line end closed, so it must run before the rows are
    // tidied up below.
    csv_fini(&p, OnField, OnRow, &r);
    csv_free(&p);
    if (!r.rows.empty() && r.rows.back().empty()) r.rows.pop_back();
    for (const FieldValue& v : r.rows.at(0)) r.header.push_back(v.value_or(""));
    r.rows.erase(r.rows.begin());
    return r;
}

/// mdb-export's text in the directory's form: dates without a midnight time, currency without
/// trailing zeros, yes/no as words. (mdb-export writes Null and the empty text alike, so the
/// import's Null stands for both.)
FieldValue Normalised(const FieldValue& v, const std::string& type) {
    if (!v) return v;
    std::string s = *v;
    // The cut text is nine characters with its leading blank: "1994-11-16 00:00:00" becomes
    // "1994-11-16". Any other time of day stays.
    if (type == "date" && s.ends_with(" 00:00:00")) s.resize(s.size() - 9);
    if (type == "money") s = TrimmedDecimal(s);
    if (type == "bool") s = s == "1" ? "Yes" : "No";
    // This uses the importer's own function, so it cannot reveal a mistake in it. HyperlinkAddress
    // has its own test below, and the exact values of the Suppliers case fix some results.
    if (type == "hyperlink") s = HyperlinkAddress(s);
    return s;
}

struct MdbCase {
    const char* name;
    std::string table;
    std::vector<MapOption> maps;
    std::size_t rows;
    // Pairs a field with "date", "money", "bool" or "hyperlink". A field not named here is
    // compared with the exported text as it stands.
    std::vector<std::pair<int, std::string>> typed;               ///< fields that need Normalised
    // Rows count from 0. These values are written out by hand, so they also catch an error that
    // the import and mdb-export would share.
    std::vector<std::tuple<std::size_t, int, FieldValue>> exact;  ///< row, field, value
};

void PrintTo(const MdbCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case imports one table into a new database, has mdb-export read the same table, and
// compares the two in every field of every row.
class MdbTable : public testing::TestWithParam<MdbCase> {};

TEST_P(MdbTable, GivesWhatMdbExportReads) {
    const MdbCase& c = GetParam();
    TempFolder dir;
    ImportOptions options;
    options.maps = c.maps;
    RecordingOperator op;
    const ImportSummary s = ImportMdb(kNwind, c.table, dir / "new.db", options, op);
    const std::vector<Listing> all = ReadAll(dir / "new.db");
    const Reference ref = Export(c.table);
    // Both sizes must be right before going on, because the loops below index the two lists by the
    // same row number.
    ASSERT_EQ(all.size(), c.rows);
    ASSERT_EQ(ref.rows.size(), c.rows);
    EXPECT_EQ(s.added, static_cast<std::int64_t>(c.rows));
    // The same columns in the same order: only then does a column number from the mapping point to
    // the right value in an exported row.
    EXPECT_EQ(s.mapping.columns, ref.header);
    for (int f = 0; f < kFieldCount; ++f) {
        // The number of the column that fills this field, negative when there is none. Unmapped
        // fields are checked as well and must be Null, so a value that lands in a wrong field is
        // found.
        const int col = s.mapping.source[static_cast<std::size_t>(f)];
        std::string type;
        for (const auto& [field, t] : c.typed)
            if (field == f) type = t;
        for (std::size_t r = 0; r < c.rows; ++r) {
            const FieldValue want =
                col < 0 ? FieldValue()
                        : Normalised(ref.rows[r].at(static_cast<std::size_t>(col)), type);
            ASSERT_EQ(all[r][f], want) << "row " << r + 1 << " field " << FieldName(f);
        }
    }
    for (const auto& [row, field, value] : c.exact) EXPECT_EQ(all.at(row)[field], value);
    // The last progress report must give all rows done out of all rows, for example 91 of 91 for
    // Customers.
    EXPECT_EQ(op.progress.back(),
              std::make_pair(static_cast<std::int64_t>(c.rows), static_cast<std::int64_t>(c.rows)));
}

// The map in the first case writes companyname in small letters, so column names match whatever
// their case. The literal for Antonio Moreno's shop is split before its last letter because a hex
// escape takes in every hex digit that follows, and "a" is one. The Orders case also covers ship
// dates that are missing, which must stay Null.
INSTANTIATE_TEST_SUITE_P(
    Nwind, MdbTable,
    testing::Values(
        // CITY, and nothing else, comes by its name.
        MdbCase{"CustomersMapped",
                "Customers",
                {{FILENO, "CustomerID"},
                 {NAME, "companyname"},
                 {CONTACT, "ContactName"},
                 {ADDRESS1, "Address"},
                 {ZIP, "PostalCode"},
                 {DAYNO, "Phone"},
                 {FAXNO, "Fax"}},
                91,
                {},
                {{2, NAME,
                  "Antonio Moreno Taquer\xC3\xAD"
                  "a"},
                 {1, CITY, "M\xC3\xA9xico D.F."},
                 {2, FAXNO, std::nullopt},
                 {0, FILENO, "ALFKI"}}},
        MdbCase{"SuppliersWithHyperlinks",
                "Suppliers",
                {{FILENO, "SupplierID"},
                 {NAME, "CompanyName"},
                 {ADDRESS1, "Address"},
                 {WEBSITE, "HomePage"}},
                29,
                {{WEBSITE, "hyperlink"}},
                {{1, WEBSITE, "CAJUN.HTM"},
                 {1, FILENO, "2"},
                 {0, WEBSITE, std::nullopt},
                 {11, NAME, "Plutzer Lebensmittelgro\xC3\x9Fm\xC3\xA4rkte AG"},
                 {11, WEBSITE, "http://www.microsoft.com/accessdev/sampleapps/plutzer.htm"}}},
        MdbCase{"OrdersDatesAndCurrency",
                "Orders",
                {{FILENO, "OrderID"},
                 {DAYNO, "OrderDate"},
                 {FAXNO, "ShippedDate"},
                 {DP, "Freight"},
                 {NAME, "ShipName"}},
                830,
                {{DAYNO, "date"}, {FAXNO, "date"}, {DP, "money"}},
                {{0, DAYNO, "1994-11-16"}, {0, DP, "12.75"}}},
        MdbCase{"ProductsYesNoAndPrices",
                "Products",
                {{NAME, "ProductName"},
                 {DP, "Discontinued"},
                 {CARID, "UnitPrice"},
                 {ZIP, "UnitsInStock"}},
                77,
                {{DP, "bool"}, {CARID, "money"}},
                {{0, CARID, "18"}, {0, DP, "No"}}},
        MdbCase{"EmployeesMemoAndLineBreaks",
                "Employees",
                {{NAME, "LastName"},
                 {ADDRESS1, "Address"},
                 {Description, "Notes"},
                 {FILENO, "BirthDate"}},
                9,
                {{FILENO, "date"}},
                {{0, ADDRESS1, "507 - 20th Ave. E.\r\nApt. 2A"}, {0, FILENO, "1948-12-08"}}},
        MdbCase{"TableWithAccentedName",
                "Ums\xC3\xA4tze",
                {{FILENO, "OrderID"}, {NAME, "ShipName"}, {CITY, "ShipCity"}},
                830,
                {},
                {}}));

TEST(MdbImport, BinaryColumnStaysNullAndIsReported) {
    TempFolder dir;
    ImportOptions options;
    // Photo is mapped on purpose: a binary column is no reason to refuse the import, it only
    // leaves its field Null and adds a note.
    options.maps = {{FILENO, "EmployeeID"}, {NAME, "LastName"}, {GRAPHICS, "Photo"}};
    RecordingOperator op;
    const ImportSummary s = ImportMdb(kNwind, "Employees", dir / "new.db", options, op);
    EXPECT_EQ(s.notes, std::vector<std::string>{
                           "Column Photo holds OLE object data, not text: GRAPHICS stays Null."});
    for (const Listing& l : ReadAll(dir / "new.db")) EXPECT_EQ(l[GRAPHICS], std::nullopt);
}

// A hyperlink column is found by its definition and named in the report; its values give the
// address unless they are asked for as stored.
TEST(MdbImport, HyperlinkColumnsGiveTheAddressOrTheStoredValue) {
    struct Case {
        bool stored;
        FieldValue cajun;
        std::string note;
    };
    const Case cases[] = {
        {false, "CAJUN.HTM",
         "Hyperlink columns: HomePage (each value imported as the address it leads to)"},
        {true, "#CAJUN.HTM#",
         "Hyperlink columns: HomePage (imported as stored: text#address#sub-address#tip)"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        ImportOptions options;
        // The column goes to URL here and to WEBSITE in the table test above, so the handling
        // follows the source column and not the field that receives it.
        options.maps = {{FILENO, "SupplierID"}, {NAME, "CompanyName"}, {URL, "HomePage"}};
        options.storedHyperlinks = c.stored;
        RecordingOperator op;
        const ImportSummary s = ImportMdb(kNwind, "Suppliers", dir / "new.db", options, op);
        EXPECT_EQ(s.notes, std::vector<std::string>{c.note});
        // Row 1 is the second supplier, whose stored value has an empty text, the address
        // CAJUN.HTM and nothing after it.
        EXPECT_EQ(ReadAll(dir / "new.db").at(1)[URL], c.cajun);
    }
    // A table without one says nothing of them.
    TempFolder dir;
    RecordingOperator op;
    ImportOptions options;
    options.maps = {{FILENO, "ShipperID"}, {NAME, "CompanyName"}};
    EXPECT_EQ(ImportMdb(kNwind, "Shippers", dir / "new.db", options, op).notes,
              std::vector<std::string>{});
}

TEST(MdbImport, HyperlinkAddressTakesAddressAndSubAddress) {
    // The stored form is text#address#sub-address#tip. A sub-address is joined to the address with
    // a # again, so the first case keeps "#top" but loses "Home" and "Go home". An empty
    // sub-address adds no #, as "text#addr##tip" shows. A value without any # is returned whole.
    const std::pair<std::string, std::string> cases[] = {
        {"Home#http://example.com/#top#Go home", "http://example.com/#top"},
        {"#CAJUN.HTM#", "CAJUN.HTM"},
        {"text#addr", "addr"},
        {"text#addr##tip", "addr"},
        {"#", ""},
        {"no link at all", "no link at all"},
        {"", ""},
    };
    for (const auto& [stored, address] : cases)
        EXPECT_EQ(HyperlinkAddress(stored), address) << stored;
}

TEST(MdbImport, ListsTheUserTables) {
    // The order is part of the check. It is the order in which the names are given, not the
    // alphabet's, and the refusal for a missing table lists them in the same way.
    EXPECT_EQ(
        MdbTableNames(kNwind),
        (std::vector<std::string>{"Order Details", "Orders", "Products", "Shippers", "Categories",
                                  "Customers", "Employees", "Suppliers", "Ums\xC3\xA4tze"}));
}

// The table's name in other letter case serves, as in Access.
TEST(MdbImport, AppendsAfterTheListingsThere) {
    TempFolder dir;
    AddListings(dir / "p.db", {MakeListing({{NAME, "already"}})});
    ImportOptions options;
    options.maps = {{NAME, "CompanyName"}};
    RecordingOperator op;
    const ImportSummary s = ImportMdb(kNwind, "shippers", dir / "p.db", options, op);
    // Positions count from 1 here: one listing was there, so the first new one is number 2. The
    // three shippers then make four listings in all.
    EXPECT_EQ(s.firstPosition, 2);
    const auto all = ReadAll(dir / "p.db");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0][NAME], "already");
    EXPECT_EQ(all[1][NAME], "Speedy Express");
}

struct RefusalCase {
    const char* name;
    // "missing" means that no file is written, and any other text is the file's whole content. As
    // "" already stands for the fixture, an empty file has to be made through `damaged` instead.
    std::string file;  ///< "" for the fixture
    std::string table;
    std::vector<MapOption> maps;
    // The whole message, compared exactly. It must contain MDB, since the path is known only when
    // the test runs and is put in at its first occurrence.
    std::string message;                 ///< with MDB for the file's name
    // When set, this wins over `file`. A plain function pointer is enough, because the lambdas in
    // the cases capture nothing.
    std::string (*damaged)() = nullptr;  ///< the file, made from the fixture
};

/// The case whose reader runs out of memory (left out where a sanitizer lifts the limit).
constexpr const char* kRunaway = "CutWhereLibmdbRunsAway";

/// The fixture's first `size` bytes.
std::string Cut(std::size_t size) {
    return ReadBytes(kNwind).substr(0, size);
}

/// The fixture with one byte of a data page of Customers changed: libmdb skips that row.
std::string RowDamaged() {
    std::string bytes = ReadBytes(kNwind);
    // The offset belongs to the bytes of this very fixture; with another nwind.mdb the place has
    // to be found again. at() throws if the file is too short, where an index would write outside
    // the string.
    bytes.at(167952) = '\x85';
    return bytes;
}

/// The fixture with the column count in the definition of Shippers made larger than the
/// columns it describes: libmdb gives no column list for the table.
std::string ColumnsDamaged() {
    std::string bytes = ReadBytes(kNwind);
    // As above, the offset fits this fixture only. The table's name is still listed, so the
    // failure comes when its columns are read and not when the table is looked up.
    bytes.at(1189914) = '\xFF';
    return bytes;
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Every case must fail with its exact message both for a database that exists and for one that
// does not, changing the first and never creating the second.
class MdbRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MdbRefusal, LeavesTheDatabaseAsItWas) {
    const RefusalCase& c = GetParam();
#ifdef __SANITIZE_ADDRESS__
    // Made a string_view so that the characters are compared; two plain pointers would compare
    // addresses. The skip leaves the test at once, before any file is written.
    if (std::string_view(c.name) == kRunaway) GTEST_SKIP() << "no memory limit under the sanitizer";
#endif
    TempFolder dir;
    fs::path mdb = kNwind;
    // The fixture itself is used only when the case neither names a file nor damages one.
    // Otherwise the source goes into the temporary folder, so the shared fixture is never changed.
    if (!c.file.empty() || c.damaged) {
        mdb = dir / "source.mdb";
        if (c.file != "missing") WriteBytes(mdb, c.damaged ? c.damaged() : c.file);
    }
    AddListings(dir / "old.db", {MakeListing({{NAME, "kept"}})});
    const std::string before = ReadBytes(dir / "old.db");
    ImportOptions options;
    options.maps = c.maps;
    std::string message = c.message;
    // Only the first MDB is replaced. A message without one would make replace throw, so a case
    // written without it cannot pass unnoticed.
    message.replace(message.find("MDB"), 3, mdb.string());
    // old.db would be appended to and new.db created, so both ways of importing are tried with the
    // same refusal.
    for (const char* db : {"old.db", "new.db"}) {
        RecordingOperator op;
        try {
            ImportMdb(mdb, c.table, dir / db, options, op);
            ADD_FAILURE() << "no error";
        } catch (const PorvikError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(ReadBytes(dir / "old.db"), before);
    EXPECT_FALSE(fs::exists(dir / "new.db"));
}

// Refusals come at different depths: before the file is opened, while the table list is read, at
// the table's definition or columns, at the mapping, and only after the rows are read.
// RowTheFileCannotGive is the last kind: 90 of 91 rows could be read, yet none of them may stay in
// the database. Company in MapNamesNoColumn shows that a part of a column's name does not count as
// the name.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MdbRefusal,
    testing::Values(
        RefusalCase{"MissingTableListsTheTables",
                    "",
                    "porvik",
                    {},
                    "The Access database MDB has no table porvik; its tables are: Order Details, "
                    "Orders, Products, Shippers, Categories, Customers, Employees, Suppliers, "
                    "Ums\xC3\xA4tze."},
        RefusalCase{"MapNamesNoColumn",
                    "",
                    "Shippers",
                    {{NAME, "Company"}},
                    "MDB, table Shippers: --map NAME=Company names no column there; the columns "
                    "are: ShipperID, CompanyName, Phone."},
        RefusalCase{"NoColumnMapsToAField",
                    "",
                    "Shippers",
                    {},
                    "MDB, table Shippers: no column maps to a field; the columns are: ShipperID, "
                    "CompanyName, Phone. Name them as the fields, or map them with --map "
                    "FIELD=COLUMN."},
        RefusalCase{
            "MissingFile", "missing", "porvik", {}, "The Access database MDB does not exist."},
        RefusalCase{"NotAnAccessFile",
                    std::string(4096, 'x'),
                    "porvik",
                    {},
                    "The Access database MDB cannot be read (not an Access database, or "
                    "damaged)."},
        RefusalCase{"EmptyFile",
                    "",
                    "porvik",
                    {},
                    "The Access database MDB is an empty file (0 bytes), not an Access database.",
                    [] { return Cut(0); }},
        // libmdb allocates without end on this one, reading the table list: its reader is
        // stopped at its memory limit.
        RefusalCase{kRunaway,
                    "",
                    "Customers",
                    {},
                    "The Access database MDB cannot be read (damaged, or not what its name "
                    "says): its reader ended with Aborted.",
                    [] { return Cut(1500000); }},
        RefusalCase{"CutBeforeTheTable",
                    "",
                    "Order Details",
                    {},
                    "The Access database MDB lists the table Order Details, but its definition "
                    "cannot be read; the file is damaged or cut short.",
                    [] { return Cut(65536); }},
        RefusalCase{"RowTheFileCannotGive",
                    "",
                    "Customers",
                    {{NAME, "CompanyName"}},
                    "MDB, table Customers: the table counts 91 rows, but 90 were read; the file "
                    "is damaged or cut short.",
                    RowDamaged},
        RefusalCase{"ColumnsTheTableCannotGive",
                    "",
                    "Shippers",
                    {{NAME, "CompanyName"}},
                    "The Access database MDB lists the table Shippers, but its columns cannot be "
                    "read; the file is damaged or cut short.",
                    ColumnsDamaged}));

// --- values as text ---------------------------------------------------------------------------

TEST(AccessDateText, CoversTheWholeRange) {
    // Day 0 is 1899-12-30, and 60 and 61 are neighbours because 1900 had no 29 February. For
    // negative values the fraction still counts forward within the day: -1.25 is day -1,
    // 1899-12-29, plus a quarter day, 06:00, and not six hours before that day. Times round to the
    // nearest second, and a rounded midnight is not written, so 0.2 seconds before day 36526 gives
    // plain 2000-01-01.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "1899-12-30"},
        {1, "1899-12-31"},
        {-1, "1899-12-29"},
        {60, "1900-02-28"},
        {61, "1900-03-01"},
        {2.5, "1900-01-01 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {-657434, "0100-01-01"},
        {-36522, "1800-01-01"},
        {2958465, "9999-12-31"},
        {2958465 + 86399.0 / 86400, "9999-12-31 23:59:59"},
        {36526 + 0.4 / 86400, "2000-01-01"},
        {36526 - 0.2 / 86400, "2000-01-01"},
        {34654 + (13 * 3600 + 5 * 60 + 7) / 86400.0, "1994-11-16 13:05:07"},
        {1e12, "1000000000000"},  // no date at all: the number kept
    };
    for (const auto& [days, text] : cases) EXPECT_EQ(AccessDateText(days), text) << days;
}

TEST(PlainDecimal, ShortestWithoutExponent) {
    // The shortest digits that give the same number back, written out in full: 1e21 becomes a 1
    // with 21 zeros and 1.5e-7 becomes 0.00000015. Negative zero loses its sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {1995.5, "1995.5"},     {0.001, "0.001"}, {-3, "-3"},
        {0.1, "0.1"},           {-0.0, "0"},      {1e21, "1000000000000000000000"},
        {1.5e-7, "0.00000015"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(PlainDecimal(value), text) << value;
    // TrimmedDecimal works on text and removes zeros only behind the decimal point, so "100" keeps
    // its zeros while "7.00" also loses the point. Zeros between digits stay, as in "1000.001",
    // and "-0.0000" loses its sign along with the rest.
    const std::vector<std::pair<std::string, std::string>> trimmed = {
        {"12.5000", "12.5"},       {"7.00", "7"}, {"-0.0000", "0"}, {"100", "100"},
        {"1000.0010", "1000.001"},
    };
    for (const auto& [in, out] : trimmed) EXPECT_EQ(TrimmedDecimal(in), out) << in;
}

}  // namespace
}  // namespace porvik::test
