// Tests of the editor window frmPorvik: bound boxes and saving, the navigation bar, adding,
// deleting and its undo, data errors, each on its own temporary database.
#include <QtTest>
#include <fstream>

#include "tests/editor/EditorWindowFixture.h"

using porvik::DirectoryCursor;
using porvik::FieldValue;
using porvik::frmPorvik;
using porvik::Listing;
using porvik::test::MakeListing;
using porvik::test::ReadBytes;
using porvik::test::TempFolder;
using namespace porvik::test;
namespace fs = std::filesystem;

// Drives the editor window with typed keys, mouse clicks and menu entries, then checks both what
// the window shows and what the database holds. The fixture's db_ joins the two: Open starts a
// window on a database with the given listings, and ReadAll looks at the stored listings without
// going through the window. Where a command can bring up a dialog, a DialogDriver is made before
// the command, since a modal dialog would otherwise hold up the test, and its seen list is checked
// afterwards. A function ending in _data supplies the rows for the test of the same name.
class TestFrmPorvik : public porvik::test::EditorWindowFixture {
    Q_OBJECT

  private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each row of a
    // data-driven one, so no row sees what an earlier row stored.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void opensOnFirstListingWithTitleAndCaption() {
        auto w = Open(ThreeListings());
        QCOMPARE(w->windowTitle(), QStringLiteral("porvik"));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(Find<porvik::DataControl>(*w, "Data1")->caption(), QStringLiteral("Record: 1"));
        QCOMPARE(w->fieldText(0), QStringLiteral("000001"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Alpha Pizza"));
        QCOMPARE(w->centralWidget()->size(), QSize(561, 552));
        // This is the screen position of the area below the menu bar, not of the window frame, so
        // a menu bar of another height can move it even when the window itself is placed as
        // before.
        QCOMPARE(w->centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(74, 42));
    }

    // With no listing to show, the caption counts from 0 and the boxes are empty. The NAME box
    // must also be read-only, so that nothing can be typed that has no listing to go to.
    void emptyTableShowsNoListing() {
        auto w = Open({});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 0"));
        for (int i = 0; i < porvik::kFieldCount; ++i) QCOMPARE(w->fieldText(i), QString());
        QVERIFY(Find<QLineEdit>(*w, BoxName(2))->isReadOnly());
    }

    // The rectangles are relative to each control's parent widget, as x, y, width and height in
    // pixels. BoxName turns a field's position into the object name of its box, so moving a field
    // in the table changes which box a row looks up.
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
        // Labels and buttons share no base class with a text() method, but both have a "text"
        // property, so reading it by name lets one test serve both. The value keeps the ampersand
        // of an access key, as in "&Update".
        QCOMPARE(widget->property("text").toString(), text);
        QCOMPARE(widget->pos(), place);
        // Fields 7 and 8 must have no caption of their own. findChild gives null for a name that
        // is not there, which is the result wanted here.
        QVERIFY(!w->findChild<QLabel*>("lblLabels_7"));
        QVERIFY(!w->findChild<QLabel*>("lblLabels_8"));
    }

    // Each caption (and the boxes of STATE and ZIP, which have none) tells what its field holds,
    // where the site uses it and its limit, from the engine's table.
    void captionsExplainTheirFields() {
        auto w = Open(ThreeListings());
        for (int i = 0; i < porvik::kFieldCount; ++i) {
            const porvik::FieldDescription& f = porvik::FieldTable()[static_cast<size_t>(i)];
            auto* label = w->findChild<QLabel*>(QStringLiteral("lblLabels_%1").arg(i));
            // A field without a label of that number, such as 7 or 8, has to carry the explanation
            // on its box instead.
            const QString tip = label ? label->toolTip() : Find<QWidget>(*w, BoxName(i))->toolTip();
            QVERIFY2(
                tip.startsWith(QString::fromLatin1(f.name) + ": " + QString::fromUtf8(f.holds)),
                qPrintable(tip));
            QVERIFY(tip.contains(QStringLiteral("On the site: ") + QString::fromUtf8(f.site)));
            // The comparison works both ways: a field with a limit must name it, and one whose
            // limit is 0 must not claim "Up to 0 characters".
            QCOMPARE(tip.contains(QStringLiteral("Up to %1 characters").arg(f.limit)), f.limit > 0);
        }
        QVERIFY(Find<QLabel>(*w, "lblLabels_15")->toolTip().contains("replacing NAME"));
    }

    void boxesAcceptAtMostTheirLimit_data() {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("limit");
        // The limits are written out by field position rather than read from FieldTable, so an
        // accidental change of a limit there fails the test. The list ends at field 17; the boxes
        // from 18 on have several lines and are tested separately.
        const int limits[] = {8, 5, 50, 60, 50, 50, 20, 4, 12, 10, 10, 25, 25, 25, 50, 60, 60, 60};
        for (int i = 0; i < 18; ++i) QTest::addRow("field %d", i) << i << limits[i];
    }
    void boxesAcceptAtMostTheirLimit() {
        QFETCH(int, pos);
        QFETCH(int, limit);
        auto w = Open(ThreeListings());
        // Three characters too many are typed. FILENO, with limit 8, gets 11 and must keep 8;
        // STATE, with limit 4, gets 7 and must keep 4.
        Type(*w, pos, QString(limit + 3, QLatin1Char('x')));
        QCOMPARE(w->fieldText(pos).size(), limit);
    }

    // A value longer than its box's limit (imports keep such values whole) is shown whole and
    // is never cut on save; typing stops at its length.
    void valueOverTheLimitIsShownAndSavedWhole() {
        // One N and 58 a's make 59 characters, 9 over NAME's limit of 50. A QLineEdit cuts even
        // text set by the program to its maximum length, so the box must raise that length before
        // it loads such a value.
        const QString name59 = QStringLiteral("N") + QString(58, QLatin1Char('a'));
        auto w = Open({MakeListing({{0, "000001"}, {2, name59.toStdString()}})});
        QCOMPARE(w->fieldText(2), name59);
        auto* box = Find<QLineEdit>(*w, BoxName(2));
        box->setFocus();
        box->setCursorPosition(1);
        // With the cursor after the N, Backspace leaves 58 characters and the M brings the value
        // back to 59. Editing inside a long value therefore has to work up to its old length, not
        // only up to 50.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "M");
        Click(*w, "cmdUpdate");
        const QString changed = QStringLiteral("M") + name59.mid(1);
        QCOMPARE(ReadAll(db_)[0][2], FieldValue(changed.toStdString()));
        QCOMPARE(w->fieldText(2), changed);
        // Typing past the value's length adds nothing.
        box->end(false);
        QTest::keyClicks(box, "xyz");
        QCOMPARE(w->fieldText(2), changed);
        // The next listing has the box's own limit again.
        Menu(*w, "&Add")->trigger();
        // The raised length must not outlast the listing that needed it: of 60 characters typed
        // into the new listing, 50 remain.
        Type(*w, 2, QString(60, QLatin1Char('z')));
        QCOMPARE(w->fieldText(2).size(), 50);
    }

    void severalLineBoxes() {
        auto w = Open(ThreeListings());
        for (int pos : {18, 19, 20}) {
            auto* box = Find<QPlainTextEdit>(*w, BoxName(pos));
            // Description and Keywords keep a vertical scroll bar even when their text is short;
            // the URL box never shows one.
            QCOMPARE(box->verticalScrollBarPolicy(),
                     pos == 20 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        }
        Type(*w, 19, QString(500, QLatin1Char('k')));
        QCOMPARE(w->fieldText(19).size(), 500);
    }

    // Follows the Tab order once round the window. The expected list ends with the first box
    // again, so the test also proves that the chain closes after Command1. URL comes after the two
    // buttons, not after Keywords.
    void keyboardOrder() {
        auto w = Open(ThreeListings());
        QStringList expected;
        for (int i = 0; i < 20; ++i) expected << BoxName(i);
        expected << "cmdRefresh"
                 << "cmdUpdate" << BoxName(20) << "Command1" << BoxName(0);
        QWidget* at = Find<QWidget>(*w, BoxName(0));
        QStringList seen{at->objectName()};
        // Qt's focus chain also holds widgets that Tab skips, such as labels, so the inner loop
        // steps over those and over hidden ones. It cannot run forever, because the chain is a
        // ring and the first box itself qualifies. The outer loop stops at the expected length, so
        // a wrong order ends in a failed comparison.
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
        // A box that was not typed in must not turn a missing value into an empty string when its
        // listing is saved.
        QCOMPARE(all[0][4], FieldValue());  // left alone: still no value
        QCOMPARE(all[0][14], FieldValue("alpha@example.com"));
        QCOMPARE(all[1], ThreeListings()[1]);
    }

    // A command that does not move leaves typed values in their boxes, unsaved, for the next
    // move to save; the boxes are not loaded again over them.
    void commandsWithoutAMoveKeepTypedValues_data() {
        QTest::addColumn<QString>("entry");  // empty: the Write Page button
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        // An answer of std::nullopt cancels the dialog, so in both rows the command is given up
        // before it can move to another listing.
        QTest::newRow("Write Page") << QString() << QList<std::optional<QString>>{std::nullopt};
        QTest::newRow("Goto, cancelled") << "&Goto" << QList<std::optional<QString>>{std::nullopt};
    }
    void commandsWithoutAMoveKeepTypedValues() {
        QFETCH(QString, entry);
        QFETCH(QList<std::optional<QString>>, answers);
        auto w = Open(ThreeListings());
        Type(*w, 3, "Ann");
        {
            DialogDriver driver({answers.begin(), answers.end()});
            if (entry.isEmpty())
                Click(*w, "Command1");
            else
                Menu(*w, entry)->trigger();
        }
        QCOMPARE(w->fieldText(3), QStringLiteral("Ann"));
        // Checked before the move: the typed name is still only in its box. The same field is read
        // again after Next, which must have saved it.
        QCOMPARE(ReadAll(db_)[0][3], FieldValue());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("Ann"));
    }

    void untouchedBoxesLeaveTheirFieldsExactly() {
        auto w = Open(ThreeListings());
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        // Typed and then put back: no change, so the line ends of Description stay as stored.
        Type(*w, 5, "x");
        // setText sends textChanged but not textEdited, so a window that listened only for typing
        // would still take this box for changed after its old content is back.
        Find<QLineEdit>(*w, BoxName(5))->setText(QString());
        Type(*w, 2, "Beta Bookshop");
        Click(*w, "cmdUpdate");
        const auto all = ReadAll(db_);
        // The whole listing is compared, not only NAME. A multi-line box hands its text back with
        // plain line feeds, so saving boxes that were not changed would alter the stored line ends
        // of Description.
        Listing expected = ThreeListings()[1];
        expected[2] = "Beta Bookshop";
        QCOMPARE(all[1], expected);
    }

    // Starts on the last listing so that the two keys can be told apart by the caption: Update
    // stays on record 3, while Refresh goes back to record 1.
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
        // Type replaces what a box holds, so the second line is sent as plain key clicks, which go
        // on at the cursor after the line break.
        QTest::keyClicks(Find<QWidget>(*w, BoxName(18)), "two");
        Click(*w, "cmdUpdate");
        QCOMPARE(ReadAll(db_)[0][18], FieldValue("one\r\ntwo"));
    }

    void navigationBarKeepsAListing_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("caption");
        // The buttons of a row are pressed in turn. Previous on the first listing and Next on the
        // last must stay where they are instead of leaving the window without a listing.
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
        // The test listings are numbered in their stored order, so the caption's last digit gives
        // the expected FILENO: "Record: 2" goes with "000002". This holds only below ten listings.
        QCOMPARE(w->fieldText(0), QStringLiteral("00000%1").arg(caption.back()));
    }

    void addTypeUpdateShowsTheNewListingLast() {
        auto w = Open(ThreeListings());
        QAction* add = Menu(*w, "&Add");
        // Add stands directly on the menu bar, not inside a menu.
        QVERIFY(w->menuBar()->actions().contains(add));
        add->trigger();
        // A listing being added has no place in the table yet, so the caption shows 0 until Update
        // stores it and it becomes number 4.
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
        // Last has to save the new listing before it looks for the end of the table; in the other
        // order it would stop at record 3.
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
    }

    void deleteMovesOnAndLeavesNoneAfterTheLast() {
        auto w = Open(ThreeListings());
        Type(*w, 2, "typed, then deleted");
        // The change typed before goes with the deleted listing: it is neither saved nor asked
        // about. The next listing moves up and takes number 1.
        Menu(*w, "&Edit > &Delete")->trigger();
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Last"), Qt::LeftButton);
        Menu(*w, "&Edit > &Delete")->trigger();
        // Gamma was the last listing, so there is none after it to show. The window then shows no
        // listing, although Beta is still stored.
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

        // No dialog is expected here. The driver is present so that an unexpected one is counted
        // instead of stopping the test.
        DialogDriver driver;
        undo->trigger();
        QCOMPARE(w->fieldText(2), QStringLiteral("Gamma Garage"));
        // Beta is the only listing left, so Gamma comes back as record 2 and Alpha, undone next,
        // as record 3. Restored listings go to the end with their old FILENO, not back to their
        // old place.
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
        // Undoing also takes the listings off the record of deleted ones, so they cannot be
        // brought back a second time.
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
        // The failed undo must drop its entry; otherwise the same error would return on each try.
        // The count of 3 that follows shows that no second copy of Alpha was stored.
        QVERIFY(!undo->isEnabled());
        QCOMPARE(ReadAll(db_).size(), size_t{3});
    }

    void editMenuGreysUndoOfAListingBroughtBackElsewhere() {
        auto w = Open(ThreeListings());
        Menu(*w, "&Edit > &Delete")->trigger();  // Alpha
        Menu(*w, "&Edit > &Delete")->trigger();  // Beta
        QAction* undo = Menu(*w, "&Edit > &Undo Delete");
        QMenu* edit = BarAction(*w, "&Edit")->menu();
        // The window can learn of restores made elsewhere when the menu opens, so the test really
        // opens it. popup returns at once, unlike exec, which would wait for a choice.
        const auto openAndClose = [&] {
            edit->popup(w->mapToGlobal(QPoint(0, 0)));
            QTRY_VERIFY(edit->isVisible());
            edit->close();
        };
        // First opened with nothing restored, to show that opening the menu does not by itself
        // grey the entry.
        openAndClose();
        QVERIFY(undo->isEnabled());
        {
            DirectoryCursor batch(db_);  // both brought back from the command line
            // Both entries are looked up before RestoreDeleted runs, so the positions 1 and 0
            // still refer to the same list.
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
            // A row holds either the object name of the Update button or a menu path, and the two
            // are reached in different ways.
            if (action == "cmdUpdate")
                Click(*w, "cmdUpdate");
            else
                Menu(*w, action)->trigger();
            QCOMPARE(driver.seen.size(), size_t{1});
            QVERIFY2(driver.seen[0].text.startsWith("Data error event hit err:"),
                     qPrintable(driver.seen[0].text));
            // The opening words "Data error event hit err:" are 25 characters long, so a longer
            // text means that a reason follows them.
            QVERIFY(driver.seen[0].text.size() > 25);
            QCOMPARE(driver.seen[0].title, QStringLiteral("Porvik"));
        }
        QVERIFY(ReadAll(db_).empty());
        // After the refusal, a listing is added and saved in the same window, which shows that the
        // error left no half-finished state behind.
        Menu(*w, "&Add")->trigger();
        Type(*w, 2, "Still usable");
        Click(*w, "cmdUpdate");
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(ReadAll(db_).size(), size_t{1});
    }

    // A listing being added is not stored yet, so there is nothing to delete. The refusal must
    // touch neither the stored listings nor the typed text, and the later Update still saves it as
    // record 4.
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

    void unreadableDatabaseIsADataErrorAtOpen() {
        {
            // The inner block closes the stream, so the junk is written out before the window
            // opens the file.
            std::ofstream junk(db_, std::ios::binary);
            junk << "this is not a directory database";
        }
        DialogDriver driver;
        frmPorvik w(db_);
        w.show();
        // Waits for the error instead of checking at once, since it may appear only when events
        // are handled after show.
        QTRY_COMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].text.startsWith("Data error event hit err:"));
        QVERIFY(Find<QLineEdit>(w, BoxName(0))->isReadOnly());
        Menu(w, "&Search > Find &Next")->trigger();
        QCOMPARE(driver.seen.size(), size_t{2});
        QVERIFY(driver.seen[1].text.startsWith("Data error event hit err:"));
        // Neither opening the window nor the search may write to a file that is not a database;
        // its bytes must be just as they were.
        QCOMPARE(ReadBytes(db_), std::string("this is not a directory database"));
    }

    void greyedWizardsCannotBeChosen() {
        // The listing has no FILENO and has a number with an area code, so both wizards would find
        // something to work on if they ran.
        auto w = Open({MakeListing({{2, "No number"}, {11, "404-555-1234"}})});
        for (const char* path :
             {"&Wizards > &Update Area Codes", "&Wizards > &Assign File Numbers"}) {
            QAction* a = Menu(*w, QString::fromUtf8(path));
            QVERIFY(!a->isEnabled());
            // Triggering a disabled action does nothing in Qt, so this checks the same barrier
            // that a click on the menu meets.
            a->trigger();
        }
        QCOMPARE(ReadAll(db_)[0], MakeListing({{2, "No number"}, {11, "404-555-1234"}}));
        QVERIFY(Menu(*w, "&Wizards > &Copy Record")->isEnabled());
    }
};

QTEST_MAIN(TestFrmPorvik)
#include "tst_frmPorvik.moc"
