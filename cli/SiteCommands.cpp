// SiteCommands: `porvik publish` and `porvik check`, their options and their reports.
#include "cli/SiteCommands.h"

#include <ostream>
#include <string_view>

#include "directory/Listing.h"
#include "files/ShownText.h"
#include "site/PublishCheck.h"
#include "site/SearchIndex.h"
#include "site/SitePublisher.h"

namespace porvik {

namespace {

struct SiteArguments {
    std::filesystem::path site = ".";
    bool keepGoing = false;
    bool quiet = false;
};

/// Reads the arguments; the first usage error goes to `error`.
SiteArguments ReadSiteArguments(const std::string& command,
                                const std::vector<std::string>& arguments, std::string& error) {
    SiteArguments read;
    bool siteGiven = false;
    bool keepGoingGiven = false;
    bool quietGiven = false;
    const auto fail = [&error](std::string message) {
        if (error.empty()) error = std::move(message);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (word == "--site" || word.starts_with("--site=")) {
            std::string_view dir;
            if (word != "--site") {
                dir = word.substr(word.find('=') + 1);
            } else if (i + 1 < arguments.size()) {
                dir = arguments[++i];
            }
            if (dir.empty()) fail(command + ": --site needs a DIR");
            if (siteGiven) fail(command + ": --site is given more than once");
            siteGiven = true;
            read.site = dir;
        } else if (word == "--keep-going" && command == "publish") {
            if (keepGoingGiven) fail(command + ": --keep-going is given more than once");
            keepGoingGiven = read.keepGoing = true;
        } else if (word == "--quiet" && command == "check") {
            if (quietGiven) fail(command + ": --quiet is given more than once");
            quietGiven = read.quiet = true;
        } else if (word.starts_with('-')) {
            fail(command + " does not take the option \"" + std::string(word) + "\"");
        } else {
            fail(command + " takes no arguments, but \"" + std::string(word) + "\" follows");
        }
    }
    return read;
}

/// The check's findings and counts are its output, so they go to `out` (standard output).
int RunCheck(const SiteArguments& args, DirectoryCursor& cursor, Operator& op, std::ostream& out) {
    SiteCheck check(args.site, SiteCheck::WarningMode::Keep);
    CheckSite(cursor, check,
              [&op](std::int64_t pass, std::int64_t total) { op.ReportProgress(pass, total); });
    op.EndProgress();  // the findings follow on their own lines
    if (!args.quiet) {
        for (const PublishFinding& f : check.Errors()) out << FindingLine(f) << "\n";
        for (const PublishFinding& f : check.Warnings()) out << FindingLine(f) << "\n";
    }
    out << CheckCounts(check) << "\n" << std::flush;
    return check.Errors().empty() ? 0 : 1;
}

int RunPublish(const SiteArguments& args, DirectoryCursor& cursor, Operator& op,
               std::ostream& err) {
    PublishOptions options;
    options.site = args.site;
    options.keepGoing = args.keepGoing;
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
    err << PublishSummary(report, args.site) << "\n" << std::flush;
    return 0;
}

}  // namespace

bool IsSiteCommand(const std::string& command) {
    return command == "publish" || command == "check";
}

bool IsSiteOption(const std::string& command, const std::string& word) {
    if (!IsSiteCommand(command)) return false;
    return word == "--site" || word.starts_with("--site=") || word == "--keep-going" ||
           word == "--quiet";
}

bool SiteOptionTakesValue(const std::string& word) {
    return word == "--site";
}

std::string CheckSiteCommand(const std::string& command,
                             const std::vector<std::string>& arguments) {
    std::string error;
    ReadSiteArguments(command, arguments, error);
    return error;
}

std::string SiteCommandsUsage() {
    return "  publish [--site DIR] [--keep-going]\n"
           "                       check, then write the whole site into DIR (default: the\n"
           "                       current folder): sites/FILENO.htm for every listing in the\n"
           "                       Write Page button's template (sites/ is made when missing),\n"
           "                       newsites.htm afresh with a line for each page, porvik.txt;\n"
           "                       never email.txt. When the check finds errors nothing is\n"
           "                       written, unless --keep-going leaves those listings out of\n"
           "                       the pages and newsites.htm\n"
           "  check [--site DIR] [--quiet]\n"
           "                       list what would publish badly into DIR, one line per\n"
           "                       finding (position, FILENO, field), errors first; --quiet\n"
           "                       prints only the counts; exit 1 when there is an error\n";
}

int RunSiteCommand(const std::string& command, const std::vector<std::string>& arguments,
                   DirectoryCursor& cursor, Operator& op, std::ostream& err, std::ostream& out) {
    std::string error;
    const SiteArguments args = ReadSiteArguments(command, arguments, error);
    if (command == "check") return RunCheck(args, cursor, op, out);
    return RunPublish(args, cursor, op, err);
}

}  // namespace porvik
