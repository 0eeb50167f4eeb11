// frmFindInList: Find in List, the window beside the editor that lists the listings matching a
// filter text as it is typed.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "directory/DirectoryCursor.h"
#include "tools/ListingFilter.h"

namespace porvik {

/// The shown fields of the matching listings, one row each (the first kListShown of them).
class ListingFilterModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void Show(const ListingFilter* filter, std::vector<std::size_t> rows);
    std::size_t RowOf(int shown) const { return rows_.at(static_cast<std::size_t>(shown)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const ListingFilter* filter_ = nullptr;
    std::vector<std::size_t> rows_;
};

/// A filter box, the count of matches and a table (FILENO, NAME, CITY, DAYNO) of the first 500
/// listings whose FILENO, NAME, CONTACT, CITY, DAYNO, EMAIL or Keywords contain the text typed,
/// letter case and accents ignored. Up and Down in the box move in the table; Enter or a
/// double click asks the editor to show that listing. The window reads the table when the
/// editor loads it and filters on every keystroke in memory.
class frmFindInList : public QDialog {
    Q_OBJECT

  public:
    /// Listings the table shows at most.
    static constexpr std::size_t kListShown = 500;

    explicit frmFindInList(QWidget* editor);

    /// Reads every listing through `cursor` (without moving it) and filters again.
    void Load(DirectoryCursor& cursor);
    /// The table may have changed since Load: it is read again when the window is next
    /// activated.
    void MarkStale() { stale_ = true; }

    QString countText() const { return lblCount->text(); }
    /// The filter box takes the keys, its text selected: what is typed next replaces it.
    void FocusFilter();

  signals:
    /// Enter or a double click on a listing of the table.
    void listingChosen(DirectoryCursor::Bookmark bookmark);
    /// The window was activated while stale: the editor loads it again.
    void loadWanted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Filter();
    void Choose(const QModelIndex& index);

    ListingFilter filter_;
    ListingFilterModel model_;
    QLineEdit* txtFilter = nullptr;
    QLabel* lblCount = nullptr;
    QTableView* grdListings = nullptr;
    bool stale_ = false;
};

}  // namespace porvik
