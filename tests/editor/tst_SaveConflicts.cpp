// Tests of the editor window when its change cannot simply be saved: another program changed
// the same listing (merged, or the conflict dialog and its three answers), deleted it (saved
// anew or discarded), or the database refuses the write (discard offered, closing never
// refused).
#include <QProcess>
#include <QtTest>

#include "tests/editor/EditorWindowFixture.h"

using porvik::DirectoryCursor;
using porvik::frmPorvik;
using porvik::Listing;
using namespace porvik::test;

namespace {

/// Another program's change of the first listing's fields, saved at once.
void ChangeElsewhere(const fs::path& db, std::vector<std::pair<int, std::string>> changes) {
    DirectoryCursor other(db);
    other.Edit();
    for (const auto& [pos, value] : changes) other.SetField(pos, value);
    other.Update();
}

/// The database refuses every change of a listing from now on (a trigger made by the sqlite3
/// tool, standing for a disk that is full).
void RefuseChanges(const fs::path& db) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               {QString::fromStdString(db.string()),
                QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON porvik BEGIN "
                               "SELECT RAISE(ABORT, 'the disk is full'); END")});
    if (!tool.waitForFinished() || tool.exitCode() != 0) qFatal("sqlite3 made no trigger");
}

}  // namespace

class TestSaveConflicts : public EditorWindowFixture {
    Q_OBJECT

  private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void changesOfOtherFieldsAreMergedWithoutAQuestion() {
        auto w = Open(ThreeListings());
        ChangeElsewhere(db_, {{14, "new@example.com"}});
        Type(*w, 2, "Alpha Pizzeria");
        DialogDriver driver;
        Click(*w, "cmdUpdate");
        QCOMPARE(driver.seen.size(), size_t{0});
        Listing saved = ThreeListings()[0];
        saved[2] = "Alpha Pizzeria";
        saved[14] = "new@example.com";
        QCOMPARE(ReadAll(db_).at(0), saved);
        QCOMPARE(w->fieldText(14), QStringLiteral("new@example.com"));
    }

    void sameFieldChangedOnBothSidesAsks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored");  // NAME in the database afterwards
        QTest::addColumn<QString>("shown");   // NAME in its box afterwards
        QTest::newRow("Keep Mine") << "Keep &Mine"
                                   << "Mine Pizza"
                                   << "Mine Pizza";
        QTest::newRow("Take Theirs") << "Take &Theirs"
                                     << "Their Pizza"
                                     << "Their Pizza";
        QTest::newRow("Cancel") << "&Cancel"
                                << "Their Pizza"
                                << "Mine Pizza";
    }
    void sameFieldChangedOnBothSidesAsks() {
        QFETCH(QString, button);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto w = Open(ThreeListings());
        ChangeElsewhere(db_, {{2, "Their Pizza"}, {14, "new@example.com"}});
        Type(*w, 2, "Mine Pizza");
        {
            DialogDriver driver({}, {button});
            Click(*w, "cmdUpdate");
            QCOMPARE(driver.seen.size(), size_t{1});
            const QString text = driver.seen[0].text;
            QVERIFY2(text.contains("NAME: theirs \"Their Pizza\", yours \"Mine Pizza\""),
                     qPrintable(text));
            QVERIFY2(!text.contains("EMAIL"), qPrintable(text));  // changed on one side only
        }
        const Listing row = ReadAll(db_).at(0);
        QCOMPARE(QString::fromStdString(row[2].value_or("")), stored);
        QCOMPARE(row[14], porvik::FieldValue("new@example.com"));  // theirs, kept in every case
        QCOMPARE(w->fieldText(2), shown);
        if (button != "&Cancel") {
            QCOMPARE(w->fieldText(14), QStringLiteral("new@example.com"));
            return;
        }
        // Cancel kept the edit: the next Update asks again and can still keep it.
        DialogDriver again({}, {QStringLiteral("Keep &Mine")});
        Click(*w, "cmdUpdate");
        QCOMPARE(again.seen.size(), size_t{1});
        QCOMPARE(ReadAll(db_).at(0)[2], porvik::FieldValue("Mine Pizza"));
    }

    void longValuesAreShownByTheirStartAndLengthAndKeptWhole() {
        auto w = Open(ThreeListings());
        const std::string theirs = "Their " + std::string(4000, 'x');
        ChangeElsewhere(db_, {{18, theirs}});
        const QString mine = QStringLiteral("Mine ") + QString(3000, QLatin1Char('y'));
        Type(*w, 18, mine);
        DialogDriver driver({}, {QStringLiteral("Keep &Mine")});
        Click(*w, "cmdUpdate");
        QCOMPARE(driver.seen.size(), size_t{1});
        const QString text = driver.seen[0].text;
        QVERIFY2(text.size() < 1000, qPrintable(text));  // a box that fits on the screen
        QVERIFY2(text.contains("theirs \"Their xxx") && text.contains("(4006 characters)") &&
                     text.contains("yours \"Mine yyy") && text.contains("(3005 characters)"),
                 qPrintable(text));
        QCOMPARE(ReadAll(db_).at(0)[18], porvik::FieldValue(mine.toStdString()));  // whole
    }

    void listingDeletedMeanwhile_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("names");  // NAME of each listing afterwards
        QTest::addColumn<QString>("caption");
        QTest::newRow("Save as New Listing")
            << "Save as &New Listing" << QStringList{"Beta Books", "Gamma Garage", "Typed"}
            << "Record: 3";
        QTest::newRow("Discard") << "&Discard" << QStringList{"Beta Books", "Gamma Garage"}
                                 << "Record: 1";
    }
    void listingDeletedMeanwhile() {
        QFETCH(QString, button);
        QFETCH(QStringList, names);
        QFETCH(QString, caption);
        auto w = Open(ThreeListings());
        Type(*w, 2, "Typed");
        DirectoryCursor(db_).Delete();  // another program deletes the shown listing
        DialogDriver driver({}, {button});
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY2(driver.seen[0].text.contains("deleted this listing"),
                 qPrintable(driver.seen[0].text));
        QStringList stored;
        for (const Listing& l : ReadAll(db_)) stored << QString::fromStdString(l[2].value_or(""));
        QCOMPARE(stored, names);
        QCOMPARE(w->recordCaption(), caption);
        QCOMPARE(w->fieldText(2), names[caption.back().digitValue() - 1]);
        // Nothing is left pending: the bar moves without a question.
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_First"), Qt::LeftButton);
        QCOMPARE(driver.seen.size(), size_t{1});
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
    }

    // Enter and Escape, pressed by mistake in any of the saving questions, never drop what
    // was typed: Enter gives the default button, Escape the escape button.
    void strayKeysKeepTheTypedChange_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("key");
        for (const char* question : {"deleted meanwhile", "failed save", "close"}) {
            QTest::addRow("%s, Escape", question) << question << int(Qt::Key_Escape);
            if (QByteArray(question) != "deleted meanwhile")  // its default saves it anew
                QTest::addRow("%s, Enter", question) << question << int(Qt::Key_Return);
        }
    }
    void strayKeysKeepTheTypedChange() {
        QFETCH(QString, question);
        QFETCH(int, key);
        auto w = Open(ThreeListings());
        if (question == "deleted meanwhile") {
            Type(*w, 2, "Typed");
            DirectoryCursor(db_).Delete();
        } else {
            RefuseChanges(db_);
            Type(*w, 2, "Typed");
        }
        const std::vector<Listing> before = ReadAll(db_);
        int asked = 0;
        QTimer keys;
        keys.setInterval(5);
        connect(&keys, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            if (++asked > 1) {  // the key did not answer it: end it and fail below
                box->reject();
                return;
            }
            QTest::keyClick(box, Qt::Key(key));
        });
        keys.start();
        if (question == "close") {
            QVERIFY(!w->close());
        } else {
            QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        }
        keys.stop();
        QCOMPARE(asked, 1);
        QVERIFY(w->isVisible());
        QCOMPARE(w->fieldText(2), QStringLiteral("Typed"));
        QCOMPARE(ReadAll(db_), before);
    }

    void failedSaveOffersToDiscardAndNeverTraps() {
        auto w = Open(ThreeListings());
        RefuseChanges(db_);
        Type(*w, 2, "Cannot be saved");
        {
            DialogDriver driver({}, {QStringLiteral("&Keep Editing")});
            Click(*w, "cmdUpdate");
            QCOMPARE(driver.seen.size(), size_t{1});
            QVERIFY2(driver.seen[0].text.startsWith("Data error event hit err:"),
                     qPrintable(driver.seen[0].text));
            QVERIFY2(driver.seen[0].text.contains("the disk is full"),
                     qPrintable(driver.seen[0].text));
        }
        QCOMPARE(w->fieldText(2), QStringLiteral("Cannot be saved"));  // kept while editing on
        {
            DialogDriver driver({}, {QStringLiteral("&Discard Change")});
            QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
            QCOMPARE(driver.seen.size(), size_t{1});
        }
        QCOMPARE(w->fieldText(2), QStringLiteral("Alpha Pizza"));
        DialogDriver quiet;
        QTest::mouseClick(Find<QToolButton>(*w, "Data1_Next"), Qt::LeftButton);
        QCOMPARE(quiet.seen.size(), size_t{0});
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
        QCOMPARE(ReadAll(db_), ThreeListings());
    }

    void closingWithAChangeThatCannotBeSavedAsksFirst() {
        auto w = Open(ThreeListings());
        RefuseChanges(db_);
        Type(*w, 2, "Cannot be saved");
        {
            DialogDriver driver({}, {QStringLiteral("&Cancel")});
            QVERIFY(!w->close());  // the operator chose to stay
            QCOMPARE(driver.seen.size(), size_t{1});
            QVERIFY2(driver.seen[0].text.contains("the disk is full"),
                     qPrintable(driver.seen[0].text));
        }
        QVERIFY(w->isVisible());
        QCOMPARE(w->fieldText(2), QStringLiteral("Cannot be saved"));
        // (File > Exit closes the window the same way, then ends the event loop, which would
        // end the dialogs of the tests after this one.)
        DialogDriver driver({}, {QStringLiteral("Close &Without Saving")});
        QVERIFY(w->close());
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(!w->isVisible());
        QCOMPARE(ReadAll(db_), ThreeListings());
    }

    void closingWithAConflictAsksFirst() {
        auto w = Open(ThreeListings());
        ChangeElsewhere(db_, {{2, "Their Pizza"}});
        Type(*w, 2, "Mine Pizza");
        DialogDriver driver({}, {QStringLiteral("Close &Without Saving")});
        const bool closed = w->close();
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY2(closed, qPrintable(driver.seen[0].text));
        QCOMPARE(ReadAll(db_).at(0)[2], porvik::FieldValue("Their Pizza"));
    }
};

QTEST_MAIN(TestSaveConflicts)
#include "tst_SaveConflicts.moc"
