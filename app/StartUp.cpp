// Module1's entry routine: login, splash, editor.
#include "app/StartUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QWindow>

#include "login/frmLogin.h"
#include "windows/frmSplash.h"

namespace porvik {

namespace {

Q_LOGGING_CATEGORY(lcStartUp, "porvik.startup", QtWarningMsg)

void Step(const StartUpObserver& observe, StartUpStep step, QWidget* window) {
    static const char* const names[] = {"login", "splash", "editor"};
    qCInfo(lcStartUp, "start-up: %s", names[static_cast<int>(step)]);
    if (observe) observe(step, window);
}

/// Lets the window system map `window` (at most a second), so that a repaint reaches the screen.
void WaitUntilExposed(QWidget* window) {
    QElapsedTimer clock;
    clock.start();
    while (window->windowHandle() && !window->windowHandle()->isExposed() && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

}  // namespace

QWidget* Main(const std::function<QWidget*()>& makeEditor, const StartUpObserver& observe) {
    bool ok = false;
    {
        frmLogin login;
        Step(observe, StartUpStep::Login, &login);
        login.exec();  // returns when the dialog is hidden
        ok = login.OK;
    }  // the login dialog is unloaded here
    if (!ok) return nullptr;

    {
        frmSplash splash;
        splash.show();
        WaitUntilExposed(&splash);
        splash.repaint();
        Step(observe, StartUpStep::Splash, &splash);
    }  // the splash window is unloaded here

    QWidget* editor = makeEditor();
    editor->show();
    Step(observe, StartUpStep::Editor, editor);
    return editor;
}

}  // namespace porvik
