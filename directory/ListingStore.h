// ListingStore: what the cursor asks of a database: the row ids, one row, blocks of rows from
// one snapshot, and the writes, each one transaction. The SQLite file and the PostgreSQL server
// each implement it; the cursor's positions, bookmarks, edit buffer and events sit above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "directory/DeletedListings.h"
#include "directory/Listing.h"
#include "files/PorvikError.h"

namespace porvik {

/// A listing as a store holds it: its fields and, on a store that counts them, its version.
struct StoredRow {
    Listing listing;
    std::int64_t version = 0;  ///< row_version on the server; 0 on the file (the values decide)
};

/// One change of a listing as the server recorded it.
struct HistoryEntry {
    std::string when;         ///< UTC, ISO 8601 to the second: "2027-01-03T00:44:19Z"
    std::string role;         ///< the database role that made it
    std::string application;  ///< the program's name for itself (porvik: user@host)
    std::string what;         ///< "insert", "update" or "delete"
    Listing before, after;    ///< the fields before and after (no value where none)
};

/// Another operator changing a listing now, as the server knows it.
struct ListingEditor {
    std::string who;    ///< the program's name for itself (porvik: user@host)
    std::string since;  ///< UTC, ISO 8601 to the second; empty when the server does not say
};

/// A change another program made, as the server announced it.
struct StoreChange {
    std::string what;  ///< "insert", "update" or "delete"
    std::int64_t id = 0;
};

class ListingStore {
  public:
    using RowId = std::int64_t;
    enum class UpdateOutcome { Written, Changed, Gone };

    virtual ~ListingStore() = default;

    /// The database as the operator names it (the file, or the server URI), for messages.
    virtual const std::string& Name() const = 0;
    /// The database file; empty for a server.
    virtual const std::filesystem::path& File() const = 0;
    /// True for a server store (history and presence exist there).
    virtual bool IsServer() const = 0;

    /// Every row id, ascending.
    virtual std::vector<RowId> RowIds() = 0;
    /// The row `id` now; false when it is not in the table.
    virtual bool ReadRow(RowId id, StoredRow& out) = 0;

    /// Rows with an id of at least `from`, ascending, at most `max`, into `ids` and `rows`
    /// (sized by the caller to hold `max`); returns how many. Fewer than `max` means the end
    /// of the table. The first block opens one read snapshot that lasts until EndSnapshot, so
    /// every block of a walk comes from the same state of the table.
    virtual std::size_t ReadBlock(RowId from, std::size_t max, std::vector<RowId>& ids,
                                  std::vector<StoredRow>& rows) = 0;
    /// Ends the snapshot of ReadBlock, if one is open; others may write again.
    virtual void EndSnapshot() noexcept = 0;

    /// Appends a listing; returns its row id and sets `version`.
    virtual RowId Insert(const Listing& listing, std::int64_t& version) = 0;
    /// In one transaction: writes `values` into row `id` only if it still holds `asRead`
    /// (the 21 values compared NULL-safe, or the version where the store keeps one). Changed:
    /// `now` holds the row as it is, nothing written; Gone: the row is not there any more.
    /// Written: `now` holds the values written and their new version.
    virtual UpdateOutcome UpdateIfUnchanged(RowId id, const StoredRow& asRead,
                                            const Listing& values, StoredRow& now) = 0;
    /// Keeps row `id` among the deleted listings and removes it, in one transaction; returns
    /// its entry there. Refuses (and changes nothing) when the row is not there any more.
    virtual std::int64_t Delete(RowId id) = 0;
    /// The kept listings, newest first.
    virtual std::vector<DeletedListing> DeletedListings() = 0;
    /// Appends the kept listings `entries` in that order and forgets them, all or nothing;
    /// returns their new row ids.
    virtual std::vector<RowId> RestoreDeleted(const std::vector<std::int64_t>& entries) = 0;
    /// The recorded changes of row `id`, newest first; a store that keeps none gives none.
    virtual std::vector<HistoryEntry> History(RowId) { return {}; }

    /// The setting `name` the database keeps (name -> value, what the commands remember between
    /// runs), or none when it was never written; reading creates nothing. A store that keeps no
    /// settings yet has none.
    virtual std::optional<std::string> Setting(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
    /// Keeps `value` under `name` in one transaction of its own; the first setting written makes
    /// the place for them. A store that keeps no settings refuses.
    virtual void SetSetting(const std::string& name, const std::string& value) {
        (void)value;
        throw PorvikError(PorvikError::Kind::Data,
                          "The database " + Name() + " keeps no settings; \"" + name +
                              "\" cannot be remembered there.",
                          Name());
    }

    // Working together (a server; the file does none of it). Presence warns, it never blocks:
    // the check of Update stays the guarantee.
    /// This program starts changing row `id` (it stops changing any other); others see it in
    /// Editors until StopEditing or the end of the connection, also a crashed one.
    virtual void StartEditing(RowId) {}
    virtual void StopEditing() {}
    /// The other programs changing row `id` now.
    virtual std::vector<ListingEditor> Editors(RowId) { return {}; }
    /// A socket that becomes readable when another program changed listings (then call
    /// TakeChanges); -1 when the store announces none. It may change after TakeChanges.
    virtual int ChangeSocket() { return -1; }
    /// The changes announced since the last call, oldest first; never waits.
    virtual std::vector<StoreChange> TakeChanges() { return {}; }
};

}  // namespace porvik
