// Two editor windows on one server database, as two desks: who is changing the shown listing
// is seen in the other's title, a listing saved by one is shown anew in the other within a
// second, a change made meanwhile is noted while editing, listings added elsewhere are counted.
#include <QtTest>

#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/StoreCases.h"

using porvik::frmPorvik;
using namespace porvik::test;

class TestWorkingTogether : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        if (TestServerSocket().empty()) QSKIP("no test server (PORVIK_TEST_PGHOST) was started");
        db_ = std::make_unique<FreshDatabase>(StoreKind::Server);
        db_->Add(ThreeListings());
        a_ = Open();
        b_ = Open();
    }
    void cleanup() {
        a_.reset();
        b_.reset();
        db_.reset();
    }

    void presenceIsSeenByTheOtherDesk() {
        QCOMPARE(b_->windowTitle(), QStringLiteral("porvik"));
        a_->setFieldText(2, QStringLiteral("Typed at desk A"));
        QTRY_VERIFY_WITH_TIMEOUT(
            b_->windowTitle().contains(QStringLiteral("changing this listing")), 3000);
        QVERIFY2(b_->windowTitle().contains(QLatin1Char('@')), qPrintable(b_->windowTitle()));
        QVERIFY2(b_->windowTitle().contains(QStringLiteral("UTC")), qPrintable(b_->windowTitle()));
        QCOMPARE(a_->windowTitle(), QStringLiteral("porvik"));  // not told about itself
        a_->setFieldText(2, QStringLiteral("Alpha Pizza"));     // back as it was: nothing pending
        QTRY_COMPARE_WITH_TIMEOUT(b_->windowTitle(), QStringLiteral("porvik"), 3000);
    }

    void aListingSavedElsewhereIsShownAnewWithinASecond() {
        a_->setFieldText(2, QStringLiteral("Saved at desk A"));
        QTest::mouseClick(Find<QAbstractButton>(*a_, QStringLiteral("cmdUpdate")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(b_->fieldText(2), QStringLiteral("Saved at desk A"), 1000);
    }

    void aChangeMadeWhileEditingIsNotedAndTheBoxesKept() {
        b_->setFieldText(14, QStringLiteral("typed@b.example"));
        a_->setFieldText(2, QStringLiteral("Saved at desk A"));
        QTest::mouseClick(Find<QAbstractButton>(*a_, QStringLiteral("cmdUpdate")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(b_->windowTitle().contains(QStringLiteral("meanwhile")), 3000);
        QCOMPARE(b_->fieldText(14), QStringLiteral("typed@b.example"));
        QCOMPARE(b_->fieldText(2), QStringLiteral("Alpha Pizza"));  // not replaced under typing
        // The fields merge on Update: A's name and B's e-mail address.
        QTest::mouseClick(Find<QAbstractButton>(*b_, QStringLiteral("cmdUpdate")), Qt::LeftButton);
        const auto all = db_->All();
        QCOMPARE(all.at(0)[2], porvik::FieldValue("Saved at desk A"));
        QCOMPARE(all.at(0)[14], porvik::FieldValue("typed@b.example"));
    }

    void listingsAddedElsewhereAreCountedUntilRefresh() {
        Menu(*a_, QStringLiteral("&Add"))->trigger();
        a_->setFieldText(2, QStringLiteral("Added at desk A"));
        QTest::mouseClick(Find<QAbstractButton>(*a_, QStringLiteral("cmdUpdate")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            b_->windowTitle().contains(QStringLiteral("1 new listing: Refresh")), 3000);
        QCOMPARE(b_->recordCaption(), QStringLiteral("Record: 1"));  // not moved into view
        QTest::mouseClick(Find<QAbstractButton>(*b_, QStringLiteral("cmdRefresh")), Qt::LeftButton);
        QCOMPARE(b_->windowTitle(), QStringLiteral("porvik"));
        QCOMPARE(db_->All().size(), size_t{4});
        QTest::mouseClick(Find<QToolButton>(*b_, QStringLiteral("Data1_Last")), Qt::LeftButton);
        QCOMPARE(b_->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(b_->fieldText(2), QStringLiteral("Added at desk A"));
        QVERIFY(!a_->windowTitle().contains(QStringLiteral("new listing")));  // its own
    }

    void aPasswordTheServerWantsIsAskedInABox() {
        // The role porvik_pw of the test server logs in with a password only.
        const std::string uri =
            "postgresql://porvik_pw@/" + db_->serverDb() + "?host=" + TestServerSocket();
        DialogDriver driver({QStringLiteral("pw-of-the-tests")});
        frmPorvik w(uri);
        w.show();
        QCOMPARE(driver.seen.size(), size_t{1});
        QVERIFY(driver.seen[0].input);
        QVERIFY2(driver.seen[0].text.startsWith(QStringLiteral("Password for the database")),
                 qPrintable(driver.seen[0].text));
        QCOMPARE(w.fieldText(2), QStringLiteral("Alpha Pizza"));
        QVERIFY(!w.windowTitle().contains(QStringLiteral("pw-of")));
    }

    void aPasswordBoxCancelledOpensNothing() {
        const std::string uri =
            "postgresql://porvik_pw@/" + db_->serverDb() + "?host=" + TestServerSocket();
        DialogDriver driver({std::nullopt});  // Cancel, then OK on the data error
        frmPorvik w(uri);
        w.show();
        QTRY_COMPARE(driver.seen.size(), size_t{2});
        QVERIFY(driver.seen[1].text.contains(QStringLiteral("No password was given")));
        QCOMPARE(w.fieldText(2), QString());
    }

  private:
    std::unique_ptr<frmPorvik> Open() {
        auto w = std::make_unique<frmPorvik>(db_->name());
        w->show();
        return w;
    }
    std::unique_ptr<FreshDatabase> db_;
    std::unique_ptr<frmPorvik> a_, b_;
};

QTEST_MAIN(TestWorkingTogether)
#include "tst_WorkingTogether.moc"
