// CopyListings: the source walked in one snapshot into the destination's appender, the deleted
// listings after them, then one commit.
#include "tools/CopyListings.h"

#include <filesystem>

#include "directory/ListingAppender.h"
#include "directory/OpenStore.h"
#include "directory/TableWalk.h"
#include "files/PorvikError.h"

namespace porvik {

namespace {

// Copies the listings and deleted listings of one directory database into another, refusing a copy
// onto itself. The destination is opened only after that check, and one that already holds
// listings is refused unless appending was asked for. Listings pass one at a time from the source
// cursor to the appender, and a single commit comes last.
bool SameDatabase(const DirectoryCursor& source, const std::string& destination) {
    if (source.DatabaseName() == destination) return true;
    // A server database or a source without a path has no file to compare, so only the equal names
    // above count.
    if (IsServerDatabase(destination) || source.DatabasePath().empty()) return false;
    std::error_code ec;
    // Catches one file reached by two different paths. With the error code passed, a failure such
    // as a missing destination gives false instead of an exception.
    return std::filesystem::equivalent(source.DatabasePath(), destination, ec);
}

}  // namespace

CopySummary CopyListings(DirectoryCursor& source, const std::string& destination, bool append,
                         Operator& op) {
    if (SameDatabase(source, destination))
        throw PorvikError(PorvikError::Kind::Usage,
                          "The destination " + destination + " is the database copied from.",
                          destination);
    ListingAppender target{std::filesystem::path(destination)};
    CopySummary summary;
    summary.before = target.ExistingCount();
    if (summary.before > 0 && !append)
        throw PorvikError(PorvikError::Kind::Data,
                          "The destination " + destination + " already holds " +
                              ListingsText(summary.before) +
                              "; nothing was copied (--append adds these after them).",
                          destination);
    {
        // The scope covers the walk alone and ends before the deleted listings are read.
        DirectoryCursor::WalkScope walk(source);
        const std::int64_t count = BeginWholeTableWalk(source);
        VisitEachListing(source, count, [&](std::int64_t pass) {
            target.Append(source.Current());
            op.ReportProgress(pass, count);
        });
        summary.listings = count;
    }
    // Oldest first, so that the destination lists them newest first as the source does.
    const std::vector<DeletedListing> kept = source.DeletedListings();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) target.AppendDeleted(*it);
    summary.deleted = static_cast<std::int64_t>(kept.size());
    // An exception in any step above leaves the function before this commit.
    target.Commit();
    return summary;
}

}  // namespace porvik
