// frmPorvik's File > Publish Site: the check in a list, then on confirmation the whole site,
// its report, and the offer to deploy to the destination deployed to before.
#include <QDir>
#include <optional>
#include <string>

#include "editor/frmPorvik.h"
#include "editor/frmPublishSite.h"
#include "site/PublishCheck.h"
#include "site/SitePublisher.h"
#include "tools/SiteDeploy.h"

namespace porvik {

void frmPorvik::Menu_File_Publish_Site_Click() {
    Run([this] {
        DirectoryCursor& c = Cursor();
        const auto progress = [this](std::int64_t pass, std::int64_t total) {
            op_.ReportProgress(pass, total);
        };
        SiteCheck check(".", SiteCheck::WarningMode::Keep);
        check.SetTheme(ReadSiteSettings(c).theme);  // the theme and base URL publish remembered
        CheckSite(c, check, progress);
        op_.SetCaption(kWalkEndCaption);
        const QString folder = QDir::currentPath();
        frmPublishSite dialog(check, folder, this);
        if (dialog.exec() != QDialog::Accepted) return;

        PublishOptions options;
        options.keepGoing = !check.Errors().empty();  // the operator chose to leave them out
        options.progress = progress;
        const PublishReport report = PublishSite(c, options);
        op_.SetCaption(kWalkEndCaption);
        if (!report.written) {  // errors that the table did not have at the check
            op_.ShowMessage("Nothing was written: " + CheckCounts(report.check) + ".");
            return;
        }
        std::string text = PublishSummary(report, folder.toStdString()) + ".";
        for (const std::string& note : PublishNotes(report)) text += "\n" + note + ".";
        if (!report.stalePages.empty()) {
            constexpr std::size_t kNamed = 10;
            text += "\nNo listing has these pages in sites/ any more (they were left in place):";
            for (std::size_t i = 0; i < report.stalePages.size() && i < kNamed; ++i)
                text += " " + report.stalePages[i];
            if (report.stalePages.size() > kNamed)
                text += " and " + std::to_string(report.stalePages.size() - kNamed) + " more";
        }
        const std::optional<std::string> destination = RememberedDestination(c);
        if (!destination) {
            op_.ShowMessage(text);
            return;
        }
        DeployOptions deploy;
        deploy.destination = *destination;
        if (!OfferDeploy(this, QString::fromStdString(text), QString::fromStdString(*destination)))
            return;
        op_.ShowMessage(DeploySummary(DeploySite(c, deploy), deploy) + ".");
    });
}

}  // namespace porvik
