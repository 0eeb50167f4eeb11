// Tests of the editor window frmPorvik: bound boxes and saving, the navigation bar, the menus
// and the commands they start, each on its own temporary database.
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

using porvik::DirectoryCursor;
using porvik::FieldValue;
using porvik::frmPorvik;
using porvik::Listing;
using porvik::test::MakeListing;
using porvik::test::ReadBytes;
using porvik::test::TempFolder;
namespace fs = std::filesystem;

namespace {

/// One dialog seen while a command ran.
struct SeenDialog {
    QString title;
    QString text;  // message text or input prompt
    bool input = false;
};

/// Answers the modal dialogs of the window as they open, in order: the text for an input box
/// (std::nullopt presses Cancel), and OK for every message box. Records what it saw.
class DialogDriver : public QObject {
  public:
    explicit DialogDriver(std::vector<std::optional<QString>> answers = {})
        : answers_(answers.begin(), answers.end()) {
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
            QCOMPARE(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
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
    QTimer timer_;
};

/// The listings every test starts with, unless it says otherwise.
std::vector<Listing> ThreeListings() {
    return {
        MakeListing({{0, "000001"}, {2, "Alpha Pizza"}, {14, "alpha@example.com"}}),
        MakeListing({{0, "000002"}, {2, "Beta Books"}, {18, "first\r\nsecond"}}),
        MakeListing({{0, "000003"}, {2, "Gamma Garage"}, {14, "gamma@example.com"}}),
    };
}

/// All listings of the database, read through a cursor of their own.
std::vector<Listing> ReadAll(const fs::path& db) {
    DirectoryCursor c(db);
    std::vector<Listing> all;
    if (c.RecordCount() == 0) return all;
    c.MoveFirst();
    while (c.HasCurrent()) {
        all.push_back(c.Current());
        c.MoveNext();
    }
    return all;
}

template <class T>
T* Find(QWidget& w, const QString& name) {
    T* found = w.findChild<T*>(name);
    if (!found) qFatal("no child %s", qPrintable(name));
    return found;
}

/// The action standing on the menu bar with the text shown (ampersands included).
QAction* BarAction(QMainWindow& w, const QString& text) {
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == text) return a;
    qFatal("no menu %s", qPrintable(text));
}

/// The entries of a menu of the bar, top to bottom.
QList<QAction*> MenuEntries(QMainWindow& w, const QString& menu) {
    QMenu* m = BarAction(w, menu)->menu();
    if (!m) qFatal("%s is not a menu", qPrintable(menu));
    return m->actions();
}

/// A command of the menu bar, by the texts a person reads: "&Goto" for a command on the bar
/// itself, "&Edit > &Delete" for an entry of a menu.
QAction* Menu(QMainWindow& w, const QString& path) {
    const QStringList parts = path.split(QStringLiteral(" > "));
    if (parts.size() == 1) return BarAction(w, parts[0]);
    for (QAction* a : MenuEntries(w, parts[0]))
        if (a->text() == parts[1]) return a;
    qFatal("no entry %s", qPrintable(path));
}

QString BoxName(int i) {
    return QStringLiteral("txtFields_%1").arg(i);
}

}  // namespace

class TestFrmPorvik : public QObject {
    Q_OBJECT

  private:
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

  private slots:
    void init() {
        folder_ = std::make_unique<TempFolder>();
        db_ = folder_->path() / "porvik.db";
        oldCwd_ = fs::current_path();
        fs::current_path(folder_->path());  // the writers write into the working folder
        fs::create_directory(folder_->path() / "sites");
    }
    void cleanup() {
        fs::current_path(oldCwd_);
        folder_.reset();
    }

    void opensOnFirstListingWithTitleAndCaption() {
        auto w = Open(ThreeListings());
        QCOMPARE(w->windowTitle(), QStringLiteral("porvik"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(Find<porvik::DataControl>(*w, "Data1")->caption(), QStringLiteral("Record: 1"));
        QCOMPARE(w->fieldText(0), QStringLiteral("000001"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Alpha Pizza"));
        QCOMPARE(w->centralWidget()->size(), QSize(561, 552));
        QCOMPARE(w->centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(74, 42));
    }

    void emptyTableShowsNoListing() {
        auto w = Open({});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 0"));
        for (int i = 0; i < porvik::kFieldCount; ++i) QCOMPARE(w->fieldText(i), QString());
        QVERIFY(Find<QLineEdit>(*w, BoxName(2))->isReadOnly());
    }

    void controlsStandAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::newRow("Data1") << "Data1" << QRect(368, 0, 171, 23);
        QTest::newRow("Command1") << "Command1" << QRect(480, 32, 73, 25);
        QTest::newRow("cmdUpdate") << "cmdUpdate" << QRect(472, 80, 65, 20);
        QTest::newRow("cmdRefresh") << "cmdRefresh" << QRect(472, 104, 65, 20);
        QTest::newRow("FILENO") << BoxName(0) << QRect(136, 3, 65, 19);
        QTest::newRow("NATLORGCOD") << BoxName(1) << QRect(296, 0, 65, 19);
        QTest::newRow("STATE") << BoxName(7) << QRect(264, 120, 25, 19);
        QTest::newRow("CARID") << BoxName(10) << QRect(416, 120, 41, 19);
        QTest::newRow("URL") << BoxName(20) << QRect(136, 264, 393, 49);
        QTest::newRow("GRAPHICS") << BoxName(16) << QRect(136, 320, 393, 19);
        QTest::newRow("Description") << BoxName(18) << QRect(8, 392, 257, 157);
        QTest::newRow("Keywords") << BoxName(19) << QRect(280, 392, 281, 157);
    }
    void controlsStandAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        auto w = Open(ThreeListings());
        QCOMPARE(Find<QWidget>(*w, name)->geometry(), place);
    }

    void captionsAndButtonTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("FILENO") << "lblLabels_0"
                                << "FILENO:" << QPoint(8, 4);
        QTest::newRow("category") << "lblLabels_1"
                                  << "Category" << QPoint(208, 8);
        QTest::newRow("DP above") << "lblLabels_9"
                                  << "DP:" << QPoint(376, 96);
        QTest::newRow("CARID above") << "lblLabels_10"
                                     << "CARID:" << QPoint(416, 96);
        QTest::newRow("Keywords") << "lblLabels_19"
                                  << "Keywords:" << QPoint(312, 368);
        QTest::newRow("URL") << "lblURL"
                             << "URL" << QPoint(8, 264);
        QTest::newRow("Write Page") << "Command1"
                                    << "Write Page" << QPoint(480, 32);
        QTest::newRow("Update") << "cmdUpdate"
                                << "&Update" << QPoint(472, 80);
        QTest::newRow("Refresh") << "cmdRefresh"
                                 << "&Refresh" << QPoint(472, 104);
    }
    void captionsAndButtonTexts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QPoint, place);
        auto w = Open(ThreeListings());
        QWidget* widget = Find<QWidget>(*w, name);
        QCOMPARE(widget->property("text").toString(), text);
        QCOMPARE(widget->pos(), place);
        QVERIFY(!w->findChild<QLabel*>("lblLabels_7"));
        QVERIFY(!w->findChild<QLabel*>("lblLabels_8"));
    }

    void boxesAcceptAtMostTheirLimit_data() {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("limit");
        const int limits[] = {8, 5, 50, 60, 50, 50, 20, 4, 12, 10, 10, 25, 25, 25, 50, 60, 60, 60};
        for (int i = 0; i < 18; ++i) QTest::addRow("field %d", i) << i << limits[i];
    }
    void boxesAcceptAtMostTheirLimit() {
        QFETCH(int, pos);
        QFETCH(int, limit);
        auto w = Open(ThreeListings());
        Type(*w, pos, QString(limit + 3, QLatin1Char('x')));
        QCOMPARE(w->fieldText(pos).size(), limit);
    }

    void severalLineBoxes() {
        auto w = Open(ThreeListings());
        for (int pos : {18, 19, 20}) {
            auto* box = Find<QPlainTextEdit>(*w, BoxName(pos));
            QCOMPARE(box->verticalScrollBarPolicy(),
                     pos == 20 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        }
        Type(*w, 19, QString(500, QLatin1Char('k')));
        QCOMPARE(w->fieldText(19).size(), 500);
    }

    void keyboardOrder() {
        auto w = Open(ThreeListings());
        QStringList expected;
        for (int i = 0; i < 20; ++i) expected << BoxName(i);
        expected << "cmdRefresh"
                 << "cmdUpdate" << BoxName(20) << "Command1" << BoxName(0);
        QWidget* at = Find<QWidget>(*w, BoxName(0));
        QStringList seen{at->objectName()};
        while (seen.size() < expected.size()) {
            do at = at->nextInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible());
            seen << at->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void typingThenNextSavesTheListingLeft() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "Alpha Pasta");
        Type(*w, 3, "Ann");
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
        const auto all = ReadAll(db_);
        QCOMPARE(all[0][2], FieldValue("Alpha Pasta"));
        QCOMPARE(all[0][3], FieldValue("Ann"));
        QCOMPARE(all[0][4], FieldValue());  // left alone: still no value
        QCOMPARE(all[0][14], FieldValue("alpha@example.com"));
        QCOMPARE(all[1], ThreeListings()[1]);
    }

    void untouchedBoxesLeaveTheirFieldsExactly() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        // Typed and then put back: no change, so the line ends of Description stay as stored.
        Type(*w, 5, "x");
        Find<QLineEdit>(*w, BoxName(5))->setText(QString());
        Type(*w, 2, "Beta Bookshop");
        Click(*w, "cmdUpdate");
        const auto all = ReadAll(db_);
        Listing expected = ThreeListings()[1];
        expected[2] = "Beta Bookshop";
        QCOMPARE(all[1], expected);
    }

    void buttonsAnswerTheirAccessKeys() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Type(*w, 3, "Saved by Alt+U");
        QTest::keyClick(Find<QWidget>(*w, BoxName(3)), Qt::Key_U, Qt::AltModifier);
        // An access key presses its button as a click does, a moment later.
        QTRY_COMPARE(ReadAll(db_)[2][3], FieldValue("Saved by Alt+U"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QTest::keyClick(Find<QWidget>(*w, BoxName(3)), Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
    }

    void typedLineBreaksAreStoredAsCrLf() {
        auto w = Open(ThreeListings());
        Type(*w, 18, "one");
        QTest::keyClick(Find<QWidget>(*w, BoxName(18)), Qt::Key_Return);
        QTest::keyClicks(Find<QWidget>(*w, BoxName(18)), "two");
        Click(*w, "cmdUpdate");
        QCOMPARE(ReadAll(db_)[0][18], FieldValue("one\r\ntwo"));
    }

    void navigationBarKeepsAListing_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("caption");
        QTest::newRow("previous on first") << QStringList{"Data1_Previous"} << "Record: 1";
        QTest::newRow("last") << QStringList{"Data1_Last"} << "Record: 3";
        QTest::newRow("next on last") << QStringList{"Data1_Last", "Data1_Next"} << "Record: 3";
        QTest::newRow("last, previous")
            << QStringList{"Data1_Last", "Data1_Previous"} << "Record: 2";
        QTest::newRow("first") << QStringList{"Data1_Next", "Data1_Next", "Data1_First"}
                               << "Record: 1";
    }
    void navigationBarKeepsAListing() {
        QFETCH(QStringList, buttons);
        QFETCH(QString, caption);
        auto w = Open(ThreeListings());
        for (const QString& b : buttons)
            QTest::mouseClick(Find<QToolButton>(*w, b), Qt::LeftButton);
        QCOMPARE(w->recordCaption(), caption);
        QCOMPARE(w->fieldText(0), QStringLiteral("00000%1").arg(caption.back()));
    }

    void addTypeUpdateShowsTheNewListingLast() {
        auto w = Open(ThreeListings());
        QAction* add = Menu(*w, "&Add");
        QVERIFY(w->menuBar()->actions().contains(add));
        add->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 0"));
        QCOMPARE(w->fieldText(2), QString());
        Type(*w, 0, "000004");
        Type(*w, 2, "Delta Diner");
        Click(*w, "cmdUpdate");
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Delta Diner"));
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{4});
        QCOMPARE(all[3], MakeListing({{0, "000004"}, {2, "Delta Diner"}}));
    }

    void addedListingIsSavedOnlyWhenTyped() {
        auto w = Open(ThreeListings());
        Menu(*w, "&Add")->trigger();
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(ReadAll(db_).size(), size_t{3});  // untouched: dropped
        Menu(*w, "&Add")->trigger();
        Type(*w, 2, "Epsilon");
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{4});
        QCOMPARE(all[3], MakeListing({{2, "Epsilon"}}));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
    }

    void deleteMovesOnAndLeavesNoneAfterTheLast() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "typed, then deleted");
        Menu(*w, "&Edit > &Delete")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Menu(*w, "&Edit > &Delete")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 0"));
        QCOMPARE(w->fieldText(2), QString());
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{1});
        QCOMPARE(all[0], ThreeListings()[1]);
        // The bar brings a listing back.
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Previous"), Qt::LeftButton);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
    }

    void undoDeleteBringsBackWhatThisRunDeletedLastFirst() {
        auto w = Open(ThreeListings());
        QAction* undo = Menu(*w, "&Edit > &Undo Delete");
        QVERIFY(!undo->isEnabled());
        Menu(*w, "&Edit > &Delete")->trigger();  // Alpha
        QVERIFY(undo->isEnabled());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Menu(*w, "&Edit > &Delete")->trigger();  // Gamma
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_First"), Qt::LeftButton);
        Type(*w, 2, "Beta typed");  // saved before the undo moves on

        DialogDriver driver;
        undo->trigger();
        QCOMPARE(w->fieldText(2), QStringLiteral("Gamma Garage"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(w->fieldText(2), QStringLiteral("Alpha Pizza"));
        QCOMPARE(w->fieldText(0), QStringLiteral("000001"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QVERIFY(!undo->isEnabled());
        undo->trigger();  // greyed: nothing happens
        QCOMPARE(driver.seen.size(), size_t{0});

        Listing beta = ThreeListings()[1];
        beta[2] = "Beta typed";
        QCOMPARE(ReadAll(db_),
                 (std::vector<Listing>{beta, ThreeListings()[2], ThreeListings()[0]}));
        QVERIFY(DirectoryCursor(db_).DeletedListings().empty());
    }

    void undoOfAListingBroughtBackElsewhereSaysSoOnce() {
        auto w = Open(ThreeListings());
        Menu(*w, "&Edit > &Delete")->trigger();  // Alpha
        {
            DirectoryCursor batch(db_);  // restore-deleted from the command line meanwhile
            batch.RestoreDeleted({batch.DeletedListings().at(0).entry});
        }
        QAction* undo = Menu(*w, "&Edit > &Undo Delete");
        DialogDriver driver;
        undo->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY2(driver.seen[0].text.startsWith("Data error event hit err:"),
                 qPrintable(driver.seen[0].text));
        QVERIFY(!undo->isEnabled());
        QCOMPARE(ReadAll(db_).size(), size_t{3});
    }

    void editMenuGreysUndoOfAListingBroughtBackElsewhere() {
        auto w = Open(ThreeListings());
        Menu(*w, "&Edit > &Delete")->trigger();  // Alpha
        Menu(*w, "&Edit > &Delete")->trigger();  // Beta
        QAction* undo = Menu(*w, "&Edit > &Undo Delete");
        QMenu* edit = BarAction(*w, "&Edit")->menu();
        const auto openAndClose = [&] {
            edit->popup(w->mapToGlobal(QPoint(0, 0)));
            QTRY_VERIFY(edit->isVisible());
            edit->close();
        };
        openAndClose();
        QVERIFY(undo->isEnabled());
        {
            DirectoryCursor batch(db_);  // both brought back from the command line
            batch.RestoreDeleted(
                {batch.DeletedListings().at(1).entry, batch.DeletedListings().at(0).entry});
        }
        openAndClose();
        QVERIFY(!undo->isEnabled());
    }

    void refusalsShowOneDataErrorAndTheWindowGoesOn_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Update") << "cmdUpdate";
        QTest::newRow("Delete") << "&Edit > &Delete";
        QTest::newRow("Copy Record") << "&Wizards > &Copy Record";
    }
    void refusalsShowOneDataErrorAndTheWindowGoesOn() {
        QFETCH(QString, action);
        auto w = Open({});
        {
            DialogDriver driver;
            if (action == "cmdUpdate")
                Click(*w, "cmdUpdate");
            else
                Menu(*w, action)->trigger();
            QCOMPARE(driver.seen.size(), size_t{1});
            QVERIFY2(driver.seen[0].text.startsWith("Data error event hit err:"),
                     qPrintable(driver.seen[0].text));
            QVERIFY(driver.seen[0].text.size() > 25);
            QCOMPARE(driver.seen[0].title, QStringLiteral("Porvik"));
        }
        QVERIFY(ReadAll(db_).empty());
        Menu(*w, "&Add")->trigger();
        Type(*w, 2, "Still usable");
        Click(*w, "cmdUpdate");
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(ReadAll(db_).size(), size_t{1});
    }

    void deleteWhileAddingIsRefused() {
        auto w = Open(ThreeListings());
        Menu(*w, "&Add")->trigger();
        Type(*w, 2, "Being added");
        DialogDriver driver;
        Menu(*w, "&Edit > &Delete")->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].text.startsWith("Data error event hit err:"));
        QCOMPARE(ReadAll(db_), ThreeListings());
        QCOMPARE(w->fieldText(2), QStringLiteral("Being added"));  // still there to be saved
        Click(*w, "cmdUpdate");
        QCOMPARE(ReadAll(db_).size(), size_t{4});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
    }

    void refusedSaveStopsTheMoveAndKeepsTheTypedValues() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "Typed into a listing that goes");
        {
            DirectoryCursor other(db_);  // another program deletes the listing meanwhile
            other.Delete();
        }
        DialogDriver driver;
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].text.startsWith("Data error event hit err:"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Typed into a listing that goes"));
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{2});
        QCOMPARE(all[0], ThreeListings()[1]);
        // Put back as it was, the box has nothing to save and the bar moves on.
        w->setFieldText(2, QStringLiteral("Alpha Pizza"));
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
    }

    void unreadableDatabaseIsADataErrorAtOpen() {
        {
            std::ofstream junk(db_, std::ios::binary);
            junk << "this is not a directory database";
        }
        DialogDriver driver;
        frmPorvik w(db_);
        w.show();
        QTRY_COMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].text.startsWith("Data error event hit err:"));
        QVERIFY(Find<QLineEdit>(w, BoxName(0))->isReadOnly());
        Menu(w, "&Search > Find &Next")->trigger();
        QCOMPARE(driver.seen.size(), size_t{2});
        QVERIFY(driver.seen[1].text.startsWith("Data error event hit err:"));
        QCOMPARE(ReadBytes(db_), std::string("this is not a directory database"));
    }

    void greyedWizardsCannotBeChosen() {
        auto w = Open({MakeListing({{2, "No number"}, {11, "404-555-1234"}})});
        for (const char* path :
             {"&Wizards > &Update Area Codes", "&Wizards > &Assign File Numbers"}) {
            QAction* a = Menu(*w, QString::fromUtf8(path));
            QVERIFY(!a->isEnabled());
            a->trigger();
        }
        QCOMPARE(ReadAll(db_)[0], MakeListing({{2, "No number"}, {11, "404-555-1234"}}));
        QVERIFY(Menu(*w, "&Wizards > &Copy Record")->isEnabled());
    }

    void menuBarAsGiven() {
        auto w = Open({});
        QStringList top;
        for (QAction* a : w->menuBar()->actions()) top << a->text();
        QCOMPARE(top, (QStringList{"&File", "&Edit", "&Add", "&Search", "&Goto", "&Browser",
                                   "&Wizards", "A&bout Porvik"}));
        const auto entries = [&](const char* menu) {
            QStringList texts;
            for (QAction* a : MenuEntries(*w, QString::fromLatin1(menu))) texts << a->text();
            return texts;
        };
        QCOMPARE(entries("&File"),
                 (QStringList{"&Write Index", "Write &Page", "&Export Email List", "", "&Import...",
                              "Export &CSV...", "Publish &Site...", "E&xit"}));
        QCOMPARE(entries("&Edit"), (QStringList{"&Delete", "&Undo Delete"}));
        QCOMPARE(entries("&Search"), (QStringList{"&Find", "Find &Next", "&Email"}));
        QCOMPARE(entries("&Wizards"),
                 (QStringList{"&Copy Record", "&Update Area Codes", "&Assign File Numbers"}));
        QCOMPARE(Menu(*w, "&Wizards > &Copy Record")->shortcut(), QKeySequence(Qt::Key_F6));
    }

    void f6CopiesFromAnyBox() {
        auto w = Open(ThreeListings());
        Find<QWidget>(*w, BoxName(19))->setFocus();
        QTest::keyClick(w.get(), Qt::Key_F6);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(0), QStringLiteral("000004"));
        Type(*w, 3, "unsaved contact");  // typed into the copy, saved by the next move
        QTest::keyClick(Find<QWidget>(*w, BoxName(3)), Qt::Key_F6);
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{5});
        Listing copy = MakeListing({{0, "000004"}, {2, "Alpha Pizza"}, {14, "alpha@example.com"}});
        for (int i = 0; i < porvik::kFieldCount; ++i)
            if (!copy[i]) copy[i] = "";
        Listing edited = copy;
        edited[3] = "unsaved contact";
        QCOMPARE(all[3], edited);
        copy[0] = "000005";  // the second copy took the fields last saved
        QCOMPARE(all[4], copy);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 5"));
    }

    void searchesThroughTheirInputBoxes_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("caption");
        QTest::newRow("find inside a name") << "&Search > &Find"
                                            << "ook"
                                            << "Record: 2";
        QTest::newRow("find, no match") << "&Search > &Find"
                                        << "zzz"
                                        << "Record: 3";
        QTest::newRow("e-mail") << "&Search > &Email"
                                << "GAMMA@"
                                << "Record: 3";
        QTest::newRow("go to 2") << "&Goto"
                                 << "2"
                                 << "Record: 2";
        QTest::newRow("go to 0 stays") << "&Goto"
                                       << "0"
                                       << "Record: 1";
        QTest::newRow("go to 9: none") << "&Goto"
                                       << "9"
                                       << "Record: 0";
    }
    void searchesThroughTheirInputBoxes() {
        QFETCH(QString, action);
        QFETCH(QString, answer);
        QFETCH(QString, caption);
        auto w = Open(ThreeListings());
        DialogDriver driver({answer});
        Menu(*w, action)->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].input);
        QCOMPARE(driver.seen[0].title, QStringLiteral("Porvik"));
        QCOMPARE(driver.seen[0].text, action == "&Goto" ? QString("GOTO:") : QString("FIND:"));
        QCOMPARE(w->recordCaption(), caption);
    }

    void findNextRunsOutWithEndOfFile() {
        auto w = Open(ThreeListings());
        DialogDriver driver({QStringLiteral("a")});
        Menu(*w, "&Search > &Find")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        Type(*w, 3, "Saved by the search");
        Menu(*w, "&Search > Find &Next")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("Saved by the search"));
        Menu(*w, "&Search > Find &Next")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        Menu(*w, "&Search > Find &Next")->trigger();  // on the last listing: nothing
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QCOMPARE(driver.seen.size(), size_t{1});
        Type(*w, 2, "Omnibus");  // no A any more
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Previous"), Qt::LeftButton);
        QCOMPARE(ReadAll(db_)[2][2], FieldValue("Omnibus"));
        Menu(*w, "&Search > Find &Next")->trigger();
        QCOMPARE(driver.seen.size(), size_t{2});
        QCOMPARE(driver.seen[1].text, QStringLiteral("End of File"));
        QCOMPARE(driver.seen[1].title, QStringLiteral("Porvik"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
    }

    void cancelledGoToStays() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        DialogDriver driver({std::nullopt});
        Menu(*w, "&Goto")->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
    }

    void writeIndexShowsItsPassesInTheTitle() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "Alpha Pasta");
        QStringList titles;
        connect(w.get(), &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
        Menu(*w, "&File > &Write Index")->trigger();
        QCOMPARE(titles,
                 (QStringList{"Working on  1", "Working on  2", "Working on  3", "SearchPorvik"}));
        QCOMPARE(w->windowTitle(), QStringLiteral("SearchPorvik"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        const std::string index = ReadBytes("porvik.txt");
        QVERIFY(index.rfind("T:Alpha Pasta - 000001U:", 0) == 0);  // saved before the walk
        QCOMPARE(std::count(index.begin(), index.end(), '\n'), 3L);
    }

    void writePageReadsTheValuesLastSaved() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "Not yet saved");
        Click(*w, "Command1");
        QCOMPARE(w->fieldText(2), QStringLiteral("Not yet saved"));  // still in the box
        const std::string page = ReadBytes(fs::path("sites") / "000001.htm");
        QVERIFY(page.find("<title>Alpha Pizza - 000001</title>") != std::string::npos);
        QCOMPARE(ReadBytes("newsites.htm"),
                 std::string("<a href=\"000001.htm\">Alpha Pizza - 000001<br>\r\n"));
        Menu(*w, "&File > Write &Page")->trigger();
        QVERIFY(ReadBytes(fs::path("sites") / "000001.htm").rfind("<html>  <head>", 0) == 0);
        QCOMPARE(ReadAll(db_)[0][2], FieldValue("Alpha Pizza"));
    }

    void writePageWithoutFileNumber() {
        auto w = Open({MakeListing({{2, "Nameless"}})});
        DialogDriver driver;
        Click(*w, "Command1");
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(driver.seen[0].text, QStringLiteral("No File Number"));
        QVERIFY(!fs::exists("newsites.htm"));
    }

    void fileFailureIsShownOnceWithItsText() {
        auto w = Open(ThreeListings());
        fs::remove(folder_->path() / "sites");
        DialogDriver driver;
        Click(*w, "Command1");
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(!driver.seen[0].text.startsWith("Data error"));
        QVERIFY(!driver.seen[0].text.isEmpty());
        QVERIFY(!fs::exists("newsites.htm"));
    }

    void exportEmailList() {
        auto w = Open(ThreeListings());
        Menu(*w, "&File > &Export Email List")->trigger();
        QCOMPARE(ReadBytes("email.txt"), std::string("alpha@example.com\r\ngamma@example.com\r\n"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
    }

    void refreshSavesThenRereadsFromTheFirst() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Type(*w, 6, "Springfield");
        porvik::test::AddListings(db_, {MakeListing({{2, "Added elsewhere"}})});
        Click(*w, "cmdRefresh");
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(ReadAll(db_)[2][6], FieldValue("Springfield"));
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Added elsewhere"));
    }

    void aboutAndBrowserAskTheShell() {
        auto w = Open({});
        QSignalSpy about(w.get(), &frmPorvik::aboutRequested);
        QSignalSpy browser(w.get(), &frmPorvik::browserRequested);
        Menu(*w, "A&bout Porvik")->trigger();
        Menu(*w, "&Browser")->trigger();
        QCOMPARE(about.count(), 1);
        QCOMPARE(browser.count(), 1);
    }

    void publishSiteShowsTheFindingsAndPublishesOnConfirmation_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("publish without them") << true;
        QTest::newRow("cancel") << false;
    }
    void publishSiteShowsTheFindingsAndPublishesOnConfirmation() {
        QFETCH(bool, confirm);
        std::vector<Listing> listings = ThreeListings();
        listings.push_back(MakeListing({{2, "No number"}, {14, "not an address"}}));
        auto w = Open(listings);
        fs::remove(folder_->path() / "sites");  // made by the command
        QStringList findings;
        QString button;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<porvik::frmPublishSite*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            for (int i = 0; i < dialog->lstFindings->count(); ++i)
                findings << dialog->lstFindings->item(i)->text();
            button = dialog->cmdPublish->text();
            QTest::mouseClick(confirm ? dialog->cmdPublish : dialog->cmdCancel, Qt::LeftButton);
        });
        poll.start();
        DialogDriver driver;  // the summary after publishing
        Menu(*w, "&File > Publish &Site...")->trigger();
        QCOMPARE(findings,
                 (QStringList{"4 \"\" FILENO: error: no file number (empty or no value), so no "
                              "page can be written",
                              "4 \"\" EMAIL: warning: \"not an address\" is not an e-mail "
                              "address of the shape local@domain"}));
        QCOMPARE(button, QStringLiteral("&Publish Without Them"));
        QCOMPARE(w->windowTitle(), QStringLiteral("SearchPorvik"));
        if (!confirm) {
            QVERIFY(driver.seen.empty());
            QVERIFY(!fs::exists("sites"));
            QVERIFY(!fs::exists("newsites.htm"));
            return;
        }
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(driver.seen[0].text,
                 QStringLiteral("Published 3 pages, newsites.htm with 3 entries, porvik.txt with "
                                "4 listings in %1.")
                     .arg(QDir::currentPath()));
        QVERIFY(fs::exists(fs::path("sites") / "000003.htm"));
        const std::string newsites = ReadBytes("newsites.htm");
        QCOMPARE(std::count(newsites.begin(), newsites.end(), '\n'), 3L);
        QVERIFY(!fs::exists("email.txt"));
    }

    void exitClosesAndSavesTypedValues() {
        auto w = Open(ThreeListings());
        Type(*w, 3, "Last words");
        Menu(*w, "&File > E&xit")->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("Last words"));
    }
};

QTEST_MAIN(TestFrmPorvik)
#include "tst_frmPorvik.moc"
