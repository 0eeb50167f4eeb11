// SitePublisher: the check walk, then one walk that writes every page, newsites.htm and porvik.txt.
#include "site/SitePublisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "directory/TableWalk.h"
#include "files/OutputFile.h"
#include "files/PorvikError.h"
#include "site/ListingPage.h"
#include "site/SearchIndex.h"
#include "site/TextRules.h"

namespace porvik {

namespace {

void MakeSitesFolder(const std::filesystem::path& sites) {
    std::error_code ec;
    std::filesystem::create_directories(sites, ec);
    if (ec || !std::filesystem::is_directory(sites)) {
        throw PorvikError(PorvikError::Kind::File,
                          "Could not create the folder " + sites.string() + ": " +
                              (ec ? ec.message() : std::string("a file of that name is there")),
                          sites.string());
    }
}

/// The .htm files in `sites` whose name no listing has as FILENO. Temporary files (their names
/// start with a dot) and anything that is not a regular file are not pages.
std::vector<std::string> StalePages(const std::filesystem::path& sites, const SiteCheck& check) {
    std::vector<std::string> stale;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sites, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 4 || !name.ends_with(".htm") || name.starts_with('.')) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (!check.HasFileNumber(name.substr(0, name.size() - 4))) stale.push_back(name);
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

void Count(const OutputFile& file, PublishReport& report) {
    ++(file.Unchanged() ? report.filesUnchanged : report.filesWritten);
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

PublishReport PublishSite(DirectoryCursor& cursor, const PublishOptions& options) {
    PublishReport report(options.site);
    // One read transaction for both walks: the pages are written from the table the check saw.
    DirectoryCursor::WalkScope snapshot(cursor);
    CheckSite(cursor, report.check, options.progress);
    if (!report.check.Errors().empty() && !options.keepGoing) return report;

    const std::filesystem::path sites = InFolder(options.site, "sites");
    MakeSitesFolder(sites);
    OutputFile newsites(InFolder(options.site, "newsites.htm"), OutputFile::Mode::Replace);
    OutputFile index(InFolder(options.site, "porvik.txt"), OutputFile::Mode::Replace);
    const std::int64_t count = BeginWholeTableWalk(cursor);
    VisitEachListing(cursor, count, [&](std::int64_t pass) {
        if (options.progress) options.progress(pass, count);
        const Listing& listing = cursor.Current();
        if (!report.check.HasError(pass)) {
            OutputFile page(PageFilePath(options.site, TextOf(listing, FILENO)),
                            OutputFile::Mode::Replace);
            PutListingPage(listing, page);
            page.Commit();
            Count(page, report);
            ++report.pages;
            PutListingNewSitesEntry(listing, newsites);
            ++report.entries;
        }
        PutIndexLine(listing, index);
        ++report.indexLines;
    });
    index.Commit();
    Count(index, report);
    newsites.Commit();
    Count(newsites, report);
    report.written = true;
    report.stalePages = StalePages(sites, report.check);
    return report;
}

std::string PublishSummary(const PublishReport& report, const std::filesystem::path& site) {
    return "Published " + Counted(report.pages, "page", "pages") + ", newsites.htm with " +
           Counted(report.entries, "entry", "entries") + ", porvik.txt with " +
           Counted(report.indexLines, "listing", "listings") + " in " + site.string() + "; " +
           Counted(report.filesWritten, "file", "files") + " written, " +
           std::to_string(report.filesUnchanged) + " unchanged";
}

}  // namespace porvik
