// The editor window's test fixture: a temporary database and working folder, a window opened on
// it, the modal dialogs answered as they open, and boxes, buttons and menus found by name.
#pragma once

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "directory/DirectoryCursor.h"
#include "editor/DataControl.h"
#include "editor/frmPorvik.h"
#include "editor/frmPublishSite.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {

namespace fs = std::filesystem;

/// One dialog seen while a command ran.
struct SeenDialog {
    QString title;
    QString text;  // message text or input prompt
    bool input = false;
};

/// Answers the modal dialogs of the window as they open, in order: the text for an input box
/// (std::nullopt presses Cancel), OK for a message box with one button, and the next of
/// `buttons` (its text as shown, "&" included) for a message box with several. Records what it
/// saw.
class DialogDriver : public QObject {
  public:
    explicit DialogDriver(std::vector<std::optional<QString>> answers = {},
                          std::vector<QString> buttons = {})
        : answers_(answers.begin(), answers.end()), buttons_(buttons.begin(), buttons.end()) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &DialogDriver::Poll);
        timer_.start();
    }
    std::vector<SeenDialog> seen;

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back({box->windowTitle(), box->text(), false});
            if (box->buttons().size() == 1) {
                box->button(QMessageBox::Ok)->click();
                return;
            }
            if (buttons_.empty()) {
                box->reject();
                QFAIL(qPrintable("no answer for the question: " + box->text()));
            }
            const QString wanted = buttons_.front();
            buttons_.pop_front();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == wanted) {
                    b->click();
                    return;
                }
            }
            box->reject();
            QFAIL(qPrintable("no button " + wanted + " in: " + box->text()));
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen.push_back({input->windowTitle(), input->labelText(), true});
            QCOMPARE(input->textValue(), QString());
            std::optional<QString> answer;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            if (answer) {
                auto* edit = input->findChild<QLineEdit*>();
                QTest::keyClicks(edit, *answer);
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                input->reject();
            }
        }
    }
    std::deque<std::optional<QString>> answers_;
    std::deque<QString> buttons_;
    QTimer timer_;
};

/// The listings every test starts with, unless it says otherwise.
inline std::vector<Listing> ThreeListings() {
    return {
        MakeListing({{0, "000001"}, {2, "Alpha Pizza"}, {14, "alpha@example.com"}}),
        MakeListing({{0, "000002"}, {2, "Beta Books"}, {18, "first\r\nsecond"}}),
        MakeListing({{0, "000003"}, {2, "Gamma Garage"}, {14, "gamma@example.com"}}),
    };
}

template <class T>
T* Find(QWidget& w, const QString& name) {
    T* found = w.findChild<T*>(name);
    if (!found) qFatal("no child %s", qPrintable(name));
    return found;
}

/// The action standing on the menu bar with the text shown (ampersands included).
inline QAction* BarAction(QMainWindow& w, const QString& text) {
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == text) return a;
    qFatal("no menu %s", qPrintable(text));
}

/// The entries of a menu of the bar, top to bottom.
inline QList<QAction*> MenuEntries(QMainWindow& w, const QString& menu) {
    QMenu* m = BarAction(w, menu)->menu();
    if (!m) qFatal("%s is not a menu", qPrintable(menu));
    return m->actions();
}

/// A command of the menu bar, by the texts a person reads: "&Goto" for a command on the bar
/// itself, "&Edit > &Delete" for an entry of a menu.
inline QAction* Menu(QMainWindow& w, const QString& path) {
    const QStringList parts = path.split(QStringLiteral(" > "));
    if (parts.size() == 1) return BarAction(w, parts[0]);
    for (QAction* a : MenuEntries(w, parts[0]))
        if (a->text() == parts[1]) return a;
    qFatal("no entry %s", qPrintable(path));
}

inline QString BoxName(int i) {
    return QStringLiteral("txtFields_%1").arg(i);
}

/// What the window tests share; each test class calls SetUp and TearDown from its init and
/// cleanup slots.
class EditorWindowFixture : public QObject {
  protected:
    std::unique_ptr<TempFolder> folder_;
    fs::path db_;
    fs::path oldCwd_;

    /// A window on a database holding `listings`, shown and active.
    std::unique_ptr<frmPorvik> Open(const std::vector<Listing>& listings) {
        porvik::test::AddListings(db_, listings);
        auto w = std::make_unique<frmPorvik>(db_);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) qWarning("window not active");
        return w;
    }
    static void Type(frmPorvik& w, int pos, const QString& text) {
        QWidget* box = Find<QWidget>(w, BoxName(pos));
        box->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
        if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->selectAll();
        QTest::keyClicks(box, text);
    }
    static void Click(frmPorvik& w, const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(w, QString::fromLatin1(name)), Qt::LeftButton);
    }
    void SetUp() {
        folder_ = std::make_unique<TempFolder>();
        db_ = folder_->path() / "porvik.db";
        oldCwd_ = fs::current_path();
        fs::current_path(folder_->path());  // the writers write into the working folder
        fs::create_directory(folder_->path() / "sites");
    }
    void TearDown() {
        fs::current_path(oldCwd_);
        folder_.reset();
    }
};

}  // namespace porvik::test
