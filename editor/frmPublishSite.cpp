// frmPublishSite: the findings list and the two buttons; the offer to deploy.
#include "editor/frmPublishSite.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/QtOperator.h"

namespace porvik {

// Turns a finished site check into a dialog and, separately, asks whether to deploy once
// publishing is over. The constructor reads the check only while it runs, copying counts and
// findings into widgets owned by the dialog. Both buttons merely end the dialog, so the caller
// learns the choice from its result and does the publishing itself. OfferDeploy shares no state
// with the class and likewise only returns an answer.
frmPublishSite::frmPublishSite(const SiteCheck& check, const QString& folder, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPublishSite"));
    setWindowTitle(QtOperator::DialogTitle());
    const bool errors = !check.Errors().empty();

    // One arg() call fills both places at once, so a folder name that contains "%2" is not itself
    // filled in.
    QString summary = QStringLiteral("Publishing the whole site into %1: %2.")
                          .arg(folder, QString::fromStdString(CheckCounts(check)));
    if (errors) {
        summary += QStringLiteral(
            "\nThe listings with errors would be left out of the pages and newsites.htm "
            "(porvik.txt keeps every listing).");
    }
    lblSummary = new QLabel(summary, this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    lstFindings = new QListWidget(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setUniformItemSizes(true);
    for (const auto* findings : {&check.Errors(), &check.Warnings()}) {
        for (const PublishFinding& f : *findings)
            lstFindings->addItem(QString::fromStdString(FindingLine(f)));
    }
    // The list is still empty only when there were neither errors nor warnings.
    if (lstFindings->count() == 0) lstFindings->addItem(QStringLiteral("No findings."));

    auto* buttons = new QDialogButtonBox(this);
    cmdPublish = buttons->addButton(
        errors ? QStringLiteral("&Publish Without Them") : QStringLiteral("&Publish"),
        QDialogButtonBox::AcceptRole);
    cmdPublish->setObjectName(QStringLiteral("cmdPublish"));
    cmdPublish->setDefault(true);
    cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lstFindings, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

bool OfferDeploy(QWidget* parent, const QString& summary, const QString& destination) {
    // arg() applies to the literal alone, before the joining, so percent signs in the summary stay
    // as they are.
    QMessageBox box(QMessageBox::Question, QtOperator::DialogTitle(),
                    summary + QStringLiteral("\n\nSend what changed to %1 now?").arg(destination),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("msgDeploy"));
    QPushButton* deploy = box.addButton(QStringLiteral("&Deploy"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(QStringLiteral("&Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(later);
    box.exec();
    // Escape counts as the reject button, so it gives false as well.
    return box.clickedButton() == deploy;
}

}  // namespace porvik
