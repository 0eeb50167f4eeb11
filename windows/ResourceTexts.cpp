// ApplyResourceTexts: captions, tips, header texts and fonts of a window from the string
// table, every step done whole or skipped.
#include "windows/ResourceTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include "windows/ResourceNumbers.h"
#include "windows/StringTable.h"

namespace porvik {

namespace {

QString TagOf(const QObject* object) {
    return object->property("Tag").toString();
}

/// The table text of a strictly read number.
std::optional<QString> StrictText(const QString& number) {
    std::optional<std::int16_t> id = ReadStrictNumber(number);
    if (!id) return std::nullopt;
    return LoadResString(*id);
}

/// The table text of a leniently read number, when that number is above 0.
std::optional<QString> LenientText(const QString& number) {
    std::optional<std::int16_t> id = ReadLenientNumber(number);
    if (!id || *id <= 0) return std::nullopt;
    return LoadResString(*id);
}

/// True for a QAction that only stands in toolbars: its tip is the toolbar's to fill.
bool IsOnlyToolbarButton(const QAction* action) {
    bool onToolbar = false;
    for (const QObject* owner : action->associatedObjects()) {
        if (qobject_cast<const QToolBar*>(owner))
            onToolbar = true;
        else if (qobject_cast<const QWidget*>(owner) && !qobject_cast<const QToolButton*>(owner))
            return false;
    }
    return onToolbar;
}

/// True when `object` is `window` or one of its descendants.
bool IsInside(const QObject* object, const QObject* window) {
    for (; object; object = object->parent())
        if (object == window) return true;
    return false;
}

void ApplyToAction(QAction* action) {
    if (IsOnlyToolbarButton(action)) return;
    if (auto text = StrictText(action->text())) action->setText(*text);
}

void ApplyToTabBar(QTabBar* tabs) {
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto text = StrictText(tabs->tabData(i).toString())) tabs->setTabText(i, *text);
        if (auto tip = StrictText(tabs->tabToolTip(i))) tabs->setTabToolTip(i, *tip);
    }
}

void ApplyToToolBar(QToolBar* bar) {
    for (QAction* button : bar->actions())
        if (auto tip = StrictText(button->toolTip())) button->setToolTip(*tip);
}

void ApplyToListView(QTreeWidget* view) {
    QTreeWidgetItem* header = view->headerItem();
    if (!header) return;
    for (int column = 0; column < header->columnCount(); ++column)
        if (auto text = StrictText(header->data(column, Qt::UserRole).toString()))
            header->setText(column, *text);
}

/// Frames, buttons, boxes and the like: lenient tag to the caption, lenient tip to the tip.
void ApplyToOther(QWidget* control) {
    if (auto text = LenientText(TagOf(control))) {
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(*text);
        else if (auto* frame = qobject_cast<QGroupBox*>(control))
            frame->setTitle(*text);
        // other kinds have no caption: the step fails and the control keeps its design value
    }
    if (auto tip = LenientText(control->toolTip())) control->setToolTip(*tip);
}

void ApplyToWidget(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (auto text = StrictText(TagOf(label))) label->setText(*text);
    } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
        ApplyToTabBar(tabs);
    } else if (auto* bar = qobject_cast<QToolBar*>(control)) {
        ApplyToToolBar(bar);
    } else if (auto* view = qobject_cast<QTreeWidget*>(control)) {
        ApplyToListView(view);
    } else if (qobject_cast<QToolButton*>(control) &&
               qobject_cast<QToolBar*>(control->parentWidget())) {
        // A toolbar's button shows one of its QActions, whose tip the toolbar step read
        // strictly; it is no control of its own.
    } else {
        ApplyToOther(control);
    }
}

}  // namespace

void ApplyResourceTexts(QWidget* window) {
    if (!window) return;
    if (auto title = StrictText(TagOf(window))) window->setWindowTitle(*title);

    // Every property of the window's font counts as set, so that each control shows exactly it.
    QFont font = window->font();
    font.setResolveMask(QFont::AllPropertiesResolved);

    // findChildren lists the descendants depth-first, each in the order it became a child of
    // its parent: the window's control order. A QAction owned outside the window but shown in
    // one of its menus or toolbars comes right after the first widget that shows it. Each
    // QAction is done once however many menus and toolbars show it.
    QSet<QAction*> done;
    auto applyToAction = [&done](QAction* action) {
        if (!done.contains(action)) {
            done.insert(action);
            ApplyToAction(action);
        }
    };
    const QList<QObject*> controls = window->findChildren<QObject*>(Qt::FindChildrenRecursively);
    for (QObject* object : controls) {
        if (auto* action = qobject_cast<QAction*>(object)) {
            applyToAction(action);
        } else if (auto* control = qobject_cast<QWidget*>(object)) {
            control->setFont(font);
            ApplyToWidget(control);
            for (QAction* shown : control->actions())
                if (!IsInside(shown, window)) applyToAction(shown);
        }
        // Other objects (timers, layouts) have no font, caption or tip.
    }
}

}  // namespace porvik
