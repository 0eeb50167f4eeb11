// DeletedListings: porvik_deleted, made the first time a listing is deleted, its shape checked
// before every use, listings copied in and out by column name.
#include "directory/DeletedListings.h"

#include <algorithm>
#include <limits>

#include "directory/SqliteParts.h"

namespace porvik::deleted {

using cursor_impl::ColumnList;
using cursor_impl::Lower;
using cursor_impl::Refuse;
using cursor_impl::Statement;

namespace {

/// True when porvik_deleted is a table with a column listing_rowid and the 21 fields; never
/// refuses (an insert or an update must not fail over a table only Delete uses).
bool Usable(sqlite3* db) {
    // Turns a refusal into a plain false. Only PorvikError is caught; other exceptions still reach
    // the caller.
    try {
        return CheckTable(db, "");
    } catch (const PorvikError&) {
        return false;
    }
}

}  // namespace

// All missing columns are gathered first, so that one refusal names them together. The column
// entry is not asked for, since the statements here use rowid instead.
bool CheckTable(sqlite3* db, const std::string& file) {
    const std::string start = "The database file " + file + " has a porvik_deleted that ";
    const std::string end = "; deleted listings cannot be kept there or brought back.";
    const auto columns = cursor_impl::SideTableColumns(db, file, "porvik_deleted", start, end);
    if (!columns) return false;
    std::vector<std::string> needed = {"deleted_at", "listing_rowid"};
    for (int i = 0; i < kFieldCount; ++i) needed.push_back(FieldName(i));
    std::string missing;
    for (const std::string& name : needed) {
        if (std::find(columns->begin(), columns->end(), Lower(name)) != columns->end()) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    if (!missing.empty()) Refuse(start + "lacks the columns " + missing + end, file);
    return true;
}

void CreateTable(sqlite3* db, const std::string& file) {
    if (CheckTable(db, file)) return;
    // entry is an INTEGER PRIMARY KEY and therefore another name for the rowid; that is why the
    // other functions select and delete by rowid.
    Statement(db,
              "CREATE TABLE porvik_deleted (entry INTEGER PRIMARY KEY, deleted_at TEXT NOT NULL, "
              "listing_rowid INTEGER NOT NULL, " +
                  ColumnList(" TEXT") + ")")
        .Step();
}

// The copy is made inside the database by one INSERT ... SELECT, with ColumnList naming the fields
// on both sides, so the column order of the two tables need not agree.
bool Keep(sqlite3* db, std::int64_t row) {
    // The time in UTC to the millisecond: sortable as text.
    Statement keep(db, "INSERT INTO porvik_deleted (deleted_at, listing_rowid, " + ColumnList() +
                           ") SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), rowid, " +
                           ColumnList() + " FROM porvik WHERE rowid = ?");
    keep.Bind(1, row);
    keep.Step();
    // No row is inserted when porvik has no such rowid; more than one is impossible, as a rowid is
    // unique.
    return sqlite3_changes(db) == 1;
}

std::optional<std::int64_t> NextRowId(sqlite3* db) {
    if (!Usable(db)) return std::nullopt;
    Statement highest(db,
                      "SELECT (SELECT max(rowid) FROM porvik), "
                      "(SELECT max(listing_rowid) FROM porvik_deleted)");
    highest.Step();
    const std::int64_t last = sqlite3_column_int64(highest.get(), 0);  // 0 for NULL
    const std::int64_t kept = sqlite3_column_int64(highest.get(), 1);
    // With 7 the highest id in porvik and 9 the highest kept, the answer is 10. With 5 kept it is
    // none, as SQLite's own choice, 8, is already free. Two empty tables give 0 and 0, hence 1. At
    // the largest id, adding 1 would overflow.
    if (kept < last || kept == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return kept + 1;
}

bool KeptAs(sqlite3* db, std::int64_t row, const Listing& listing) {
    if (!Usable(db)) return false;
    Statement kept(db, "SELECT " + ColumnList() + " FROM porvik_deleted WHERE listing_rowid = ?");
    kept.Bind(1, row);
    Listing l;
    // Several kept listings can carry the same old row id, so each is compared until one matches
    // in all fields.
    while (kept.Step()) {
        for (int i = 0; i < kFieldCount; ++i) kept.ColumnInto(i, l[i]);
        if (l == listing) return true;
    }
    return false;
}

std::vector<DeletedListing> ReadAll(sqlite3* db, const std::string& file) {
    std::vector<DeletedListing> kept;
    if (!CheckTable(db, file)) return kept;
    // A new entry gets an id above those still kept, so descending rowid is newest first without
    // comparing times.
    Statement read(db, "SELECT rowid, listing_rowid, deleted_at, " + ColumnList() +
                           " FROM porvik_deleted ORDER BY rowid DESC");
    while (read.Step()) {
        DeletedListing& d = kept.emplace_back();
        d.entry = sqlite3_column_int64(read.get(), 0);
        d.listingRow = sqlite3_column_int64(read.get(), 1);
        d.deletedAt = read.Text(2);
        for (int i = 0; i < kFieldCount; ++i) read.ColumnInto(3 + i, d.listing[i]);
    }
    return kept;
}

// Copies first and deletes after, since the kept row is the source of the copy. With ids 1 and 2
// in porvik and old id 3 kept, the listing comes back as 4. Both steps belong in one transaction
// of the caller: a failure between them would otherwise leave the listing in both tables.
std::int64_t Restore(sqlite3* db, std::int64_t entry) {
    // Above every kept row id, its own old one included.
    const std::optional<std::int64_t> row = NextRowId(db);
    Statement back(db, "INSERT INTO porvik (rowid, " + ColumnList() + ") SELECT ?, " +
                           ColumnList() + " FROM porvik_deleted WHERE rowid = ?");
    if (row) back.Bind(1, *row);  // unbound: NULL, SQLite's own choice
    back.Bind(2, entry);
    back.Step();
    // No row copied means the entry is not there, and the refusal comes before anything is
    // deleted.
    if (sqlite3_changes(db) != 1)
        Refuse("The deleted listing is no longer kept; another program brought it back.",
               "porvik_deleted");
    // Equal to `row` when that was bound, and otherwise the id SQLite chose.
    const std::int64_t added = sqlite3_last_insert_rowid(db);
    Statement forget(db, "DELETE FROM porvik_deleted WHERE rowid = ?");
    forget.Bind(1, entry);
    forget.Step();
    return added;
}

}  // namespace porvik::deleted
