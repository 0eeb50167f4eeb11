// frmSplash: the splash window shown between the login and the editor window.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "windows/Controls.h"

namespace porvik {

/// The splash window: a frame with the logo, product, version and legal lines. It has no
/// commands; the start-up routine shows it, makes it repaint and unloads it.
class frmSplash : public QWidget {
    Q_OBJECT

  public:
    explicit frmSplash(QWidget* parent = nullptr);

    QGroupBox* fraMainFrame = nullptr;
    PictureBox* picLogo = nullptr;
    QLabel* lblLicenseTo = nullptr;
    QLabel* lblCompanyProduct = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblWarning = nullptr;

  private:
    void Form_Load();
};

}  // namespace porvik
