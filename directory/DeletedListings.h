// DeletedListings: the table porvik_deleted, where the cursor's Delete keeps each listing it
// removes so that it can be brought back. The functions run inside the cursor's transactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "directory/Listing.h"

struct sqlite3;

namespace porvik {

/// A listing kept by Delete.
struct DeletedListing {
    std::int64_t entry = 0;       ///< its row in porvik_deleted
    std::int64_t listingRow = 0;  ///< the row id it had in porvik
    std::string deletedAt;        ///< when, in UTC, ISO 8601: "2026-12-24T15:04:05.123Z"
    Listing listing;
};

namespace deleted {

/// False when the database has no porvik_deleted; refuses (PorvikError) one that is not a
/// plain table with the columns deleted_at, listing_rowid and the 21 fields.
bool CheckTable(sqlite3* db, const std::string& file);
/// Creates porvik_deleted when it does not exist yet (checks it when it does).
void CreateTable(sqlite3* db, const std::string& file);
/// Copies the listing `row` of porvik into porvik_deleted; false when porvik has no such row.
bool Keep(sqlite3* db, std::int64_t row);
/// The row id a listing added to porvik must take so that it reuses no row id porvik has or
/// keeps as deleted (SQLite's own choice, the last row id + 1, reuses the id of a deleted
/// last listing, and a window still editing that listing would save into the new one).
/// None where SQLite's own choice is that already, or where no higher id is left.
std::optional<std::int64_t> NextRowId(sqlite3* db);
/// True when porvik_deleted keeps a listing that had row id `row` and holds exactly `listing`.
bool KeptAs(sqlite3* db, std::int64_t row, const Listing& listing);
/// Every kept listing, newest first; none without the table.
std::vector<DeletedListing> ReadAll(sqlite3* db, const std::string& file);
/// Appends the kept listing `entry` to porvik and removes it from porvik_deleted; returns its
/// new row id. Refuses an entry that is not kept (any more).
std::int64_t Restore(sqlite3* db, std::int64_t entry);

}  // namespace deleted
}  // namespace porvik
