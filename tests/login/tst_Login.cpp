// Tests of the login dialog, the user-name layer, the hashed login password in the settings file,
// the batch commands' login and `porvik set-password`.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>
#include <cstring>
#include <sstream>
#include <string>

#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "login/LoginPassword.h"
#include "login/frmLogin.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/Platform.h"

using namespace porvik;
using porvik::test::ReadMessageThenOk;
using porvik::test::SeenMessage;

namespace {

/// A user-name source that answers as told.
frmLogin::UserNameSource FakeUserName(bool ok, std::string bytes, std::uint32_t length) {
    // The lambda captures its three answers by value, as it is stored in the dialog and outlives
    // the arguments of this call. The reported length is independent of the bytes copied, so a row
    // can report 4 for a name of 6 bytes, or 300 with no bytes at all.
    return [=](char* buffer, std::uint32_t* size) {
        // On entry size holds the room in the buffer, so the copy is cut to it. This has to come
        // before the next line, which overwrites that room with the answer.
        std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), *size));
        *size = length;
        return ok;
    };
}

namespace fs = std::filesystem;

/// A valid hash of `password`, made cheaply.
std::string HashOf(const std::string& password) {
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure. The caller then gets an empty string instead of a hash.
    if (sodium_init() < 0) return {};
    char hash[crypto_pwhash_STRBYTES];
    // The lowest limits libsodium accepts keep the tests fast. They also fix the cost text inside
    // the hash to m=8 and t=1, which the rows with an excessive cost search for and replace.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        return {};
    // crypto_pwhash_str ends its text with a zero, so the conversion to a string stops at the end
    // of the hash and not at the end of the array.
    return hash;
}

// Puts raw bytes in place of the settings file without going through porvik's own writer, so a
// test can plant content porvik would not produce. Binary mode keeps zeros and line ends as given,
// and truncation leaves nothing of a longer earlier file. An existing file keeps its permission
// bits.
void WriteSettings(const std::string& bytes) {
    fs::create_directories(fs::path(SettingsFilePath()).parent_path());
    std::ofstream(SettingsFilePath(), std::ios::binary | std::ios::trunc) << bytes;
}

/// No settings file and no settings folder, whatever a test put there.
void RemoveSettings() {
    // The folder is the last one on the path, the one that holds porvik.conf. The config home
    // above it stays, as all tests of this run share it.
    const fs::path folder = fs::path(SettingsFilePath()).parent_path();
    std::error_code ec;
    // A test may have taken all rights from the folder, and its content could then not be deleted.
    // The owner's rights therefore come back first. The error code swallows the ordinary case that
    // there is no folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
}

/// The message of the SettingsFileError that `run` throws, or "(none)".
template <class F>
QString SettingsErrorOf(F run) {
    // Just SettingsFileError is turned into text. Another exception leaves this helper and fails
    // the test, so a wrong kind of failure cannot pass for a refusal.
    try {
        run();
    } catch (const SettingsFileError& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("(none)");
}

// A missing file and an empty one both give an empty array. Checks that some text is absent
// therefore also hold once the file has been deleted; tests that need the difference ask whether
// the path exists.
QByteArray SettingsFileBytes() {
    QFile file(QString::fromStdString(SettingsFilePath()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

// QtTest finds the tests through these private slots and runs them in the order declared. A slot
// named like a test plus _data fills its table, and the test then runs once for each row. A test
// that is defined but not declared here as a slot would not compile.
class tst_Login : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and each table row, so every one starts with no password configured.
    // Tests that log in with an empty password box rely on that.
    void init() { RemoveSettings(); }
    // Runs after a failed test as well, so a folder left without permissions does not stay behind.
    void cleanup() { RemoveSettings(); }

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
    void untrustedSettingsFileRefusesEveryLogin_data();
    void untrustedSettingsFileRefusesEveryLogin();
    void noSingleByteChangeOpensTheLogin();
    void settingsFileIsPrivate();
    void setPasswordReplacesADamagedFile();
    void batchLogin_data();
    void batchLogin();
    void setPasswordCommand_data();
    void setPasswordCommand();
};

// Pins the look of a fresh dialog that has not been shown. Equal minimum and maximum sizes mean
// the user cannot resize it, and the buddy lets the label's shortcut, Alt+P, move the focus to the
// password box. OK must start as false, since callers read it as the result of the login.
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
    QVERIFY(dialog.cmdOK->isDefault());
    QCOMPARE(dialog.OK, false);
    QVERIFY(dialog.txtPassword->text().isEmpty());
}

// With no settings file the right password is the empty one. Return in the password box reaches
// the default button, so the dialog closes with OK set and no message appears.
void tst_Login::enterOnTheEmptyDialogLogsIn() {
    frmLogin dialog;
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus needs an active window. Without this wait the focus set next might not take
    // effect yet.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.txtPassword->setFocus();
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QCOMPARE(dialog.OK, true);
    QVERIFY(!dialog.isVisible());
}

// No password is configured here, so any text at all is wrong. The blank rows show that blanks are
// not trimmed: a single space is not the empty password.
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
    // Has to be arranged before the key press, because the checks right after it already expect
    // the message to have been read and answered.
    ReadMessageThenOk(seen);
    // The key goes straight to the password box although the OK button has the focus, so the focus
    // found there afterwards comes from the refusal.
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Login"));
    QCOMPARE(seen.text, QStringLiteral("Invalid Password, try again!"));
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(dialog.OK, false);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget(), dialog.txtPassword);
    QCOMPARE(dialog.txtPassword->selectionStart(), 0);
    // The selection covers the whole text, which is why a single Backspace is enough below to
    // clear even the six letters of the longest row.
    QCOMPARE(dialog.txtPassword->selectedText(), typed);
    // Typing replaces the refused text; the next try with the right one logs in.
    QTest::keyClick(dialog.txtPassword, Qt::Key_Backspace);
    QCOMPARE(dialog.txtPassword->text(), QString());
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    QCOMPARE(dialog.OK, true);
}

// The accented letter checks that the text typed in the window and the text that was hashed go
// through the same encoding. The rows differ from the password in one respect each: case, a blank
// at the end, a missing end, nothing typed. The user name must change neither a success nor a
// refusal.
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
    // Configured before the dialog is used, at minimal cost, since the hash is worked out once
    // here and again for the comparison in each row.
    SetLoginPassword(QStringLiteral("Sésame 1").toStdString(), HashCost::Minimal());
    frmLogin dialog;
    dialog.show();
    dialog.txtUserName->setText(userName);
    dialog.txtPassword->setText(typed);
    SeenMessage seen;
    // A message is expected just for the refused rows. The check of seen below also catches a
    // message shown after a successful login.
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
    // An accepted password in the box makes the rows stricter: if one of these ways out ran the
    // login check, OK would become true.
    dialog.txtPassword->setText(QString());  // the right password: giving up still gives up
    if (how == 0) dialog.cmdCancel->click();
    if (how == 1) QTest::keyClick(dialog.txtPassword, Qt::Key_Escape);
    if (how == 2) dialog.close();
    QCOMPARE(dialog.OK, false);
    QVERIFY(!dialog.isVisible());
}

// The length counts the zero at the end, as the platform call reports it. For bobby with a length
// of 4 the box shows the first 3 letters, bob. A length of 0 must give an empty box and not wrap
// around to a huge count when the zero is subtracted. After a failed call the length is ignored,
// even when it is 300.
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
    // No password is configured, so the untouched password box is right and the login passes
    // whatever name was put in.
    dialog.cmdOK->click();
    QCOMPARE(dialog.OK, true);
}

void tst_Login::platformUserName() {
    const passwd* entry = getpwuid(geteuid());
    QVERIFY(entry && entry->pw_name);
    // Copied at once, because getpwuid returns a pointer to storage that a later call may
    // overwrite, and the platform layer is called next.
    const std::string expected = entry->pw_name;

    char buffer[255];
    // Filling the buffer with a visible letter proves that the zero checked below was written by
    // the call and was not there before.
    std::memset(buffer, 'x', sizeof buffer);
    std::uint32_t length = sizeof buffer;
    QVERIFY(platform::GetUserNameA(buffer, &length));
    // The length goes in as the room available and comes out as the size used with the zero: for
    // alice, 255 goes in and 6 comes out.
    QCOMPARE(length, std::uint32_t(expected.size() + 1));
    QCOMPARE(std::string(buffer, length - 1), expected);
    QCOMPARE(buffer[length - 1], '\0');

    // One byte short of what is needed: for alice, 5. The call must fail rather than cut the name,
    // and must put the size it needs, 6, in the same variable.
    std::uint32_t small = static_cast<std::uint32_t>(expected.size());  // no room for the zero
    QVERIFY(!platform::GetUserNameA(buffer, &small));
    QCOMPARE(small, std::uint32_t(expected.size() + 1));

    frmLogin dialog;  // the real layer
    QCOMPARE(dialog.txtUserName->text(), QString::fromStdString(expected));
}

void tst_Login::settingsFileHoldsOnlyTheHash() {
    const QString file = QString::fromStdString(SettingsFilePath());
    // Checked before anything is written, so that a wrong path stops the test before it can touch
    // the real settings of the user running it.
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
    // Once a password is set the empty one must stop working; it is right only while none is
    // configured.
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

void tst_Login::untrustedSettingsFileRefusesEveryLogin_data() {
    QTest::addColumn<QString>("shape");  // "bytes", or how the file is made unusable
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // One hash of the password "right" serves all rows. Where a row damages something other than
    // the hash, the login would succeed if the damage were overlooked.
    const QByteArray hash = QByteArray::fromStdString(HashOf("right"));
    const QByteArray entry = "[login]\npasswordHash=\"" + hash + "\"\n";
    QTest::newRow("empty") << "bytes" << QByteArray() << "is empty";
    QTest::newRow("blank lines only") << "bytes" << QByteArray(" \n\r\n\t\n") << "is empty";
    // The explicit length of 15 is needed because the first byte is a zero, at which the array
    // would otherwise end, leaving the same empty file as in the first row.
    QTest::newRow("garbage") << "bytes" << QByteArray("\x00\xff garbage [[[\n", 15)
                             << "is not a settings file: line 1 holds a control character";
    QTest::newRow("not UTF-8") << "bytes" << QByteArray("[login]\npasswordHash=\xff\n")
                               << "is not a settings file: line 2 holds a byte that is not UTF-8";
    QTest::newRow("a key without value") << "bytes" << QByteArray("[login]\npasswordHash\n")
                                         << "is not a settings file: line 2 is neither";
    QTest::newRow("section not closed") << "bytes" << QByteArray("[login\npasswordHash=x\n")
                                        << "is not a settings file: line 1 is neither";
    QTest::newRow("not a hash") << "bytes" << QByteArray("[login]\npasswordHash=right\n")
                                << "holds a password entry that is not a password hash";
    QTest::newRow("empty hash") << "bytes" << QByteArray("[login]\npasswordHash=\n")
                                << "holds a password entry that is not a password hash";
    // The last 8 characters are missing while the beginning still looks like a hash, so a check of
    // the prefix alone would not be enough.
    QTest::newRow("hash cut short")
        << "bytes" << QByteArray("[login]\npasswordHash=" + hash.left(hash.size() - 8) + "\n")
        << "holds a password entry that is not a password hash";
    QTest::newRow("quote not closed")
        << "bytes" << QByteArray("[login]\npasswordHash=\"" + hash + "\n")
        << "holds a password entry that is not a password hash";
    // The second entry has no quotes and the same hash. Both forms count as the password entry,
    // and a repeated one is refused even when the two agree.
    QTest::newRow("entry twice") << "bytes" << QByteArray(entry + "passwordHash=" + hash + "\n")
                                 << "holds the password entry more than once";
    QTest::newRow("section twice")
        << "bytes" << QByteArray(entry + "[login]\npasswordHash=" + hash + "\n")
        << "holds the section [login] more than once";
    // Porvik writes the file itself: whatever else it holds is a damaged or a foreign file,
    // never one without a password.
    const QByteArray hashLine = "passwordHash=\"" + hash + "\"\n";
    QTest::newRow("a section name changed") << "bytes" << QByteArray("[logim]\n" + hashLine)
                                            << "is not porvik's settings file: line 1 opens the "
                                               "section [logim], which porvik never writes";
    QTest::newRow("the section in capitals")
        << "bytes" << QByteArray("[Login]\n" + hashLine)
        << "is not porvik's settings file: line 1 opens the section [Login]";
    QTest::newRow("a key name changed")
        << "bytes" << QByteArray("[login]\npasswordHasi=\"" + hash + "\"\n")
        << "is not porvik's settings file: line 2 holds the key passwordHasi, which porvik never "
           "writes";
    QTest::newRow("the entry made a comment")
        << "bytes" << QByteArray("[login]\n#" + hashLine)
        << "is not porvik's settings file: line 2 is a comment";
    QTest::newRow("the section made a comment")
        << "bytes" << QByteArray(";login]\n" + hashLine)
        << "is not porvik's settings file: line 1 is a comment";
    QTest::newRow("the entry outside the section")
        << "bytes" << QByteArray(hashLine + "[login]\n")
        << "is not porvik's settings file: line 1 holds the password entry outside the section "
           "[login]";
    QTest::newRow("the entry as a full key")
        << "bytes" << QByteArray("login/passwordHash=" + hash + "\n")
        << "is not porvik's settings file: line 1 holds the key login/passwordHash";
    QTest::newRow("other settings only")
        << "bytes" << QByteArray("[window]\nwidth=800\n")
        << "is not porvik's settings file: line 1 opens the section [window]";
    QTest::newRow("another key beside the entry")
        << "bytes" << QByteArray(entry + "other=1\n")
        << "is not porvik's settings file: line 3 holds the key other";
    QTest::newRow("the section alone")
        << "bytes" << QByteArray("[login]\n\n") << "holds no password entry";
    // Changes the number of passes from 1 to 100000 and leaves the form intact. Checking a
    // password against it would take very long, so the refusal has to come before any hashing. If
    // the search text were not found, the hash would stay valid and the row would fail.
    QByteArray slow = hash;
    slow.replace(",t=1,", ",t=100000,");
    QTest::newRow("a hash of 100000 passes")
        << "bytes" << QByteArray("[login]\npasswordHash=" + slow + "\n")
        << "holds a password hash whose cost is far beyond what porvik writes";
    // The memory figure is in KiB, so 1048576 is 1 GiB. As with the passes, the hash must be
    // refused from its text, before the memory is asked for.
    QByteArray large = hash;
    large.replace("$m=8,", "$m=1048576,");
    QTest::newRow("a hash of 1 GiB")
        << "bytes" << QByteArray("[login]\npasswordHash=" + large + "\n")
        << "holds a password hash whose cost is far beyond what porvik writes";
    QTest::newRow("a folder in place of the file")
        << "folder" << QByteArray() << "is not a regular file";
    // An ordinary open of a pipe for reading waits until someone writes to it. The type has to be
    // noticed without such a wait, or the test would hang here.
    QTest::newRow("a pipe in place of the file")
        << "pipe" << QByteArray() << "is not a regular file";
    QTest::newRow("a file in place of its folder")
        << "file for folder" << QByteArray() << "cannot be read: Not a directory";
    // The name exists but its target does not. This must not be taken for a missing file, which
    // would mean that no password is set and the empty one logs in.
    QTest::newRow("a link to nothing")
        << "dangling link" << QByteArray() << "cannot be read: No such file or directory";
    // Permission bits do not stop root: these two run only for another user.
    QTest::newRow("unreadable file")
        << "unreadable" << entry << "cannot be read: Permission denied";
    QTest::newRow("unsearchable folder")
        << "unsearchable" << entry << "cannot be read: Permission denied";
}

void tst_Login::untrustedSettingsFileRefusesEveryLogin() {
    QFETCH(QString, shape);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const std::string path = SettingsFilePath();
    const fs::path folder = fs::path(path).parent_path();
    if ((shape == "unreadable" || shape == "unsearchable") && geteuid() == 0)
        QSKIP("root reads every file whatever its permissions");
    if (shape == "folder") {
        // Makes a folder under the very name of the settings file.
        fs::create_directories(path);
    } else if (shape == "pipe") {
        fs::create_directories(folder);
        QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    } else if (shape == "file for folder") {
        fs::create_directories(folder.parent_path());
        std::ofstream(folder) << "[login]\n";
    } else if (shape == "dangling link") {
        fs::create_directories(folder);
        fs::create_symlink(folder / "gone.conf", path);
    } else {
        // The file is written while its folder is still accessible, and the rights are taken away
        // afterwards. The other way round the write itself would fail.
        WriteSettings(bytes.toStdString());
        if (shape == "unreadable") fs::permissions(path, fs::perms::none);
        if (shape == "unsearchable") fs::permissions(folder, fs::perms::none);
    }
    // The two-argument form fills both places in one pass, so a percent sign in the path is not
    // mistaken for a place to fill.
    const QString expected =
        QStringLiteral("the settings file %1 %2").arg(QString::fromStdString(path), reason);

    // Tries the empty password, which would pass if the file were taken as having none, and the
    // one the hash was made from, which would pass if the damage were overlooked.
    for (const char* typed : {"", "right"}) {
        const QString message = SettingsErrorOf([&] { CheckLoginPassword(typed); });
        QVERIFY2(message.startsWith(expected), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("; the login is refused")), qPrintable(message));
    }
    // The question whether a password is configured must fail too. An answer of false would tell
    // the caller that no password is needed.
    QVERIFY(SettingsErrorOf([] { LoginPasswordConfigured(); }).startsWith(expected));
    // The batch commands stop before asking anything.
    std::istringstream in("right\n");
    std::ostringstream err;
    QVERIFY(SettingsErrorOf([&] { BatchLogin(in, err); }).startsWith(expected));
    // Nothing was printed, so the refusal came before the prompt and the waiting input was not
    // asked for.
    QCOMPARE(QString::fromStdString(err.str()), QString());
    // The window refuses with the reason, whatever is typed, and stays open.
    for (const QString& typed : {QString(), QStringLiteral("right")}) {
        frmLogin dialog;
        dialog.show();
        dialog.txtPassword->setText(typed);
        SeenMessage seen;
        ReadMessageThenOk(seen);
        dialog.cmdOK->click();
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Login"));
        // The window shows the same message as a sentence: a capital T replaces the first letter,
        // and a full stop ends it.
        QVERIFY2(seen.text.startsWith("T" + expected.mid(1)), qPrintable(seen.text));
        QVERIFY2(seen.text.endsWith(QStringLiteral("; the login is refused.")),
                 qPrintable(seen.text));
        QCOMPARE(dialog.OK, false);
        QVERIFY(dialog.isVisible());
    }
}

void tst_Login::noSingleByteChangeOpensTheLogin() {
    // Every byte of a file porvik wrote, replaced by every other byte or taken out: the file
    // is refused or still asks for the password, never lets the empty one in.
    SetLoginPassword("right", HashCost::Minimal());
    const std::string valid = SettingsFileBytes().toStdString();
    QVERIFY(CheckLoginPassword("right"));
    int refused = 0, asking = 0;
    // Gives false when the empty password was accepted, the one outcome that must not happen. It
    // returns the result instead of checking it, because a QVERIFY2 leaves just the function it
    // stands in and the failing bytes are known to the loop.
    const auto tryBytes = [&](const std::string& bytes) {
        WriteSettings(bytes);
        try {
            if (CheckLoginPassword("")) return false;
            ++asking;
        } catch (const SettingsFileError&) {
            ++refused;
        }
        return true;
    };
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string changed = valid;
            // Writing the same value back would be the valid file, not a changed one. That leaves
            // 255 replacements for each position.
            if (changed[at] == static_cast<char>(byte)) continue;
            changed[at] = static_cast<char>(byte);
            QVERIFY2(tryBytes(changed), qPrintable(QString::fromStdString(changed)));
        }
        // Taking a byte out shifts all that follows, which replacing cannot do: it can join two
        // lines or shorten the hash.
        std::string shorter = valid;
        shorter.erase(at, 1);
        QVERIFY2(tryBytes(shorter), qPrintable(QString::fromStdString(shorter)));
    }
    qInfo("%d changed files refused, %d still asking for the password", refused, asking);
}

void tst_Login::settingsFileIsPrivate() {
    const fs::path path = SettingsFilePath();
    // With this mask an ordinary new file would be 0644 and a new folder 0755. The stricter bits
    // checked below must therefore come from the code that saves the password.
    const mode_t mask = umask(022);
    SetLoginPassword("first", HashCost::Minimal());
    QCOMPARE(fs::status(path).permissions(), fs::perms(0600));
    QCOMPARE(fs::status(path.parent_path()).permissions(), fs::perms(0700));

    // Rewritten over a file that others could read, in a folder that existed: the file becomes
    // private, the folder stays as it was.
    const std::string hash = HashOf("old");
    WriteSettings("[login]\n\npasswordHash=\"" + hash + "\"\n");
    fs::permissions(path, fs::perms(0644));
    fs::permissions(path.parent_path(), fs::perms(0755));
    QVERIFY(CheckLoginPassword("old"));  // the quoted form Qt's settings wrote is read
    SetLoginPassword("second", HashCost::Minimal());
    umask(mask);
    QCOMPARE(fs::status(path).permissions(), fs::perms(0600));
    QCOMPARE(fs::status(path.parent_path()).permissions(), fs::perms(0755));
    QVERIFY(CheckLoginPassword("second"));
    const QByteArray bytes = SettingsFileBytes();
    QVERIFY(bytes.startsWith("[login]\npasswordHash=\"$argon2id$"));
    // The old hash must be gone from the file, not just followed by the new one.
    QVERIFY(!bytes.contains(QByteArray::fromStdString(hash)));
    // Only the settings file is left in the folder: no temporary file.
    QCOMPARE(QDir(QString::fromStdString(path.parent_path().string()))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("porvik.conf")});

    // Without the password nothing is left: the file goes.
    SetLoginPassword("");
    // The file is deleted and not emptied: an empty file would be refused as damaged, while a
    // missing one means that no password is set.
    QVERIFY(!fs::exists(path));
    QVERIFY(!LoginPasswordConfigured());
    QVERIFY(CheckLoginPassword(""));
}

void tst_Login::setPasswordReplacesADamagedFile() {
    // Three kinds of damage: bytes that are no text, with the length given because of the leading
    // zero, an empty file, and a readable file with a foreign section. Checking a login against
    // them throws, so setting a password must work without first accepting the old file.
    for (const std::string& damaged :
         {std::string("\x00\xff garbage [[[\n", 15), std::string(),
          std::string("[window]\ngarbage=1\n[login]\npasswordHash=x\n")}) {
        WriteSettings(damaged);
        std::istringstream in("new one\nnew one\n");
        std::ostringstream err;
        QCOMPARE(SetPasswordCommand(in, err, HashCost::Minimal()), 0);
        QVERIFY(CheckLoginPassword("new one"));
        // Nothing is carried over from the old file, not even the readable foreign key of the
        // third case, since a file with such a key would be refused at the next login.
        QVERIFY(!SettingsFileBytes().contains("garbage"));
        QCOMPARE(fs::status(SettingsFilePath()).permissions(), fs::perms(0600));
    }
    // An empty answer over a damaged file restores the default: no file.
    WriteSettings("garbage\n");
    SetLoginPassword("");
    QVERIFY(!fs::exists(SettingsFilePath()));
    QVERIFY(CheckLoginPassword(""));
}

// The prompt column holds all that goes to the error stream. Without a configured password it
// stays empty. A last line without a line end still counts as an answer, while an empty line or no
// input at all is a wrong password. There is one try: the right password on the second line does
// not help.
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
    // The read position is still 0, so input meant for the batch command itself is not swallowed
    // by the login.
    if (configured.isEmpty() && !input.isEmpty()) QCOMPARE(in.tellg(), std::streampos(0));
}

// A code of 0 means the change was saved, 1 that the old password still holds. The two answers
// must agree, and a missing second answer is not taken as an empty one. Two empty lines are a
// valid answer that removes the password.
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
    // An empty text here leaves no file, so the first row starts from the default state and the
    // others from a configured password.
    SetLoginPassword(before.toStdString(), HashCost::Minimal());
    std::istringstream in(input.toStdString());
    std::ostringstream err;
    QCOMPARE(SetPasswordCommand(in, err, HashCost::Minimal()), code);
    // Logging in with the expected password tests the result itself: after a refused change the
    // old hash must still be in place and usable.
    QVERIFY(CheckLoginPassword(after.toStdString()));
    QCOMPARE(LoginPasswordConfigured(), !after.isEmpty());
    // The new password must appear neither in the file nor, by the next check, in what the command
    // prints, including the rows where the two answers differ.
    QVERIFY(!SettingsFileBytes().contains("new one"));
    QVERIFY(!QString::fromStdString(err.str()).contains(QStringLiteral("new one")));
}

int main(int argc, char** argv) {
    porvik::test::PrivateConfigHome();  // before anything reads a setting
    QApplication app(argc, argv);
    tst_Login test;
    // The result is 0 when all tests pass, so as the exit code it tells the test runner whether
    // something failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Login.moc"
