// The About dialog: controls at their design places, texts from the string table, the version
// text and application title, and the System Info command.
#include "windows/frmAbout.h"

#include <QPointer>

#include "windows/AppInfo.h"
#include "windows/ResourceTexts.h"
#include "windows/SysInfo.h"

namespace porvik {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* tag, QRect place) {
    auto* label = Design(new QLabel(parent), name, tag, place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPointer<frmAbout>& SharedAbout() {
    static QPointer<frmAbout> shared;
    return shared;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setProperty("Tag", QStringLiteral("1072"));
    setFixedSize(377, 242);  // 5655 x 3630 twips

    // Places in pixels (twips / 15), the controls made in the dialog's control order.
    const QPixmap icon = AppPicture(32, 32);
    picIcon = Design(new PictureBox(this), "picIcon", nullptr, QRect(QPoint(16, 16), icon.size()));
    picIcon->setPicture(icon);
    lblTitle = MakeLabel(this, "lblTitle", "1077", QRect(70, 16, 259, 32));
    lblVersion = MakeLabel(this, "lblVersion", "1076", QRect(70, 52, 259, 15));
    about = MakeLabel(this, "about", "1078", QRect(72, 72, 259, 78));
    about->setWordWrap(true);
    // An etched separator: a grey line with a white one just below it.
    Line1_1 = new LineControl(this, 15, 363, 162, 1, QColor(0x80, 0x80, 0x80));
    Line1_1->setObjectName(QStringLiteral("Line1_1"));
    Line1_0 = new LineControl(this, 16, 363, 163, 2, QColor(0xff, 0xff, 0xff));
    Line1_0->setObjectName(QStringLiteral("Line1_0"));
    lblDisclaimer = MakeLabel(this, "lblDisclaimer", "1075", QRect(17, 175, 258, 55));
    lblDisclaimer->setWordWrap(true);
    cmdOK = Design(new QPushButton(QStringLiteral("OK"), this), "cmdOK", "1074",
                   QRect(283, 175, 84, 23));
    cmdOK->setDefault(true);
    cmdSysInfo = Design(new QPushButton(QStringLiteral("&System Info..."), this), "cmdSysInfo",
                        "1073", QRect(284, 205, 83, 23));

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

void frmAbout::Form_Load() {
    ApplyResourceTexts(this);
    lblVersion->setText(VersionText());
    lblTitle->setText(AppTitle());
}

void frmAbout::cmdOK_Click() {
    close();
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

frmAbout* frmAbout::ShowShared(QWidget* owner) {
    QPointer<frmAbout>& shared = SharedAbout();
    if (!shared) {
        // A window of its own rather than a child of the owner, so that closing the editor
        // leaves it open and the program ends only when no window is open any more.
        shared = new frmAbout;
        shared->setAttribute(Qt::WA_DeleteOnClose);
        if (owner) {
            QRect area = owner->frameGeometry();
            shared->move(area.center() - QPoint(shared->width() / 2, shared->height() / 2));
        }
    }
    shared->show();
    shared->raise();
    shared->activateWindow();
    return shared;
}

}  // namespace porvik
