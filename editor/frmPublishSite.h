// frmPublishSite: the check's findings before File > Publish Site writes the whole site, with the
// choice to publish or not; after it, the offer to deploy to the destination given before.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "site/PublishCheck.h"

namespace porvik {

/// Lists every finding of `check` (errors first, one line each as the check command prints
/// them) under a line of counts. "&Publish" (or, when there are errors, "&Publish Without Them",
/// which leaves the listings with errors out) accepts; "Cancel" rejects.
class frmPublishSite : public QDialog {
    Q_OBJECT

  public:
    frmPublishSite(const SiteCheck& check, const QString& folder, QWidget* parent = nullptr);

    QLabel* lblSummary = nullptr;
    QListWidget* lstFindings = nullptr;
    QPushButton* cmdPublish = nullptr;
    QPushButton* cmdCancel = nullptr;
};

/// After publishing, when a destination was deployed to before: the publish summary and the
/// question whether to send the changed files there now (message box "msgDeploy", "&Deploy" or
/// "&Not Now", the latter the default). True for deploy.
bool OfferDeploy(QWidget* parent, const QString& summary, const QString& destination);

}  // namespace porvik
