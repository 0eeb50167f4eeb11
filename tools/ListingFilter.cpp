// ListingFilter: one folded text for the whole table, searched with memmem; a match is mapped to
// its listing, and the search goes on after that listing's text.
#include "tools/ListingFilter.h"

#include <string.h>

#include <algorithm>

#include "directory/ListingStore.h"
#include "tools/TextCase.h"

namespace porvik {

namespace {

/// Ends each folded field: a byte no text the operator types holds, so a match stays inside
/// one field.
constexpr char kFieldEnd = '\x1F';
/// Rows read from the store at a time.
constexpr std::size_t kBlockRows = 1024;

}  // namespace

ListingFilter ListingFilter::Read(DirectoryCursor& cursor) {
    ListingStore& store = cursor.Store();
    ListingFilter filter;
    std::vector<ListingStore::RowId> ids(kBlockRows);
    std::vector<StoredRow> rows(kBlockRows);
    struct EndSnapshot {
        ListingStore& store;
        ~EndSnapshot() { store.EndSnapshot(); }
    } end{store};
    ListingStore::RowId from = 0;
    for (;;) {
        const std::size_t n = store.ReadBlock(from, kBlockRows, ids, rows);
        for (std::size_t i = 0; i < n; ++i) filter.Add(ids[i], rows[i].listing);
        if (n < kBlockRows) break;
        from = ids[n - 1] + 1;
    }
    return filter;
}

void ListingFilter::Add(DirectoryCursor::Bookmark bookmark, const Listing& listing) {
    Row row;
    row.bookmark = bookmark;
    for (std::size_t i = 0; i < kListShownFields.size(); ++i)
        row.shown[i] = listing[kListShownFields[i]].value_or("");
    rows_.push_back(std::move(row));
    for (const int field : kListSearchedFields) {
        if (const FieldValue& v = listing[field]) folded_ += SearchFolded(*v);
        folded_ += kFieldEnd;
    }
    ends_.push_back(folded_.size());
}

ListingFilter::Matches ListingFilter::Find(std::string_view text, std::size_t limit) const {
    Matches m;
    const std::string needle = SearchFolded(text);
    if (needle.empty()) {
        m.count = rows_.size();
        for (std::size_t i = 0; i < rows_.size() && i < limit; ++i) m.rows.push_back(i);
        return m;
    }
    const char* const base = folded_.data();
    std::size_t at = 0;
    std::size_t row = 0;
    while (at < folded_.size()) {
        const void* hit = memmem(base + at, folded_.size() - at, needle.data(), needle.size());
        if (!hit) break;
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        // The listing whose text holds the match: the first whose end lies past it.
        row = static_cast<std::size_t>(
            std::upper_bound(ends_.begin() + static_cast<std::ptrdiff_t>(row), ends_.end(),
                             offset) -
            ends_.begin());
        ++m.count;
        if (m.rows.size() < limit) m.rows.push_back(row);
        at = ends_[row];  // one match is enough for a listing
    }
    return m;
}

}  // namespace porvik
