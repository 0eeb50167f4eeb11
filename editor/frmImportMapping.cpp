// frmImportMapping: the import's mapping dialog: which column of the source feeds each field,
// with a preview of the first listings as they would land and the counts, before anything is
// written.
#include "editor/frmImportMapping.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include "editor/QtOperator.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"

namespace porvik {

namespace {

// Lets the operator match the source's columns to the fields and see the outcome first. The
// constructor builds a table row per field from the first summary, then Show fills in the preview
// cells, the counts and the state of the Import button. Changing a drop-down runs Changed, which
// collects the choices through Maps, asks preview_ for a new summary and hands it to Show. Item 0
// of a drop-down is "(none)", so column n is item n + 1 throughout. Accepting imports nothing
// here; Maps still gives the choices afterwards.
constexpr int kHoldsColumn = 1;
constexpr int kChoiceColumn = 2;
constexpr int kFirstPreviewColumn = 3;

QString Shown(const std::string& text) {
    return QString::fromStdString(ShownWithControls(text));
}

}  // namespace

frmImportMapping::frmImportMapping(const QString& source, const ImportSummary& first,
                                   Preview preview, QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("frmImportMapping"));
    setWindowTitle(QStringLiteral("Import %1").arg(source));

    auto* intro = new QLabel(
        QStringLiteral("Choose the column of %1 that feeds each field; the first listings show "
                       "what would be imported.")
            .arg(source),
        this);
    intro->setWordWrap(true);

    grdFields = new QTableWidget(kFieldCount, kFirstPreviewColumn + int(kPreviewListings), this);
    grdFields->setObjectName(QStringLiteral("grdFields"));
    QStringList headers{QStringLiteral("Field"), QStringLiteral("What it holds"),
                        QStringLiteral("Column")};
    for (std::size_t i = 1; i <= kPreviewListings; ++i)
        headers << QStringLiteral("Listing %1").arg(i);
    grdFields->setHorizontalHeaderLabels(headers);
    grdFields->verticalHeader()->setVisible(false);
    grdFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFields->setTabKeyNavigation(false);  // Tab goes from drop-down to drop-down
    QStringList columns{QStringLiteral("(none)")};
    // Only the items' texts are made displayable. Maps takes the names from columns_, so a name
    // with control characters still reaches the import unchanged.
    for (const std::string& c : first.mapping.columns) columns << Shown(c);
    for (int f = 0; f < kFieldCount; ++f) {
        const FieldDescription& d = FieldTable()[static_cast<std::size_t>(f)];
        auto* name = new QTableWidgetItem(QString::fromLatin1(d.name));
        name->setToolTip(QString::fromUtf8(d.holds));
        grdFields->setItem(f, 0, name);
        auto* holds = new QTableWidgetItem(QString::fromUtf8(d.holds));
        holds->setToolTip(QStringLiteral("On the site: %1").arg(QString::fromUtf8(d.site)));
        grdFields->setItem(f, kHoldsColumn, holds);
        auto* choice = new QComboBox(grdFields);
        choice->setObjectName(QStringLiteral("cboMap_%1").arg(QString::fromLatin1(d.name)));
        choice->setAccessibleName(QString::fromLatin1(d.name));
        choice->setToolTip(QString::fromUtf8(d.holds));
        choice->addItems(columns);
        // Shifted by one for "(none)": source 2 selects item 3, and -1 selects item 0.
        choice->setCurrentIndex(first.mapping.source[static_cast<std::size_t>(f)] + 1);
        // Connected after the items and the choice are set, since both change the index. Changed
        // would otherwise run while the drop-downs of later fields are still null, and Maps reads
        // them all.
        connect(choice, &QComboBox::currentIndexChanged, this, &frmImportMapping::Changed);
        grdFields->setCellWidget(f, kChoiceColumn, choice);
        cboMap_[static_cast<std::size_t>(f)] = choice;
    }
    // By keys: Tab goes from field to field, each drop-down chosen by typing a column's name.
    for (int f = 1; f < kFieldCount; ++f)
        setTabOrder(cboMap_[static_cast<std::size_t>(f - 1)], cboMap_[static_cast<std::size_t>(f)]);
    cboMap_[0]->setFocus();
    grdFields->resizeColumnToContents(0);
    grdFields->setColumnWidth(kHoldsColumn, 200);
    grdFields->setColumnWidth(kChoiceColumn, 160);

    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    auto* buttons = new QDialogButtonBox(this);
    cmdImport = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    buttons->addButton(QDialogButtonBox::Cancel);
    // Continues the chain of the drop-downs, so that Tab leaves the last field for the Import
    // button.
    setTabOrder(cboMap_[kFieldCount - 1], cmdImport);
    // Not connected to accept directly: AskAndAccept may ask first and keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &frmImportMapping::AskAndAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(grdFields, 1);
    layout->addWidget(lblCounts);
    layout->addWidget(buttons);
    // Room for five listings of preview, but never more than the screen (less a window frame's
    // room): its buttons must stay on it.
    resize(QSize(1060, 640).boundedTo(screen()->availableGeometry().size() - QSize(16, 48)));
    // Comes last because Show uses the drop-downs, the label and the Import button made above.
    Show(first);
}

std::vector<MapOption> frmImportMapping::Maps() const {
    std::vector<MapOption> maps;
    for (int f = 0; f < kFieldCount; ++f) {
        const QComboBox* choice = Choice(f);
        // Index 0 is "(none)"; such a field gets no entry at all rather than an empty one.
        if (choice->currentIndex() > 0)
            maps.push_back({f, columns_.at(static_cast<std::size_t>(choice->currentIndex() - 1))});
    }
    return maps;
}

void frmImportMapping::Show(const ImportSummary& s) {
    // Must be set before Maps is called below: on the first call columns_ is still empty, and its
    // at() would throw for any field that has a column.
    columns_ = s.mapping.columns;
    for (int f = 0; f < kFieldCount; ++f) {
        // The cells beyond the listings present are written too, with empty text, so that no value
        // of an earlier mapping stays behind. With two listings in the preview, the columns of
        // listings 3 and up become blank. setItem deletes the item it replaces.
        for (std::size_t i = 0; i < kPreviewListings; ++i) {
            QString text;
            if (i < s.preview.size()) {
                const FieldValue& v = s.preview[i][f];
                if (v) text = Shown(*v);
            }
            grdFields->setItem(f, kFirstPreviewColumn + static_cast<int>(i),
                               new QTableWidgetItem(text));
        }
    }
    const bool any = !Maps().empty();
    cmdImport->setEnabled(any);
    QString counts =
        QStringLiteral("%1 would be imported").arg(QString::fromStdString(ListingsText(s.added)));
    if (s.longCount > 0)
        counts += QStringLiteral("; %1 longer than the editor's boxes take (kept whole)")
                      .arg(s.longCount == 1 ? QStringLiteral("1 value")
                                            : QStringLiteral("%1 values").arg(s.longCount));
    counts += any ? QStringLiteral(".") : QStringLiteral(". No column maps to a field yet.");
    lblCounts->setText(counts);
}

void frmImportMapping::Changed() {
    ImportOptions options;
    options.maps = Maps();
    // The drop-downs alone decide: a field set to "(none)" must not get a column through its name.
    options.mapByName = false;
    options.preview = true;
    try {
        Show(preview_(options));
    } catch (const std::exception& e) {
        // The exception must not leave a slot. The preview cells keep their last content, the
        // counts give way to the message, and Import stays disabled until another choice yields a
        // preview.
        lblCounts->setText(QString::fromStdString(ShownKeepingLines(e.what())));
        cmdImport->setEnabled(false);
    }
}

void frmImportMapping::AskAndAccept() {
    // One of the two is enough to go on without a question.
    if (Choice(FILENO)->currentIndex() <= 0 && Choice(NAME)->currentIndex() <= 0) {
        QMessageBox box(QMessageBox::NoIcon, QtOperator::DialogTitle(),
                        QStringLiteral("Neither FILENO nor NAME has a column: the listings will "
                                       "have no file number (no page can be written for them) "
                                       "and no name. Import them anyway?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // A stray Enter then leads back to the mapping instead of importing.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    accept();
}

}  // namespace porvik
