// Tests of the editor window's File > Import... and File > Export CSV...: driven as a person
// does (the menu entry, then the file dialog, the table chooser and the report answered as they
// open), on a database of its own.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "editor/frmImportMapping.h"
#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/RecordingOperator.h"
#include "tools/CsvImport.h"
#include "tools/MdbImport.h"

using porvik::DirectoryCursor;
using porvik::FieldValue;
using porvik::frmPorvik;
using porvik::Listing;
using porvik::test::MakeListing;
using porvik::test::Menu;
using porvik::test::MenuEntries;
using porvik::test::ReadAll;
using porvik::test::ReadBytes;
using porvik::test::TempFolder;
namespace fs = std::filesystem;

namespace {

/// Answers the window's modal dialogs in turn, one step per dialog as it opens.
class DialogScript : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;
    explicit DialogScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &DialogScript::Poll);
        timer_.start();
    }
    bool done() const { return steps_.empty(); }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last_ || steps_.empty()) return;
        last_ = modal;
        Step step = steps_.front();
        steps_.pop_front();
        step(modal);
    }
    std::deque<Step> steps_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

/// A dialog other than the one the step expects: the test fails, and the dialog is closed so
/// that the command ends.
void Unexpected(QWidget* m, const char* wanted) {
    QTest::qFail(qPrintable(QStringLiteral("expected %1, got %2")
                                .arg(QString::fromLatin1(wanted),
                                     QString::fromLatin1(m->metaObject()->className()))),
                 __FILE__, __LINE__);
    if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
}

/// The file dialog: the file's whole path typed as its name (an empty path cancels).
DialogScript::Step ChooseFile(const fs::path& file) {
    return [file](QWidget* m) {
        auto* dialog = qobject_cast<QFileDialog*>(m);
        if (!dialog) return Unexpected(m, "a file dialog");
        if (file.empty()) {
            dialog->reject();
            return;
        }
        // Typed, not selectFile(): the dialog keeps its own name while its name box has focus.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return Unexpected(m, "a file dialog with a name box");
        name->setText(QString::fromStdString(file.string()));
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open or Save button does
    };
}

/// The table chooser: `table` chosen; `offered` receives the tables it offered and the one it
/// offered first.
DialogScript::Step ChooseTable(const QString& table, QStringList* offered, QString* first) {
    return [=](QWidget* m) {
        auto* dialog = qobject_cast<QInputDialog*>(m);
        if (!dialog) return Unexpected(m, "the table chooser");
        *offered = dialog->comboBoxItems();
        *first = dialog->textValue();
        dialog->setTextValue(table);
        dialog->accept();
    };
}

/// The mapping dialog: each field named in `columns` given that column (an empty one: none),
/// the counts kept, then Import pressed (or Cancel when `cancel`).
DialogScript::Step MapAndImport(std::map<QString, QString> columns, QString* counts = nullptr,
                                bool cancel = false) {
    return [=](QWidget* m) {
        auto* dialog = qobject_cast<porvik::frmImportMapping*>(m);
        if (!dialog) return Unexpected(m, "the mapping dialog");
        for (const auto& [field, column] : columns) {
            QComboBox* choice = dialog->Choice(porvik::FieldByName(field.toStdString()));
            const int at = column.isEmpty() ? 0 : choice->findText(column);
            if (at < 0) return Unexpected(m, "a column of that name");
            choice->setCurrentIndex(at);
        }
        if (counts) *counts = dialog->countText();
        if (cancel)
            dialog->reject();
        else  // queued: a question it asks is answered by the next step
            QMetaObject::invokeMethod(dialog->findChild<QPushButton*>(QStringLiteral("cmdImport")),
                                      &QPushButton::click, Qt::QueuedConnection);
    };
}

/// A question: its text kept, Yes pressed.
DialogScript::Step Yes(QString* text) {
    return [text](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (!box) return Unexpected(m, "a question");
        *text = box->text();
        box->button(QMessageBox::Yes)->click();
    };
}

/// A message box: its text kept, OK pressed.
DialogScript::Step Ok(QString* text) {
    return [text](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (!box) return Unexpected(m, "a message box");
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
}

}  // namespace

class TestDataMenu : public porvik::test::EditorWindowFixture {
    Q_OBJECT

  private:
    std::unique_ptr<frmPorvik> Open() {
        return EditorWindowFixture::Open({MakeListing({{0, "000001"}, {2, "Alpha Pizza"}}),
                                          MakeListing({{0, "000002"}, {2, "Beta Books"}}),
                                          MakeListing({{0, "000003"}, {2, "Gamma Garage"}})});
    }
    fs::path WriteFile(const char* name, const std::string& bytes) {
        const fs::path file = folder_->path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

  private slots:
    // Not the fixture's SetUp: these tests write where the file dialog points, so the working
    // folder stays as it is and the temporary folder holds the database alone.
    void init() {
        folder_ = std::make_unique<TempFolder>();
        db_ = folder_->path() / "porvik.db";
    }
    void cleanup() { folder_.reset(); }

    void fileMenuOrder() {
        auto w = Open();
        QStringList texts;
        for (QAction* a : MenuEntries(*w, "&File"))
            texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
        QCOMPARE(texts, (QStringList{"&Write Index", "Write &Page", "&Export Email List", "--",
                                     "&Import...", "Export &CSV...", "Publish &Site...", "E&xit"}));
    }

    void importCsvShowsTheFirstImportedListing() {
        auto w = Open();
        const fs::path csv =
            WriteFile("new.csv", "Name,City,Notes\r\nCaf\xC3\xA9 One,Rome,x\r\nTwo,Oslo,y\r\n");
        QString report;
        DialogScript script({ChooseFile(csv), MapAndImport({}), Ok(&report)});
        Menu(*w, "&File > &Import...")->trigger();
        QVERIFY(script.done());
        QVERIFY2(report.startsWith(QStringLiteral("Imported 2 listings from %1 into %2 "
                                                  "(positions 4 to 5).")
                                       .arg(QString::fromStdString(csv.string()),
                                            QString::fromStdString(db_.string()))),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("\nColumns ignored: Notes")));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(2), QStringLiteral("Caf\u00e9 One"));
        QCOMPARE(w->fieldText(6), QStringLiteral("Rome"));
        QCOMPARE(w->windowTitle(), QStringLiteral("porvik"));
        QCOMPARE(ReadAll(db_).size(), size_t{5});
    }

    void importAccessAsksForTheTable() {
        auto w = Open();
        const fs::path mdb = folder_->path() / "nwind.mdb";
        fs::copy_file(PORVIK_TEST_DATA "/nwind.mdb", mdb);
        QStringList offered;
        QString first, question, report;
        DialogScript script({ChooseFile(mdb), ChooseTable("Customers", &offered, &first),
                             MapAndImport({}), Yes(&question), Ok(&report)});
        Menu(*w, "&File > &Import...")->trigger();
        QVERIFY(script.done());
        QVERIFY(offered.contains(QStringLiteral("Customers")));
        QCOMPARE(offered.size(), 9);
        QCOMPARE(first, offered.first());  // no table porvik: the first is offered
        QVERIFY2(report.startsWith(QStringLiteral("Imported 91 listings from ")),
                 qPrintable(report));
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 4"));
        QCOMPARE(w->fieldText(6), QStringLiteral("Berlin"));  // CITY by its name
        QCOMPARE(ReadAll(db_).size(), size_t{94});
    }

    // nwind's Customers mapped through the dialog gives what the batch import's --map gives;
    // the mapping is offered again for the same columns; Undo Import removes exactly those
    // listings, kept among the deleted ones.
    void accessTableMappedThroughTheDialogThenUndone() {
        auto w = Open();
        const std::map<QString, QString> columns{
            {"FILENO", "CustomerID"}, {"NAME", "CompanyName"}, {"CONTACT", "ContactName"},
            {"ADDRESS1", "Address"},  {"ZIP", "PostalCode"},   {"DAYNO", "Phone"},
            {"FAXNO", "Fax"},         {"CITY", "City"}};
        QString counts, report;
        {
            QStringList offered;
            QString first;
            DialogScript script({ChooseFile(PORVIK_TEST_DATA "/nwind.mdb"),
                                 ChooseTable("Customers", &offered, &first),
                                 MapAndImport(columns, &counts), Ok(&report)});
            Menu(*w, "&File > &Import...")->trigger();
            QVERIFY(script.done());
        }
        QCOMPARE(counts, QStringLiteral("91 listings would be imported."));
        QVERIFY2(report.startsWith(QStringLiteral("Imported 91 listings from ")),
                 qPrintable(report));
        porvik::ImportOptions batch;
        for (const auto& [field, column] : columns)
            batch.maps.push_back({porvik::FieldByName(field.toStdString()), column.toStdString()});
        porvik::test::RecordingOperator op;
        porvik::ImportMdb(PORVIK_TEST_DATA "/nwind.mdb", "Customers", folder_->path() / "batch.db",
                          batch, op);
        const auto all = ReadAll(db_);
        const std::vector<Listing> imported(all.begin() + 3, all.end());
        QCOMPARE(imported, ReadAll(folder_->path() / "batch.db"));
        QCOMPARE(w->fieldText(0), QStringLiteral("ALFKI"));

        // Next time the same columns are offered as chosen.
        {
            QStringList offered;
            QString first;
            porvik::frmImportMapping* seen = nullptr;
            QString offeredName;
            DialogScript script({ChooseFile(PORVIK_TEST_DATA "/nwind.mdb"),
                                 ChooseTable("Customers", &offered, &first), [&](QWidget* m) {
                                     seen = qobject_cast<porvik::frmImportMapping*>(m);
                                     if (!seen) return Unexpected(m, "the mapping dialog");
                                     offeredName = seen->Choice(porvik::NAME)->currentText();
                                     seen->reject();
                                 }});
            Menu(*w, "&File > &Import...")->trigger();
            QVERIFY(script.done());
            QCOMPARE(offeredName, QStringLiteral("CompanyName"));
        }

        QVERIFY(Menu(*w, "&Edit > Undo &Import")->isEnabled());
        {
            DialogScript script({Ok(&report)});
            Menu(*w, "&Edit > Undo &Import")->trigger();
            QVERIFY(script.done());
        }
        QCOMPARE(report, QStringLiteral("Removed the 91 listings of the import; they are kept "
                                        "among the deleted listings."));
        QCOMPARE(ReadAll(db_).size(), size_t{3});
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));
        QVERIFY(!Menu(*w, "&Edit > Undo &Import")->isEnabled());
        DirectoryCursor check(db_);
        QCOMPARE(check.DeletedListings().size(), size_t{91});
    }

    // Undo Import is greyed once a listing of the import is changed in the window.
    void changedImportCannotBeUndone() {
        auto w = Open();
        const fs::path csv = WriteFile("two.csv", "NAME\r\nOne\r\nTwo\r\n");
        QString report;
        {
            DialogScript script({ChooseFile(csv), MapAndImport({}), Ok(&report)});
            Menu(*w, "&File > &Import...")->trigger();
            QVERIFY(script.done());
        }
        QVERIFY(Menu(*w, "&Edit > Undo &Import")->isEnabled());
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("txtFields_2"));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "One, changed");
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
        QVERIFY(!Menu(*w, "&Edit > Undo &Import")->isEnabled());
        QCOMPARE(ReadAll(db_).size(), size_t{5});
    }

    // Import stays greyed while no column maps; with neither FILENO nor NAME it asks first.
    void mappingDialogGreysAndAsks() {
        auto w = Open();
        const fs::path csv = WriteFile("firms.csv", "Company,Town\r\nAcme,Rome\r\n");
        bool greyed = false, fits = false;
        QString holds, counts, question, report;
        DialogScript script(
            {ChooseFile(csv),
             [&](QWidget* m) {
                 auto* dialog = qobject_cast<porvik::frmImportMapping*>(m);
                 if (!dialog) return Unexpected(m, "the mapping dialog");
                 greyed =
                     !dialog->findChild<QPushButton*>(QStringLiteral("cmdImport"))->isEnabled();
                 // The whole dialog, its buttons too, on a screen of any size.
                 const QSize room = dialog->screen()->availableGeometry().size();
                 fits = dialog->frameGeometry().width() <= room.width() &&
                        dialog->frameGeometry().height() <= room.height();
                 counts = dialog->countText();
                 auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("grdFields"));
                 holds = grid->item(porvik::NAME, 0)->text() + " " +
                         grid->item(porvik::NAME, 1)->text();
                 dialog->Choice(porvik::CITY)->setCurrentIndex(2);  // Town
                 QMetaObject::invokeMethod(
                     dialog->findChild<QPushButton*>(QStringLiteral("cmdImport")),
                     &QPushButton::click, Qt::QueuedConnection);
             },
             Yes(&question), Ok(&report)});
        Menu(*w, "&File > &Import...")->trigger();
        QVERIFY(script.done());
        QVERIFY(greyed);
        QVERIFY(fits);
        QCOMPARE(holds, QStringLiteral("NAME the name of the business or organisation"));
        QCOMPARE(counts,
                 QStringLiteral("1 listing would be imported. No column maps to a field yet."));
        QVERIFY2(question.startsWith(QStringLiteral("Neither FILENO nor NAME has a column")),
                 qPrintable(question));
        QVERIFY2(report.contains(QStringLiteral("Mapping: CITY <- Town")), qPrintable(report));
        QCOMPARE(ReadAll(db_).back()[porvik::CITY], FieldValue("Rome"));
    }

    void failedImportChangesNothing() {
        auto w = Open();
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("Data1_Next")), Qt::LeftButton);
        const fs::path csv = WriteFile("bad.csv", "NAME\r\nfine\r\n\"open\r\n");
        const std::string before = ReadBytes(db_);
        QString report;
        DialogScript script({ChooseFile(csv), Ok(&report)});
        Menu(*w, "&File > &Import...")->trigger();
        QVERIFY(script.done());
        QCOMPARE(report, QStringLiteral("Nothing was imported. %1, line 3: a quoted value is not "
                                        "closed before the end of the file.")
                             .arg(QString::fromStdString(csv.string())));
        QCOMPARE(ReadBytes(db_), before);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 2"));  // where it was
        QCOMPARE(w->fieldText(2), QStringLiteral("Beta Books"));
    }

    void cancelledFileDialogDoesNothing() {
        auto w = Open();
        const std::string before = ReadBytes(db_);
        for (const char* entry : {"&Import...", "Export &CSV..."}) {
            DialogScript script({ChooseFile({})});
            Menu(*w, QStringLiteral("&File > ") + entry)->trigger();
            QVERIFY(script.done());
        }
        QCOMPARE(ReadBytes(db_), before);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 1"));
        QCOMPARE(std::distance(fs::directory_iterator(folder_->path()), fs::directory_iterator()),
                 1);
    }

    void exportCsvSavesTypedValuesAndWritesEveryListing() {
        auto w = Open();
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("txtFields_2"));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Alpha \"Best\" Pizza");  // typed, not yet saved
        const fs::path csv = folder_->path() / "out.csv";
        QString report;
        DialogScript script({ChooseFile(csv), Ok(&report)});
        Menu(*w, "&File > Export &CSV...")->trigger();
        QVERIFY(script.done());
        QCOMPARE(
            report,
            QStringLiteral("Exported 3 listings to %1.").arg(QString::fromStdString(csv.string())));
        const std::string bytes = ReadBytes(csv);
        QVERIFY(
            bytes.starts_with("\xEF\xBB\xBF"
                              "FILENO,NATLORGCOD,NAME,"));
        QVERIFY(bytes.find("\r\n000001,,\"Alpha \"\"Best\"\" Pizza\",") != std::string::npos);
        QCOMPARE(w->recordCaption(), QStringLiteral("Record: 3"));  // the walk ends on the last
        // Read back, the file gives the table, typed value included.
        porvik::test::RecordingOperator op;
        porvik::ImportCsv(csv, folder_->path() / "copy.db", {}, porvik::CsvEncoding::Detect, op);
        QCOMPARE(ReadAll(folder_->path() / "copy.db"), ReadAll(db_));
        QCOMPARE(ReadAll(db_)[0][2], FieldValue("Alpha \"Best\" Pizza"));
    }
};

QTEST_MAIN(TestDataMenu)
#include "tst_DataMenu.moc"
