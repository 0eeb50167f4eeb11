// SitePublisher: the whole site in one step, after the check: every listing's page (the "Write
// Page" button's template), a fresh newsites.htm and porvik.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "site/PublishCheck.h"

namespace porvik {

struct PublishOptions {
    std::filesystem::path site = ".";  ///< the folder written into
    /// Publish even when the check finds errors, leaving the listings with errors out of the
    /// pages and newsites.htm.
    bool keepGoing = false;
    /// Told each pass of both walks (the check's, then the writing's): pass, total.
    std::function<void(std::int64_t pass, std::int64_t total)> progress;
};

struct PublishReport {
    explicit PublishReport(const std::filesystem::path& site)
        : check(site, SiteCheck::WarningMode::Count) {}

    SiteCheck check;       ///< the check's findings (warnings only counted)
    bool written = false;  ///< false when errors stopped it: nothing was written
    std::int64_t pages = 0;
    std::int64_t entries = 0;     ///< lines of newsites.htm
    std::int64_t indexLines = 0;  ///< lines of porvik.txt
    /// Files replaced (or made), and files that already held exactly their new bytes and were
    /// left untouched: pages, newsites.htm and porvik.txt together.
    std::int64_t filesWritten = 0;
    std::int64_t filesUnchanged = 0;
    /// Pages in sites/ that no listing has (file names, sorted); they are left in place.
    std::vector<std::string> stalePages;
};

/// Checks the whole table, then, unless it found errors (or with keepGoing), writes into
/// `options.site`: sites/FILENO.htm for every listing without an error, byte for byte the page of
/// WriteListingPage (sites/ is created when missing); newsites.htm holding exactly the lines
/// WriteListingPage appends, one per page, in the table's order, replaced whole; porvik.txt as
/// WriteSearchIndex writes it (every listing). A file whose bytes are already the new ones is left
/// untouched (OutputFile), so only what changed gets a new time. Never email.txt. Both walks read
/// one snapshot of the table; the cursor ends on the last listing. Failures throw PorvikError
/// naming the file; pages written before the failure stay, newsites.htm and porvik.txt keep their
/// previous content.
PublishReport PublishSite(DirectoryCursor& cursor, const PublishOptions& options);

/// "Published 91 pages, newsites.htm with 91 entries, porvik.txt with 91 listings in DIR;
/// 3 files written, 90 unchanged".
std::string PublishSummary(const PublishReport& report, const std::filesystem::path& site);

}  // namespace porvik
