// frmPorvik: the directory editor window: the current listing in 21 bound boxes, the navigation
// bar, three buttons and the menu bar from which every command of the program starts.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "editor/DataControl.h"
#include "editor/ListingBinding.h"
#include "editor/QtOperator.h"
#include "tools/ImportMapping.h"
#include "tools/RecordTools.h"

namespace porvik {

/// The editor window. It owns the program's one DirectoryCursor, opened when the window is
/// made; every command works on it. Its ListingBinding keeps the boxes and the cursor in step:
/// values typed into the boxes are saved into the listing on Update and before the current
/// listing changes by any move; a box the operator did not change leaves its field as it was.
class frmFindInList;

class frmPorvik : public QMainWindow {
    Q_OBJECT

  public:
    /// Opens the cursor on `database`. A failure to open is shown as the data error message
    /// when the window is first shown, and the window then works with no cursor (Refresh tries
    /// to open it again).
    explicit frmPorvik(std::filesystem::path database, QWidget* parent = nullptr);
    ~frmPorvik() override;

    /// The text of the navigation bar's caption ("Record: " and the 1-based position).
    QString recordCaption() const { return Data1->caption(); }
    /// Text of box i as it is shown.
    QString fieldText(int pos) const { return binding_->Text(pos); }
    /// Puts text into box i as the operator would type it (marks it changed).
    void setFieldText(int pos, const QString& text) { binding_->SetText(pos, text); }

  signals:
    void aboutRequested();    ///< "A&bout Porvik": the shell shows frmAbout without waiting
    void browserRequested();  ///< "&Browser": the shell shows frmBrowser without waiting

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void Command1_Click();
    void Menu_File_Write_Index_Click();
    void Menu_File_Write_Page_Click();
    void Menu_File_Export_Email_Click();
    void Menu_File_Import_Click();
    void Menu_File_Export_CSV_Click();
    /// Checks the whole site, shows the findings and publishes into the working folder when
    /// the operator confirms (leaving the listings with errors out).
    void Menu_File_Publish_Site_Click();
    void Menu_File_Exit_Click();
    void Menu_Edit_Delete_Click();
    /// Brings back the listing deleted last in this run (from porvik_deleted) and shows it.
    void Menu_Edit_Undo_Delete_Click();
    /// As the Edit menu opens: forgets the deletes of this run that are no longer kept (brought
    /// back elsewhere), so that "&Undo Delete" is greyed when nothing is left to undo.
    void Menu_Edit_Opening();
    /// Removes the listings the last import of this run added (kept among the deleted
    /// listings), unless one of them changed since.
    void Menu_Edit_Undo_Import_Click();
    void Menu_Add_Click();
    void Menu_Search_Find_Click();
    void Menu_Search_Find_Next_Click();
    void Menu_Search_Email_Click();
    /// Opens (or brings up) the list beside the editor, the table read anew.
    void Menu_Search_Find_In_List_Click();
    /// Makes the listing chosen in the list current, as a move (the typed values saved first).
    void ShowListing(DirectoryCursor::Bookmark bookmark);
    void Menu_GoTo_Click();
    void Menu_Browser_Click();
    void Menu_Wizards_Copy_Click();
    void Menu_Wizard_Area_Codes_Click();
    void Menu_Wizard_Assign_Click();
    void Menu_About_Click();
    void cmdUpdate_Click();
    void cmdRefresh_Click();
    void Data1_MoveFirst();
    void Data1_MovePrevious();
    void Data1_MoveNext();
    void Data1_MoveLast();

  private:
    using Handler = void (frmPorvik::*)();

    void BuildControls();
    /// The menu bar, in order; the entries of File and Edit are built by the two below.
    void BuildMenus();
    void BuildFileMenu(QMenu* file);
    void BuildEditMenu(QMenu* edit);
    /// A top-level menu of the bar, named `name` (also its action's name).
    QMenu* AddMenu(const char* name, const char* text);
    /// An entry of `menu` that runs `handler`.
    QAction* AddEntry(QMenu* menu, const char* name, const char* text, Handler handler);
    /// A command standing on the menu bar itself.
    QAction* AddBarCommand(const char* name, const char* text, Handler handler);
    /// `key` runs `action` from anywhere in the window, its menus closed.
    void AddWindowKey(QAction* action, const QKeySequence& key);
    /// The keys of the bar's moves and of Update, which have no menu entry.
    void BuildKeys();

    /// What Run does with the values typed into the boxes before the command.
    enum class Typed {
        SavedOnMove,  ///< left to the cursor: its first move saves them (most commands)
        SavedFirst,   ///< saved before the command: it changes the table or ends the window
                      ///< without a move of the cursor, or its move may not happen
        Dropped,      ///< forgotten unsaved, as the listing they were typed into goes (Delete)
    };
    /// Runs one command, the protocol of every menu entry, button and bar move: none while
    /// another runs (false then); the typed values handled as `typed` says; engine errors shown
    /// once; afterwards a progress caption left in the title gives way to the title before it,
    /// and the boxes show the cursor's listing again unless they keep values a refusal left
    /// unsaved. True when the command ran without an error.
    bool Run(const std::function<void()>& command, Typed typed = Typed::SavedOnMove);
    /// The cursor, or the data error "No database is open".
    DirectoryCursor& Cursor() { return binding_->Cursor(); }
    void OpenCursor();
    /// A move of the navigation bar: the boxes saved first, then `move` on a table with listings.
    void BarMove(void (*move)(DirectoryCursor&));
    /// The bar's Error event: "Data error event hit err:" and the engine's message; the
    /// program goes on.
    void Data1_Error(const QString& message);
    void ShowFailure(const QString& text);
    /// After an Update refused by another program's change or delete: the operator's choice
    /// (Keep Mine, Take Theirs, Save as New Listing, Discard, or Cancel to go on editing).
    void ResolveConflict();
    /// A save failed with `message`: the data error, offering to discard the change.
    void OfferDiscard(const QString& message);

    // Working together on a server database (frmPorvikTogether.cpp).
    /// Watches the store's announcements and, twice a second, who else changes the shown
    /// listing; nothing on a file.
    void StartWatching();
    /// The announced changes: the shown listing read anew (or, while it is being changed, a
    /// note that it changed meanwhile); listings added elsewhere counted.
    void TakeChanges();
    /// This window's presence on the listing being changed, the others' on the shown one, and
    /// the title that tells it.
    void UpdatePresence();
    /// The title: "porvik", then what UpdatePresence and TakeChanges found.
    void ShowTogetherTitle();

    /// The opening words of every data error box.
    static const QString kDataErrorPrefix;

    std::filesystem::path database_;
    std::unique_ptr<DirectoryCursor> cursor_;  // outlives binding_, which observes it
    QString openError_;
    QString createdNote_;  ///< said once when the window is first shown
    QtOperator op_;
    RecordSearch search_;

    std::array<QWidget*, kFieldCount> txtFields_{};
    std::array<QLabel*, kFieldCount> lblLabels_{};  // none for STATE, ZIP and URL
    QLabel* lblURL_ = nullptr;
    DataControl* Data1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdRefresh = nullptr;
    std::unique_ptr<ListingBinding> binding_;
    /// The entries in porvik_deleted of the listings deleted in this run, the last one last.
    std::vector<std::int64_t> deletedThisRun_;
    QAction* undoDelete_ = nullptr;  ///< greyed while deletedThisRun_ is empty
    /// A listing the last import of this run added, as it added it.
    struct ImportedListing {
        DirectoryCursor::Bookmark bookmark = 0;
        Listing listing;
    };
    std::vector<ImportedListing> lastImport_;  ///< empty: nothing to undo
    QAction* undoImport_ = nullptr;            ///< greyed while lastImport_ is empty
    static constexpr std::size_t kImportReadRows = 1024;
    void KeepForUndoImport(const ImportSummary& summary);
    /// Greys Undo Import once a listing of the import was changed through the window.
    void ForgetImportIfChanged();

    QPointer<frmFindInList> list_;  ///< made on first use; a child of the window

    bool shownOnce_ = false;

    class QTimer* presenceTimer_ = nullptr;
    class QSocketNotifier* changesNotifier_ = nullptr;
    QString othersEditing_;          ///< who else changes the shown listing, for the title
    bool changedMeanwhile_ = false;  ///< the listing being changed was changed elsewhere
    std::int64_t newListings_ = 0;   ///< added elsewhere since the last Refresh
};

}  // namespace porvik
