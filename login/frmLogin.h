// frmLogin: the login dialog shown before any other window: user name, password, OK and Cancel.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>

namespace porvik {

/// The login dialog. OK compares the password with the configured login password; Cancel, Esc
/// and the close control give up. The start-up routine reads `OK` after the dialog is hidden.
class frmLogin : public QDialog {
    Q_OBJECT

  public:
    /// Where the user name comes from: a call with the buffer-and-length contract of
    /// platform::GetUserNameA.
    using UserNameSource = std::function<bool(char* buffer, std::uint32_t* length)>;

    explicit frmLogin(QWidget* parent = nullptr);
    explicit frmLogin(UserNameSource userName, QWidget* parent = nullptr);

    /// True only after a successful login.
    bool OK = false;

    std::array<QLabel*, 2> lblLabels{};
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  public slots:
    /// The password equal to the configured one: OK is True and the dialog hides. Otherwise
    /// "Invalid Password, try again!" and the whole password text selected for retyping.
    void cmdOK_Click();
    /// OK stays False and the dialog hides.
    void cmdCancel_Click();

  protected:
    /// Esc and the close control: as Cancel.
    void reject() override;

  private:
    void Form_Load(const UserNameSource& userName);
};

}  // namespace porvik
