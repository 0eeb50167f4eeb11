// ListingBinding: the editor window's 21 boxes bound to the current listing of the cursor.
#pragma once

#include <QScopedValueRollback>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"

namespace porvik {

class DataControl;

/// Sits between the boxes and the cursor, as the cursor's observer. Reposition loads the boxes
/// from the current listing and rewrites the bar's caption; Validate (before every move) and
/// Save (Update) write the boxes the operator changed into the listing, so a box left alone
/// leaves its field exactly as it was. While a command runs, the Reposition of its moves waits
/// and is done once, when the command flushes it.
class ListingBinding : public CursorObserver {
  public:
    /// Box i shows field i; each is a QLineEdit or, for the several-line fields, a
    /// QPlainTextEdit. The boxes and the bar must outlive the binding.
    using Boxes = std::array<QWidget*, kFieldCount>;

    ListingBinding(const Boxes& boxes, DataControl& bar);
    ~ListingBinding() override;
    ListingBinding(const ListingBinding&) = delete;
    ListingBinding& operator=(const ListingBinding&) = delete;

    /// Binds to `cursor` (nullptr: no database; the boxes stay empty and read-only). The
    /// binding becomes the cursor's observer; the cursor must outlive it or be detached first.
    void Attach(DirectoryCursor* cursor);
    /// The cursor, or the data error "No database is open".
    DirectoryCursor& Cursor() const;

    /// Text of box i as it is shown.
    QString Text(int pos) const;
    /// Puts text into box i as the operator would type it (it counts as changed).
    void SetText(int pos, const QString& text);

    /// The bar's Reposition: the default mouse pointer, the boxes loaded from the current
    /// listing (read-only without one), the caption "Record: " and the 1-based position; an
    /// error while reading the position keeps the old caption.
    void Reposition();
    /// Marks a Reposition as due; FlushReposition does it.
    void RepositionLater() { repositionPending_ = true; }
    void FlushReposition();
    /// The end of a command: the boxes are loaded again from the cursor unless they hold values
    /// typed and not saved (a refused save keeps them for the operator), then a Reposition due
    /// is done.
    void EndCommand();

    /// The bar's Validate: saves the changed boxes into the listing being left. An untouched
    /// new listing is dropped; with no listing the typed values are forgotten. Throws the
    /// engine's refusal, which stops the move.
    void Validate();
    /// Update's save: writes the changed boxes into the listing being added, or into the current
    /// listing (Edit, fields, Update), even when none changed. A refused change of a listing is
    /// dropped from the cursor (the boxes keep the typed text) and the refusal thrown; a refused
    /// new listing and a conflict (Kind::Conflict) stay pending in the cursor.
    void Save();
    /// Forgets what was typed into the boxes (the listing they showed is gone, or the operator
    /// discarded the change).
    void DropTyped();
    /// Something typed into the boxes is not saved yet.
    bool HasTyped() const;
    /// The last save through Validate or Save failed (a refusal, a conflict, a database that
    /// cannot be written); cleared by the next save that succeeds and by DropTyped.
    bool SaveFailed() const { return saveFailed_; }

    /// Held while a command runs: a move's Reposition waits for FlushReposition.
    [[nodiscard]] QScopedValueRollback<bool> CommandScope() {
        return QScopedValueRollback<bool>(commandRunning_, true);
    }
    bool CommandRunning() const { return commandRunning_; }
    /// Held while the current listing is deleted: Validate saves nothing.
    [[nodiscard]] QScopedValueRollback<bool> SavingSuspended() {
        return QScopedValueRollback<bool>(saveSuspended_, true);
    }

    void BeforeMove(DirectoryCursor&) override { Validate(); }
    void AfterMove(DirectoryCursor&) override;

  private:
    void LoadBoxes();
    /// Positions of the boxes whose text differs from what was loaded into them.
    std::vector<int> ChangedBoxes() const;
    /// The value to store for box i.
    FieldValue BoxValue(int pos) const;
    void MarkSaved(const std::vector<int>& positions);
    void SaveBoxes(DirectoryCursor& cursor, const std::vector<int>& changed);
    static void CancelQuietly(DirectoryCursor& cursor) noexcept;

    Boxes boxes_;
    /// The typing limit of each one-line box (its maxLength as made). A longer value is shown
    /// whole; typing then stops at the value's length.
    std::array<int, kFieldCount> limits_{};
    DataControl& bar_;
    DirectoryCursor* cursor_ = nullptr;
    std::array<QString, kFieldCount> loadedText_;
    bool commandRunning_ = false;
    bool repositionPending_ = false;
    bool saveSuspended_ = false;
    bool saveFailed_ = false;
};

}  // namespace porvik
