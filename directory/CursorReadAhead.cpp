// DirectoryCursor's read-ahead of row blocks: inside a WalkScope the listings are read in
// blocks from one snapshot of the store.
#include <algorithm>
#include <limits>

#include "directory/CursorImpl.h"

namespace porvik {

using cursor_impl::kBlockRows;

const StoredRow* DirectoryCursor::Impl::ReadAhead(Bookmark id) {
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
    const auto size = static_cast<std::size_t>(blockSize);
    if (block.size() < size) {
        block.resize(size);
        blockIds.resize(size);
    }
    const std::size_t n = store->ReadBlock(from, size, blockIds, block);
    blockUsed = n;
    blockFrom = from;
    // A short block reached the end of the table: it covers every row id after `from`.
    blockTo = n == size ? blockIds[n - 1] : std::numeric_limits<Bookmark>::max();
    blockSize = std::min(blockSize * 2, kBlockRows);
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
