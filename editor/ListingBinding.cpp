// ListingBinding: the editor window's 21 boxes bound to the current listing of the cursor.
#include "editor/ListingBinding.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "editor/DataControl.h"
#include "files/PorvikError.h"

namespace porvik {

ListingBinding::ListingBinding(const Boxes& boxes, DataControl& bar) : boxes_(boxes), bar_(bar) {
    for (int i = 0; i < kFieldCount; ++i) {
        auto* line = qobject_cast<QLineEdit*>(boxes_[static_cast<size_t>(i)]);
        if (!line) continue;
        limits_[static_cast<size_t>(i)] = line->maxLength();
    }
}

ListingBinding::~ListingBinding() {
    if (cursor_) cursor_->SetObserver(nullptr);
}

void ListingBinding::Attach(DirectoryCursor* cursor) {
    if (cursor_) cursor_->SetObserver(nullptr);
    cursor_ = cursor;
    if (cursor_) cursor_->SetObserver(this);
}

DirectoryCursor& ListingBinding::Cursor() const {
    // The engine refuses every command while no database is open.
    if (!cursor_) throw PorvikError(PorvikError::Kind::Data, "No database is open");
    return *cursor_;
}

QString ListingBinding::Text(int pos) const {
    const QWidget* box = boxes_.at(static_cast<size_t>(pos));
    if (auto* multi = qobject_cast<const QPlainTextEdit*>(box)) return multi->toPlainText();
    return static_cast<const QLineEdit*>(box)->text();
}

void ListingBinding::SetText(int pos, const QString& text) {
    if (Text(pos) == text) return;  // spares the box a new layout
    QWidget* box = boxes_.at(static_cast<size_t>(pos));
    if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) {
        multi->setPlainText(text);
    } else {
        auto* line = static_cast<QLineEdit*>(box);
        // Room for the whole value first, as setText cuts at maxLength: a value longer than the
        // limit (an import keeps such values whole) is shown whole, and typing stops at its
        // length instead.
        line->setMaxLength(
            std::max(limits_[static_cast<size_t>(pos)], static_cast<int>(text.size())));
        line->setText(text);
    }
}

void ListingBinding::LoadBoxes() {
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
        SetText(i, text);
        loadedText_[static_cast<size_t>(i)] = Text(i);
        QWidget* box = boxes_[static_cast<size_t>(i)];
        if (box->property("readOnly").toBool() != !bound) box->setProperty("readOnly", !bound);
    }
}

std::vector<int> ListingBinding::ChangedBoxes() const {
    std::vector<int> changed;
    for (int i = 0; i < kFieldCount; ++i)
        if (Text(i) != loadedText_[static_cast<size_t>(i)]) changed.push_back(i);
    return changed;
}

FieldValue ListingBinding::BoxValue(int pos) const {
    QString text = Text(pos);
    // Line breaks typed into the several-line boxes are stored as CR LF, the line end of every
    // file the program writes.
    if (qobject_cast<const QPlainTextEdit*>(boxes_.at(static_cast<size_t>(pos))))
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void ListingBinding::MarkSaved(const std::vector<int>& positions) {
    for (int i : positions) loadedText_[static_cast<size_t>(i)] = Text(i);
}

void ListingBinding::DropTyped() {
    MarkSaved(ChangedBoxes());
    saveFailed_ = false;
}

bool ListingBinding::HasTyped() const {
    return !ChangedBoxes().empty();
}

void ListingBinding::Reposition() {
    repositionPending_ = false;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    LoadBoxes();
    if (!cursor_) return;
    try {
        bar_.setCaption(QStringLiteral("Record: %1").arg(cursor_->AbsolutePosition() + 1));
    } catch (const std::exception&) {
        // The caption keeps its old text.
    }
}

void ListingBinding::FlushReposition() {
    if (repositionPending_) Reposition();
}

void ListingBinding::EndCommand() {
    if (ChangedBoxes().empty()) repositionPending_ = true;
    FlushReposition();
}

void ListingBinding::AfterMove(DirectoryCursor&) {
    repositionPending_ = true;
    if (!commandRunning_) FlushReposition();
}

void ListingBinding::Validate() {
    saveFailed_ = false;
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

void ListingBinding::Save() {
    saveFailed_ = false;
    SaveBoxes(Cursor(), ChangedBoxes());
}

void ListingBinding::SaveBoxes(DirectoryCursor& cursor, const std::vector<int>& changed) {
    const bool adding = cursor.GetEditMode() == DirectoryCursor::EditMode::Adding;
    saveFailed_ = true;  // until the listing is written
    if (cursor.GetEditMode() == DirectoryCursor::EditMode::None) cursor.Edit();
    // A refused change of a listing is dropped from the cursor (the boxes keep it); a refused
    // new listing stays pending, and so does a conflict, for the window to resolve.
    try {
        for (int i : changed) cursor.SetField(i, BoxValue(i));
        cursor.Update();
    } catch (const PorvikError& e) {
        if (!adding && e.kind() != PorvikError::Kind::Conflict) CancelQuietly(cursor);
        throw;
    } catch (...) {
        if (!adding) CancelQuietly(cursor);
        throw;
    }
    saveFailed_ = false;
    MarkSaved(changed);
}

void ListingBinding::CancelQuietly(DirectoryCursor& cursor) noexcept {
    try {
        cursor.CancelUpdate();
    } catch (...) {
    }
}

}  // namespace porvik
