// DirectoryCursor's inner parts, shared by the cursor, its read-ahead of row blocks and the
// stores: the refusals every store gives alike, the quoted column list and the cursor's state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/ListingStore.h"
#include "files/PorvikError.h"

namespace porvik {

namespace cursor_impl {

/// Most listings one read-ahead block of a walk holds. After a write the blocks start again at
/// one listing and double, so a walk that writes most listings reads little it throws away.
inline constexpr std::int64_t kBlockRows = 256;

[[noreturn]] inline void Refuse(const std::string& message, const std::string& where = {}) {
    throw PorvikError(PorvikError::Kind::Data, message, where);
}

inline const char* const kNoCurrent = "No current listing.";
inline const char* const kEmptyTable = "The table is empty.";
inline const char* const kGone = "The listing no longer exists; another program deleted it.";

/// The 21 column names, quoted, each followed by `suffix`, joined by ", ".
std::string ColumnList(const char* suffix = "");
/// `text` in lower case (ASCII letters only): SQLite column names ignore letter case.
std::string Lower(std::string text);
}  // namespace cursor_impl

struct DirectoryCursor::Impl {
    std::unique_ptr<ListingStore> store;

    /// Row ids of the listings in the cursor's order (ascending).
    std::vector<Bookmark> rows;
    /// Position in `rows`: -1 before the first listing, rows.size() past the end. After Delete
    /// it is the position of the listing that followed the deleted one, and `deleted` is set.
    std::int64_t index = -1;
    bool deleted = false;

    EditMode mode = EditMode::None;
    Listing pending;               ///< the listing being added or changed
    StoredRow asRead;              ///< the listing being changed as it was read (Edit)
    std::int64_t savedIndex = -1;  ///< where AddNew left from
    bool savedDeleted = false;
    /// The last Update refused by a change or a delete of another program; it stays until
    /// the pending change is written or dropped. `theirs`: the listing as found then.
    UpdateConflict conflict;
    StoredRow theirs;

    /// The current row as last read; `cachedRow` 0 when nothing is cached.
    StoredRow cached;
    Bookmark cachedRow = 0;
    bool cachedGone = false;

    Bookmark lastModified = 0;
    bool hasLastModified = false;

    CursorObserver* observer = nullptr;
    bool notifying = false;

    /// Open WalkScopes; while above 0 the listings are read ahead in blocks.
    int walkDepth = 0;
    /// Listings read ahead: `blockUsed` rows of ascending row id, `blockIds[k]` that of
    /// `block[k]`. The block tells about every row id from `blockFrom` to `blockTo`: one in that
    /// range that it lacks is not in the table. Storage is kept for the next block.
    std::vector<StoredRow> block;
    std::vector<Bookmark> blockIds;
    std::size_t blockUsed = 0;
    Bookmark aheadRow = 0;  ///< row id of block[aheadAt], the one last looked up; 0: none
    std::size_t aheadAt = 0;
    Bookmark blockFrom = 1, blockTo = 0;
    std::int64_t blockSize = cursor_impl::kBlockRows;  ///< rows the next block asks for

    std::int64_t Count() const { return static_cast<std::int64_t>(rows.size()); }
    bool OnListing() const {
        return mode != EditMode::Adding && !deleted && index >= 0 && index < Count();
    }

    void LoadRows();

    const StoredRow& Read();
    const StoredRow* ReadAhead(Bookmark id);
    void FillBlock(Bookmark from);
    void DropBlock() {
        aheadRow = 0;
        blockUsed = 0;
        blockFrom = 1;
        blockTo = 0;
    }
    void EndRead() noexcept { store->EndSnapshot(); }
    /// Before a write or Refresh inside a walk: ends the read snapshot (a write then takes
    /// its own, and other programs get their turn) and drops what was read ahead.
    void SuspendWalk(std::int64_t nextBlockSize) {
        if (walkDepth == 0) return;
        EndRead();
        DropBlock();
        blockSize = nextBlockSize;
    }

    void Notify(void (CursorObserver::*event)(DirectoryCursor&), DirectoryCursor& self);
    void NotifyBefore(DirectoryCursor& self) { Notify(&CursorObserver::BeforeMove, self); }
    void NotifyAfter(DirectoryCursor& self) { Notify(&CursorObserver::AfterMove, self); }
    void DropPending();
    void Place(std::int64_t newIndex);
    void WriteChange();
    void RecordConflict(const StoredRow& now, bool gone);
};

}  // namespace porvik
