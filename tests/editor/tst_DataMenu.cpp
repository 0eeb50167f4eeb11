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
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/RecordingOperator.h"
#include "tools/CsvImport.h"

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
        DialogScript script({ChooseFile(csv), Ok(&report)});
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
        QString first, report;
        DialogScript script(
            {ChooseFile(mdb), ChooseTable("Customers", &offered, &first), Ok(&report)});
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
