// frmPorvik's commands that move listings in and out or find them in bulk: Import (CSV, Access),
// Export CSV and Find in List.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <algorithm>
#include <optional>

#include "directory/ListingStore.h"
#include "editor/frmFindInList.h"
#include "editor/frmImportMapping.h"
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

namespace {

/// The Operator of the previews: they report nothing while the operator chooses.
class QuietOperator : public Operator {
  public:
    std::string AskText(const std::string&) override { return {}; }
    void ShowMessage(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void ReportProgress(std::int64_t, std::int64_t) override {}
};

/// The name under which the database keeps the mapping last chosen for a source with these
/// columns.
std::string MappingSettingName(const std::vector<std::string>& columns) {
    std::string name = "import-mapping";
    for (const std::string& c : columns) name += '\x1F' + c;
    return name;
}

std::string MappingSettingValue(const std::vector<MapOption>& maps) {
    std::string value;
    for (const MapOption& m : maps) {
        if (!value.empty()) value += '\x1F';
        value += std::string(FieldName(m.field)) + "=" + m.column;
    }
    return value;
}

/// The mapping kept under MappingSettingValue; none when it cannot be read back.
std::vector<MapOption> StoredMapping(const std::string& value) {
    std::vector<MapOption> maps;
    try {
        for (std::size_t at = 0; at < value.size();) {
            std::size_t end = value.find('\x1F', at);
            if (end == std::string::npos) end = value.size();
            maps.push_back(ParseMapOption(std::string_view(value).substr(at, end - at)));
            at = end + 1;
        }
    } catch (const PorvikError&) {
        return {};
    }
    return maps;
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
            const std::string database = c.DatabaseName();
            const auto import = [&](const ImportOptions& options, Operator& op) {
                return table.empty() ? ImportCsv(source, database, options, CsvEncoding::Detect, op)
                                     : ImportMdb(source, table, database, options, op);
            };
            QuietOperator quiet;
            const auto preview = [&](ImportOptions options) {
                options.preview = true;
                return import(options, quiet);
            };
            ImportSummary summary;
            std::string settingName;
            std::vector<MapOption> maps;
            try {
                // The mapping offered: the one chosen last for these columns, else the names.
                ImportSummary first = preview({});
                settingName = MappingSettingName(first.mapping.columns);
                if (const auto kept = c.Setting(settingName)) {
                    ImportOptions remembered;
                    remembered.maps = StoredMapping(*kept);
                    remembered.mapByName = false;
                    try {
                        if (!remembered.maps.empty()) first = preview(remembered);
                    } catch (const PorvikError&) {
                        // A column it names is gone: the names' mapping is offered.
                    }
                }
                const QString name =
                    QFileInfo(file).fileName() +
                    (table.empty()
                         ? QString()
                         : QStringLiteral(", table %1").arg(QString::fromStdString(table)));
                frmImportMapping dialog(name, first, preview, this);
                if (dialog.exec() != QDialog::Accepted) return;
                maps = dialog.Maps();
                ImportOptions chosen;
                chosen.maps = maps;
                chosen.mapByName = false;
                summary = import(chosen, op_);
            } catch (const PorvikError& e) {
                op_.ShowMessage(std::string("Nothing was imported. ") + e.what());
                return;
            }
            c.SetSetting(settingName, MappingSettingValue(maps));
            if (summary.added > 0) {  // the first imported listing is shown
                c.Refresh();
                c.SetBookmark(summary.firstRowId);
                KeepForUndoImport(summary);
            }
            op_.ShowMessage(ImportReportText(summary));
        },
        Typed::SavedFirst);
}

// --- Undo Import ---

void frmPorvik::KeepForUndoImport(const ImportSummary& summary) {
    lastImport_.clear();
    ListingStore& store = Cursor().Store();
    std::vector<ListingStore::RowId> ids(kImportReadRows);
    std::vector<StoredRow> rows(kImportReadRows);
    struct EndSnapshot {
        ListingStore& store;
        ~EndSnapshot() { store.EndSnapshot(); }
    } end{store};
    // The import's listings are the first `added` from its first row on (it appended them in
    // one transaction).
    ListingStore::RowId from = summary.firstRowId;
    while (static_cast<std::int64_t>(lastImport_.size()) < summary.added) {
        const std::size_t n = store.ReadBlock(from, kImportReadRows, ids, rows);
        for (std::size_t i = 0;
             i < n && static_cast<std::int64_t>(lastImport_.size()) < summary.added; ++i)
            lastImport_.push_back({ids[i], rows[i].listing});
        if (n < kImportReadRows) break;
        from = ids[n - 1] + 1;
    }
    undoImport_->setEnabled(!lastImport_.empty());
}

void frmPorvik::ForgetImportIfChanged() {
    if (lastImport_.empty() || !cursor_) return;
    try {
        const DirectoryCursor::Bookmark changed = cursor_->LastModified();
        for (const ImportedListing& l : lastImport_)
            if (l.bookmark == changed) {
                lastImport_.clear();
                break;
            }
    } catch (const std::exception&) {
        // Nothing changed through the window yet.
    }
    undoImport_->setEnabled(!lastImport_.empty());
}

void frmPorvik::Menu_Edit_Undo_Import_Click() {
    Run(
        [this] {
            if (lastImport_.empty()) return;
            DirectoryCursor& c = Cursor();
            // Exactly the listings the import added, as it added them: one changed or gone since
            // (here or in another program) leaves the import where it is.
            StoredRow now;
            for (const ImportedListing& l : lastImport_) {
                if (!c.Store().ReadRow(l.bookmark, now) || now.listing != l.listing) {
                    lastImport_.clear();
                    undoImport_->setEnabled(false);
                    throw PorvikError(PorvikError::Kind::Data,
                                      "A listing of the import was changed or deleted since; "
                                      "Undo Import would remove what is no longer the import's. "
                                      "Nothing was removed.");
                }
            }
            std::optional<DirectoryCursor::Bookmark> shown;
            if (c.HasCurrent()) shown = c.GetBookmark();
            for (const ImportedListing& l : lastImport_) {
                c.SetBookmark(l.bookmark);
                c.Delete();  // kept among the deleted listings, as Delete keeps them
                if (shown == l.bookmark) shown.reset();
            }
            const std::size_t removed = lastImport_.size();
            lastImport_.clear();
            undoImport_->setEnabled(false);
            if (shown)
                c.SetBookmark(*shown);
            else if (c.RecordCount() > 0)
                c.MoveLast();
            op_.ShowMessage("Removed the " + ListingsText(static_cast<std::int64_t>(removed)) +
                            " of the import; they are kept among the deleted listings.");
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
    list_->FocusFilter();  // Ctrl+L again starts a new search, from the table too
}

void frmPorvik::ShowListing(DirectoryCursor::Bookmark bookmark) {
    // A move as Go To's: what was typed is saved first.
    Run([this, bookmark] { Cursor().SetBookmark(bookmark); });
}

}  // namespace porvik
