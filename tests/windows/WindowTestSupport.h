// Test support for the windows: acting on a modal window once it is open, and a private
// settings folder for the login password.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace porvik::test {

/// Calls `act` with the active modal window as soon as one is visible (polling every 10 ms, for
/// at most `timeoutMs`). Arm it before the call that blocks in exec().
inline void WhenModal(std::function<void(QWidget*)> act, int timeoutMs = 10000) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            act(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            qWarning("no modal window appeared");
        }
    });
    timer->start();
}

/// What a message box showed.
struct SeenMessage {
    bool seen = false;
    QString title;
    QString text;
    int buttons = 0;
};

/// Arms WhenModal to read the message box that opens next and close it with OK.
inline void ReadMessageThenOk(SeenMessage& seen) {
    WhenModal([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
}

/// Points the per-user settings at a fresh folder. Call before anything reads a setting: the
/// settings layer takes the folder once per process.
inline QTemporaryDir& PrivateConfigHome() {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    return folder;
}

}  // namespace porvik::test
