// frmFindInList: Find in List, the window beside the editor that lists the listings matching a
// filter text as it is typed.
#include "editor/frmFindInList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace porvik {

// Keeps the listings in memory and shows those that match the text typed. Load reads them through
// the editor's cursor into filter_; each change of the text then runs Filter, which searches
// filter_ and gives the model the matching row numbers. The model holds these numbers and a
// pointer to filter_, so a cell's text is fetched only when the table asks for it. A chosen row
// goes back the same way, from shown row to filter row to bookmark, and leaves as a signal.
void ListingFilterModel::Show(const ListingFilter* filter, std::vector<std::size_t> rows) {
    beginResetModel();
    filter_ = filter;
    rows_ = std::move(rows);
    endResetModel();
}

// The table is flat: a valid parent is a cell, and a cell has no rows below it.
int ListingFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListingFilterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kListShownFields.size());
}

QVariant ListingFilterModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !filter_ || !index.isValid()) return {};
    // index.row() counts the shown rows; RowOf turns it into the row number inside the filter.
    const ListingFilter::Row& row = filter_->row(RowOf(index.row()));
    return QString::fromStdString(row.shown.at(static_cast<std::size_t>(index.column())));
}

QVariant ListingFilterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return QString::fromLatin1(FieldName(kListShownFields.at(static_cast<std::size_t>(section))));
}

// model_ is a member and also a child of this dialog. It is destroyed with the members, before
// QDialog deletes its children, and takes itself off their list then, so it is not deleted twice.
frmFindInList::frmFindInList(QWidget* editor) : QDialog(editor), model_(this) {
    setObjectName(QStringLiteral("frmFindInList"));
    setWindowTitle(QStringLiteral("Find in List"));
    setModal(false);

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(
        QStringLiteral("FILENO, NAME, CONTACT, CITY, DAYNO, EMAIL, Keywords"));
    txtFilter->installEventFilter(this);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    grdListings = new QTableView(this);
    grdListings->setObjectName(QStringLiteral("grdListings"));
    grdListings->setModel(&model_);
    grdListings->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdListings->setSelectionMode(QAbstractItemView::SingleSelection);
    grdListings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdListings->horizontalHeader()->setStretchLastSection(true);
    grdListings->verticalHeader()->setVisible(false);
    grdListings->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtFilter);
    layout->addWidget(lblCount);
    layout->addWidget(grdListings, 1);

    connect(txtFilter, &QLineEdit::textChanged, this, &frmFindInList::Filter);
    connect(grdListings, &QTableView::doubleClicked, this, &frmFindInList::Choose);

    // Beside the editor, on its right, but never past the screen's edge: on a narrow screen
    // it covers part of the editor rather than losing its last column.
    resize(420, editor->height());
    const QRect screen = editor->screen()->availableGeometry();
    const int frame = editor->frameGeometry().width() - editor->width();  // as the editor's
    // Example: on a screen 1920 wide starting at 0, with a frame of 16, the second value is 1920 -
    // 420 - 16 = 1484. An editor whose frame ends at 650 puts the window at 658; one ending at
    // 1600 would give 1608, so 1484 is taken.
    const int x =
        std::min(editor->frameGeometry().right() + 8, screen.right() + 1 - width() - frame);
    move(std::max(x, screen.left()), editor->y());
}

void frmFindInList::FocusFilter() {
    txtFilter->setFocus();
    txtFilter->selectAll();
}

void frmFindInList::Load(DirectoryCursor& cursor) {
    // The model still has row numbers of the old content, so Filter must follow before the table
    // is drawn again.
    filter_ = ListingFilter::Read(cursor);
    // Cleared only after the read: if Read throws, the window stays stale and asks again when next
    // activated.
    stale_ = false;
    Filter();
}

void frmFindInList::Filter() {
    const ListingFilter::Matches m = filter_.Find(txtFilter->text().toStdString(), kListShown);
    model_.Show(&filter_, m.rows);
    QString text = QStringLiteral("%1 of %2 listings").arg(m.count).arg(filter_.size());
    // Find counts the matches beyond its limit too: with 1200 matches the count is 1200 while rows
    // holds 500, and the label says so.
    if (m.count > m.rows.size())
        text += QStringLiteral("; the first %1 are shown").arg(m.rows.size());
    lblCount->setText(text);
    // The model's reset dropped the current row. With the first one selected, Enter in the box
    // works at once; with no match there is no current row and Choose does nothing.
    if (!m.rows.empty()) grdListings->selectRow(0);
}

void frmFindInList::Choose(const QModelIndex& index) {
    if (!index.isValid()) return;
    emit listingChosen(filter_.row(model_.RowOf(index.row())).bookmark);
}

bool frmFindInList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Choose(grdListings->currentIndex());
        return true;  // not the dialog's default button
    }
    if (watched == txtFilter && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                 key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
        // The arrows move in the table while the typing goes on in the box.
        QKeyEvent copy(key->type(), key->key(), key->modifiers());
        // sendEvent returns after the table has handled the key, so a copy on the stack lives long
        // enough.
        QCoreApplication::sendEvent(grdListings, &copy);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmFindInList::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // This event also comes when the window loses activation, hence the check of isActiveWindow.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && stale_) emit loadWanted();
}

}  // namespace porvik
