// DirectoryCursor's read-ahead of row blocks: inside a WalkScope the listings are read in
// blocks from one read transaction.
#include <algorithm>
#include <limits>

#include "directory/CursorImpl.h"

namespace porvik {

using cursor_impl::kBlockRows;
using cursor_impl::Statement;

const Listing* DirectoryCursor::Impl::ReadAhead(Bookmark id) {
    if (id == aheadRow) return &block[aheadAt];  // the fields of one listing are read in turn
    if (id < blockFrom || id > blockTo) FillBlock(id);
    const auto end = blockIds.begin() + static_cast<std::ptrdiff_t>(blockUsed);
    const auto it = std::lower_bound(blockIds.begin(), end, id);
    if (it == end || *it != id) return nullptr;  // not in the table
    aheadRow = id;
    aheadAt = static_cast<std::size_t>(it - blockIds.begin());
    return &block[aheadAt];
}

void DirectoryCursor::Impl::FillBlock(Bookmark from) {
    DropBlock();
    if (!readOpen && sqlite3_get_autocommit(db)) {
        Exec(beginRead);  // deferred: the snapshot starts with the first row read
        readOpen = true;
    }
    const auto size = static_cast<std::size_t>(blockSize);
    if (block.size() < size) {
        block.resize(size);
        blockIds.resize(size);
    }
    Statement& s = selectBlock;
    s.Reset();
    s.Bind(1, from);
    s.Bind(2, blockSize);
    std::size_t n = 0;
    while (n < size && s.Step()) {
        blockIds[n] = sqlite3_column_int64(s.get(), 0);
        for (int i = 0; i < kFieldCount; ++i) s.ColumnInto(i + 1, block[n][i]);
        ++n;
    }
    s.Reset();
    blockUsed = n;
    blockFrom = from;
    // A short block reached the end of the table: it covers every row id after `from`.
    blockTo = n == size ? blockIds[n - 1] : std::numeric_limits<Bookmark>::max();
    blockSize = std::min(blockSize * 2, kBlockRows);
}

void DirectoryCursor::Impl::EndRead() noexcept {
    if (!readOpen) return;
    readOpen = false;
    if (sqlite3_get_autocommit(db)) return;
    commit.Reset();
    const int rc = sqlite3_step(commit.get());
    commit.Reset();
    if (rc != SQLITE_DONE) RollBack();
}

DirectoryCursor::WalkScope::WalkScope(DirectoryCursor& cursor) : cursor_(cursor) {
    Impl& d = *cursor_.impl_;
    if (d.walkDepth++ > 0) return;
    d.DropBlock();
    d.blockSize = kBlockRows;
    d.cachedRow = 0;  // the walk reads every listing from its own snapshot
}

DirectoryCursor::WalkScope::~WalkScope() {
    Impl& d = *cursor_.impl_;
    if (--d.walkDepth > 0) return;
    d.EndRead();
    d.DropBlock();
    d.cachedRow = 0;  // outside the walk the next read is fresh again
}

}  // namespace porvik
