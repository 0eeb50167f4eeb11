// SitePublisher: the whole site in one step, after the check: every listing's page (the "Write
// Page" button's template, or the modern theme's), a fresh newsites.htm and porvik.txt, the
// support pages that are missing, and with a base URL sitemap.xml and robots.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "site/PublishCheck.h"
#include "site/SiteSettings.h"
#include "site/Sitemap.h"

namespace porvik {

struct PublishOptions {
    std::filesystem::path site = ".";  ///< the folder written into
    /// Publish even when the check finds errors, leaving the listings with errors out of the
    /// pages and newsites.htm.
    bool keepGoing = false;
    /// Told each pass of both walks (the check's, then the writing's): pass, total.
    std::function<void(std::int64_t pass, std::int64_t total)> progress;
    /// Given for this run (and remembered in the database once the site is written); when not
    /// given, the ones the database keeps (ReadSiteSettings) are used.
    std::optional<SiteTheme> theme;
    std::optional<std::string> baseUrl;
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
    SiteSettings settings;       ///< the theme and base URL the site was written with
    std::int64_t listPages = 0;  ///< modern theme: newsites.htm, newsites-2.htm, ...
    /// Modern theme: list pages of an earlier, longer list (newsites-N.htm beyond the last),
    /// left in place.
    std::vector<std::string> staleListPages;
    /// The support files written because they were missing (names inside the site folder).
    std::vector<std::string> supportFiles;
    SitemapReport sitemap;       ///< no files without a base URL
    bool robotsWritten = false;  ///< robots.txt was missing and is written
};

/// Checks the whole table, then, unless it found errors (or with keepGoing), writes into
/// `options.site`: sites/FILENO.htm for every listing without an error, in the classic theme byte
/// for byte the page of WriteListingPage (sites/ is created when missing), and newsites.htm
/// holding exactly the lines WriteListingPage appends, one per page, in the table's order,
/// replaced whole; in the modern theme its pages (ModernPages) and the list newsites.htm,
/// newsites-2.htm, ... A to Z. Then porvik.txt as WriteSearchIndex writes it (every listing), the
/// support files that are missing (WriteSupportFiles) and, with a base URL, sitemap.xml over
/// every page, the list and the search page, and robots.txt when missing. Never email.txt. Both
/// walks read one snapshot of the table; the cursor ends on the last listing. A theme or base
/// URL given is remembered once the site is written. A file whose bytes are already the new ones
/// is left untouched (OutputFile), so only what changed gets a new time (the sitemap's lastmod). A
/// base URL that BaseUrlRefusal refuses is refused (Kind::Usage) before anything is written.
/// Failures throw PorvikError naming the file; pages written before the failure stay, newsites.htm
/// and porvik.txt keep their previous content.
PublishReport PublishSite(DirectoryCursor& cursor, const PublishOptions& options);

/// The .htm files in `sites` whose name (less ".htm") `hasFileNumber` does not know as a FILENO
/// (file names, sorted): the pages that no listing has any more, which publishing names and
/// leaves in place. Temporary files (their names start with a dot) and anything that is not a
/// regular file are not pages.
std::vector<std::string> OrphanPages(const std::filesystem::path& sites,
                                     const std::function<bool(const std::string&)>& hasFileNumber);

/// "Published 91 pages, newsites.htm with 91 entries, porvik.txt with 91 listings in DIR;
/// 3 files written, 90 unchanged".
std::string PublishSummary(const PublishReport& report, const std::filesystem::path& site);

/// The lines of the report beyond the summary, for both the batch command and the window: the
/// support files written, the sitemap (or how to get one), robots.txt, stale list pages.
std::vector<std::string> PublishNotes(const PublishReport& report);

}  // namespace porvik
