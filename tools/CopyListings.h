// CopyListings: every listing, in order, and the deleted listings of one database copied into
// another (file to server, server to file, file to file), in one transaction.
#pragma once

#include <cstdint>
#include <string>

#include "directory/DirectoryCursor.h"
#include "directory/Operator.h"

namespace porvik {

struct CopySummary {
    std::int64_t listings = 0;  ///< copied into the table porvik
    std::int64_t deleted = 0;   ///< copied into porvik_deleted
    std::int64_t before = 0;    ///< listings the destination held already (with append)
};

/// Copies the listings of `source` (one snapshot, in order) and its deleted listings (with
/// their times) to the database `destination` (a file, created when missing, or a server URI,
/// its tables created when missing). A destination that already holds listings is refused
/// unless `append`; so is the source itself. All or nothing: after any failure the
/// destination is as it was. Reports progress once per listing.
CopySummary CopyListings(DirectoryCursor& source, const std::string& destination, bool append,
                         Operator& op);

}  // namespace porvik
