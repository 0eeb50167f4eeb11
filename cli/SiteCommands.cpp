// SiteCommands: the handlers of `porvik publish` and `porvik check`, and their reports.
#include "cli/SiteCommands.h"

#include <ostream>

#include "cli/BatchCommands.h"
#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "files/ShownText.h"
#include "site/PublishCheck.h"
#include "site/SearchIndex.h"
#include "site/SitePublisher.h"

namespace porvik {

namespace {

/// The check's findings and counts are its output, so they go to `out` (standard output).
int CheckOn(DirectoryCursor& cursor, const std::filesystem::path& site, bool quiet, Operator& op,
            std::ostream& out) {
    SiteCheck check(site, SiteCheck::WarningMode::Keep);
    CheckSite(cursor, check,
              [&op](std::int64_t pass, std::int64_t total) { op.ReportProgress(pass, total); });
    op.EndProgress();  // the findings follow on their own lines
    if (!quiet) {
        for (const PublishFinding& f : check.Errors()) out << FindingLine(f) << "\n";
        for (const PublishFinding& f : check.Warnings()) out << FindingLine(f) << "\n";
    }
    out << CheckCounts(check) << "\n" << std::flush;
    return check.Errors().empty() ? 0 : 1;
}

int PublishOn(DirectoryCursor& cursor, const PublishOptions& given, Operator& op,
              std::ostream& err) {
    PublishOptions options = given;
    options.progress = [&op](std::int64_t pass, std::int64_t total) {
        op.ReportProgress(pass, total);
    };
    const PublishReport report = PublishSite(cursor, options);
    op.EndProgress();  // the findings follow on their own lines
    const SiteCheck& check = report.check;
    for (const PublishFinding& f : check.Errors()) err << FindingLine(f) << "\n";
    if (!report.written) {
        err << "Nothing was written: " << CheckCounts(check)
            << ". Mend them, or publish with --keep-going to leave those listings out.\n"
            << std::flush;
        return 1;
    }
    if (!check.Errors().empty()) {
        err << "Left out of the pages and newsites.htm: "
            << ListingsText(check.ListingsWithErrors())
            << " with errors (porvik.txt keeps every listing).\n";
    }
    for (const std::string& page : report.stalePages) {
        err << "No listing has the page sites/" << ShownWithControls(page)
            << " any more; it was left in place.\n";
    }
    if (check.WarningCount() > 0) {
        err << check.WarningCount() << (check.WarningCount() == 1 ? " warning" : " warnings")
            << " (porvik check lists them).\n";
    }
    err << PublishSummary(report, options.site) << "\n" << std::flush;
    return 0;
}

}  // namespace

int RunCheck(CommandRun& run) {
    return CheckOn(*run.cursor, run.line.Value("--site", "."), run.line.Has("--quiet"), run.op,
                   run.out);
}

int RunPublish(CommandRun& run) {
    PublishOptions options;
    options.site = run.line.Value("--site", ".");
    options.keepGoing = run.line.Has("--keep-going");
    return PublishOn(*run.cursor, options, run.op, run.err);
}

}  // namespace porvik
