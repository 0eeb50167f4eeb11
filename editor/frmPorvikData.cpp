// frmPorvik's commands that move listings in and out or find them in bulk: Import (CSV, Access),
// Export CSV and Find in List.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <algorithm>

#include "editor/frmFindInList.h"
#include "editor/frmPorvik.h"
#include "files/PorvikError.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/MdbImport.h"

namespace porvik {

namespace {

std::filesystem::path LocalPath(const QString& file) {
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

bool IsAccessFile(const QString& file) {
    return file.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive) ||
           file.endsWith(QStringLiteral(".accdb"), Qt::CaseInsensitive);
}

}  // namespace

void frmPorvik::Menu_File_Import_Click() {
    // Typed values are saved before the table grows.
    Run(
        [this] {
            const QString file = QFileDialog::getOpenFileName(
                this, QStringLiteral("Import"), QString(),
                QStringLiteral(
                    "Access or CSV files (*.mdb *.accdb *.csv);;Access databases (*.mdb *.accdb);;"
                    "CSV files (*.csv);;All files (*)"));
            if (file.isEmpty()) return;
            DirectoryCursor& c = Cursor();
            const std::filesystem::path source = LocalPath(file);
            std::string table;
            if (IsAccessFile(file)) {
                QStringList tables;
                for (const std::string& name : MdbTableNames(source))
                    tables << QString::fromStdString(name);
                bool ok = false;
                const QString chosen = QInputDialog::getItem(
                    this, QtOperator::DialogTitle(),
                    QStringLiteral("Table to import from %1:").arg(QFileInfo(file).fileName()),
                    tables, std::max(0, static_cast<int>(tables.indexOf(QStringLiteral("porvik")))),
                    false, &ok);
                if (!ok || chosen.isEmpty()) return;
                table = chosen.toStdString();
            }
            ImportSummary summary;
            try {
                summary = table.empty()
                              ? ImportCsv(source, c.DatabaseName(), {}, CsvEncoding::Detect, op_)
                              : ImportMdb(source, table, c.DatabaseName(), {}, op_);
            } catch (const PorvikError& e) {
                op_.ShowMessage(std::string("Nothing was imported. ") + e.what());
                return;
            }
            if (summary.added > 0) {  // the first imported listing is shown
                c.Refresh();
                c.SetBookmark(summary.firstRowId);
            }
            op_.ShowMessage(ImportReportText(summary));
        },
        Typed::SavedFirst);
}

void frmPorvik::Menu_File_Export_CSV_Click() {
    Run([this] {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export CSV"), QStringLiteral("porvik.csv"),
            QStringLiteral("CSV files (*.csv);;All files (*)"));
        if (file.isEmpty()) return;
        DirectoryCursor& c = Cursor();
        // With a byte order mark: such a file is meant for a spreadsheet, which then reads the
        // accents right.
        const std::int64_t count = ExportCsv(c, LocalPath(file), true, op_);
        op_.ShowMessage("Exported " + std::to_string(count) +
                        (count == 1 ? " listing to " : " listings to ") +
                        QFile::encodeName(file).toStdString() + ".");
    });
}

// --- Find in List ---

void frmPorvik::Menu_Search_Find_In_List_Click() {
    if (!list_) {
        list_ = new frmFindInList(this);
        connect(list_, &frmFindInList::listingChosen, this, &frmPorvik::ShowListing);
        connect(list_, &frmFindInList::loadWanted, this,
                [this] { Run([this] { list_->Load(Cursor()); }); });
    }
    if (!Run([this] { list_->Load(Cursor()); })) return;
    list_->show();
    list_->raise();
    list_->activateWindow();
}

void frmPorvik::ShowListing(DirectoryCursor::Bookmark bookmark) {
    // A move as Go To's: what was typed is saved first.
    Run([this, bookmark] { Cursor().SetBookmark(bookmark); });
}

}  // namespace porvik
