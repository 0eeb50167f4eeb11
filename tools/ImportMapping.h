// ImportMapping: what every import shares: which source column feeds each of the 21 fields,
// where the listings go (one all-or-nothing transaction, or nowhere on a dry run), and the report.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "directory/Listing.h"
#include "directory/Operator.h"

namespace porvik {

class ListingAppender;

/// One `--map FIELD=COLUMN`: the field's position and the column name as given.
struct MapOption {
    int field = 0;
    std::string column;
};

/// Reads "FIELD=COLUMN"; FIELD is a field name in any letter case. Throws PorvikError (Usage)
/// when the `=` is missing, FIELD names no field, or COLUMN is empty.
MapOption ParseMapOption(std::string_view text);

/// Position of the field called `name` in any letter case; -1 when there is none.
int FieldByName(std::string_view name);

/// Which source column feeds each field.
struct ColumnMapping {
    std::vector<std::string> columns;       ///< the source's column names, in its order
    std::array<int, kFieldCount> source{};  ///< column index per field; -1: none (stays Null)
    std::vector<std::size_t> ignored;       ///< columns that feed no field
};

/// Fields take the column of their name (letter case ignored; not when `byName` is false),
/// then each `--map` in turn adds or overrides one: its column matches exactly, or else ignoring
/// case. A `--map` column that is not there throws PorvikError (Data) naming `source` and
/// listing the columns there are.
ColumnMapping MapColumns(std::vector<std::string> columns, const std::vector<MapOption>& maps,
                         const std::string& source, bool byName = true);

/// Options every import takes, and the two of one source each.
struct ImportOptions {
    std::vector<MapOption> maps;
    bool dryRun = false;
    /// CSV: the separator of values (',', ';' or '\t'); 0: the header line decides.
    char delimiter = 0;
    /// Access: hyperlink columns as stored ("text#address#sub#tip") instead of the address.
    bool storedHyperlinks = false;
    /// Fields take the columns of their names before `maps`; false: only `maps` map (the
    /// window's mapping dialog names every field's column itself).
    bool mapByName = true;
    /// A look before the import (the mapping dialog): the source is read whole and counted,
    /// the first kPreviewListings listings kept in the summary, no database opened or made,
    /// and a mapping in which nothing maps is no error.
    bool preview = false;
};

/// Listings a preview keeps.
inline constexpr std::size_t kPreviewListings = 5;

/// The address an Access hyperlink value ("text#address#sub#tip") leads to: the address,
/// with "#sub" when there is a sub-address. A value without '#' is no hyperlink and stays.
std::string HyperlinkAddress(std::string_view stored);

/// A value longer than the editor's box for its field accepts (kept whole in the table).
struct LongValue {
    std::int64_t position = 0;  ///< 1-based position of the listing in the table
    int field = 0;
    std::size_t length = 0;  ///< characters
};

/// What an import did: the text of its report and what the window needs to show the result.
struct ImportSummary {
    std::string source;     ///< the file, and for a database the table
    std::string database;   ///< the directory database
    std::string encoding;   ///< how a text file was read; empty for databases
    std::string separator;  ///< which separator a text file was read with; empty for databases
    ColumnMapping mapping;
    std::vector<std::string> notes;  ///< further lines of the report
    std::int64_t added = 0;
    std::int64_t firstPosition = 0;     ///< 1-based table position of the first one; 0: none
    std::int64_t firstRowId = 0;        ///< its row id (bookmark); 0 on a dry run or with none
    std::int64_t longCount = 0;         ///< values over the editor's limit
    std::vector<LongValue> longValues;  ///< the first few of them
    std::vector<Listing> preview;       ///< a preview's first listings, as they would land
    bool dryRun = false;
};

/// The report, several lines without a final line end:
///   Imported 3 listings from FILE into DATABASE (positions 1 to 3).
///   Encoding: ...                                    (text files)
///   Separator: semicolon (from the header line)      (text files)
///   Mapping: NAME <- CompanyName, CITY <- City
///   Fields left Null: FILENO, ...
///   Columns ignored: CustomerID, Region              ("none" when every column is used)
///   Values longer than the editor accepts: 1, kept whole: listing 2 NAME (61 characters, limit 50)
std::string ImportReportText(const ImportSummary& summary);

/// Where the listings of an import go. Counts them and the values over the editor's limits,
/// and tells `op` the progress every few hundred listings. On a dry run nothing is opened for
/// writing; otherwise one ListingAppender holds them until Finish(). A mapping in which no
/// column feeds a field is refused before anything is opened; FILENO or NAME Null in every
/// listing is a warning of the report.
class ImportTarget {
  public:
    /// `total`: listings expected (0 when not known); `summary` is filled as listings come.
    ImportTarget(const std::filesystem::path& database, const ImportOptions& options,
                 std::int64_t total, Operator& op, ImportSummary& summary);
    ~ImportTarget();
    ImportTarget(const ImportTarget&) = delete;
    ImportTarget& operator=(const ImportTarget&) = delete;

    void Add(const Listing& listing);
    /// Commits (not on a dry run) and completes the summary.
    void Finish();

  private:
    std::unique_ptr<ListingAppender> appender_;
    std::int64_t existing_ = 0;
    std::int64_t total_;
    bool anyFileno_ = false;
    bool anyName_ = false;
    Operator& op_;
    ImportSummary& summary_;
    bool preview_ = false;
};

/// The source column values of one record into a listing by `mapping`; a field whose column
/// is missing from a short record stays Null.
void FillListing(const ColumnMapping& mapping, std::vector<FieldValue>& values, Listing& out);

/// Number of characters (code points) of UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace porvik
