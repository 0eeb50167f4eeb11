// SitePublisher: the check walk, then one walk that writes every page, newsites.htm and porvik.txt.
#include "site/SitePublisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "directory/TableWalk.h"
#include "files/OutputFile.h"
#include "files/PorvikError.h"
#include "site/ListingPage.h"
#include "site/ModernPages.h"
#include "site/SearchIndex.h"
#include "site/SupportPages.h"
#include "site/TextRules.h"

namespace porvik {

namespace {

// Publishes the site as a chain of steps: settle the theme and base URL, check the table, write
// pages, list and search index in one further walk, then add support files, sitemap and
// robots.txt, and store the settings last. PublishReport ties the steps together: the check's
// findings decide which listings the writing walk leaves out, and its counters and lists feed
// PublishSummary and PublishNotes. Both walks share one read scope, because the findings are
// looked up by pass number. The sitemap has to come after the pages, since it reads their
// modification times from disk.
void MakeSitesFolder(const std::filesystem::path& sites) {
    std::error_code ec;
    std::filesystem::create_directories(sites, ec);
    // The second test catches a path that exists but is no folder while ec is clear; ec has no
    // message then, so the text is supplied here.
    if (ec || !std::filesystem::is_directory(sites)) {
        throw PorvikError(PorvikError::Kind::File,
                          "Could not create the folder " + sites.string() + ": " +
                              (ec ? ec.message() : std::string("a file of that name is there")),
                          sites.string());
    }
}

// Callers commit a file before counting it. Each file adds to exactly one of the two counters.
void Count(const OutputFile& file, PublishReport& report) {
    ++(file.Unchanged() ? report.filesUnchanged : report.filesWritten);
}

/// The list pages newsites-N.htm beyond the last one written (an earlier, longer list left
/// them), sorted by N.
std::vector<std::string> StaleListPages(const std::filesystem::path& site, std::int64_t pages) {
    // The number is kept beside the name so that the sort is numeric: as plain text,
    // newsites-10.htm would come before newsites-9.htm.
    std::vector<std::pair<std::int64_t, std::string>> stale;
    std::error_code ec;
    // An empty path cannot be opened as a directory, so it is read as the current folder.
    const std::filesystem::path folder = site.empty() ? "." : site;
    // Errors end the loop quietly. A folder that cannot be opened gives an empty list, and a
    // failure midway keeps the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("newsites-") || !name.ends_with(".htm")) continue;
        // The prefix has 9 characters and the suffix 4, hence 13. For newsites-12.htm, 15
        // characters long, this takes 2 characters from position 9: "12". The two parts cannot
        // overlap, so the length never goes below zero.
        const std::string digits = name.substr(9, name.size() - 13);
        // At most nine digits keeps std::stoll in range. A leading zero is turned away, so
        // newsites-02.htm is not taken for page 2.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
            continue;
        const std::int64_t n = std::stoll(digits);
        // With 3 pages written, newsites-3.htm is current and newsites-4.htm is stale. The classic
        // theme reports 1 page, so there newsites-2.htm and above count as stale.
        if (n > pages) stale.emplace_back(n, name);
    }
    std::sort(stale.begin(), stale.end());
    std::vector<std::string> names;
    for (auto& [n, name] : stale) names.push_back(std::move(name));
    return names;
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> OrphanPages(const std::filesystem::path& sites,
                                     const std::function<bool(const std::string&)>& hasFileNumber) {
    std::vector<std::string> orphans;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sites, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test drops a bare ".htm" and guarantees that the substr below has a name left
        // to return.
        if (name.size() <= 4 || !name.ends_with(".htm") || name.starts_with('.')) continue;
        // A separate error code, because the loop stops when ec is set: an entry whose type cannot
        // be read is skipped and the scan goes on.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        // A12.htm is looked up as "A12".
        if (!hasFileNumber(name.substr(0, name.size() - 4))) orphans.push_back(name);
    }
    std::sort(orphans.begin(), orphans.end());
    return orphans;
}

PublishReport PublishSite(DirectoryCursor& cursor, const PublishOptions& options) {
    PublishReport report(options.site);
    // NormalBaseUrl below only tidies the text and refuses nothing, so a given URL has to be
    // checked first.
    if (options.baseUrl) {
        if (const std::string refusal = BaseUrlRefusal(*options.baseUrl); !refusal.empty())
            throw PorvikError(PorvikError::Kind::Usage, "Refused: " + refusal + ".",
                              *options.baseUrl);
    }
    report.settings = ReadSiteSettings(cursor);
    if (options.theme) report.settings.theme = *options.theme;
    if (options.baseUrl) report.settings.baseUrl = NormalBaseUrl(*options.baseUrl);
    const bool modern = report.settings.theme == SiteTheme::Modern;
    const std::string& baseUrl = report.settings.baseUrl;
    report.check.SetTheme(report.settings.theme);
    // The pages written, for the sitemap: the modern list holds them; the classic theme keeps
    // their FILENOs here (without titles), as compact as the list.
    ListEntries list;
    ListEntries published;
    {
        // One read transaction for both walks: the pages are written from the table the check
        // saw.
        DirectoryCursor::WalkScope snapshot(cursor);
        CheckSite(cursor, report.check, options.progress);
        // Leaves with report.written still false, before the sites folder is made and before the
        // given settings are stored.
        if (!report.check.Errors().empty() && !options.keepGoing) return report;

        const std::filesystem::path sites = InFolder(options.site, "sites");
        MakeSitesFolder(sites);
        // Stays empty in the modern theme, whose newsites.htm can only be written after the walk,
        // once the list is sorted. The uses of it below are all on the classic branch.
        std::optional<OutputFile> newsites;
        if (!modern)
            newsites.emplace(InFolder(options.site, "newsites.htm"), OutputFile::Mode::Replace);
        OutputFile index(InFolder(options.site, "porvik.txt"), OutputFile::Mode::Replace);
        // NormalBaseUrl leaves no slash at the end, so joining gives a single one. Without a base
        // URL this stays empty instead of becoming a bare "/sites/".
        const std::string folderUrl = baseUrl.empty() ? std::string() : baseUrl + "/sites/";
        const std::int64_t count = BeginWholeTableWalk(cursor);
        if (modern) list.Reserve(static_cast<std::size_t>(count));
        VisitEachListing(cursor, count, [&](std::int64_t pass) {
            if (options.progress) options.progress(pass, count);
            const Listing& listing = cursor.Current();
            // The pass number is the link to the check walk. It names the same listing only as
            // long as both walks see the same rows in the same order, which is why they share the
            // snapshot.
            if (!report.check.HasError(pass)) {
                const std::string_view fileno = TextOf(listing, FILENO);
                OutputFile page(PageFilePath(options.site, fileno), OutputFile::Mode::Replace);
                if (modern) {
                    PutModernListingPage(listing, folderUrl, page);
                } else {
                    PutListingPage(listing, page);
                }
                page.Commit();
                Count(page, report);
                ++report.pages;
                if (modern) {
                    list.Add(ListingTitle(listing), fileno);
                } else {
                    PutListingNewSitesEntry(listing, *newsites);
                }
                ++report.entries;
                // Only the sitemap needs these file numbers, so they are gathered only when there
                // is a base URL; the modern theme has them in its list already.
                if (!baseUrl.empty() && !modern) published.Add({}, fileno);
            }
            // Outside the error test, so a listing with an error is still indexed. With keepGoing,
            // 91 listings of which 2 have errors give 89 pages and 91 index lines.
            PutIndexLine(listing, index);
            ++report.indexLines;
        });
        index.Commit();
        Count(index, report);
        if (modern) {
            // Entries were added in table order, so sorting has to come before the list is cut
            // into pages. The sitemap later reads the same sorted order.
            list.Sort();
            const std::size_t pages = ListPageCount(list.size());
            for (std::size_t p = 1; p <= pages; ++p) {
                OutputFile file(InFolder(options.site, ListPageName(p)), OutputFile::Mode::Replace);
                PutModernListPage(list, p, pages, file);
                file.Commit();
                Count(file, report);
            }
            report.listPages = static_cast<std::int64_t>(pages);
        } else {
            newsites->Commit();
            Count(*newsites, report);
            report.listPages = 1;
        }
        report.written = true;
        // Asks for the file numbers the check gathered, not for the pages written in this run.
        report.stalePages = OrphanPages(
            sites, [&](const std::string& fileno) { return report.check.HasFileNumber(fileno); });
    }
    // Needs report.listPages, which both theme branches above have set by now.
    report.staleListPages = StaleListPages(options.site, report.listPages);
    report.supportFiles = WriteSupportFiles(options.site);
    if (!baseUrl.empty()) {
        // The list pages, the search page, then every page written: of the sorted list in the
        // modern theme, of the FILENOs kept for it in the classic one.
        const std::size_t fixed = static_cast<std::size_t>(report.listPages) + 1;
        SitemapPaths paths;
        paths.count = fixed + (modern ? list.size() : published.size());
        // WriteSitemap calls this more than once for an index, so the answer must not change
        // between calls. It captures by reference, so the lists have to stay unchanged until
        // WriteSitemap returns.
        paths.path = [&](std::size_t i) {
            // With 3 list pages, fixed is 4: indexes 0 to 2 give list pages 1 to 3, index 3 the
            // search page, and index 4 the first listing, entry 0 of the list.
            if (i + 1 < fixed) return "sites/" + ListPageName(i + 1);
            if (i + 1 == fixed) return std::string("dranovex/index.htm");
            std::string path = "sites/";
            AppendUrlSegment(path,
                             modern ? list.FileNumber(i - fixed) : published.FileNumber(i - fixed));
            path += ".htm";
            return path;
        };
        report.sitemap = WriteSitemap(options.site, baseUrl, paths);
        // The sitemap code keeps its own counters, so they are added here to make the totals cover
        // its files too.
        report.filesWritten += report.sitemap.written;
        report.filesUnchanged += report.sitemap.unchanged;
        report.robotsWritten = WriteRobotsWhenMissing(options.site, baseUrl);
    }
    // Comes last, so a run that throws earlier stores nothing. It passes the options rather than
    // report.settings, so a setting that was not given is left as it is in the database.
    RememberSiteSettings(cursor, options.theme, options.baseUrl);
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

namespace porvik {

std::vector<std::string> PublishNotes(const PublishReport& report) {
    std::vector<std::string> notes;
    // A run stopped by the check has no sitemap either, and the note about a missing base URL
    // would mislead there.
    if (!report.written) return notes;
    if (!report.supportFiles.empty()) {
        std::string line = "Written because they were missing:";
        for (const std::string& name : report.supportFiles) line += " " + name;
        notes.push_back(line);
    }
    if (report.settings.theme == SiteTheme::Modern) {
        notes.push_back(
            "Theme modern: the list of all listings A to Z in " +
            Counted(report.listPages, "page", "pages") +
            (report.listPages > 1 ? " (newsites.htm, newsites-2.htm, ...)" : " (newsites.htm)"));
    }
    if (report.settings.baseUrl.empty()) {
        notes.push_back(
            "No sitemap.xml: no base URL is set (publish once with --base-url URL, the address "
            "the site is served at; it is remembered)");
    } else {
        std::string line = "sitemap.xml with " +
                           Counted(report.sitemap.addresses, "address", "addresses") + " under " +
                           report.settings.baseUrl;
        // The files list includes the index itself, so three urlset files make a size of 4 and the
        // note says 3. A size of 1 is a single sitemap without an index.
        if (report.sitemap.files.size() > 1)
            line +=
                " (an index over " + std::to_string(report.sitemap.files.size() - 1) + " files)";
        notes.push_back(line);
        if (report.robotsWritten) notes.push_back("robots.txt written (it was missing)");
    }
    for (const std::string& page : report.staleListPages)
        notes.push_back("The list page " + page +
                        " is left over from a longer list; it was left "
                        "in place");
    return notes;
}

}  // namespace porvik
