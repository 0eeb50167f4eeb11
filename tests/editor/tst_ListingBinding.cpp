// Tests of ListingBinding on its own: plain boxes and a bar over a cursor on a temporary
// database, no window around them.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "directory/DirectoryCursor.h"
#include "editor/DataControl.h"
#include "editor/ListingBinding.h"
#include "files/PorvikError.h"
#include "tests/support/TempFolder.h"

using porvik::DataControl;
using porvik::DirectoryCursor;
using porvik::FieldValue;
using porvik::Listing;
using porvik::ListingBinding;
using porvik::PorvikError;
using porvik::test::MakeListing;
using porvik::test::ReadAll;
using porvik::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The first listing stores a CR LF break at position 18 and the second has no value there, so the
// tests can tell converted line breaks from a missing value.
std::vector<Listing> TwoListings() {
    return {
        MakeListing({{0, "000001"}, {2, "Alpha Pizza"}, {18, "first\r\nsecond"}}),
        MakeListing({{0, "000002"}, {2, "Beta Books"}}),
    };
}

/// Boxes as the window makes them (one-line boxes, the last three of several lines), a bar,
/// and the binding over a cursor on `db`.
struct Bound {
    // With `withCursor` false nothing is attached and `db` is never opened, which gives the
    // no-database state. Reposition runs in both cases, so a test starts with the boxes already
    // showing the result.
    explicit Bound(const fs::path& db, bool withCursor = true) {
        for (int i = 0; i < porvik::kFieldCount; ++i) {
            if (i >= porvik::Description)
                boxes[static_cast<size_t>(i)] = new QPlainTextEdit(&parent);
            else
                boxes[static_cast<size_t>(i)] = new QLineEdit(&parent);
        }
        bar = new DataControl(&parent);
        // A caption the binding would not produce itself, so a test can see whether Reposition
        // left it alone.
        bar->setCaption(QStringLiteral("before"));
        binding = std::make_unique<ListingBinding>(boxes, *bar);
        if (withCursor) {
            cursor = std::make_unique<DirectoryCursor>(db);
            binding->Attach(cursor.get());
        }
        binding->Reposition();
    }
    // QLineEdit and QPlainTextEdit have no common base class with isReadOnly(), but both have the
    // Qt property "readOnly", so it is read by name.
    bool ReadOnly(int pos) const {
        return boxes[static_cast<size_t>(pos)]->property("readOnly").toBool();
    }

    // Owns the boxes and the bar. Members are destroyed in reverse order, so being declared first
    // keeps these widgets alive until the binding and the cursor are gone.
    QWidget parent;
    ListingBinding::Boxes boxes{};
    DataControl* bar = nullptr;
    std::unique_ptr<DirectoryCursor> cursor;  // outlives the binding
    std::unique_ptr<ListingBinding> binding;
};

}  // namespace

class TestListingBinding : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempFolder> folder_;
    fs::path db_;

  private slots:
    // Qt Test runs this before each test function and each data row, so no row sees listings
    // written by another. Only the path is set here; the tests fill the database themselves.
    void init() {
        folder_ = std::make_unique<TempFolder>();
        db_ = folder_->path() / "porvik.db";
    }
    // A test's local Bound is destroyed before this runs, so its cursor no longer exists when the
    // folder is released.
    void cleanup() { folder_.reset(); }

    void repositionShowsTheCurrentListing_data() {
        QTest::addColumn<int>("listings");
        QTest::addColumn<bool>("withCursor");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("first listing") << 2 << true << "Record: 1"
                                       << "Alpha Pizza";
        QTest::newRow("empty table") << 0 << true << "Record: 0" << QString();
        // The database does hold two listings here; the boxes stay empty only because no cursor is
        // attached.
        QTest::newRow("no database: caption as it was") << 2 << false << "before" << QString();
    }
    void repositionShowsTheCurrentListing() {
        QFETCH(int, listings);
        QFETCH(bool, withCursor);
        QFETCH(QString, caption);
        QFETCH(QString, name);
        auto all = TwoListings();
        all.resize(static_cast<size_t>(listings));
        porvik::test::AddListings(db_, all);
        // Set before Bound is built, because its constructor repositions and must take the wait
        // cursor off, even with no cursor attached.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Bound b(db_, withCursor);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(b.bar->caption(), caption);
        QCOMPARE(b.binding->Text(2), name);
        QCOMPARE(b.binding->Text(3), QString());  // no value
        // An empty expected name stands for no current listing, and then the boxes must not accept
        // typing.
        QCOMPARE(b.ReadOnly(2), name.isEmpty());
        if (!name.isEmpty()) QCOMPARE(b.binding->Text(18), QStringLiteral("first\nsecond"));
    }

    void validateWritesOnlyTheChangedBoxes() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        b.binding->SetText(3, QStringLiteral("Ann"));
        b.binding->SetText(19, QStringLiteral("one\ntwo"));
        b.binding->SetText(5, QStringLiteral("typed"));
        b.binding->SetText(5, QString());  // put back: nothing to save
        // Nothing calls Save here: the move itself makes the binding write the typed boxes to the
        // listing being left.
        b.cursor->MoveNext();
        Listing expected = TwoListings()[0];
        expected[3] = "Ann";
        // The box holds a bare \n, and the save turns it back into \r\n, the reverse of what
        // Reposition does when showing position 18.
        expected[19] = "one\r\ntwo";
        QCOMPARE(ReadAll(db_)[0], expected);  // ADDRESS2 still has no value, not ""
        QCOMPARE(b.binding->Text(2), QStringLiteral("Beta Books"));
        QCOMPARE(b.bar->caption(), QStringLiteral("Record: 2"));
    }

    void newListingIsWrittenOnlyWhenTyped() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        b.cursor->AddNew();
        // The caption is the same as for an empty table, but here the boxes are open for typing.
        QCOMPARE(b.bar->caption(), QStringLiteral("Record: 0"));
        QVERIFY(!b.ReadOnly(2));
        // Leaving the new listing with nothing typed drops it, so the count stays at 2. After
        // "Gamma" is typed, Save brings it to 3.
        b.cursor->MoveLast();
        QCOMPARE(ReadAll(db_).size(), size_t{2});
        b.cursor->AddNew();
        b.binding->SetText(2, QStringLiteral("Gamma"));
        b.binding->Save();
        QCOMPARE(ReadAll(db_).size(), size_t{3});
        QCOMPARE(ReadAll(db_)[2], MakeListing({{2, "Gamma"}}));
    }

    void refusedSaveIsThrownAndTheTypedTextStays() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        b.binding->SetText(2, QStringLiteral("Typed"));
        // A second, temporary cursor on the same file, standing on its first listing, the one
        // being edited in `b`. It is gone at the end of the statement.
        DirectoryCursor(db_).Delete();  // another program deletes the listing meanwhile
        QVERIFY_THROWS_EXCEPTION(PorvikError, b.cursor->MoveNext());
        // Kept pending with the conflict, for the window to save anew or drop.
        QCOMPARE(b.cursor->GetEditMode(), DirectoryCursor::EditMode::Editing);
        QVERIFY(b.cursor->Conflict().gone);
        QVERIFY(b.binding->SaveFailed());
        QCOMPARE(b.binding->Text(2), QStringLiteral("Typed"));
        QCOMPARE(b.bar->caption(), QStringLiteral("Record: 1"));
        // Saving again throws again: the first failure neither dropped the typed text nor marked
        // it as saved.
        QVERIFY_THROWS_EXCEPTION(PorvikError, b.binding->Save());
    }

    void saveWithoutDatabaseIsTheDataError() {
        Bound b(db_, false);
        // Caught by hand because both the kind and the text of the error are checked.
        try {
            b.binding->Save();
            QFAIL("no error");
        } catch (const PorvikError& e) {
            QCOMPARE(e.kind(), PorvikError::Kind::Data);
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No database is open"));
        }
    }

    void commandScopeHoldsRepositionBackUntilFlushed() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        {
            // The guard must be kept in a named variable, since the scope lasts only as long as it
            // does. Meanwhile the cursor moves to the second listing but the boxes keep showing
            // "Alpha Pizza" until FlushReposition.
            const auto running = b.binding->CommandScope();
            QVERIFY(b.binding->CommandRunning());
            b.cursor->MoveNext();
            QCOMPARE(b.binding->Text(2), QStringLiteral("Alpha Pizza"));
            b.binding->FlushReposition();
            QCOMPARE(b.binding->Text(2), QStringLiteral("Beta Books"));
        }
        QVERIFY(!b.binding->CommandRunning());
        b.cursor->MoveFirst();
        QCOMPARE(b.binding->Text(2), QStringLiteral("Alpha Pizza"));  // at once again
    }

    void guardsEndWithTheirScopeEvenOnAnError() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        try {
            const auto running = b.binding->CommandScope();
            const auto suspended = b.binding->SavingSuspended();
            // Unwinding destroys both guards before the handler is entered, so the checks below
            // see the state they leave behind.
            throw std::runtime_error("refused");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!b.binding->CommandRunning());
        b.binding->SetText(3, QStringLiteral("saved again"));
        // This move writes the typed value only if saving is no longer suspended.
        b.cursor->MoveNext();
        QCOMPARE(b.bar->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("saved again"));
    }

    void suspendedSavingThenDroppedTypingWritesNothing() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        b.binding->SetText(3, QStringLiteral("typed, then deleted"));
        {
            // Keeps the typed value from being saved while its listing is deleted. DropTyped then
            // discards it, so the later move has nothing to write once saving is on again.
            const auto suspended = b.binding->SavingSuspended();
            b.cursor->Delete();
        }
        b.binding->DropTyped();
        b.cursor->MoveNext();
        QCOMPARE(ReadAll(db_), std::vector<Listing>{TwoListings()[1]});
        QCOMPARE(b.binding->Text(2), QStringLiteral("Beta Books"));
    }

    void detachedCursorNoLongerReports() {
        porvik::test::AddListings(db_, TwoListings());
        Bound b(db_);
        // The cursor still exists and can move, but the binding no longer follows it: the caption
        // stays at "Record: 1" until Reposition is called, which then empties and locks the boxes.
        b.binding->Attach(nullptr);
        b.cursor->MoveNext();
        QCOMPARE(b.bar->caption(), QStringLiteral("Record: 1"));
        b.binding->Reposition();
        QVERIFY(b.ReadOnly(2));
        QCOMPARE(b.binding->Text(2), QString());
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestListingBinding)
#include "tst_ListingBinding.moc"
