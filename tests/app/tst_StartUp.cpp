// Tests of the start-up routine: login, then the splash window, then the editor window, and
// nothing after a cancelled login.
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <vector>

#include "app/StartUp.h"
#include "login/LoginPassword.h"
#include "login/frmLogin.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/frmSplash.h"

using namespace porvik;
using porvik::test::WhenModal;

namespace {

/// Names of the top-level widgets that exist now (visible or not).
QStringList TopLevelNames() {
    // Widgets without an object name are left out, so an empty list does not prove that no window
    // exists.
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->objectName().isEmpty()) names << w->objectName();
    return names;
}

/// Stands for the editor window: notes what existed when it was made and when it was shown.
class FakeEditor : public QMainWindow {
  public:
    explicit FakeEditor(std::vector<QString>& log) : log_(log) {
        // Logged before setObjectName: the window is already a top-level widget but still
        // nameless, so it does not list itself. With nothing else open the entry is just "made
        // with ".
        log_.push_back(QStringLiteral("made with ") + TopLevelNames().join(u','));
        setObjectName(QStringLiteral("frmPorvik"));
    }

  protected:
    void showEvent(QShowEvent* event) override {
        log_.push_back(QStringLiteral("shown with ") + TopLevelNames().join(u','));
        QMainWindow::showEvent(event);
    }

  private:
    // A reference to the test's own vector, which must therefore outlive the window.
    std::vector<QString>& log_;
};

}  // namespace

class tst_StartUp : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and data row, so every one starts with the empty
    // password, even after a test that set another and failed midway.
    void init() { SetLoginPassword(""); }
    void loginThenSplashThenEditor();
    void cancelledLoginOpensNothingElse_data();
    void cancelledLoginOpensNothingElse();
    void refusedThenRightPasswordGoesOn();
    void stepsAreLogged();
};

void tst_StartUp::loginThenSplashThenEditor() {
    std::vector<QString> log;
    bool splashWasDrawn = false;
    // Set up before Main, since Main does not return while the login dialog is open; the handler
    // answers the dialog from inside that call.
    WhenModal([&](QWidget* modal) {
        log.push_back(QStringLiteral("modal ") + modal->objectName());
        auto* login = qobject_cast<frmLogin*>(modal);
        QTest::keyClick(login->txtPassword, Qt::Key_Return);  // the empty default password
    });
    // The handler above, the fake editor and this observer write to one log, so the comparison
    // below checks their order against each other and not only within each.
    QWidget* editor = Main(
        [&] { return new FakeEditor(log); },
        [&](StartUpStep step, QWidget* window) {
            switch (step) {
                case StartUpStep::Login:
                    log.push_back(QStringLiteral("login ") + window->objectName());
                    break;
                case StartUpStep::Splash:
                    log.push_back(QStringLiteral("splash with ") + TopLevelNames().join(u','));
                    // Kept in a flag and verified after Main, because a failing QVERIFY in a
                    // lambda would only leave the lambda.
                    splashWasDrawn = window->isVisible() && window->windowHandle()->isExposed();
                    break;
                case StartUpStep::Editor:
                    log.push_back(QStringLiteral("editor ") +
                                  (window->isVisible() ? "visible" : "hidden"));
                    break;
            }
        });
    QVERIFY(editor);
    QVERIFY(splashWasDrawn);
    const std::vector<QString> expected = {
        "login frmLogin",
        "modal frmLogin",
        "splash with frmSplash",  // the login dialog is unloaded before the splash shows
        "made with ",             // and the splash before the editor is made
        "shown with frmPorvik",
        "editor visible",
    };
    QCOMPARE(log, expected);
    QCOMPARE(TopLevelNames(), QStringList{QStringLiteral("frmPorvik")});
    // The window returned by Main is the caller's to delete.
    delete editor;
}

// Supplies the rows for the test of the same name, which runs once per row.
void tst_StartUp::cancelledLoginOpensNothingElse_data() {
    QTest::addColumn<int>("how");  // 0 Cancel, 1 Esc, 2 the close control
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close") << 2;
}

void tst_StartUp::cancelledLoginOpensNothingElse() {
    QFETCH(int, how);
    std::vector<StartUpStep> steps;
    bool editorMade = false;
    WhenModal([how](QWidget* modal) {
        auto* login = qobject_cast<frmLogin*>(modal);
        if (how == 0) login->cmdCancel->click();
        if (how == 1) QTest::keyClick(login->txtPassword, Qt::Key_Escape);
        if (how == 2) login->close();
    });
    QWidget* editor = Main(
        [&]() -> QWidget* {
            editorMade = true;
            return new QWidget;
        },
        [&](StartUpStep step, QWidget*) { steps.push_back(step); });
    QVERIFY(!editor);
    QVERIFY(!editorMade);
    QCOMPARE(steps, std::vector<StartUpStep>{StartUpStep::Login});
    QCOMPARE(TopLevelNames(), QStringList());
    // Also catches windows without an object name, such as the plain QWidget of the factory above,
    // which TopLevelNames would miss.
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
}

void tst_StartUp::refusedThenRightPasswordGoesOn() {
    SetLoginPassword("door", HashCost::Minimal());
    int attempts = 0;
    // First the wrong password (the message is closed), then the right one.
    WhenModal([&](QWidget* modal) {
        auto* login = qobject_cast<frmLogin*>(modal);
        login->txtPassword->setText(QStringLiteral("dor"));
        // The handler for the message has to be in place before the click on cmdOK below, which
        // opens that message.
        WhenModal([&, login](QWidget* message) {
            ++attempts;
            QCOMPARE(message->windowTitle(), QStringLiteral("Login"));
            qobject_cast<QMessageBox*>(message)->button(QMessageBox::Ok)->click();
            // The retry waits for the event loop, because the message box is still closing at this
            // point. With `login` as the context object, the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, login, [&, login] {
                ++attempts;
                login->txtPassword->setText(QStringLiteral("door"));
                login->cmdOK->click();
            });
        });
        login->cmdOK->click();
    });
    std::vector<StartUpStep> steps;
    QWidget* editor = Main([] { return new QWidget; },
                           [&](StartUpStep step, QWidget*) { steps.push_back(step); });
    QVERIFY(editor);
    // One count from the refusal message and one from the retry, so 2 shows that both really took
    // place.
    QCOMPARE(attempts, 2);
    // Login appears once although two passwords were tried: a refusal stays within the same login
    // step.
    QCOMPARE(steps, (std::vector<StartUpStep>{StartUpStep::Login, StartUpStep::Splash,
                                              StartUpStep::Editor}));
    delete editor;
    SetLoginPassword("");
}

namespace {
// qInstallMessageHandler takes a plain function, which cannot capture, so the handler finds the
// test's list through this pointer. It is null while no test collects.
QStringList* loggedLines = nullptr;
void CollectMessages(QtMsgType, const QMessageLogContext& context, const QString& text) {
    // The category is wrapped in a QByteArray to compare its text; comparing the bare pointers
    // would compare addresses. Messages of other categories are dropped while this handler is
    // installed.
    if (loggedLines && context.category && QByteArray(context.category) == "porvik.startup")
        loggedLines->append(text);
}
}  // namespace

void tst_StartUp::stepsAreLogged() {
    QStringList lines;
    loggedLines = &lines;
    // Turns the info lines on explicitly, so that the result does not hang on the default filter.
    QLoggingCategory::setFilterRules(QStringLiteral("porvik.startup.info=true"));
    QtMessageHandler previous = qInstallMessageHandler(CollectMessages);
    WhenModal([](QWidget* modal) { qobject_cast<frmLogin*>(modal)->cmdOK->click(); });
    QWidget* editor = Main([] { return new QWidget; });
    // Handler, filter and pointer are put back before the comparison: a failing QCOMPARE returns
    // at once and would leave the pointer aimed at a list that is gone.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    loggedLines = nullptr;
    QCOMPARE(lines,
             (QStringList{QStringLiteral("start-up: login"), QStringLiteral("start-up: splash"),
                          QStringLiteral("start-up: editor")}));
    delete editor;
}

int main(int argc, char** argv) {
    porvik::test::PrivateConfigHome();  // before anything reads a setting
    // Has to exist before the tests create widgets, and is declared before `test` so that it
    // outlives it. qExec's result becomes the exit code, 0 when no test failed.
    QApplication app(argc, argv);
    tst_StartUp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StartUp.moc"
