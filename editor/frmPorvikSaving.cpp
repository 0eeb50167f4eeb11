// frmPorvik's answers to a change that cannot simply be saved: the conflict dialog after
// another program's change or delete, the offer to discard a change that failed, and closing.
#include <QCloseEvent>

#include "editor/SaveDialogs.h"
#include "editor/frmPorvik.h"
#include "files/PorvikError.h"

namespace porvik {

void frmPorvik::ResolveConflict() {
    DirectoryCursor& c = Cursor();
    SaveChoice choice = SaveChoice::KeepEditing;
    for (bool again = true; again;) {
        again = false;
        choice = AskAboutConflict(this, c.Conflict());
        try {
            switch (choice) {
                case SaveChoice::KeepMine:
                    c.KeepMine();
                    break;
                case SaveChoice::TakeTheirs:
                    c.TakeTheirs();
                    break;
                case SaveChoice::SaveAsNew:
                    c.SaveAsNew();
                    break;
                case SaveChoice::Discard:
                    c.CancelUpdate();
                    break;
                case SaveChoice::KeepEditing:
                    // The boxes keep what was typed; the next save checks the listing again.
                    c.CancelUpdate();
                    return;
            }
        } catch (const PorvikError& e) {
            again = e.kind() == PorvikError::Kind::Conflict;  // changed once more: ask again
            if (again) continue;
            c.CancelUpdate();
            OfferDiscard(QString::fromStdString(e.what()));
            return;
        }
    }
    // Saved or dropped: the boxes show the listing as it is now. After a listing deleted
    // meanwhile the row list is read anew, showing the new one when it was saved anew.
    binding_->DropTyped();
    binding_->RepositionLater();
    try {
        if (choice == SaveChoice::SaveAsNew || choice == SaveChoice::Discard) {
            const bool added = choice == SaveChoice::SaveAsNew;
            const DirectoryCursor::Bookmark mark = added ? c.LastModified() : 0;
            c.Refresh();
            if (added) c.SetBookmark(mark);
        }
    } catch (const std::exception& e) {
        Data1_Error(QString::fromStdString(e.what()));
    }
    binding_->FlushReposition();
}

void frmPorvik::OfferDiscard(const QString& message) {
    binding_->FlushReposition();
    if (AskAfterFailedSave(this, kDataErrorPrefix, message) != SaveChoice::Discard) return;
    if (cursor_) cursor_->CancelUpdate();
    binding_->DropTyped();
    binding_->Reposition();
}

void frmPorvik::closeEvent(QCloseEvent* event) {
    if (binding_->CommandRunning()) {
        event->ignore();  // a command is still running
        return;
    }
    // Values typed but not yet saved are saved as on any move. When that cannot be done the
    // operator chooses: close without them, or stay and keep editing. The window never refuses
    // to close on its own.
    try {
        const auto running = binding_->CommandScope();
        binding_->Validate();
    } catch (const std::exception& e) {
        if (cursor_) cursor_->CancelUpdate();
        if (!AskToCloseWithoutSaving(this, QString::fromStdString(e.what()))) {
            binding_->FlushReposition();
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

}  // namespace porvik
