// frmImportMapping: the import's mapping dialog: which column of the source feeds each field,
// with a preview of the first listings as they would land and the counts, before anything is
// written.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tools/ImportMapping.h"

namespace porvik {

/// One row per field (its name, what it holds, a drop-down of the source's columns, then the
/// field's value in each of the first five listings), and the counts below. Import stays greyed
/// while no column maps to a field; with neither FILENO nor NAME mapped it asks first.
class frmImportMapping : public QDialog {
    Q_OBJECT

  public:
    /// Previews the source with a mapping (ImportOptions::preview set).
    using Preview = std::function<ImportSummary(const ImportOptions&)>;

    /// `first`: a preview of the mapping offered first (the columns of the fields' names, or
    /// the one remembered for these columns); `preview` is asked again at every change.
    frmImportMapping(const QString& source, const ImportSummary& first, Preview preview,
                     QWidget* parent);

    /// The mapping chosen: a `--map` for every field that has a column.
    std::vector<MapOption> Maps() const;
    /// The drop-down of field `pos` (its items: "(none)", then the columns).
    QComboBox* Choice(int pos) const { return cboMap_[static_cast<std::size_t>(pos)]; }
    QString countText() const { return lblCounts->text(); }

  private:
    void Show(const ImportSummary& summary);
    void Changed();
    void AskAndAccept();

    Preview preview_;
    std::vector<std::string> columns_;  ///< the source's, as named there
    std::array<QComboBox*, kFieldCount> cboMap_{};
    QTableWidget* grdFields = nullptr;
    QLabel* lblCounts = nullptr;
    QPushButton* cmdImport = nullptr;
};

}  // namespace porvik
