// ImportMapping: column-to-field mapping by name and --map, the import's target transaction,
// and its report.
#include "tools/ImportMapping.h"

#include <algorithm>
#include <cctype>

#include "directory/ListingAppender.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"

namespace porvik {

namespace {

/// Long values the report names one by one.
constexpr std::size_t kLongValuesNamed = 5;
/// Listings between two progress reports.
constexpr std::int64_t kProgressEvery = 256;

// The sizes are compared first because std::equal with three iterators would read past the end of
// a shorter b. The casts keep bytes above 127 from reaching tolower as negative values, which is
// undefined.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) {
        if (!s.empty()) s += ", ";
        s += item;
    }
    return s.empty() ? "none" : s;
}

}  // namespace

// Returns the field's index, or -1 for an unknown name; callers must test for -1 before using it
// as an index.
int FieldByName(std::string_view name) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (SameIgnoringCase(name, FieldName(i))) return i;
    }
    return -1;
}

// Splits at the first "=", so a column name may itself hold one: "NAME=a=b" maps NAME to the
// column "a=b". Nothing is trimmed, so blanks around the "=" count as part of the names.
MapOption ParseMapOption(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        throw PorvikError(PorvikError::Kind::Usage,
                          "--map needs FIELD=COLUMN, not \"" + std::string(text) + "\"");
    const std::string_view field = text.substr(0, eq);
    const std::string_view column = text.substr(eq + 1);
    const int pos = FieldByName(field);
    if (pos < 0)
        throw PorvikError(PorvikError::Kind::Usage,
                          "--map " + std::string(text) + ": \"" + std::string(field) +
                              "\" is not a field (the fields are FILENO, NATLORGCOD, NAME, "
                              "CONTACT, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, DP, CARID, DAYNO, "
                              "FAXNO, NIGHTNO, EMAIL, WEBSITE, GRAPHICS, GRAP_LINK, Description, "
                              "Keywords, URL)");
    if (column.empty())
        throw PorvikError(PorvikError::Kind::Usage,
                          "--map " + std::string(text) + " names no COLUMN after the =");
    return {pos, std::string(column)};
}

// Builds the mapping in two passes, by name and then by the --map options, so an option overrides
// a name match and the last of two options for one field wins. With byName false only the options
// map anything. One column may feed several fields.
ColumnMapping MapColumns(std::vector<std::string> columns, const std::vector<MapOption>& maps,
                         const std::string& source, bool byName) {
    ColumnMapping m;
    m.columns = std::move(columns);
    m.source.fill(-1);
    for (int f = 0; f < kFieldCount && byName; ++f) {
        // The first column of a matching name wins; a second one of the same name is left for the
        // ignored list unless an option picks it.
        for (std::size_t c = 0; c < m.columns.size(); ++c) {
            if (SameIgnoringCase(m.columns[c], FieldName(f))) {
                m.source[static_cast<std::size_t>(f)] = static_cast<int>(c);
                break;
            }
        }
    }
    for (const MapOption& map : maps) {
        // An exact match is tried before one ignoring case, so with columns "Name" and "NAME" the
        // option NAME=NAME takes the second column rather than the first.
        auto found = std::find(m.columns.begin(), m.columns.end(), map.column);
        if (found == m.columns.end())
            found = std::find_if(m.columns.begin(), m.columns.end(), [&](const std::string& c) {
                return SameIgnoringCase(c, map.column);
            });
        if (found == m.columns.end())
            throw PorvikError(PorvikError::Kind::Data,
                              source + ": --map " + FieldName(map.field) + "=" + map.column +
                                  " names no column there; the columns are: " + Joined(m.columns) +
                                  ".",
                              source);
        m.source[static_cast<std::size_t>(map.field)] = static_cast<int>(found - m.columns.begin());
    }
    // Worked out only after the options are applied, since an option can take a field away from
    // the column that matched by name, and that column is then ignored.
    for (std::size_t c = 0; c < m.columns.size(); ++c) {
        if (std::find(m.source.begin(), m.source.end(), static_cast<int>(c)) == m.source.end())
            m.ignored.push_back(c);
    }
    return m;
}

// Sets or resets each field, so one Listing can be reused from row to row without keeping old
// values. A row shorter than the header gives Null for its missing columns. Values are copied, not
// moved, because two fields may share a column.
void FillListing(const ColumnMapping& mapping, std::vector<FieldValue>& values, Listing& out) {
    for (int f = 0; f < kFieldCount; ++f) {
        const int c = mapping.source[static_cast<std::size_t>(f)];
        if (c >= 0 && static_cast<std::size_t>(c) < values.size())
            out[f] = values[static_cast<std::size_t>(c)];
        else
            out[f].reset();
    }
}

// Takes the address out of a value stored as text#address#subaddress#tip:
// "Shop#page.htm#part#Hint" gives "page.htm#part", and "Shop#page.htm#" gives "page.htm". A value
// without "#" is returned as it is.
std::string HyperlinkAddress(std::string_view stored) {
    const std::size_t first = stored.find('#');
    if (first == std::string_view::npos) return std::string(stored);
    const std::string_view rest = stored.substr(first + 1);
    const std::size_t second = rest.find('#');
    const std::string_view address = rest.substr(0, second);
    if (second == std::string_view::npos) return std::string(address);
    std::string_view sub = rest.substr(second + 1);
    sub = sub.substr(0, sub.find('#'));  // the screen tip after it is not part of the address
    return sub.empty() ? std::string(address) : std::string(address) + "#" + std::string(sub);
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte letter
// counts once. The text is not checked for being valid UTF-8.
std::size_t CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string ImportReportText(const ImportSummary& s) {
    std::string text;
    if (s.dryRun) {
        text = "Dry run: " + ListingsText(s.added) + " would be imported from " + s.source +
               " into " + s.database + "; nothing was changed.";
    } else {
        text = "Imported " + ListingsText(s.added) + " from " + s.source + " into " + s.database;
        // The position range is inclusive: with firstPosition 11 and 3 added it reads "positions
        // 11 to 13". With nothing added there is no range to show.
        if (s.added > 0)
            text += " (position" +
                    (s.added == 1 ? " " + std::to_string(s.firstPosition)
                                  : "s " + std::to_string(s.firstPosition) + " to " +
                                        std::to_string(s.firstPosition + s.added - 1)) +
                    ")";
        text += ".";
    }
    if (!s.encoding.empty()) text += "\nEncoding: " + s.encoding;
    if (!s.separator.empty()) text += "\nSeparator: " + s.separator;
    std::vector<std::string> mapped, unmapped, ignored;
    for (int f = 0; f < kFieldCount; ++f) {
        const int c = s.mapping.source[static_cast<std::size_t>(f)];
        if (c >= 0)
            mapped.push_back(std::string(FieldName(f)) + " <- " +
                             ShownWithControls(s.mapping.columns[static_cast<std::size_t>(c)]));
        else
            unmapped.push_back(FieldName(f));
    }
    for (const std::size_t c : s.mapping.ignored)
        ignored.push_back(ShownWithControls(s.mapping.columns[c]));
    text += "\nMapping: " + Joined(mapped);
    text += "\nFields left Null: " + Joined(unmapped);
    text += "\nColumns ignored: " + Joined(ignored);
    if (s.longCount > 0) {
        text += "\nValues longer than the editor accepts: " + std::to_string(s.longCount) +
                ", kept whole: ";
        for (std::size_t i = 0; i < s.longValues.size(); ++i) {
            const LongValue& v = s.longValues[i];
            if (i) text += ", ";
            text += "listing " + std::to_string(v.position) + " " + FieldName(v.field) + " (" +
                    std::to_string(v.length) + " characters, limit " +
                    std::to_string(FieldLimit(v.field)) + ")";
        }
        // longCount counts all long values, while longValues holds only the first few, so with 7
        // found and 5 named the list ends in "...".
        if (s.longCount > static_cast<std::int64_t>(s.longValues.size())) text += ", ...";
    }
    for (const std::string& note : s.notes) text += "\n" + note;
    return text;
}

// Keeps references to op and summary, so both must outlive this object. The summary's source and
// mapping must be filled in beforehand, as the check below reads them. A preview is treated as a
// dry run too.
ImportTarget::ImportTarget(const std::filesystem::path& database, const ImportOptions& options,
                           std::int64_t total, Operator& op, ImportSummary& summary)
    : total_(total), op_(op), summary_(summary), preview_(options.preview) {
    const bool dryRun = options.dryRun || options.preview;
    summary_.database = database.string();
    summary_.dryRun = dryRun;
    summary_.added = 0;
    // From here on a preview has no appender, so later uses of appender_ must stay behind a test
    // of dryRun, which a preview also sets.
    if (preview_) return;  // nothing is opened
    const auto& source = summary_.mapping.source;
    // Tested before the database is opened, so an import that would add only empty listings is
    // refused without touching the target.
    if (std::all_of(source.begin(), source.end(), [](int c) { return c < 0; })) {
        std::vector<std::string> columns;
        for (const std::string& c : summary_.mapping.columns)
            columns.push_back(ShownWithControls(c));
        throw PorvikError(PorvikError::Kind::Data,
                          summary_.source +
                              ": no column maps to a field; the columns are: " + Joined(columns) +
                              ". Name them as the fields, or map them with --map FIELD=COLUMN.",
                          summary_.source);
    }
    // A dry run opens the target as well (and lets go without writing), so it finds the same
    // refusals as the import would.
    appender_ = std::make_unique<ListingAppender>(database);
    // The base for reported positions: with 10 listings in the table, the first one added is
    // number 11.
    existing_ = appender_->ExistingCount();
}

// Defined here, where ListingAppender.h is included, because std::unique_ptr needs the complete
// type to delete its object.
ImportTarget::~ImportTarget() = default;

void ImportTarget::Add(const Listing& listing) {
    // The counter goes up only at the end of Add, hence the + 1 for the listing in hand.
    const std::int64_t position = existing_ + summary_.added + 1;
    for (int f = 0; f < kFieldCount; ++f) {
        const int limit = FieldLimit(f);
        const FieldValue& v = listing[f];
        // A value never has more characters than bytes, so one whose bytes fit needs no counting.
        // At a limit of 40, a value of 45 bytes with six two-byte letters goes on to the count,
        // has 39 characters and is not reported. A limit of 0 or less means no check.
        if (limit <= 0 || !v || v->size() <= static_cast<std::size_t>(limit)) continue;
        const std::size_t length = CharacterCount(*v);
        if (length <= static_cast<std::size_t>(limit)) continue;
        if (summary_.longValues.size() < kLongValuesNamed)
            summary_.longValues.push_back({position, f, length});
        // Counted even when the value is no longer named, so the report gives the full number.
        ++summary_.longCount;
    }
    anyFileno_ = anyFileno_ || listing[FILENO].has_value();
    anyName_ = anyName_ || listing[NAME].has_value();
    if (preview_ && summary_.preview.size() < kPreviewListings) summary_.preview.push_back(listing);
    // A dry run does all the checks and counting above but appends nothing, so its report shows
    // the same long values as the import.
    if (!summary_.dryRun) appender_->Append(listing);
    ++summary_.added;
    if (summary_.added % kProgressEvery == 0) op_.ReportProgress(summary_.added, total_);
}

// To be called once, after the last Add: it commits, completes the summary and lets the appender
// go.
void ImportTarget::Finish() {
    if (!summary_.dryRun) appender_->Commit();
    summary_.firstPosition = summary_.added > 0 ? existing_ + 1 : 0;
    // Must be read before the appender is released below; in a dry run there is no new row, so it
    // is 0.
    summary_.firstRowId = summary_.dryRun ? 0 : appender_->FirstRowId();
    if (summary_.added > 0) {
        if (!anyFileno_)
            summary_.notes.push_back(
                "Warning: FILENO is Null in every listing; no page can be written for them "
                "until each has one.");
        if (!anyName_) summary_.notes.push_back("Warning: NAME is Null in every listing.");
    }
    // A total of 0 stands for an unknown one; the number added then serves as the total, so the
    // last report shows the work as complete.
    op_.ReportProgress(summary_.added, total_ ? total_ : summary_.added);
    appender_.reset();
}

}  // namespace porvik
