// SaveDialogs: the questions the editor window asks when a change cannot be saved as it is:
// a listing both sides changed, one deleted meanwhile, a save that failed, and closing then.
#pragma once

#include <QString>
#include <QWidget>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// What the operator chose in one of the dialogs below.
enum class SaveChoice { KeepMine, TakeTheirs, SaveAsNew, Discard, KeepEditing };

/// Another program changed or deleted the listing being saved: names each field both sides
/// changed with both values and offers Keep Mine, Take Theirs and Cancel (KeepEditing), or,
/// for a deleted one, Save as New Listing and Discard.
SaveChoice AskAboutConflict(QWidget* parent, const UpdateConflict& conflict);

/// A save failed with `message` (shown after `prefix`): offers to discard the change or to
/// keep editing (the default).
SaveChoice AskAfterFailedSave(QWidget* parent, const QString& prefix, const QString& message);

/// The window is closing and the change cannot be saved (`message`): true when the operator
/// chooses to close without it.
bool AskToCloseWithoutSaving(QWidget* parent, const QString& message);

}  // namespace porvik
