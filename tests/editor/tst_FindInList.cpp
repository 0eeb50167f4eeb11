// Tests of Find in List (Ctrl+L): the window beside the editor filters as the operator types
// (case and accents ignored), counts the matches, shows the first 500, moves with the arrows
// and makes the chosen listing current in the editor, the typed values saved first.
#include <QHeaderView>
#include <QTableView>
#include <QtTest>

#include "editor/frmFindInList.h"
#include "tests/editor/EditorWindowFixture.h"

using porvik::FieldValue;
using porvik::frmFindInList;
using porvik::frmPorvik;
using porvik::Listing;
using porvik::test::MakeListing;
using namespace porvik::test;

class TestFindInList : public porvik::test::EditorWindowFixture {
    Q_OBJECT

  private:
    static std::vector<Listing> Listings() {
        return {
            MakeListing({{0, "000001"}, {2, "Caf\xC3\xA9 Olympia"}, {6, "Athens"}}),
            MakeListing({{0, "000002"}, {2, "Pizza Roma"}, {11, "404-555-0101"}}),
            MakeListing({{0, "000003"}, {2, "Smith Tools"}, {19, "hardware, cafe supplies"}}),
        };
    }
    /// Ctrl+L in the editor; the list window it opens.
    static frmFindInList* OpenList(frmPorvik& w) {
        QTest::keyClick(Find<QWidget>(w, BoxName(2)), Qt::Key_L, Qt::ControlModifier);
        auto* list = w.findChild<frmFindInList*>(QStringLiteral("frmFindInList"));
        if (!list || !list->isVisible()) qFatal("Ctrl+L opened no list");
        return list;
    }
    static QStringList Shown(frmFindInList& list, int column = 1) {
        QStringList texts;
        auto* grid = Find<QTableView>(list, "grdListings");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            texts << grid->model()->index(r, column).data().toString();
        return texts;
    }
    static void Filter(frmFindInList& list, const QString& text) {
        auto* box = Find<QLineEdit>(list, "txtFilter");
        box->selectAll();
        bool ascii = true;
        for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(box, text);
        else
            box->insert(text);  // keys of letters beyond ASCII are not simulated
    }

  private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void filtersAsTheOperatorTypes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::newRow("nothing typed")
            << "" << QStringList{"Caf\u00e9 Olympia", "Pizza Roma", "Smith Tools"}
            << "3 of 3 listings";
        QTest::newRow("accent and case ignored")
            << "CAFE" << QStringList{"Caf\u00e9 Olympia", "Smith Tools"} << "2 of 3 listings";
        QTest::newRow("typed with its accent")
            << "caf\u00e9" << QStringList{"Caf\u00e9 Olympia", "Smith Tools"} << "2 of 3 listings";
        QTest::newRow("a DAYNO") << "555-01" << QStringList{"Pizza Roma"} << "1 of 3 listings";
        QTest::newRow("a CITY") << "athens" << QStringList{"Caf\u00e9 Olympia"}
                                << "1 of 3 listings";
        QTest::newRow("none") << "zzz" << QStringList{} << "0 of 3 listings";
    }
    void filtersAsTheOperatorTypes() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        auto w = Open(Listings());
        frmFindInList* list = OpenList(*w);
        Filter(*list, text);
        QCOMPARE(Shown(*list), names);
        QCOMPARE(list->countText(), count);
        QCOMPARE(Find<QTableView>(*list, "grdListings")->model()->headerData(0, Qt::Horizontal),
                 QVariant(QStringLiteral("FILENO")));
    }

    void showsTheFirst500AndCountsAll() {
        std::vector<Listing> many;
        for (int i = 1; i <= 620; ++i)
            many.push_back(MakeListing({{0, QString::number(i).toStdString()}, {2, "Shop"}}));
        auto w = Open(many);
        frmFindInList* list = OpenList(*w);
        QCOMPARE(list->countText(), QStringLiteral("620 of 620 listings; the first 500 are shown"));
        QCOMPARE(Shown(*list, 0).size(), 500);
        Filter(*list, "61");
        QCOMPARE(Shown(*list, 0),
                 (QStringList{"61", "161", "261", "361", "461", "561", "610", "611", "612", "613",
                              "614", "615", "616", "617", "618", "619"}));
        QCOMPARE(list->countText(), QStringLiteral("16 of 620 listings"));
    }

    // Down in the filter box moves in the table; Enter makes that listing current, the value
    // typed into the editor saved first as on every move.
    void enterShowsTheListingInTheEditor() {
        auto w = Open(Listings());
        Type(*w, 3, "typed before");
        frmFindInList* list = OpenList(*w);
        Filter(*list, "cafe");
        auto* box = Find<QLineEdit>(*list, "txtFilter");
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(list->isVisible());  // the list stays for the next search
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Smith Tools"));
        QCOMPARE(ReadAll(db_)[0][3], FieldValue("typed before"));
        // A double click does the same.
        auto* grid = Find<QTableView>(*list, "grdListings");
        QVERIFY(QTest::qWaitForWindowExposed(list));
        const QRect first = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
    }

    // The list opens on the screen whole, also where the screen has no room beside the editor.
    void opensWithinTheScreen() {
        auto w = Open(Listings());
        const QRect screen = w->screen()->availableGeometry();
        w->move(screen.right() - w->width(), 0);
        frmFindInList* list = OpenList(*w);
        const QRect at = list->frameGeometry();
        QVERIFY2(screen.contains(at), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                     .arg(at.x())
                                                     .arg(at.y())
                                                     .arg(at.width())
                                                     .arg(at.height())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
    }

    // Ctrl+L in the editor again, after a search and a move into the table, gives the keys to
    // the filter with its text selected, so the next word typed replaces the last one.
    void ctrlLAgainStartsANewSearch() {
        auto w = Open(Listings());
        frmFindInList* list = OpenList(*w);
        Filter(*list, "pizza");
        auto* box = Find<QLineEdit>(*list, "txtFilter");
        Find<QTableView>(*list, "grdListings")->setFocus();
        list = OpenList(*w);
        QCOMPARE(list->focusWidget(), static_cast<QWidget*>(box));
        QTest::keyClicks(box, "tools");
        QCOMPARE(box->text(), QStringLiteral("tools"));
        QCOMPARE(Shown(*list), QStringList{"Smith Tools"});
    }

    // The list reads the table again when it is opened again after a change.
    void reopenedListSeesTheChanges() {
        auto w = Open(Listings());
        frmFindInList* list = OpenList(*w);
        list->hide();
        Type(*w, 2, "Renamed Shop");
        Click(*w, "cmdUpdate");
        list = OpenList(*w);
        Filter(*list, "renamed");
        QCOMPARE(Shown(*list), QStringList{"Renamed Shop"});
    }
};

QTEST_MAIN(TestFindInList)
#include "tst_FindInList.moc"
