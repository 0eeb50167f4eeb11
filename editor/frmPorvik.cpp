// frmPorvik: the directory editor window: the current listing in 21 bound boxes, the navigation
// bar, three buttons and the menu bar from which every command of the program starts.
#include "editor/frmPorvik.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRect>
#include <QShowEvent>
#include <algorithm>
#include <utility>

#include "directory/OpenStore.h"
#include "editor/frmFindInList.h"
#include "editor/frmPublishSite.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"
#include "site/PublishCheck.h"
#include "site/SitePublisher.h"
#include "site/SiteWriters.h"
#include "tools/SiteDeploy.h"

namespace porvik {

namespace {

/// Place of box i in the client area (pixels at 96 dpi).
constexpr std::array<QRect, kFieldCount> kBoxPlaces{{
    {136, 3, 65, 19},      // FILENO
    {296, 0, 65, 19},      // NATLORGCOD
    {136, 24, 329, 19},    // NAME
    {136, 48, 225, 19},    // CONTACT
    {136, 72, 225, 19},    // ADDRESS1
    {136, 96, 225, 19},    // ADDRESS2
    {136, 120, 121, 19},   // CITY
    {264, 120, 25, 19},    // STATE
    {296, 120, 73, 19},    // ZIP
    {376, 120, 33, 19},    // DP
    {416, 120, 41, 19},    // CARID
    {136, 144, 225, 19},   // DAYNO
    {136, 168, 225, 19},   // FAXNO
    {136, 192, 225, 19},   // NIGHTNO
    {136, 216, 225, 19},   // EMAIL
    {136, 240, 393, 19},   // WEBSITE
    {136, 320, 393, 19},   // GRAPHICS
    {136, 344, 393, 19},   // GRAP_LINK
    {8, 392, 257, 157},    // Description
    {280, 392, 281, 157},  // Keywords
    {136, 264, 393, 49},   // URL
}};

/// Top-left corner of caption i; (-1, -1) where the field has no caption of its own.
constexpr std::array<QPoint, kFieldCount> kLabelPlaces{{
    {8, 4},   {208, 8}, {8, 24},   {8, 48},   {8, 72},   {8, 96},    {8, 120},
    {-1, -1}, {-1, -1}, {376, 96}, {416, 96}, {8, 144},  {8, 168},   {8, 192},
    {8, 216}, {8, 240}, {8, 320},  {8, 344},  {40, 368}, {312, 368}, {-1, -1},
}};

constexpr int kClientWidth = 561;
constexpr int kClientHeight = 552;
constexpr QPoint kClientPlace{74, 42};

// Relies on the order of the fields: Description, Keywords and URL are the last three, 18 to 20,
// and get text edits; 0 to 17 get one-line edits.
bool IsMultiLine(int pos) {
    return pos >= Description;
}

/// The tooltip of field i's caption: the engine's description of the field.
QString FieldTip(int pos) {
    const FieldDescription& f = FieldTable()[static_cast<std::size_t>(pos)];
    QString tip = QStringLiteral("%1: %2.\nOn the site: %3.")
                      .arg(QString::fromLatin1(f.name), QString::fromUtf8(f.holds),
                           QString::fromUtf8(f.site));
    // A limit of 0 adds no line to the tooltip.
    if (f.limit > 0) tip += QStringLiteral("\nUp to %1 characters.").arg(f.limit);
    return tip;
}

}  // namespace

const QString frmPorvik::kDataErrorPrefix = QStringLiteral("Data error event hit err:");

// The callback given to op_ uses binding_, which is still null here. It is only stored now;
// BuildControls makes binding_ before a command can open a dialog.
frmPorvik::frmPorvik(std::filesystem::path database, QWidget* parent)
    : QMainWindow(parent),
      database_(std::move(database)),
      op_(this, [this] { binding_->FlushReposition(); }) {
    setWindowTitle(QStringLiteral("porvik"));
    BuildControls();
    BuildMenus();
    BuildKeys();
    // Asked for after BuildMenus, as the height depends on the entries in the bar.
    const int menuHeight = menuBar()->sizeHint().height();
    // The window starts higher by the menu bar's height, so the client area stays at its place.
    // With a bar of 22 the top is 42 - 22 = 20 and the height 552 + 22 = 574; with a bar higher
    // than 42 the top stops at 0.
    setGeometry(kClientPlace.x(), std::max(0, kClientPlace.y() - menuHeight), kClientWidth,
                kClientHeight + menuHeight);
    // Does not throw when the database cannot be opened: the window comes up without a cursor, and
    // showEvent tells the reason.
    OpenCursor();
    binding_->Reposition();
}

frmPorvik::~frmPorvik() = default;

void frmPorvik::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("frmPorvik_client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    QFont font = client->font();
    font.setPixelSize(11);
    client->setFont(font);
    setCentralWidget(client);

    for (int i = 0; i < kFieldCount; ++i) {
        QWidget* box = nullptr;
        if (IsMultiLine(i)) {
            auto* edit = new QPlainTextEdit(client);
            // Tab goes to the next box, as in the one-line boxes, instead of being typed into the
            // text.
            edit->setTabChangesFocus(true);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setVerticalScrollBarPolicy(i == URL ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAlwaysOn);
            box = edit;
        } else {
            auto* edit = new QLineEdit(client);
            // Only the one-line boxes stop the typing at the limit; the multi-line ones have no
            // such setting here.
            edit->setMaxLength(FieldLimit(i));
            edit->setTextMargins(1, 0, 1, 0);
            box = edit;
        }
        box->setObjectName(QStringLiteral("txtFields_%1").arg(i));
        box->setAccessibleName(QString::fromLatin1(FieldName(i)));
        box->setGeometry(kBoxPlaces[static_cast<size_t>(i)]);
        // The index is the field's number; the tab order below and ListingBinding get the boxes in
        // this order.
        txtFields_[static_cast<size_t>(i)] = box;

        const QPoint place = kLabelPlaces[static_cast<size_t>(i)];
        // A negative x marks a field without an entry of its own among the captions; its box
        // carries the tooltip instead.
        if (place.x() >= 0) {
            auto* label = new QLabel(QString::fromUtf8(FieldLabel(i)), client);
            label->setObjectName(QStringLiteral("lblLabels_%1").arg(i));
            label->move(place);
            label->adjustSize();
            label->setToolTip(FieldTip(i));
            lblLabels_[static_cast<size_t>(i)] = label;
        } else {
            box->setToolTip(FieldTip(i));  // STATE and ZIP have no caption of their own
        }
    }
    // URL is marked (-1, -1) in kLabelPlaces, so its caption is made here and is not in
    // lblLabels_.
    lblURL_ = new QLabel(QStringLiteral("URL"), client);
    lblURL_->setObjectName(QStringLiteral("lblURL"));
    lblURL_->move(8, 264);
    lblURL_->adjustSize();

    Data1 = new DataControl(client);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->setGeometry(368, 0, 171, 23);
    connect(Data1, &DataControl::moveFirstRequested, this, &frmPorvik::Data1_MoveFirst);
    connect(Data1, &DataControl::movePreviousRequested, this, &frmPorvik::Data1_MovePrevious);
    connect(Data1, &DataControl::moveNextRequested, this, &frmPorvik::Data1_MoveNext);
    connect(Data1, &DataControl::moveLastRequested, this, &frmPorvik::Data1_MoveLast);

    const auto makeButton = [client](const char* name, const char* text, QRect place) {
        auto* b = new QPushButton(QString::fromLatin1(text), client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(place);
        b->setAutoDefault(false);
        return b;
    };
    Command1 = makeButton("Command1", "Write Page", {480, 32, 73, 25});
    cmdUpdate = makeButton("cmdUpdate", "&Update", {472, 80, 65, 20});
    cmdRefresh = makeButton("cmdRefresh", "&Refresh", {472, 104, 65, 20});
    connect(Command1, &QPushButton::clicked, this, &frmPorvik::Command1_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmPorvik::cmdUpdate_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmPorvik::cmdRefresh_Click);

    // Keyboard order: fields 0 to 19, Refresh, Update, field 20, Write Page.
    std::vector<QWidget*> order(txtFields_.begin(), txtFields_.begin() + URL);
    // URL is field 20, so the copy above ended before it, and it is put in here after the two
    // buttons.
    order.insert(order.end(), {cmdRefresh, cmdUpdate, txtFields_[URL], Command1});
    // setTabOrder links two widgets at a time, so the chain is built pair by pair, in order.
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // Made last, since it takes the finished boxes and the navigation bar. OpenCursor needs it
    // already there.
    binding_ = std::make_unique<ListingBinding>(txtFields_, *Data1);
}

QMenu* frmPorvik::AddMenu(const char* name, const char* text) {
    QMenu* m = menuBar()->addMenu(QString::fromLatin1(text));
    m->setObjectName(QString::fromLatin1(name));
    // The menu and the action that stands for it in the bar are separate objects; both get the
    // name.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QAction* frmPorvik::AddEntry(QMenu* menu, const char* name, const char* text, Handler handler) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// Gives an action a key that works in the whole window. It serves menu entries as well as the
// actions of BuildKeys, which are in no menu.
void frmPorvik::AddWindowKey(QAction* action, const QKeySequence& key) {
    action->setShortcut(key);  // shown beside the entry of a menu
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);  // works from anywhere in the window, the menus closed
}

void frmPorvik::BuildKeys() {
    const auto key = [this](const char* name, const QKeySequence& sequence, Handler handler) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        AddWindowKey(action, sequence);
    };
    key("Key_Update", QKeySequence(Qt::CTRL | Qt::Key_S), &frmPorvik::cmdUpdate_Click);
    key("Key_Previous", QKeySequence(Qt::ALT | Qt::Key_Left), &frmPorvik::Data1_MovePrevious);
    key("Key_Next", QKeySequence(Qt::ALT | Qt::Key_Right), &frmPorvik::Data1_MoveNext);
    key("Key_First", QKeySequence(Qt::ALT | Qt::Key_Home), &frmPorvik::Data1_MoveFirst);
    key("Key_Last", QKeySequence(Qt::ALT | Qt::Key_End), &frmPorvik::Data1_MoveLast);
}

// Adds an entry to the bar itself: choosing it runs the handler at once, with no menu opening.
QAction* frmPorvik::AddBarCommand(const char* name, const char* text, Handler handler) {
    QAction* action = menuBar()->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// The bar shows its entries in the order in which they are added here.
void frmPorvik::BuildMenus() {
    menuBar()->setObjectName(QStringLiteral("frmPorvik_menus"));

    BuildFileMenu(AddMenu("Menu_File", "&File"));
    BuildEditMenu(AddMenu("Menu_Edit", "&Edit"));

    AddBarCommand("Menu_Add", "&Add", &frmPorvik::Menu_Add_Click);

    QMenu* search = AddMenu("Menu_Search", "&Search");
    AddEntry(search, "Menu_Search_Find", "&Find", &frmPorvik::Menu_Search_Find_Click);
    AddWindowKey(AddEntry(search, "Menu_Search_Find_Next", "Find &Next",
                          &frmPorvik::Menu_Search_Find_Next_Click),
                 QKeySequence(Qt::Key_F3));
    AddEntry(search, "Menu_Search_Email", "&Email", &frmPorvik::Menu_Search_Email_Click);
    AddWindowKey(AddEntry(search, "Menu_Search_Find_In_List", "Find in &List...",
                          &frmPorvik::Menu_Search_Find_In_List_Click),
                 QKeySequence(Qt::CTRL | Qt::Key_L));

    AddBarCommand("Menu_GoTo", "&Goto", &frmPorvik::Menu_GoTo_Click);
    AddBarCommand("Menu_Browser", "&Browser", &frmPorvik::Menu_Browser_Click);

    QMenu* wizards = AddMenu("Menu_Wizards", "&Wizards");
    AddWindowKey(
        AddEntry(wizards, "Menu_Wizards_Copy", "&Copy Record", &frmPorvik::Menu_Wizards_Copy_Click),
        QKeySequence(Qt::Key_F6));
    AddEntry(wizards, "Menu_Wizard_Area_Codes", "&Update Area Codes",
             &frmPorvik::Menu_Wizard_Area_Codes_Click)
        ->setEnabled(false);
    AddEntry(wizards, "Menu_Wizard_Assign", "&Assign File Numbers",
             &frmPorvik::Menu_Wizard_Assign_Click)
        ->setEnabled(false);

    AddBarCommand("Menu_About", "A&bout Porvik", &frmPorvik::Menu_About_Click);
}

/// The entries of "&File", top to bottom; "E&xit" stays last.
void frmPorvik::BuildFileMenu(QMenu* file) {
    AddEntry(file, "Menu_File_Write_Index", "&Write Index",
             &frmPorvik::Menu_File_Write_Index_Click);
    AddEntry(file, "Menu_File_Write_Page", "Write &Page", &frmPorvik::Menu_File_Write_Page_Click);
    AddEntry(file, "Menu_File_Export_Email", "&Export Email List",
             &frmPorvik::Menu_File_Export_Email_Click);
    // Moving listings in and out.
    file->addSeparator();
    AddEntry(file, "Menu_File_Import", "&Import...", &frmPorvik::Menu_File_Import_Click);
    AddEntry(file, "Menu_File_Export_CSV", "Export &CSV...",
             &frmPorvik::Menu_File_Export_CSV_Click);
    AddEntry(file, "Menu_File_Publish_Site", "Publish &Site...",
             &frmPorvik::Menu_File_Publish_Site_Click);
    AddEntry(file, "Menu_File_Exit", "E&xit", &frmPorvik::Menu_File_Exit_Click);
}

/// The entries of "&Edit", top to bottom.
void frmPorvik::BuildEditMenu(QMenu* edit) {
    AddEntry(edit, "Menu_Edit_Delete", "&Delete", &frmPorvik::Menu_Edit_Delete_Click);
    // Kept in a member because deleting, undoing and opening the menu switch it on and off. It
    // starts disabled, as nothing has been deleted yet in this run.
    undoDelete_ = AddEntry(edit, "Menu_Edit_Undo_Delete", "&Undo Delete",
                           &frmPorvik::Menu_Edit_Undo_Delete_Click);
    undoDelete_->setEnabled(false);
    undoImport_ = AddEntry(edit, "Menu_Edit_Undo_Import", "Undo &Import",
                           &frmPorvik::Menu_Edit_Undo_Import_Click);
    undoImport_->setEnabled(false);
    // Another program may have brought listings back, so the entry is checked each time the menu
    // opens.
    connect(edit, &QMenu::aboutToShow, this, &frmPorvik::Menu_Edit_Opening);
}

// --- the cursor ---

void frmPorvik::OpenCursor() {
    // The binding lets go of the old cursor first, since that cursor is destroyed when cursor_ is
    // replaced or reset below.
    binding_->Attach(nullptr);
    try {
        // A server that wants a password libpq's own files do not give asks for it here; it
        // is kept by the connection only, for reconnecting.
        const pg::PasswordPrompt askPassword =
            [this](const std::string& uri) -> std::optional<std::string> {
            // Tells Cancel from an empty password: Cancel returns nullopt, while OK on an empty
            // line returns an empty string.
            bool ok = false;
            const QString given = QInputDialog::getText(
                this, QtOperator::DialogTitle(),
                QStringLiteral("Password for the database %1:").arg(QString::fromStdString(uri)),
                QLineEdit::Password, QString(), &ok);
            if (!ok) return std::nullopt;
            return given.toStdString();
        };
        std::error_code ec;
        // Must be found out before OpenStore, which may create the file. A server's database is
        // not a path and is not looked for; the error_code keeps exists from throwing.
        const bool missing =
            !IsServerDatabase(database_.string()) && !std::filesystem::exists(database_, ec);
        cursor_ =
            std::make_unique<DirectoryCursor>(OpenStore(database_.string(), true, askPassword));
        openError_.clear();
        if (missing)  // a mistyped name must not pass for an empty directory
            createdNote_ =
                QStringLiteral("There was no database %1, so a new, empty one was made there.")
                    .arg(QString::fromStdString(database_.string()));
    } catch (const std::exception& e) {
        // No half-open state is left: either cursor_ is set and openError_ is empty, or cursor_ is
        // null and openError_ holds the reason.
        cursor_.reset();
        openError_ = QString::fromStdString(e.what());
    }
    // After a failure this attaches null, so the binding knows that there is no cursor.
    binding_->Attach(cursor_.get());
    StartWatching();
}

void frmPorvik::Data1_Error(const QString& message) {
    // Brings the boxes up to date with the cursor before the message box covers the window and
    // waits.
    binding_->FlushReposition();
    // The message may hold names and values from a file: their control characters are shown.
    QMessageBox box(
        QMessageBox::NoIcon, QtOperator::DialogTitle(),
        kDataErrorPrefix + QString::fromStdString(ShownKeepingLines(message.toStdString())),
        QMessageBox::Ok, this);
    box.exec();
}

// --- commands ---

bool frmPorvik::Run(const std::function<void()>& command, Typed typed) {
    // A dialog opened by a command runs its own event loop, in which a second command could be
    // started. That one is dropped, not queued.
    if (binding_->CommandRunning()) return false;  // one command at a time
    const auto running = binding_->CommandScope();
    QString dataError;
    QString failure;
    bool conflict = false;
    try {
        // Inside the try, so that a save refused here stops the command and is reported as the
        // command's own failure would be.
        if (typed == Typed::SavedFirst) binding_->Validate();
        if (typed == Typed::Dropped) {
            // Moves made by the command must not save the boxes, whose listing is being removed.
            // The typed values are dropped only after the command succeeded; if it throws, they
            // are still in the boxes.
            const auto suspended = binding_->SavingSuspended();
            command();
            binding_->DropTyped();
        } else {
            command();
        }
    } catch (const PorvikError& e) {
        // Conflict and Data errors go to dataError, other kinds to failure. A File error, for
        // example, is shown as a plain message without the data error prefix. A conflict fills
        // dataError too, so that Run returns false for it.
        conflict = e.kind() == PorvikError::Kind::Conflict;
        (e.kind() == PorvikError::Kind::Data || conflict ? dataError : failure) =
            QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        dataError = QString::fromStdString(e.what());
    }
    // Done before any dialog below and also after an exception, so a walk that broke off does not
    // leave its progress in the title.
    op_.EndProgress();
    binding_->EndCommand();
    ForgetImportIfChanged();
    // The order matters: a conflict has its own questions. A failed save with typed values still
    // in the boxes offers to discard them, and only other data errors get the plain message.
    if (conflict)
        ResolveConflict();
    else if (!dataError.isNull() && binding_->SaveFailed() && binding_->HasTyped())
        OfferDiscard(dataError);
    else if (!dataError.isNull())
        Data1_Error(dataError);
    else if (!failure.isNull())
        ShowFailure(failure);
    // isNull and not isEmpty: an exception with an empty text still counts as a failure.
    return dataError.isNull() && failure.isNull();
}

void frmPorvik::ShowFailure(const QString& text) {
    op_.ShowMessage(text.toStdString());
}

namespace {

/// Runs a writer of one page into sites/; when it fails for want of that folder, the message
/// says where it was looked for and how it is made.
void IntoSitesFolder(const std::function<void()>& write) {
    try {
        write();
    } catch (const PorvikError& e) {
        std::error_code ec;
        if (e.kind() != PorvikError::Kind::File || std::filesystem::is_directory("sites", ec))
            throw;
        // The folder is looked up relative to the current directory, so the message names that
        // directory in full.
        throw PorvikError(PorvikError::Kind::File,
                          "There is no folder sites in " +
                              std::filesystem::current_path(ec).string() +
                              ", where the page is written. File > Publish Site... makes it "
                              "(with the page of every listing); or make the folder yourself.",
                          "sites");
    }
}

}  // namespace

void frmPorvik::Command1_Click() {
    Run([this] { IntoSitesFolder([this] { WriteListingPage(Cursor(), op_); }); });
}

void frmPorvik::Menu_File_Write_Index_Click() {
    Run([this] { WriteSearchIndex(Cursor(), op_); });
}

void frmPorvik::Menu_File_Write_Page_Click() {
    Run([this] { IntoSitesFolder([this] { WriteMenuPage(Cursor(), op_); }); });
}

void frmPorvik::Menu_File_Export_Email_Click() {
    Run([this] { ExportEmailList(Cursor(), op_); });
}

void frmPorvik::Menu_File_Exit_Click() {
    // close gives false when the window refuses to close, and the program then goes on. Otherwise
    // the event loop is ended explicitly, even if another window is still open.
    if (close()) QCoreApplication::exit(0);  // not while a command runs: see closeEvent
}

namespace {

/// True when porvik_deleted still keeps the listing of `entry`.
bool IsKept(const std::vector<DeletedListing>& kept, std::int64_t entry) {
    return std::any_of(kept.begin(), kept.end(),
                       [entry](const DeletedListing& d) { return d.entry == entry; });
}

}  // namespace

void frmPorvik::Menu_Edit_Delete_Click() {
    // The listing goes; its unsaved values go with it.
    Run(
        [this] {
            DirectoryCursor& c = Cursor();
            // Delete returns the number under which the listing is kept; it is remembered for Undo
            // Delete. If Delete throws, nothing is added and the entry in the menu stays as it
            // was.
            deletedThisRun_.push_back(c.Delete());
            undoDelete_->setEnabled(true);
            // Moves off the deleted listing, so that the boxes do not go on showing it.
            c.MoveNext();
        },
        Typed::Dropped);
}

void frmPorvik::Menu_Edit_Undo_Delete_Click() {
    Run([this] {
        if (deletedThisRun_.empty()) return;
        DirectoryCursor& c = Cursor();
        // The latest deletion is undone first: after deleting entries 4 and 9, the first undo
        // brings back 9, the second 4.
        const std::int64_t entry = deletedThisRun_.back();
        try {
            c.RestoreDeleted({entry});  // a move: the boxes are saved first, then it is shown
        } catch (const PorvikError&) {
            // Brought back elsewhere meanwhile: nothing left to undo for it. Any other failure
            // (a busy database) leaves it to try again.
            if (!IsKept(c.DeletedListings(), entry)) deletedThisRun_.pop_back();
            throw;
        }
        // Taken off only after the restore went through, so a failed one can be tried again.
        deletedThisRun_.pop_back();
    });
    // Stands outside Run's command, so the entry in the menu matches the list after a failure too.
    undoDelete_->setEnabled(!deletedThisRun_.empty());
}

void frmPorvik::Menu_Edit_Opening() {
    // While a command runs, the cursor is left alone and the entry keeps its state.
    if (deletedThisRun_.empty() || !cursor_ || binding_->CommandRunning()) return;
    try {
        const auto kept = cursor_->DeletedListings();
        // Drops the entries that are no longer kept, so that Undo Delete is offered only for
        // listings that can still come back. If 4 and 9 were deleted and 9 has since been restored
        // elsewhere, 4 is next.
        std::erase_if(deletedThisRun_,
                      [&kept](std::int64_t entry) { return !IsKept(kept, entry); });
    } catch (const std::exception&) {
        // Unreadable just now: the entry stays, and Undo Delete says why when chosen.
    }
    undoDelete_->setEnabled(!deletedThisRun_.empty());
}

void frmPorvik::Menu_Add_Click() {
    Run([this] { Cursor().AddNew(); });
}

void frmPorvik::Menu_Search_Find_Click() {
    Run([this] { search_.Find(Cursor(), op_); });
}

void frmPorvik::Menu_Search_Find_Next_Click() {
    // Uses the same search_ object as Find, so what Find left in it is available here.
    Run([this] { search_.FindNext(Cursor(), op_); });
}

void frmPorvik::Menu_Search_Email_Click() {
    Run([this] { search_.SearchEmail(Cursor(), op_); });
}

void frmPorvik::Menu_GoTo_Click() {
    Run([this] { search_.GoTo(Cursor(), op_); });
}

void frmPorvik::Menu_Browser_Click() {
    // Only a signal, outside Run: it neither saves the boxes nor is refused while a command runs.
    emit browserRequested();
}

void frmPorvik::Menu_Wizards_Copy_Click() {
    Run([this] { CopyRecord(Cursor()); });
}

void frmPorvik::Menu_Wizard_Area_Codes_Click() {
    Run([this] { UpdateAreaCodes(Cursor()); });
}

void frmPorvik::Menu_Wizard_Assign_Click() {
    Run([this] { AssignFileNumbers(Cursor()); });
}

void frmPorvik::Menu_About_Click() {
    emit aboutRequested();
}

void frmPorvik::cmdUpdate_Click() {
    Run([this] {
        DirectoryCursor& c = Cursor();
        // The save must come first, as LastModified is read after it to find the listing just
        // written.
        binding_->Save();
        // Makes the listing just written the current one, so that a newly added listing stays in
        // view.
        c.SetBookmark(c.LastModified());
    });
}

void frmPorvik::cmdRefresh_Click() {
    Run([this] {
        // Without a cursor, Refresh is the way to try opening the database again.
        if (!cursor_) {
            OpenCursor();
            // OpenCursor catches its own errors, so the stored text is thrown again here for Run
            // to report.
            if (!cursor_) throw PorvikError(PorvikError::Kind::Data, openError_.toStdString());
            return;
        }
        cursor_->Refresh();
        // Reset only after Refresh succeeded; if it throws, the title goes on telling of the
        // changes not yet read.
        newListings_ = 0;  // they are in the row list now
        changedMeanwhile_ = false;
        ShowTogetherTitle();
    });
}

// --- the navigation bar's buttons ---

void frmPorvik::BarMove(void (*move)(DirectoryCursor&)) {
    // Saved first: on an empty table no move happens, yet a new listing typed there is kept.
    Run(
        [this, move] {
            DirectoryCursor& c = Cursor();
            if (c.RecordCount() > 0) move(c);
        },
        Typed::SavedFirst);
}

void frmPorvik::Data1_MoveFirst() {
    BarMove([](DirectoryCursor& c) { c.MoveFirst(); });
}

void frmPorvik::Data1_MovePrevious() {
    BarMove([](DirectoryCursor& c) {
        // With no current listing there is nothing to step back from, so the last one is shown.
        // Otherwise position 3 goes to 2, and position 0 stays.
        if (!c.HasCurrent())
            c.MoveLast();
        else if (c.AbsolutePosition() > 0)
            c.MovePrevious();  // previous on the first listing keeps it
    });
}

void frmPorvik::Data1_MoveNext() {
    BarMove([](DirectoryCursor& c) {
        // Next also goes to the last listing when there is no current one, just as Previous does.
        if (!c.HasCurrent())
            c.MoveLast();
        else if (!c.IsLast())
            c.MoveNext();  // next on the last listing keeps it
    });
}

void frmPorvik::Data1_MoveLast() {
    BarMove([](DirectoryCursor& c) { c.MoveLast(); });
}

// --- window events ---

void frmPorvik::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown; the messages below belong to
    // the first time only.
    if (shownOnce_) return;
    // Set before the error box opens: its event loop could deliver another show event, which would
    // bring up the box twice.
    shownOnce_ = true;
    // The constructor met this error before there was a window on the screen to show it over.
    if (!cursor_ && !openError_.isEmpty()) Data1_Error(openError_);
    if (!createdNote_.isEmpty()) {
        // Told without holding up whoever shows the window: the box waits for its OK alone.
        auto* box = new QMessageBox(QMessageBox::NoIcon, QtOperator::DialogTitle(),
                                    std::exchange(createdNote_, {}), QMessageBox::Ok, this);
        // Nothing here waits for the box or keeps a pointer to it, so it deletes itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Queued, so the box opens from the event loop, after this handler has returned and the
        // window is shown.
        QMetaObject::invokeMethod(box, &QDialog::open, Qt::QueuedConnection);
    }
}

}  // namespace porvik
