// Tests of the editor window frmPorvik's menus and the commands they start: searches, go to,
// the page and index writers, publish, About and Browser, exit; each on its own database.
#include <QtTest>

#include "tests/editor/EditorWindowFixture.h"
#include "tools/SiteDeploy.h"

using porvik::DirectoryCursor;
using porvik::FieldValue;
using porvik::frmPorvik;
using porvik::Listing;
using porvik::test::MakeListing;
using porvik::test::ReadBytes;
using porvik::test::TempFolder;
using namespace porvik::test;
namespace fs = std::filesystem;

// Drives the editor window from outside, through its menu entries, buttons, keys and boxes, and
// compares the record caption, the rows read back from the database and the files written with
// what is expected. A test usually fills the database through Open, types into a box, starts a
// command and then looks at the results. Where a command opens a modal dialog, the DialogDriver or
// the polling timer has to exist before the command is triggered, because the trigger does not
// return until the dialog closes. Output files are read by relative path, so the checks depend on
// the current directory being the one the window writes to.
class TestFrmPorvikCommands : public porvik::test::EditorWindowFixture {
    Q_OBJECT

  private slots:
    // QtTest calls init and cleanup around each data row as well as each plain test, so a row
    // starts from a fresh SetUp and not from what the row before it left.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    // Compares the texts with their ampersands and in their order, so a changed mnemonic or a
    // moved entry fails here. The other tests find entries by these same texts, so a renamed entry
    // has to be changed there too.
    void menuBarAsGiven() {
        auto w = Open({});
        QStringList top;
        for (QAction* a : w->menuBar()->actions()) top << a->text();
        QCOMPARE(top, (QStringList{"&File", "&Edit", "&Add", "&Search", "&Goto", "&Browser",
                                   "&Wizards", "A&bout Porvik"}));
        // An entry without text shows up as an empty string, which is how the separator in the
        // File menu appears in the expected list.
        const auto entries = [&](const char* menu) {
            QStringList texts;
            for (QAction* a : MenuEntries(*w, QString::fromLatin1(menu))) texts << a->text();
            return texts;
        };
        QCOMPARE(entries("&File"),
                 (QStringList{"&Write Index", "Write &Page", "&Export Email List", "", "&Import...",
                              "Export &CSV...", "Publish &Site...", "E&xit"}));
        QCOMPARE(entries("&Edit"), (QStringList{"&Delete", "&Undo Delete", "Undo &Import"}));
        QCOMPARE(entries("&Search"),
                 (QStringList{"&Find", "Find &Next", "&Email", "Find in &List..."}));
        QCOMPARE(entries("&Wizards"),
                 (QStringList{"&Copy Record", "&Update Area Codes", "&Assign File Numbers"}));
        // Keys beside their entries.
        QCOMPARE(Menu(*w, "&Wizards > &Copy Record")->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(Menu(*w, "&Search > Find &Next")->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(Menu(*w, "&Search > Find in &List...")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_L));
    }

    // The keys of the moves and of Update work from a box, as the buttons would: the typed
    // value is saved before the move.
    void keysMoveAndSaveFromABox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("saved");
        const int alt = Qt::AltModifier;
        // The rows start from record 2 of three, so a move to either side has somewhere to go and
        // Alt+Left and Alt+Home both end on record 1.
        QTest::newRow("Alt+Right") << int(Qt::Key_Right) << alt << "Record: 3" << true;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << alt << "Record: 1" << true;
        QTest::newRow("Alt+Home") << int(Qt::Key_Home) << alt << "Record: 1" << true;
        QTest::newRow("Alt+End") << int(Qt::Key_End) << alt << "Record: 3" << true;
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << "Record: 2"
                                << true;
        // Without Alt, Home belongs to the text box: it moves the cursor there, so the record
        // stays and the typed value is not yet saved.
        QTest::newRow("Home in the box") << int(Qt::Key_Home) << 0 << "Record: 2" << false;
    }
    void keysMoveAndSaveFromABox() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, caption);
        QFETCH(bool, saved);
        auto w = Open(ThreeListings());
        // Moving to record 2 first makes the index 1 used below the row that was typed into,
        // whichever record the key then leads to.
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        Type(*w, 3, "typed");
        QTest::keyClick(Find<QWidget>(*w, BoxName(3)), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->recordCaption(), caption);
        // FieldValue() stands for no value at all, which differs from an empty string: an unsaved
        // edit has to leave the field exactly as Open stored it.
        QCOMPARE(ReadAll(db_)[1][3], saved ? FieldValue("typed") : FieldValue());
    }

    void f3FindsNext() {
        auto w = Open(ThreeListings());
        // The answer is queued before the trigger, since the input box blocks inside the call to
        // trigger.
        DialogDriver driver({QStringLiteral("a")});
        Menu(*w, "&Search > &Find")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        w->activateWindow();  // as the window system does when the dialog closes
        // A shortcut is matched only in the active window, so without this wait F3 could arrive
        // too early and the caption would stay at record 1.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(Find<QWidget>(*w, BoxName(2)), Qt::Key_F3);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
    }

    // A mistyped database name makes a new, empty database; the window says so, once.
    void newDatabaseIsToldOnce() {
        const fs::path missing = folder_->path() / "mistyped.db";
        DialogDriver driver;
        // The window is built directly on a path that does not exist, since the test is about the
        // database being made by the window itself.
        auto w = std::make_unique<frmPorvik>(missing);
        w->show();
        // The message may come only after show has returned, so the check runs the event loop
        // until it arrives or the time runs out.
        QTRY_COMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(driver.seen[0].text,
                 QStringLiteral("There was no database %1, so a new, empty one was made there.")
                     .arg(QString::fromStdString(missing.string())));
        QVERIFY(fs::exists(missing));
        w->hide();
        w->show();
        // Proving that nothing more appears needs time to pass: the wait runs the event loop, so a
        // second message would be recorded before the count is compared.
        QTest::qWait(50);
        QCOMPARE(driver.seen.size(), size_t{1});
        auto again = Open({});  // an existing database: not a word
        QTest::qWait(50);
        QCOMPARE(driver.seen.size(), size_t{1});
    }

    // Write Page (button and menu) without a sites folder says where it looked and what makes it.
    void writePageWithoutSitesSaysWhere_data() {
        QTest::addColumn<QString>("entry");
        // An empty entry stands for the button Command1; the other row goes through the menu, and
        // both have to give the same message.
        QTest::newRow("button") << QString();
        QTest::newRow("menu page") << "&File > Write &Page";
    }
    void writePageWithoutSitesSaysWhere() {
        QFETCH(QString, entry);
        auto w = Open(ThreeListings());
        // fs::remove deletes a folder only when it is empty, so this has to happen before any page
        // is written.
        fs::remove(folder_->path() / "sites");
        DialogDriver driver;
        if (entry.isEmpty())
            Click(*w, "Command1");
        else
            Menu(*w, entry)->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(driver.seen[0].text,
                 QStringLiteral("There is no folder sites in %1, where the page is written. File "
                                "> Publish Site... makes it (with the page of every listing); or "
                                "make the folder yourself.")
                     .arg(QString::fromStdString(fs::current_path().string())));
        // The failed command must not make the folder itself; the message leaves that to Publish
        // Site or to the user.
        QVERIFY(!fs::exists(folder_->path() / "sites"));
    }

    void f6CopiesFromAnyBox() {
        auto w = Open(ThreeListings());
        Find<QWidget>(*w, BoxName(19))->setFocus();
        // The key goes to the window while box 19 has the focus, so the copy does not depend on
        // which box the user is in.
        QTest::keyClick(w.get(), Qt::Key_F6);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        // The copy gets a file number of its own: the numbers in use end at 000003, so it becomes
        // 000004.
        QCOMPARE(w->fieldText(0), QStringLiteral("000004"));
        Type(*w, 3, "unsaved contact");  // typed into the copy, saved by the next move
        QTest::keyClick(Find<QWidget>(*w, BoxName(3)), Qt::Key_F6);
        const auto all = ReadAll(db_);
        QCOMPARE(all.size(), size_t{5});
        // Fields not listed here are expected in the copy as empty strings and not as no value, so
        // the loop below fills them in before the rows are compared.
        Listing copy = MakeListing({{0, "000004"}, {2, "Alpha Pizza"}, {14, "alpha@example.com"}});
        for (int i = 0; i < porvik::kFieldCount; ++i)
            if (!copy[i]) copy[i] = "";
        // Row 3 is the first copy with the contact typed into it, row 4 the second copy without
        // it. The second F6 therefore saves the typed text to its own record but does not carry it
        // over into the new one.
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
        // A search without a match ends on the last record, and it does so silently, since the
        // test allows no dialog after the input box.
        QTest::newRow("find, no match") << "&Search > &Find"
                                        << "zzz"
                                        << "Record: 3";
        // The answer is in capitals and the stored address in small letters, so this row also
        // holds the search to ignoring case.
        QTest::newRow("e-mail") << "&Search > &Email"
                                << "GAMMA@"
                                << "Record: 3";
        QTest::newRow("go to 2") << "&Goto"
                                 << "2"
                                 << "Record: 2";
        // A number below the first record leaves the position alone, while one past the end, as in
        // the next row, leaves no current record, which the caption shows as 0.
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
        // Exactly one dialog means that the input box appeared and that no message followed it,
        // also in the rows where nothing is found.
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].input);
        QCOMPARE(driver.seen[0].title, QStringLiteral("Porvik"));
        QCOMPARE(driver.seen[0].text, action == "&Goto" ? QString("GOTO:") : QString("FIND:"));
        QCOMPARE(w->recordCaption(), caption);
    }

    // Find Next behaves in two ways at the end. On the last listing it does nothing and says
    // nothing; when it starts earlier and finds no further match, it reports End of File and goes
    // back to record 1.
    void findNextRunsOutWithEndOfFile() {
        auto w = Open(ThreeListings());
        DialogDriver driver({QStringLiteral("a")});
        Menu(*w, "&Search > &Find")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        // Typed before the next search, so that the check of row 0 below shows that Find Next
        // saves the open record before it moves on.
        Type(*w, 3, "Saved by the search");
        Menu(*w, "&Search > Find &Next")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("Saved by the search"));
        Menu(*w, "&Search > Find &Next")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        Menu(*w, "&Search > Find &Next")->trigger();  // on the last listing: nothing
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QCOMPARE(driver.seen.size(), size_t{1});
        // The third listing still has an a in its e-mail address, so the search passes over it
        // only because Find Next does not look in that field.
        Type(*w, 2, "Omnibus");  // no A any more
        // The move back does two jobs: it saves the new name, and it puts the search on record 2,
        // from where record 3 is the one listing left to try.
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
        // Starting on record 2 tells staying apart from a jump to the first record, which would
        // read Record: 1.
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        // An empty optional cancels the input box, which is not the same as answering it with an
        // empty text.
        DialogDriver driver({std::nullopt});
        Menu(*w, "&Goto")->trigger();
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));
    }

    void writeIndexShowsItsPassesInTheTitle() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "Alpha Pasta");
        QStringList titles;
        // Connected after the typing and before the trigger, so the list holds just the titles set
        // by the command: one per listing, then the usual one again.
        connect(w.get(), &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
        Menu(*w, "&File > &Write Index")->trigger();
        QCOMPARE(titles,
                 (QStringList{"Working on  1", "Working on  2", "Working on  3", "SearchPorvik"}));
        QCOMPARE(w->windowTitle(), QStringLiteral("SearchPorvik"));
        // The walk moves the window's own position, which stays on the last listing afterwards.
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        const std::string index = ReadBytes("porvik.txt");
        // rfind with position 0 tests for a prefix. The index has to begin with the name typed
        // above, which it can do only if the record was saved before the walk read it.
        QVERIFY(index.rfind("T:Alpha Pasta - 000001U:", 0) == 0);  // saved before the walk
        QCOMPARE(std::count(index.begin(), index.end(), '\n'), 3L);
    }

    // Unlike Write Index, writing a page does not save first: the page shows the stored name, the
    // typed one stays in the box, and the database row is still unchanged at the end.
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
        // The listing has a name but no field 0, from which the page would take its file name.
        auto w = Open({MakeListing({{2, "Nameless"}})});
        DialogDriver driver;
        Click(*w, "Command1");
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(driver.seen[0].text, QStringLiteral("No File Number"));
        // The check comes before any output, so no entry for a page that does not exist gets into
        // newsites.htm.
        QVERIFY(!fs::exists("newsites.htm"));
    }

    void fileFailureIsShownOnceWithItsText() {
        auto w = Open(ThreeListings());
        fs::remove(folder_->path() / "sites");
        DialogDriver driver;
        Click(*w, "Command1");
        QCOMPARE(driver.seen.size(), size_t{1});
        // A missing folder is a file failure and must not be worded as a failure of the database.
        QVERIFY(!driver.seen[0].text.startsWith("Data error"));
        QVERIFY(!driver.seen[0].text.isEmpty());
        QVERIFY(!fs::exists("newsites.htm"));
    }

    void exportEmailList() {
        auto w = Open(ThreeListings());
        Menu(*w, "&File > &Export Email List")->trigger();
        // Two lines for three listings: the one without an address is skipped and leaves no empty
        // line.
        QCOMPARE(ReadBytes("email.txt"), std::string("alpha@example.com\r\ngamma@example.com\r\n"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
    }

    void refreshSavesThenRereadsFromTheFirst() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Type(*w, 6, "Springfield");
        // Written straight to the database while the window is open, so the window can show this
        // listing only after reading the rows again.
        porvik::test::AddListings(db_, {MakeListing({{2, "Added elsewhere"}})});
        Click(*w, "cmdRefresh");
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        // The text typed before the refresh must be in the database, since the reread would
        // otherwise replace it with the old value.
        QCOMPARE(ReadAll(db_)[2][6], FieldValue("Springfield"));
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Added elsewhere"));
    }

    void aboutAndBrowserAskTheShell() {
        auto w = Open({});
        // The window only sends the two signals; the spies count them, and no other window has to
        // open for the test to pass.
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
        // The fourth listing gives one finding of each kind: the missing number is an error that
        // keeps it from getting a page, the malformed address a mere warning.
        listings.push_back(MakeListing({{2, "No number"}, {14, "not an address"}}));
        auto w = Open(listings);
        fs::remove(folder_->path() / "sites");  // made by the command
        QStringList findings;
        QString button;
        QTimer poll;
        poll.setInterval(5);
        // The dialog blocks the trigger below, so the timer works from inside the dialog's own
        // event loop: it waits until the dialog is visible, reads it and presses a button.
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<porvik::frmPublishSite*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before the click, so the findings are collected once and the timer leaves
            // the summary to the driver.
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
            // Cancelling must leave no trace, not even the sites folder that the command would
            // have made.
            QVERIFY(!fs::exists("sites"));
            QVERIFY(!fs::exists("newsites.htm"));
            return;
        }
        QCOMPARE(driver.seen.size(), size_t{1});
        // The summary, then the notes of the batch command's report.
        QCOMPARE(driver.seen[0].text,
                 QStringLiteral("Published 3 pages, newsites.htm with 3 entries, porvik.txt with "
                                "4 listings in %1; 5 files written, 0 unchanged.\nWritten because "
                                "they were missing: nosite.htm vmain/nosite.htm "
                                "dranovex/index.htm graphics/dranovex.gif.\nNo sitemap.xml: no "
                                "base URL is set (publish once with --base-url URL, the address "
                                "the site is served at; it is remembered).")
                     .arg(QDir::currentPath()));
        QVERIFY(fs::exists("dranovex/index.htm"));
        QVERIFY(fs::exists(fs::path("sites") / "000003.htm"));
        const std::string newsites = ReadBytes("newsites.htm");
        QCOMPARE(std::count(newsites.begin(), newsites.end(), '\n'), 3L);
        QVERIFY(!fs::exists("email.txt"));
    }

    // With a destination deployed to before, the summary asks whether to send the changes there.
    void publishSiteOffersTheDeployToTheRememberedDestination_data() {
        QTest::addColumn<bool>("deploy");
        QTest::newRow("deploy") << true;
        QTest::newRow("not now") << false;
    }
    void publishSiteOffersTheDeployToTheRememberedDestination() {
        QFETCH(bool, deploy);
        auto w = Open(ThreeListings());
        const TempFolder server;  // outside the site folder, which is refused
        const std::string www = (server.path() / "www").string();
        // Storing the destination in the database stands for an earlier deploy; it is this setting
        // that brings up the offer.
        DirectoryCursor(db_).SetSetting(porvik::kDeployDestinationSetting, www);
        QString offer;
        QStringList messages;
        QTimer poll;
        poll.setInterval(5);
        // This timer keeps running, as it has several dialogs to answer in turn: the findings, the
        // offer, told apart by its object name, and the message with the result.
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (auto* dialog = qobject_cast<porvik::frmPublishSite*>(modal)) {
                QTest::mouseClick(dialog->cmdPublish, Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->objectName() == QStringLiteral("msgDeploy")) {
                    offer = box->text();
                    const QString wanted =
                        deploy ? QStringLiteral("&Deploy") : QStringLiteral("&Not Now");
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == wanted) b->click();
                } else {
                    messages << box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        poll.start();
        Menu(*w, "&File > Publish &Site...")->trigger();
        QVERIFY2(offer.startsWith(QStringLiteral("Published 3 pages")), qPrintable(offer));
        QVERIFY2(
            offer.endsWith(
                QStringLiteral("Send what changed to %1 now?").arg(QString::fromStdString(www))),
            qPrintable(offer));
        if (!deploy) {
            QVERIFY(messages.isEmpty());
            // Declining must leave the destination untouched, so even its folder is not made.
            QVERIFY(!fs::exists(www));
            return;
        }
        QCOMPARE(messages,
                 QStringList{
                     QStringLiteral("Sent 9 of 9 files to %1.").arg(QString::fromStdString(www))});
        // newsites.htm lies beside the sites folder locally but is sent into sites at the
        // destination.
        QCOMPARE(ReadBytes(fs::path(www) / "sites" / "newsites.htm"), ReadBytes("newsites.htm"));
        QVERIFY(fs::exists(fs::path(www) / "sites" / "000003.htm"));
    }

    // Closing through the menu saves the open record just as a move does, so the row is read back
    // after the window has gone.
    void exitClosesAndSavesTypedValues() {
        auto w = Open(ThreeListings());
        Type(*w, 3, "Last words");
        Menu(*w, "&File > E&xit")->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("Last words"));
    }
};

QTEST_MAIN(TestFrmPorvikCommands)
#include "tst_frmPorvikCommands.moc"
