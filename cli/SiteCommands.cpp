// SiteCommands: the handlers of `porvik publish`, `porvik check` and `porvik deploy`, and their
// reports.
#include "cli/SiteCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "cli/BatchCommands.h"
#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"
#include "site/LinkCheck.h"
#include "site/PublishCheck.h"
#include "site/SearchIndex.h"
#include "site/SitePublisher.h"
#include "site/SiteSettings.h"
#include "tools/SiteDeploy.h"

namespace porvik {

namespace {

/// check --links: the addresses that lead nowhere, then the counts.
int CheckLinksOf(DirectoryCursor& cursor, const std::filesystem::path& site, bool quiet,
                 std::ostream& out) {
    const LinkReport report = CheckLinks(site, ReadSiteSettings(cursor).baseUrl);
    if (!quiet) {
        for (const LinkFinding& f : report.findings) out << LinkFindingLine(f) << "\n";
    }
    // Only 1 takes the singular, so none reads "0 addresses lead to no file, of 240 addresses in
    // 12 pages".
    const auto counted = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    out << counted(static_cast<std::int64_t>(report.findings.size()), "address leads",
                   "addresses lead")
        << " to no file, of " << counted(report.addresses, "address", "addresses") << " in "
        << counted(report.pages, "page", "pages") << "\n"
        << std::flush;
    // --quiet hides the lines but not the result: one finding is enough for exit 1.
    return report.findings.empty() ? 0 : 1;
}

/// The check's findings and counts are its output, so they go to `out` (standard output). The
/// warnings, listed after the errors, wait in an unnamed temporary file, not in memory: a large
/// directory may have tens of thousands.
int CheckOn(DirectoryCursor& cursor, const std::filesystem::path& site, bool quiet, Operator& op,
            std::ostream& out) {
    const SiteSettings settings = ReadSiteSettings(cursor);
    SiteCheck check(site, SiteCheck::WarningMode::Count);
    check.SetTheme(settings.theme);
    // With --quiet there is no file and the pointer stays null, for which unique_ptr does not call
    // fclose. Otherwise closing the file also removes it, on every way out, exceptions included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool(quiet ? nullptr : std::tmpfile(),
                                                                &std::fclose);
    if (!quiet && !spool)
        throw PorvikError(PorvikError::Kind::File, "No temporary file for the check's warnings: " +
                                                       std::string(std::strerror(errno)));
    if (spool) {
        check.OnWarning([&spool](const PublishFinding& f) {
            const std::string line = FindingLine(f) + "\n";
            // A failed write is not looked at here: the stream keeps its error flag, and ferror
            // finds it once the check is over.
            std::fwrite(line.data(), 1, line.size(), spool.get());
        });
    }
    CheckSite(cursor, check,
              [&op](std::int64_t pass, std::int64_t total) { op.ReportProgress(pass, total); });
    op.EndProgress();  // the findings follow on their own lines
    if (!quiet) {
        for (const PublishFinding& f : check.Errors()) out << FindingLine(f) << "\n";
        // The flush brings out a full disk that buffering had hidden, and ferror any earlier
        // failed write. The seek goes back to the start and is also what C requires between
        // writing a stream and reading it.
        if (std::fflush(spool.get()) != 0 || std::ferror(spool.get()) ||
            std::fseek(spool.get(), 0, SEEK_SET) != 0)
            throw PorvikError(PorvikError::Kind::File, "The check's warnings could not be kept: " +
                                                           std::string(std::strerror(errno)));
        // Copies in blocks of 65,536 bytes until fread returns 0: 150,000 bytes of warnings go out
        // as 65,536, 65,536 and 18,928.
        char block[1 << 16];
        while (const std::size_t n = std::fread(block, 1, sizeof block, spool.get()))
            out.write(block, static_cast<std::streamsize>(n));
        // Written straight to `out`, not through the check, so this line changes neither the
        // counts below nor the exit code.
        if (settings.baseUrl.empty())
            out << "site: warning: no base URL is set, so publish writes no sitemap.xml for "
                   "search engines (publish once with --base-url URL)\n";
    }
    out << CheckCounts(check) << "\n" << std::flush;
    // Warnings alone leave the exit code at 0.
    return check.Errors().empty() ? 0 : 1;
}

int PublishOn(DirectoryCursor& cursor, const PublishOptions& given, Operator& op,
              std::ostream& err) {
    // A copy, because `given` is const and the progress callback has to be added; the callback
    // refers to `op`, which outlives the call.
    PublishOptions options = given;
    options.progress = [&op](std::int64_t pass, std::int64_t total) {
        op.ReportProgress(pass, total);
    };
    const PublishReport report = PublishSite(cursor, options);
    op.EndProgress();  // the findings follow on their own lines
    const SiteCheck& check = report.check;
    // Printed whether or not anything was written, so the errors stand above the sentence that
    // says what became of them.
    for (const PublishFinding& f : check.Errors()) err << FindingLine(f) << "\n";
    if (!report.written) {
        err << "Nothing was written: " << CheckCounts(check)
            << ". Mend them, or publish with --keep-going to leave those listings out.\n"
            << std::flush;
        return 1;
    }
    // Past the return above the site was written, so errors here belong to listings that were left
    // out.
    if (!check.Errors().empty()) {
        err << "Left out of the pages and newsites.htm: "
            << ListingsText(check.ListingsWithErrors())
            << " with errors (porvik.txt keeps every listing).\n";
    }
    for (const std::string& page : report.stalePages) {
        err << "No listing has the page sites/" << ShownWithControls(page)
            << " any more; it was left in place.\n";
    }
    // Only the number is shown; the texts of the warnings are left to the check command.
    if (check.WarningCount() > 0) {
        err << check.WarningCount() << (check.WarningCount() == 1 ? " warning" : " warnings")
            << " (porvik check lists them).\n";
    }
    err << PublishSummary(report, options.site) << "\n";
    for (const std::string& note : PublishNotes(report)) err << note << ".\n";
    err << std::flush;
    return 0;
}

}  // namespace

int RunCheck(CommandRun& run) {
    // --links replaces the usual check rather than adding to it, so the exit code then speaks of
    // addresses alone.
    if (run.line.Has("--links"))
        return CheckLinksOf(*run.cursor, run.line.Value("--site", "."), run.line.Has("--quiet"),
                            run.out);
    return CheckOn(*run.cursor, run.line.Value("--site", "."), run.line.Has("--quiet"), run.op,
                   run.out);
}

int RunDeploy(CommandRun& run) {
    DeployOptions options;
    options.site = run.line.Value("--site", ".");
    options.dryRun = run.line.Has("--dry-run");
    options.deleteOrphans = run.line.Has("--delete-orphans");
    options.destination = run.line.operands.at(0);
    // Flushed after each line, so that a long transfer shows its progress even when the output
    // goes to a pipe.
    options.output = [&run](const std::string& line) { run.out << line << "\n" << std::flush; };
    // A failed rsync throws here, so the orphans and the summary below are reported only for a run
    // that succeeded.
    const DeployReport report = DeploySite(*run.cursor, options);
    // With --delete-orphans the sentence "it was not deleted there" would not fit, so the list is
    // skipped.
    if (!options.deleteOrphans) {
        for (const std::string& page : report.orphans) {
            run.err << "No listing has the page sites/" << ShownWithControls(page)
                    << " any more; it was not deleted there.\n";
        }
    }
    run.err << DeploySummary(report, options) << "\n" << std::flush;
    return 0;
}

int RunPublish(CommandRun& run) {
    PublishOptions options;
    options.site = run.line.Value("--site", ".");
    options.keepGoing = run.line.Has("--keep-going");
    // Theme and address are set only when given. Unset, they tell PublishSite that the command
    // line chose nothing, which differs from choosing a default.
    if (run.line.Has("--theme")) options.theme = ThemeNamed(run.line.Value("--theme"));
    if (run.line.Has("--base-url")) options.baseUrl = run.line.Value("--base-url");
    return PublishOn(*run.cursor, options, run.op, run.err);
}

// The earlier values are ignored, as `once` allows a single --base-url; the parameter is there to
// fit OptionForm::check.
std::string CheckBaseUrlOption(const std::string& value, const std::vector<std::string>&) {
    return BaseUrlRefusal(value);
}

}  // namespace porvik
