// The login dialog: texts from the string table, the user name from the platform, the password
// checked against the configured login password.
#include "login/frmLogin.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <vector>

#include "files/ShownText.h"
#include "login/LoginPassword.h"
#include "windows/Controls.h"
#include "windows/Platform.h"
#include "windows/ResourceTexts.h"

namespace porvik {

namespace {

/// Draws "*" for each character of a password box, whatever the platform's style uses.
class StarPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

/// Places `window` in the middle of the screen it will be shown on.
void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace

frmLogin::frmLogin(QWidget* parent) : frmLogin(platform::GetUserNameA, parent) {}

frmLogin::frmLogin(UserNameSource userName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmLogin"));
    setProperty("Tag", QStringLiteral("1059"));
    setFixedSize(250, 106);  // 3750 x 1590 twips

    // Places in pixels (twips / 15). The controls are made in the dialog's control order.
    lblLabels[0] = Design(new QLabel(QStringLiteral("&User Name:"), this), "lblLabels_0", "1060",
                          QRect(7, 12, 72, 18));
    txtUserName = Design(new QLineEdit(this), "txtUserName", nullptr, QRect(86, 9, 155, 23));
    lblLabels[1] = Design(new QLabel(QStringLiteral("&Password:"), this), "lblLabels_1", "1061",
                          QRect(7, 38, 72, 18));
    txtPassword = Design(new QLineEdit(this), "txtPassword", nullptr, QRect(86, 35, 155, 23));
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(txtPassword);
    txtPassword->setStyle(stars);
    cmdOK =
        Design(new QPushButton(QStringLiteral("OK"), this), "cmdOK", "1062", QRect(33, 70, 76, 26));
    cmdOK->setDefault(true);
    cmdCancel = Design(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", "1063",
                       QRect(140, 70, 76, 26));
    lblLabels[0]->setBuddy(txtUserName);
    lblLabels[1]->setBuddy(txtPassword);

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);

    Form_Load(userName);
    CentreOnScreen(this);
}

void frmLogin::Form_Load(const UserNameSource& userName) {
    ApplyResourceTexts(this);

    std::vector<char> buffer(255, '\0');
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    const bool got = userName && userName(buffer.data(), &length);
    // The length counts the terminating zero, which is no part of the name.
    if (got && length > 0 && length <= buffer.size())
        txtUserName->setText(QString::fromLocal8Bit(buffer.data(), length - 1));
    else
        txtUserName->clear();
}

void frmLogin::cmdOK_Click() {
    QString refusal = QStringLiteral("Invalid Password, try again!");
    try {
        if (CheckLoginPassword(txtPassword->text().toStdString())) {
            OK = true;
            hide();
            return;
        }
    } catch (const SettingsFileError& e) {  // nobody gets in while the file is in doubt
        QString text = QString::fromStdString(ShownKeepingLines(e.what()));
        refusal = text.left(1).toUpper() + text.mid(1) + QStringLiteral(".");
    }
    QMessageBox message(QMessageBox::NoIcon, QStringLiteral("Login"), refusal, QMessageBox::Ok,
                        this);
    message.exec();
    activateWindow();
    txtPassword->setFocus();
    txtPassword->setSelection(0, static_cast<int>(txtPassword->text().size()));
}

void frmLogin::cmdCancel_Click() {
    OK = false;
    hide();
}

void frmLogin::reject() {
    cmdCancel_Click();
}

}  // namespace porvik
