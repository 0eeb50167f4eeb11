// frmPorvik: the directory editor window: the current listing in 21 bound boxes, the navigation
// bar, three buttons and the menu bar from which every command of the program starts.
#include "editor/frmPorvik.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRect>
#include <QShowEvent>
#include <utility>

#include "directory/PorvikError.h"
#include "site/SiteWriters.h"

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

bool IsMultiLine(int pos) {
    return pos >= Description;
}

const QString kDataErrorPrefix = QStringLiteral("Data error event hit err:");

/// The engine refuses every command while no database is open.
[[noreturn]] void ThrowNoDatabase() {
    throw PorvikError(PorvikError::Kind::Data, "No database is open");
}

}  // namespace

/// Forwards the cursor's events to the window's Validate and Reposition.
class frmPorvik::Observer : public CursorObserver {
  public:
    explicit Observer(frmPorvik& window) : window_(window) {}
    void BeforeMove(DirectoryCursor&) override { window_.Data1_Validate(); }
    void AfterMove(DirectoryCursor&) override {
        window_.repositionPending_ = true;
        if (!window_.busy_) window_.FlushReposition();
    }

  private:
    frmPorvik& window_;
};

frmPorvik::frmPorvik(std::filesystem::path database, QWidget* parent)
    : QMainWindow(parent),
      database_(std::move(database)),
      observer_(std::make_unique<Observer>(*this)),
      op_(this, [this] { FlushReposition(); }) {
    setWindowTitle(QStringLiteral("porvik"));
    BuildControls();
    BuildMenus();
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(kClientPlace.x(), std::max(0, kClientPlace.y() - menuHeight), kClientWidth,
                kClientHeight + menuHeight);
    OpenCursor();
    Data1_Reposition();
}

frmPorvik::~frmPorvik() {
    if (cursor_) cursor_->SetObserver(nullptr);
}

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
            edit->setTabChangesFocus(true);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setVerticalScrollBarPolicy(i == URL ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAlwaysOn);
            box = edit;
        } else {
            auto* edit = new QLineEdit(client);
            edit->setMaxLength(FieldLimit(i));
            edit->setTextMargins(1, 0, 1, 0);
            box = edit;
        }
        box->setObjectName(QStringLiteral("txtFields_%1").arg(i));
        box->setAccessibleName(QString::fromLatin1(FieldName(i)));
        box->setGeometry(kBoxPlaces[static_cast<size_t>(i)]);
        txtFields_[static_cast<size_t>(i)] = box;

        const QPoint place = kLabelPlaces[static_cast<size_t>(i)];
        if (place.x() >= 0) {
            auto* label = new QLabel(QString::fromUtf8(FieldLabel(i)), client);
            label->setObjectName(QStringLiteral("lblLabels_%1").arg(i));
            label->move(place);
            label->adjustSize();
            lblLabels_[static_cast<size_t>(i)] = label;
        }
    }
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
    order.insert(order.end(), {cmdRefresh, cmdUpdate, txtFields_[URL], Command1});
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmPorvik::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("frmPorvik_menus"));
    const auto entry = [this](QMenu* menu, const char* name, const char* text, auto handler) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto command = [this, bar](const char* name, const char* text, auto handler) {
        QAction* action = bar->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto menu = [bar](const char* name, const char* text) {
        QMenu* m = bar->addMenu(QString::fromLatin1(text));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };

    QMenu* file = menu("Menu_File", "&File");
    entry(file, "Menu_File_Write_Index", "&Write Index", &frmPorvik::Menu_File_Write_Index_Click);
    entry(file, "Menu_File_Write_Page", "Write &Page", &frmPorvik::Menu_File_Write_Page_Click);
    entry(file, "Menu_File_Export_Email", "&Export Email List",
          &frmPorvik::Menu_File_Export_Email_Click);
    entry(file, "Menu_File_Exit", "E&xit", &frmPorvik::Menu_File_Exit_Click);

    QMenu* edit = menu("Menu_Edit", "&Edit");
    entry(edit, "Menu_Edit_Delete", "&Delete", &frmPorvik::Menu_Edit_Delete_Click);

    command("Menu_Add", "&Add", &frmPorvik::Menu_Add_Click);

    QMenu* search = menu("Menu_Search", "&Search");
    entry(search, "Menu_Search_Find", "&Find", &frmPorvik::Menu_Search_Find_Click);
    entry(search, "Menu_Search_Find_Next", "Find &Next", &frmPorvik::Menu_Search_Find_Next_Click);
    entry(search, "Menu_Search_Email", "&Email", &frmPorvik::Menu_Search_Email_Click);

    command("Menu_GoTo", "&Goto", &frmPorvik::Menu_GoTo_Click);
    command("Menu_Browser", "&Browser", &frmPorvik::Menu_Browser_Click);

    QMenu* wizards = menu("Menu_Wizards", "&Wizards");
    QAction* copy =
        entry(wizards, "Menu_Wizards_Copy", "&Copy Record", &frmPorvik::Menu_Wizards_Copy_Click);
    copy->setShortcut(QKeySequence(Qt::Key_F6));
    copy->setShortcutContext(Qt::WindowShortcut);
    addAction(copy);  // F6 works from anywhere in the window, the menu closed
    entry(wizards, "Menu_Wizard_Area_Codes", "&Update Area Codes",
          &frmPorvik::Menu_Wizard_Area_Codes_Click)
        ->setEnabled(false);
    entry(wizards, "Menu_Wizard_Assign", "&Assign File Numbers",
          &frmPorvik::Menu_Wizard_Assign_Click)
        ->setEnabled(false);

    command("Menu_About", "A&bout Porvik", &frmPorvik::Menu_About_Click);
}

// --- the cursor and the boxes ---

void frmPorvik::OpenCursor() {
    try {
        auto cursor = std::make_unique<DirectoryCursor>(database_);
        cursor->SetObserver(observer_.get());
        cursor_ = std::move(cursor);
        openError_.clear();
    } catch (const std::exception& e) {
        cursor_.reset();
        openError_ = QString::fromStdString(e.what());
    }
}

DirectoryCursor& frmPorvik::Cursor() {
    if (!cursor_) ThrowNoDatabase();
    return *cursor_;
}

QString frmPorvik::fieldText(int pos) const {
    const QWidget* box = txtFields_.at(static_cast<size_t>(pos));
    if (IsMultiLine(pos)) return static_cast<const QPlainTextEdit*>(box)->toPlainText();
    return static_cast<const QLineEdit*>(box)->text();
}

void frmPorvik::setFieldText(int pos, const QString& text) {
    if (fieldText(pos) == text) return;  // spares the box a new layout
    QWidget* box = txtFields_.at(static_cast<size_t>(pos));
    if (IsMultiLine(pos))
        static_cast<QPlainTextEdit*>(box)->setPlainText(text);
    else
        static_cast<QLineEdit*>(box)->setText(text);
}

void frmPorvik::LoadBoxes() {
    const bool bound = cursor_ && (cursor_->HasCurrent() ||
                                   cursor_->GetEditMode() == DirectoryCursor::EditMode::Adding);
    for (int i = 0; i < kFieldCount; ++i) {
        QString text;
        if (bound) {
            try {
                const FieldValue& value = cursor_->Fields(i);
                if (value) text = QString::fromStdString(*value);
            } catch (const std::exception&) {
                // Shown as empty; the field itself is left as it is.
            }
        }
        setFieldText(i, text);
        loadedText_[static_cast<size_t>(i)] = fieldText(i);
        QWidget* box = txtFields_[static_cast<size_t>(i)];
        if (box->property("readOnly").toBool() != !bound) box->setProperty("readOnly", !bound);
    }
}

std::vector<int> frmPorvik::ChangedBoxes() const {
    std::vector<int> changed;
    for (int i = 0; i < kFieldCount; ++i)
        if (fieldText(i) != loadedText_[static_cast<size_t>(i)]) changed.push_back(i);
    return changed;
}

FieldValue frmPorvik::BoxValue(int pos) const {
    QString text = fieldText(pos);
    // Line breaks typed into the several-line boxes are stored as CR LF, the line end of every
    // file the program writes.
    if (IsMultiLine(pos)) text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void frmPorvik::MarkSaved(const std::vector<int>& positions) {
    for (int i : positions) loadedText_[static_cast<size_t>(i)] = fieldText(i);
}

void frmPorvik::FlushReposition() {
    if (repositionPending_) Data1_Reposition();
}

// --- the navigation bar's events ---

void frmPorvik::Data1_Error(const QString& message) {
    FlushReposition();
    QMessageBox box(QMessageBox::NoIcon, QtOperator::DialogTitle(), kDataErrorPrefix + message,
                    QMessageBox::Ok, this);
    box.exec();
}

void frmPorvik::Data1_Reposition() {
    repositionPending_ = false;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    LoadBoxes();
    if (!cursor_) return;
    try {
        Data1->setCaption(QStringLiteral("Record: %1").arg(cursor_->AbsolutePosition() + 1));
    } catch (const std::exception&) {
        // The caption keeps its old text.
    }
}

void frmPorvik::Data1_Validate() {
    if (!cursor_ || saveSuspended_) return;
    DirectoryCursor& c = *cursor_;
    const std::vector<int> changed = ChangedBoxes();
    switch (c.GetEditMode()) {
        case DirectoryCursor::EditMode::Adding:
            // The cursor goes back to the listing current before Add either way.
            repositionPending_ = true;
            if (changed.empty()) {
                c.CancelUpdate();  // an untouched new listing is not written
                return;
            }
            break;
        case DirectoryCursor::EditMode::None:
            if (changed.empty()) return;
            if (!c.HasCurrent()) {
                // No listing to save into (the boxes are read-only then).
                MarkSaved(changed);
                return;
            }
            break;
        case DirectoryCursor::EditMode::Editing:
            break;
    }
    SaveBoxes(c, changed);
}

void frmPorvik::SaveBoxes(DirectoryCursor& cursor, const std::vector<int>& changed) {
    const bool adding = cursor.GetEditMode() == DirectoryCursor::EditMode::Adding;
    if (cursor.GetEditMode() == DirectoryCursor::EditMode::None) cursor.Edit();
    try {
        for (int i : changed) cursor.SetField(i, BoxValue(i));
        cursor.Update();
    } catch (...) {
        // A refused change of a listing is dropped whole; a refused new listing stays pending.
        if (!adding) {
            try {
                cursor.CancelUpdate();
            } catch (...) {
            }
        }
        throw;
    }
    MarkSaved(changed);
}

// --- commands ---

template <class Command>
bool frmPorvik::Run(Command&& command) {
    if (busy_) return false;  // one command at a time
    busy_ = true;
    QString dataError;
    QString failure;
    try {
        command();
    } catch (const PorvikError& e) {
        (e.kind() == PorvikError::Kind::Data ? dataError : failure) =
            QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        dataError = QString::fromStdString(e.what());
    }
    FlushReposition();
    if (!dataError.isNull())
        Data1_Error(dataError);
    else if (!failure.isNull())
        ShowFailure(failure);
    busy_ = false;
    return dataError.isNull() && failure.isNull();
}

void frmPorvik::ShowFailure(const QString& text) {
    op_.ShowMessage(text.toStdString());
}

void frmPorvik::Command1_Click() {
    Run([this] { WriteListingPage(Cursor(), op_); });
}

void frmPorvik::Menu_File_Write_Index_Click() {
    Run([this] { WriteSearchIndex(Cursor(), op_); });
}

void frmPorvik::Menu_File_Write_Page_Click() {
    Run([this] { WriteMenuPage(Cursor(), op_); });
}

void frmPorvik::Menu_File_Export_Email_Click() {
    Run([this] { ExportEmailList(Cursor(), op_); });
}

void frmPorvik::Menu_File_Exit_Click() {
    if (busy_) return;
    if (close()) QCoreApplication::exit(0);
}

void frmPorvik::Menu_Edit_Delete_Click() {
    Run([this] {
        DirectoryCursor& c = Cursor();
        saveSuspended_ = true;  // the listing goes; its unsaved values go with it
        try {
            c.Delete();
        } catch (...) {
            saveSuspended_ = false;
            throw;
        }
        saveSuspended_ = false;
        MarkSaved(ChangedBoxes());
        repositionPending_ = true;
        c.MoveNext();
    });
}

void frmPorvik::Menu_Add_Click() {
    Run([this] { Cursor().AddNew(); });
}

void frmPorvik::Menu_Search_Find_Click() {
    Run([this] { search_.Find(Cursor(), op_); });
}

void frmPorvik::Menu_Search_Find_Next_Click() {
    Run([this] { search_.FindNext(Cursor(), op_); });
}

void frmPorvik::Menu_Search_Email_Click() {
    Run([this] { search_.SearchEmail(Cursor(), op_); });
}

void frmPorvik::Menu_GoTo_Click() {
    Run([this] { search_.GoTo(Cursor(), op_); });
}

void frmPorvik::Menu_Browser_Click() {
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
        SaveBoxes(c, ChangedBoxes());
        repositionPending_ = true;
        c.SetBookmark(c.LastModified());
    });
}

void frmPorvik::cmdRefresh_Click() {
    Run([this] {
        if (!cursor_) {
            OpenCursor();
            repositionPending_ = true;
            if (!cursor_) throw PorvikError(PorvikError::Kind::Data, openError_.toStdString());
            return;
        }
        cursor_->Refresh();
    });
}

// --- the navigation bar's buttons ---

void frmPorvik::BarMove(void (*move)(DirectoryCursor&)) {
    Run([this, move] {
        DirectoryCursor& c = Cursor();
        Data1_Validate();
        repositionPending_ = true;
        if (c.RecordCount() > 0) move(c);
    });
}

void frmPorvik::Data1_MoveFirst() {
    BarMove([](DirectoryCursor& c) { c.MoveFirst(); });
}

void frmPorvik::Data1_MovePrevious() {
    BarMove([](DirectoryCursor& c) {
        if (!c.HasCurrent())
            c.MoveLast();
        else if (c.AbsolutePosition() > 0)
            c.MovePrevious();  // previous on the first listing keeps it
    });
}

void frmPorvik::Data1_MoveNext() {
    BarMove([](DirectoryCursor& c) {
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
    if (shownOnce_) return;
    shownOnce_ = true;
    if (!cursor_ && !openError_.isEmpty()) Data1_Error(openError_);
}

void frmPorvik::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();  // a command is still running
        return;
    }
    // Values typed but not yet saved are saved as on any move; if the engine refuses them, the
    // window stays open so that nothing is lost.
    if (!Run([this] { Data1_Validate(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace porvik
