// frmAbout: the About dialog: title, version, description, disclaimer, OK and System Info.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "windows/Controls.h"

namespace porvik {

/// The About dialog, shown without waiting. It keeps no state: OK, Esc and the close control
/// unload it, and the next opening loads it again.
class frmAbout : public QDialog {
    Q_OBJECT

  public:
    explicit frmAbout(QWidget* parent = nullptr);

    /// Shows the one About dialog, centred on `owner`, without waiting; when it is already open
    /// it is brought to the front instead. The dialog deletes itself when closed.
    static frmAbout* ShowShared(QWidget* owner);

    PictureBox* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* about = nullptr;
    LineControl* Line1_1 = nullptr;
    LineControl* Line1_0 = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

  public slots:
    void cmdOK_Click();
    void cmdSysInfo_Click();

  private:
    void Form_Load();
};

}  // namespace porvik
