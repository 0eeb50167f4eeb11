// SaveDialogs: message boxes with the buttons of each choice, titled as every dialog is.
#include "editor/SaveDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "directory/Listing.h"
#include "editor/QtOperator.h"
#include "files/ShownText.h"

namespace porvik {

namespace {

/// A value as the conflict dialog names it. A long one is shown by its start and its length,
/// so that the box and its buttons stay on the screen.
QString Shown(const FieldValue& value) {
    if (!value) return QStringLiteral("(no value)");
    constexpr qsizetype kShownChars = 160;
    const QString text = QString::fromStdString(*value);
    if (text.size() <= kShownChars) return QStringLiteral("\"%1\"").arg(text);
    return QStringLiteral("\"%1...\" (%2 characters)").arg(text.left(kShownChars)).arg(text.size());
}

/// A box with `text` and one button per choice; the first is the default, `escape` the one
/// Escape and the close box give.
SaveChoice Ask(QWidget* parent, const QString& text,
               const std::vector<std::pair<QString, SaveChoice>>& buttons, SaveChoice escape) {
    // The text names values that may come from an imported file: their control characters
    // are shown.
    QMessageBox box(QMessageBox::Warning, QtOperator::DialogTitle(),
                    QString::fromStdString(ShownKeepingLines(text.toStdString())),
                    QMessageBox::NoButton, parent);
    std::vector<std::pair<QPushButton*, SaveChoice>> made;
    for (const auto& [label, choice] : buttons) {
        QPushButton* b = box.addButton(
            label, choice == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        made.emplace_back(b, choice);
        if (choice == escape) box.setEscapeButton(b);
    }
    box.setDefaultButton(made.front().first);
    box.exec();
    for (const auto& [b, choice] : made)
        if (box.clickedButton() == b) return choice;
    return escape;
}

}  // namespace

SaveChoice AskAboutConflict(QWidget* parent, const UpdateConflict& conflict) {
    if (conflict.gone)
        return Ask(parent,
                   QStringLiteral("Another program deleted this listing while you were changing "
                                  "it. Your changes are not saved."),
                   {{QStringLiteral("Save as &New Listing"), SaveChoice::SaveAsNew},
                    {QStringLiteral("&Discard"), SaveChoice::Discard},
                    {QStringLiteral("&Cancel"), SaveChoice::KeepEditing}},
                   SaveChoice::KeepEditing);  // a stray Escape keeps what was typed
    QString text = QStringLiteral(
        "Another program changed this listing while you were changing it. Nothing is saved "
        "yet. Both of you changed:");
    for (const FieldConflict& f : conflict.fields)
        text += QStringLiteral("\n%1: theirs %2, yours %3")
                    .arg(QString::fromLatin1(FieldName(f.pos)), Shown(f.theirs), Shown(f.yours));
    return Ask(parent, text,
               {{QStringLiteral("Keep &Mine"), SaveChoice::KeepMine},
                {QStringLiteral("Take &Theirs"), SaveChoice::TakeTheirs},
                {QStringLiteral("&Cancel"), SaveChoice::KeepEditing}},
               SaveChoice::KeepEditing);
}

SaveChoice AskAfterFailedSave(QWidget* parent, const QString& prefix, const QString& message) {
    return Ask(parent,
               prefix + message + QStringLiteral("\n\nYour change to this listing is not saved."),
               {{QStringLiteral("&Keep Editing"), SaveChoice::KeepEditing},
                {QStringLiteral("&Discard Change"), SaveChoice::Discard}},
               SaveChoice::KeepEditing);
}

bool AskToCloseWithoutSaving(QWidget* parent, const QString& message) {
    return Ask(parent,
               QStringLiteral("Your change to this listing cannot be saved: %1\n\nClose Porvik "
                              "and lose it?")
                   .arg(message),
               // Cancel first: it is the default, so a stray Enter keeps the change too.
               {{QStringLiteral("&Cancel"), SaveChoice::KeepEditing},
                {QStringLiteral("Close &Without Saving"), SaveChoice::Discard}},
               SaveChoice::KeepEditing) == SaveChoice::Discard;
}

}  // namespace porvik
