// Tests of the login dialog, the user-name layer, the hashed login password in the settings file,
// the batch commands' login and `porvik set-password`.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>
#include <cstring>
#include <sstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "ShellTestSupport.h"
#include "shell/LoginPassword.h"
#include "shell/Platform.h"
#include "shell/frmLogin.h"

using namespace porvik;
using porvik::test::ReadMessageThenOk;
using porvik::test::SeenMessage;

namespace {

/// A user-name source that answers as told.
frmLogin::UserNameSource FakeUserName(bool ok, std::string bytes, std::uint32_t length) {
    // The lambda captures by value, so the returned source keeps its own copy of bytes after this
    // function has returned. The reported length comes straight from the argument and need not
    // match the bytes: a row can announce 300 while supplying none, or count 4 out of 6.
    return [=](char* buffer, std::uint32_t* size) {
        // *size still holds the room in the caller's buffer here and caps the copy; the next line
        // overwrites it with the reported length, so the two steps cannot change places.
        std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), *size));
        *size = length;
        return ok;
    };
}

QByteArray SettingsFileBytes() {
    QFile file(QString::fromStdString(SettingsFilePath()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

// QTest runs the private slots by name. A slot ending in _data fills a table of rows, and the slot
// of the same name without the suffix then runs once per row, reading the columns with QFETCH, so
// column names and types must agree in both.
class tst_Login : public QObject {
    Q_OBJECT

  private slots:
    // QTest calls init before each test function and each data row, and cleanup after it, even
    // after a failed check. The tests share one settings file, so clearing the password here keeps
    // a hash stored by one row from deciding the next; tests that set none rely on the empty
    // password being right.
    void init() { SetLoginPassword(""); }
    void cleanup() { SetLoginPassword(""); }

    void dialogTextsAndLook();
    void enterOnTheEmptyDialogLogsIn();
    void refusedPasswordIsSelectedWithFocus_data();
    void refusedPasswordIsSelectedWithFocus();
    void configuredPasswordIsComparedExactly_data();
    void configuredPasswordIsComparedExactly();
    void cancelEscAndCloseGiveUp_data();
    void cancelEscAndCloseGiveUp();
    void userNameBox_data();
    void userNameBox();
    void platformUserName();
    void settingsFileHoldsOnlyTheHash();
    void batchLogin_data();
    void batchLogin();
    void setPasswordCommand_data();
    void setPasswordCommand();
};

void tst_Login::dialogTextsAndLook() {
    frmLogin dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(dialog.lblLabels[0]->text(), QStringLiteral("&User Name:"));
    QCOMPARE(dialog.lblLabels[1]->text(), QStringLiteral("&Password:"));
    QCOMPARE(dialog.cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.cmdCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.lblLabels[0]->objectName(), QStringLiteral("lblLabels_0"));
    QCOMPARE(dialog.lblLabels[1]->buddy(), dialog.txtPassword);
    QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.txtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    dialog.txtPassword),
             int(u'*'));
    QCOMPARE(dialog.size(), QSize(250, 106));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Return pressed in a line edit reaches the dialog's default button, so the tests that log in
    // with Key_Return depend on cmdOK being the default.
    QVERIFY(dialog.cmdOK->isDefault());
    QCOMPARE(dialog.OK, false);
    QVERIFY(dialog.txtPassword->text().isEmpty());
}

void tst_Login::enterOnTheEmptyDialogLogsIn() {
    frmLogin dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.txtPassword->setFocus();
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QCOMPARE(dialog.OK, true);
    QVERIFY(!dialog.isVisible());
}

// No password is configured in these rows, so a text that is not empty is wrong. The blanks show
// that the input is not trimmed: one blank does not count as the empty password.
void tst_Login::refusedPasswordIsSelectedWithFocus_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("one blank") << " ";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("a word") << "secret";
}

void tst_Login::refusedPasswordIsSelectedWithFocus() {
    QFETCH(QString, typed);
    frmLogin dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(dialog.txtPassword, typed);
    dialog.cmdOK->setFocus();  // the focus leaves the box, the refusal brings it back
    SeenMessage seen;
    // Set up before the key press, since the refusal message opens and is answered within that
    // press; by the time keyClick returns, seen holds its title, text and number of buttons.
    ReadMessageThenOk(seen);
    // The key event goes to the password box itself, whichever widget has the focus, and from
    // there reaches the default button, so the attempt is made while the focus sits on cmdOK.
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Login"));
    QCOMPARE(seen.text, QStringLiteral("Invalid Password, try again!"));
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(dialog.OK, false);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget(), dialog.txtPassword);
    // The whole refused text is selected from position 0, which is why one Backspace below empties
    // the box even for a text of several characters such as "secret".
    QCOMPARE(dialog.txtPassword->selectionStart(), 0);
    QCOMPARE(dialog.txtPassword->selectedText(), typed);
    // Typing replaces the refused text; the next try with the right one logs in.
    QTest::keyClick(dialog.txtPassword, Qt::Key_Backspace);
    QCOMPARE(dialog.txtPassword->text(), QString());
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QCOMPARE(dialog.OK, true);
}

// The rows vary the stored "Sésame 1" by one trait at a time: the case of the first letter, a
// blank at the end, a missing end, nothing typed. The user name is filled in two rows to show that
// it neither spoils a right password nor stands in for an empty one.
void tst_Login::configuredPasswordIsComparedExactly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("ok");
    QTest::newRow("same") << "Sésame 1"
                          << "" << true;
    QTest::newRow("same, other user name") << "Sésame 1"
                                           << "somebody else" << true;
    QTest::newRow("other case") << "sésame 1"
                                << "" << false;
    QTest::newRow("trailing blank") << "Sésame 1 "
                                    << "" << false;
    QTest::newRow("prefix") << "Sésame"
                            << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("empty, user name is the password") << ""
                                                      << "Sésame 1" << false;
}

void tst_Login::configuredPasswordIsComparedExactly() {
    QFETCH(QString, typed);
    QFETCH(QString, userName);
    QFETCH(bool, ok);
    // toStdString gives UTF-8, so é enters the hash as two bytes; a dialog that converted the
    // typed text to another encoding would refuse the right password.
    SetLoginPassword(QStringLiteral("Sésame 1").toStdString(), HashCost::Minimal());
    frmLogin dialog;
    dialog.show();
    dialog.txtUserName->setText(userName);
    dialog.txtPassword->setText(typed);
    SeenMessage seen;
    if (!ok) ReadMessageThenOk(seen);
    dialog.cmdOK->click();
    QCOMPARE(dialog.OK, ok);
    QCOMPARE(seen.seen, !ok);
    QCOMPARE(dialog.isVisible(), !ok);
}

void tst_Login::cancelEscAndCloseGiveUp_data() {
    QTest::addColumn<int>("how");  // 0 Cancel button, 1 Esc, 2 the close control
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close") << 2;
}

void tst_Login::cancelEscAndCloseGiveUp() {
    QFETCH(int, how);
    frmLogin dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.txtPassword->setText(QString());  // the right password: giving up still gives up
    if (how == 0) dialog.cmdCancel->click();
    if (how == 1) QTest::keyClick(dialog.txtPassword, Qt::Key_Escape);
    if (how == 2) dialog.close();
    QCOMPARE(dialog.OK, false);
    QVERIFY(!dialog.isVisible());
}

// length counts the closing zero, so the name is one character shorter: 4 of "bobby" shows "bob".
// A length of 0 must give an empty box rather than a count of 0 - 1, and a failed call gives an
// empty box whatever length it reports, as with 300.
void tst_Login::userNameBox_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("length");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name and its zero") << true << QByteArray("alice\0", 6) << 6u << "alice";
    QTest::newRow("only the counted part") << true << QByteArray("bobby\0", 6) << 4u << "bob";
    QTest::newRow("no name") << false << QByteArray() << 0u << "";
    QTest::newRow("zero length") << true << QByteArray("x\0", 2) << 0u << "";
    QTest::newRow("call failed, size needed") << false << QByteArray() << 300u << "";
}

void tst_Login::userNameBox() {
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QFETCH(uint, length);
    QFETCH(QString, shown);
    frmLogin dialog(FakeUserName(ok, bytes.toStdString(), length));
    QCOMPARE(dialog.txtUserName->text(), shown);
    // Editable, and no part of the login.
    dialog.txtUserName->setText(QStringLiteral("someone"));
    dialog.cmdOK->click();
    QCOMPARE(dialog.OK, true);
}

void tst_Login::platformUserName() {
    const passwd* entry = getpwuid(geteuid());
    QVERIFY(entry && entry->pw_name);
    const std::string expected = entry->pw_name;

    char buffer[255];
    // The buffer is filled with x first, so the zero found at length - 1 below must have been
    // written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    std::uint32_t length = sizeof buffer;
    QVERIFY(platform::GetUserNameA(buffer, &length));
    QCOMPARE(length, std::uint32_t(expected.size() + 1));
    QCOMPARE(std::string(buffer, length - 1), expected);
    QCOMPARE(buffer[length - 1], '\0');

    // One short of what is needed: for a five-letter name the size is given as 5 while 6 are
    // needed with the zero. The call must fail and put the needed 6 into small instead.
    std::uint32_t small = static_cast<std::uint32_t>(expected.size());  // no room for the zero
    QVERIFY(!platform::GetUserNameA(buffer, &small));
    QCOMPARE(small, std::uint32_t(expected.size() + 1));

    frmLogin dialog;  // the real layer
    QCOMPARE(dialog.txtUserName->text(), QString::fromStdString(expected));
}

void tst_Login::settingsFileHoldsOnlyTheHash() {
    const QString file = QString::fromStdString(SettingsFilePath());
    // The path must lie under the private configuration folder set up in main; otherwise the tests
    // would read and replace the password of the user who runs them.
    QVERIFY(file.startsWith(porvik::test::PrivateConfigHome().path()));
    QVERIFY(file.endsWith(QStringLiteral("/porvik/porvik.conf")));
    QVERIFY(!LoginPasswordConfigured());
    QVERIFY(CheckLoginPassword(""));

    SetLoginPassword("Plain Text 42", HashCost::Minimal());
    const QByteArray bytes = SettingsFileBytes();
    QVERIFY(bytes.contains("$argon2id$"));
    QVERIFY(!bytes.contains("Plain Text 42"));
    QVERIFY(!bytes.contains("Plain"));
    QVERIFY(LoginPasswordConfigured());
    QVERIFY(CheckLoginPassword("Plain Text 42"));
    QVERIFY(!CheckLoginPassword(""));

    // A second setting makes a new hash (a fresh salt), never the text.
    SetLoginPassword("Plain Text 42", HashCost::Minimal());
    QVERIFY(SettingsFileBytes() != bytes);

    // The empty password restores the default: the hash is gone.
    SetLoginPassword("");
    QVERIFY(!SettingsFileBytes().contains("argon2"));
    QVERIFY(!LoginPasswordConfigured());
    QVERIFY(CheckLoginPassword(""));
    QVERIFY(!CheckLoginPassword("Plain Text 42"));
}

// An answer is the first line without its line end, and a missing line end is accepted. The
// expected error text is the same for right, wrong and missing input, so the prompt alone does not
// tell the outcome; with no password configured it stays empty.
void tst_Login::batchLogin_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("none configured: nothing asked") << ""
                                                    << "" << true << "";
    QTest::newRow("none configured: input left unread") << ""
                                                        << "x\n"
                                                        << true << "";
    QTest::newRow("right") << "batch pw"
                           << "batch pw\n"
                           << true << "Password: \n";
    QTest::newRow("right, no line end") << "batch pw"
                                        << "batch pw" << true << "Password: \n";
    QTest::newRow("wrong") << "batch pw"
                           << "batch\n"
                           << false << "Password: \n";
    QTest::newRow("empty line") << "batch pw"
                                << "\n"
                                << false << "Password: \n";
    QTest::newRow("no input") << "batch pw"
                              << "" << false << "Password: \n";
    QTest::newRow("only the first line counts") << "batch pw"
                                                << "x\nbatch pw\n"
                                                << false << "Password: \n";
}

void tst_Login::batchLogin() {
    QFETCH(QString, configured);
    QFETCH(QString, input);
    QFETCH(bool, ok);
    QFETCH(QString, prompt);
    SetLoginPassword(configured.toStdString(), HashCost::Minimal());
    std::istringstream in(input.toStdString());
    std::ostringstream err;
    QCOMPARE(BatchLogin(in, err), ok);
    QCOMPARE(QString::fromStdString(err.str()), prompt);
    // With no password configured the batch login must not consume the stream, so the read
    // position is still 0 and "x\n" is left for whoever reads next.
    if (configured.isEmpty() && !input.isEmpty()) QCOMPARE(in.tellg(), std::streampos(0));
}

// A code of 0 means that both answers agreed and the setting was changed; 1 means that the old
// password still holds. Two empty lines agree and so remove the password, while a stream that ends
// before the second answer is refused: the end of the input is not the same as an empty answer.
void tst_Login::setPasswordCommand_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("after");  // the password that logs in afterwards
    QTest::newRow("set") << ""
                         << "new one\nnew one\n"
                         << 0 << "new one";
    QTest::newRow("change") << "old"
                            << "new one\nnew one\n"
                            << 0 << "new one";
    QTest::newRow("differ: nothing changes") << "old"
                                             << "new one\nnew onf\n"
                                             << 1 << "old";
    QTest::newRow("empty restores the default") << "old"
                                                << "\n\n"
                                                << 0 << "";
    QTest::newRow("empty and something differ") << "old"
                                                << "\nx\n"
                                                << 1 << "old";
    QTest::newRow("second answer missing") << "old"
                                           << "new one\n"
                                           << 1 << "old";
    QTest::newRow("no input") << "old"
                              << "" << 1 << "old";
}

void tst_Login::setPasswordCommand() {
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(QString, after);
    SetLoginPassword(before.toStdString(), HashCost::Minimal());
    std::istringstream in(input.toStdString());
    std::ostringstream err;
    QCOMPARE(SetPasswordCommand(in, err, HashCost::Minimal()), code);
    // The after column is tried as a password and not compared with stored text, since the file
    // keeps just a hash. An empty after means that no password is configured, which the next check
    // tells apart from a stored hash.
    QVERIFY(CheckLoginPassword(after.toStdString()));
    QCOMPARE(LoginPasswordConfigured(), !after.isEmpty());
    QVERIFY(!SettingsFileBytes().contains("new one"));
    QVERIFY(!QString::fromStdString(err.str()).contains(QStringLiteral("new one")));
}

int main(int argc, char** argv) {
    porvik::test::PrivateConfigHome();  // before anything reads a setting
    QApplication app(argc, argv);
    tst_Login test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Login.moc"
