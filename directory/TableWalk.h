// TableWalk: the fixed whole-table walk (MoveLast, MoveFirst, then MoveNext) of every command that
// visits each listing.
#pragma once

#include <cstdint>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// First step of the whole-table walk: MoveLast, then MoveFirst (both skipped on an empty
/// table), then the number of listings to visit. The cursor stands on the first listing.
/// Callers open a DirectoryCursor::WalkScope around the whole walk (and close it before any
/// dialog), so the listings are read ahead from one snapshot of the table.
inline std::int64_t BeginWholeTableWalk(DirectoryCursor& cursor) {
    if (cursor.RecordCount() == 0) return 0;
    cursor.MoveLast();
    cursor.MoveFirst();
    return cursor.RecordCount();
}

/// Rest of the walk: `visit(pass)` for passes 1 to `count`, each on the current listing, with
/// MoveNext after every listing but the last, so the cursor ends on the last listing.
template <class Visit>
void VisitEachListing(DirectoryCursor& cursor, std::int64_t count, Visit&& visit) {
    for (std::int64_t pass = 1; pass <= count; ++pass) {
        visit(pass);
        if (pass < count) cursor.MoveNext();
    }
}

}  // namespace porvik
