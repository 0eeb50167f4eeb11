// Tests of the string table, the strict and lenient number readings and ApplyResourceTexts over
// real widgets of every kind.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

#include "windows/ResourceNumbers.h"
#include "windows/ResourceTexts.h"
#include "windows/StringTable.h"

using namespace porvik;

namespace {
// Lies beyond what std::int16_t can hold (at most 32767), so no successful reading can be mistaken
// for it when an optional is flattened to an int.
constexpr int kFails = 99999;  // stands for "the reading fails" in the data tables
}

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills a
// table, and the slot without the suffix then runs once per row, fetching the columns by name. The
// remaining slots run once. The widget tests share one pattern: build a window with numbers in its
// tags, tips or captions, call ApplyResourceTexts once, then compare what is shown. The widgets
// are built anew inside the test functions, so no state passes from one row to the next.
class tst_ResourceTexts : public QObject {
    Q_OBJECT

  private slots:
    void stringTable_data();
    void stringTable();
    void numbers_data();
    void numbers();
    void labelsReadTheTagStrictly_data();
    void labelsReadTheTagStrictly();
    void otherControlsReadTagAndTipLeniently_data();
    void otherControlsReadTagAndTipLeniently();
    void windowTitleIsReadStrictly_data();
    void windowTitleIsReadStrictly();
    void menuToolbarTabsAndHeaders();
    void everyControlTakesTheWindowFont();
    void controlsInsideFramesAreFilled();
};

// The texts named here are relied on by the widget tests below, which look for the same entries on
// labels, buttons and titles. A changed entry has to be changed there too.
void tst_ResourceTexts::stringTable_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");  // empty: no entry
    QTest::newRow("first") << 1051 << "Copyright";
    QTest::newRow("login title") << 1059 << "Login";
    QTest::newRow("access key kept") << 1060 << "&User Name:";
    QTest::newRow("about title") << 1072 << "About Porvik";
    QTest::newRow("dots kept") << 1073 << "&System Info...";
    QTest::newRow("disclaimer") << 1075 << "Warning: ...";
    QTest::newRow("last") << 1085 << "&Address:";
    // 1049 and 1050 sit just below the first entry. Later tables reuse them as tags that read well
    // as numbers but find no text.
    QTest::newRow("splash has none") << 1049 << "";
    QTest::newRow("frame has none") << 1050 << "";
    // 1064 lies between the first entry, 1051, and the last, 1085, so a lookup cannot rely on a
    // range check alone.
    QTest::newRow("gap") << 1064 << "";
    QTest::newRow("zero") << 0 << "";
    // 1060 has an entry, so a lookup that dropped the sign would return "&User Name:" here.
    QTest::newRow("negative") << -1060 << "";
}

void tst_ResourceTexts::stringTable() {
    QFETCH(int, id);
    QFETCH(QString, text);
    std::optional<QString> found = LoadResString(id);
    if (text.isEmpty()) {
        // A missing id must give an empty optional; an optional holding an empty string would fail
        // here.
        QVERIFY(!found);
    } else {
        // QVERIFY leaves the function when it fails, so the dereference below is reached only with
        // a value.
        QVERIFY(found);
        QCOMPARE(*found, text);
    }
}

// The reader's two forms are tested over their whole table in the engine's tests; here the
// rounding to 16 bits, and which form each reading takes.
void tst_ResourceTexts::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("strict");   // kFails when the strict reading fails
    QTest::addColumn<int>("lenient");  // kFails when the lenient reading fails
    QTest::newRow("plain") << "1059" << 1059 << 1059;
    // The two forms part here: without any digits the strict reading fails, while the lenient one
    // succeeds with 0.
    QTest::newRow("empty") << "" << kFails << 0;
    QTest::newRow("number then letters") << "12abc" << kFails << 12;
    QTest::newRow("number then a letter beyond ASCII")
        << QStringLiteral(u"12\u00e9") << kFails << 12;
    // These are the full-width forms of 1 and 2. They do not count as digits, so the lenient
    // reading stops before the first of them and yields 0.
    QTest::newRow("digits beyond ASCII") << QStringLiteral(u"\uff11\uff12") << kFails << 0;
    QTest::newRow("blanks around") << "  1060\t " << 1060 << 1060;
    // The lenient reading skips blanks between digits and joins 10 and 60 into 1060; the strict
    // one accepts blanks only at the ends.
    QTest::newRow("blank inside") << "10 60" << kFails << 1060;
    QTest::newRow("signs") << "-3" << -3 << -3;
    // A tie goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5 in the
    // next row gives 4. Rounding halves up would give 3 here.
    QTest::newRow("half to even down") << "2.5" << 2 << 2;
    QTest::newRow("half to even up") << "3.5" << 4 << 4;
    QTest::newRow("below half") << "1060.49" << 1060 << 1060;
    QTest::newRow("negative half") << "-2.5" << -2 << -2;
    QTest::newRow("fraction only") << ".6" << 1 << 1;
    QTest::newRow("exponent") << "1.06e3" << 1060 << 1060;
    QTest::newRow("exponent D") << "1.06D3" << 1060 << 1060;
    // 4 * 256 + 2 * 16 + 4 = 1060.
    QTest::newRow("hexadecimal") << "&H424" << 1060 << 1060;
    QTest::newRow("largest") << "32767" << 32767 << 32767;
    QTest::newRow("smallest") << "-32768" << -32768 << -32768;
    // The range is checked after rounding: 32767.4 is above the largest value but rounds down to
    // 32767 and is accepted.
    QTest::newRow("rounds into range") << "32767.4" << 32767 << 32767;
    // The tie between 32767 and 32768 goes to the even 32768, which no longer fits in 16 bits.
    QTest::newRow("rounds out of range") << "32767.5" << kFails << kFails;
    // Here the even neighbour of the tie is -32768, the smallest value that fits, so the same rule
    // keeps the number in range.
    QTest::newRow("negative half stays in range") << "-32768.5" << -32768 << -32768;
    QTest::newRow("too large") << "40000" << kFails << kFails;
    QTest::newRow("too small") << "-32769" << kFails << kFails;
    // Being lenient covers only the trailing letters. The number before them, 99999, is still too
    // large, and the reading fails instead of falling back to 0.
    QTest::newRow("too large then letters") << "99999abc" << kFails << kFails;
    // &HFFFF counts as 65535, which is out of range; it is not wrapped to -1.
    QTest::newRow("hex beyond 16 bits") << "&HFFFF" << kFails << kFails;
    // Too large even for a double, so it must end as a failed reading. The opposite case in the
    // next row underflows to 0, which is a valid result.
    QTest::newRow("huge exponent") << "1e400" << kFails << kFails;
    QTest::newRow("tiny exponent") << "1e-400" << 0 << 0;
}

void tst_ResourceTexts::numbers() {
    QFETCH(QString, text);
    QFETCH(int, strict);
    QFETCH(int, lenient);
    std::optional<std::int16_t> s = ReadStrictNumber(text);
    std::optional<std::int16_t> l = ReadLenientNumber(text);
    // Flattening the optional to an int lets one comparison check both whether the reading
    // succeeded and its value.
    QCOMPARE(s ? int(*s) : kFails, strict);
    QCOMPARE(l ? int(*l) : kFails, lenient);
}

// "design" is the text the label starts with, so a row that expects it says that the label was
// left alone.
void tst_ResourceTexts::labelsReadTheTagStrictly_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty keeps design") << ""
                                        << "design";
    QTest::newRow("dash keeps design") << "-"
                                       << "design";
    QTest::newRow("number then letters keeps design") << "1060abc"
                                                      << "design";
    QTest::newRow("number") << "1060"
                            << "&User Name:";
    QTest::newRow("blanks around") << " 1061 "
                                   << "&Password:";
    // The tie between 1061 and 1062 goes to the even 1062, whose text is "OK". Cutting off the
    // fraction would show "&Password:" instead.
    QTest::newRow("rounded half to even") << "1061.5"
                                          << "OK";
    QTest::newRow("hexadecimal") << "&H424"
                                 << "&User Name:";
    QTest::newRow("1049 has no entry") << "1049"
                                       << "design";
    QTest::newRow("1050 has no entry") << "1050"
                                       << "design";
    QTest::newRow("out of 16-bit range") << "66596"
                                         << "design";  // 66596 - 65536 = 1060
}

void tst_ResourceTexts::labelsReadTheTagStrictly() {
    QFETCH(QString, tag);
    QFETCH(QString, shown);
    QWidget window;
    auto* label = new QLabel(QStringLiteral("design"), &window);
    // QLabel declares no property of this name, so this creates a dynamic one on the object. It
    // must be set before ApplyResourceTexts runs.
    label->setProperty("Tag", tag);
    ApplyResourceTexts(&window);
    QCOMPARE(label->text(), shown);
}

// In the caption column "design" means unchanged. A tip that leads to no entry is kept as it was
// given, not cleared, so such rows repeat the tip in the last column.
void tst_ResourceTexts::otherControlsReadTagAndTipLeniently_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("caption");   // of a button and of a frame
    QTest::addColumn<QString>("shownTip");  // of the button
    QTest::newRow("empty") << ""
                           << ""
                           << "design"
                           << "";
    QTest::newRow("dash") << "-"
                          << "-"
                          << "design"
                          << "-";
    // The digits in front are enough: 1062 gives "OK" and 1079 gives "Back". On a label the same
    // kind of tag changes nothing.
    QTest::newRow("number then letters") << "1062abc"
                                         << "1079 is the tip"
                                         << "OK"
                                         << "Back";
    // The reading succeeds with 12, but there is no entry of that number, so both texts stay.
    QTest::newRow("12abc has no entry") << "12abc"
                                        << "12abc"
                                        << "design"
                                        << "12abc";
    // The blanks are skipped, which makes the tag 1063.
    QTest::newRow("blanks inside") << " 10 63"
                                   << ""
                                   << "Cancel"
                                   << "";
    QTest::newRow("zero is not used") << "0"
                                      << "0"
                                      << "design"
                                      << "0";
    // 1062 and 1079 both have entries, so this row would show "OK" and "Back" if the sign were
    // lost.
    QTest::newRow("negative is not used") << "-1062"
                                          << "-1079"
                                          << "design"
                                          << "-1079";
    QTest::newRow("1050 has no entry") << "1050"
                                       << "1049"
                                       << "design"
                                       << "1049";
    // 66598 - 65536 = 1062, so a tag cut down to 16 bits would wrongly show "OK".
    QTest::newRow("out of 16-bit range") << "66598"
                                         << "99999"
                                         << "design"
                                         << "99999";
    // A tag that gives no number must not stop the tip from being filled.
    QTest::newRow("tag and tip independent") << "nothing"
                                             << "1080"
                                             << "design"
                                             << "Forward";
}

void tst_ResourceTexts::otherControlsReadTagAndTipLeniently() {
    QFETCH(QString, tag);
    QFETCH(QString, tip);
    QFETCH(QString, caption);
    QFETCH(QString, shownTip);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("design"), &window);
    button->setProperty("Tag", tag);
    button->setToolTip(tip);
    // The frame has the same tag as the button and is checked against the same caption column, so
    // both must follow the lenient reading.
    auto* frame = new QGroupBox(QStringLiteral("design"), &window);
    frame->setProperty("Tag", tag);
    // A text box has no caption: its tag changes nothing, its tip is read as a button's.
    auto* box = new QLineEdit(QStringLiteral("typed"), &window);
    box->setProperty("Tag", tag);
    box->setToolTip(tip);
    ApplyResourceTexts(&window);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), shownTip);
    QCOMPARE(frame->title(), caption);
    QCOMPARE(box->text(), QStringLiteral("typed"));
    QCOMPARE(box->toolTip(), shownTip);
}

// The second row separates the two forms: a lenient reading would take 1072 from "1072abc" and
// show "About Porvik".
void tst_ResourceTexts::windowTitleIsReadStrictly_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("title");
    QTest::newRow("number") << "1072"
                            << "About Porvik";
    QTest::newRow("number then letters") << "1072abc"
                                         << "design";
    QTest::newRow("no entry") << "1049"
                              << "design";
    QTest::newRow("empty") << ""
                           << "design";
}

void tst_ResourceTexts::windowTitleIsReadStrictly() {
    QFETCH(QString, tag);
    QFETCH(QString, title);
    QWidget window;
    window.setWindowTitle(QStringLiteral("design"));
    window.setProperty("Tag", tag);
    ApplyResourceTexts(&window);
    QCOMPARE(window.windowTitle(), title);
}

// These items keep their number in different places: menu titles and menu items in their own text,
// toolbar buttons in the tip, tabs in the tab data and the tab tip, and list columns in the
// header's UserRole data. All are read strictly, and one call must fill them all.
void tst_ResourceTexts::menuToolbarTabsAndHeaders() {
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("1083"));
    QAction* item = menu->addAction(QStringLiteral("1084"));
    QAction* separator = menu->addSeparator();
    separator->setText(QStringLiteral("-"));
    QAction* empty = menu->addAction(QString());
    // 1084 has an entry, so a lenient reading would turn this into "Search".
    QAction* lenientLooking = menu->addAction(QStringLiteral("1084abc"));
    item->setToolTip(QStringLiteral("1079"));  // a menu item's tip is not read
    // An action owned elsewhere, shown in this window's menu and in a second one: done once.
    QAction shared(QStringLiteral("1085"));
    // addAction does not take ownership of an existing action. It is declared after the window, so
    // it is destroyed first and removes itself from both menus.
    menu->addAction(&shared);
    QMenu* other = window.menuBar()->addMenu(QStringLiteral("other"));
    other->addAction(&shared);
    // Created after the action has its text and its menus, so the count covers only what happens
    // from here on.
    QSignalSpy changes(&shared, &QAction::changed);

    QToolBar* bar = window.addToolBar(QStringLiteral("bar"));
    QAction* back = bar->addAction(QStringLiteral("Back"));
    back->setToolTip(QStringLiteral("1079"));
    QAction* forward = bar->addAction(QStringLiteral("Forward"));
    // The trailing blank is deliberate: the strict reading allows blanks around a number.
    forward->setToolTip(QStringLiteral("1080 "));
    QAction* stop = bar->addAction(QStringLiteral("Stop"));
    stop->setToolTip(QStringLiteral("1081x"));                // strict: unchanged
    QAction* noTip = bar->addAction(QStringLiteral("1082"));  // the tip falls back to the text

    auto* central = new QWidget;
    window.setCentralWidget(central);
    auto* tabs = new QTabBar(central);
    tabs->addTab(QStringLiteral("first"));
    tabs->setTabData(0, QStringLiteral("1051"));
    tabs->setTabToolTip(0, QStringLiteral("1052"));
    tabs->addTab(QStringLiteral("second"));
    tabs->setTabData(1, QStringLiteral("abc"));  // caption step fails, tip step still done
    tabs->setTabToolTip(1, QStringLiteral("1053"));
    // This tab gets no tab data at all, so its caption has no number to read and must stay.
    tabs->addTab(QStringLiteral("third"));
    tabs->setTabToolTip(2, QStringLiteral("1053abc"));

    auto* list = new QTreeWidget(central);
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list->headerItem()->setData(0, Qt::UserRole, QStringLiteral("1055"));
    list->headerItem()->setData(1, Qt::UserRole, QStringLiteral("12abc"));
    // The three columns cover an entry that exists, a tag that is no strict number, and a number
    // without an entry.
    list->headerItem()->setData(2, Qt::UserRole, QStringLiteral("1050"));

    ApplyResourceTexts(&window);

    QCOMPARE(menu->title(), QStringLiteral("Home"));
    QCOMPARE(item->text(), QStringLiteral("Search"));
    QCOMPARE(item->toolTip(), QStringLiteral("1079"));
    QCOMPARE(separator->text(), QStringLiteral("-"));
    QCOMPARE(empty->text(), QString());
    QCOMPARE(lenientLooking->text(), QStringLiteral("1084abc"));
    QCOMPARE(shared.text(), QStringLiteral("&Address:"));
    // The action is reached through two menus, yet its text may change only once.
    QCOMPARE(changes.count(), 1);

    QCOMPARE(back->toolTip(), QStringLiteral("Back"));
    QCOMPARE(forward->toolTip(), QStringLiteral("Forward"));
    QCOMPARE(stop->toolTip(), QStringLiteral("1081x"));
    // The tool button is a widget with a tip of its own, taken from its action. Reading that tip
    // leniently, as on a push button, would get 1081 out of "1081x", so the button is checked as
    // well as the action.
    QCOMPARE(bar->widgetForAction(stop)->toolTip(), QStringLiteral("1081x"));  // what hover shows
    QCOMPARE(bar->widgetForAction(back)->toolTip(), QStringLiteral("Back"));
    QCOMPARE(noTip->toolTip(), QStringLiteral("Refresh"));
    QCOMPARE(back->text(), QStringLiteral("Back"));  // a button's caption is not a menu caption
    QCOMPARE(noTip->text(), QStringLiteral("1082"));

    QCOMPARE(tabs->tabText(0), QStringLiteral("Copyright"));
    QCOMPARE(tabs->tabToolTip(0), QStringLiteral("Company"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("second"));
    QCOMPARE(tabs->tabToolTip(1), QStringLiteral("Warning"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("third"));
    QCOMPARE(tabs->tabToolTip(2), QStringLiteral("1053abc"));

    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Platform"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("b"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("c"));
}

// The window font and the design font differ in family, size, italic and bold, so each comparison
// below can tell them apart. The controls get the design font explicitly; otherwise they would
// inherit the window's font and the test would prove nothing.
void tst_ResourceTexts::everyControlTakesTheWindowFont() {
    QWidget window;
    QFont windowFont(QStringLiteral("DejaVu Serif"));
    windowFont.setPointSizeF(13.5);
    windowFont.setItalic(true);
    window.setFont(windowFont);
    auto* frame = new QGroupBox(&window);
    auto* inFrame = new QLabel(QStringLiteral("x"), frame);
    QFont design(QStringLiteral("Arial"));
    design.setPointSizeF(32.25);
    design.setBold(true);
    inFrame->setFont(design);
    frame->setFont(design);
    auto* untagged = new QPushButton(&window);  // no entry at all: the font still changes
    untagged->setFont(design);
    // The timer is a child object but not a widget. Its tag names an existing entry, yet it has no
    // caption to fill, and the call must simply pass over it.
    auto* timer = new QTimer(&window);  // no font: left alone
    timer->setProperty("Tag", QStringLiteral("1062"));

    ApplyResourceTexts(&window);

    for (QWidget* control : {static_cast<QWidget*>(frame), static_cast<QWidget*>(inFrame),
                             static_cast<QWidget*>(untagged)}) {
        // family() returns the name that was requested, not the font the system substitutes, so
        // this holds even where that font is not installed.
        QCOMPARE(control->font().family(), windowFont.family());
        QCOMPARE(control->font().pointSizeF(), 13.5);
        QVERIFY(control->font().italic());
        QVERIFY(!control->font().bold());
    }
    // The fonts are the window's own, not inherited by chance: a later change of the frame's
    // font does not reach the label inside it.
    frame->setFont(design);
    // A font passes from parent to child only for attributes the child has not set itself. Had the
    // label merely inherited its font, it would now be at 32.25 points.
    QCOMPARE(inFrame->font().pointSizeF(), 13.5);
}

// The label inside is a child of the frame, not of the window, so the direct children alone are
// not enough. The label after the frame checks that filling goes on once the frame's contents are
// done.
void tst_ResourceTexts::controlsInsideFramesAreFilled() {
    QWidget window;
    auto* frame = new QGroupBox(&window);
    frame->setProperty("Tag", QStringLiteral("1052"));
    auto* inside = new QLabel(frame);
    inside->setProperty("Tag", QStringLiteral("1053"));
    auto* after = new QLabel(&window);
    after->setProperty("Tag", QStringLiteral("1054"));
    ApplyResourceTexts(&window);
    QCOMPARE(frame->title(), QStringLiteral("Company"));
    QCOMPARE(inside->text(), QStringLiteral("Warning"));
    QCOMPARE(after->text(), QStringLiteral("Version"));
}

// Provides the main function, which creates the QApplication that widgets need before running the
// slots. The generated file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(tst_ResourceTexts)
#include "tst_ResourceTexts.moc"
