// ApplyResourceTexts: fills a window's title, captions, tips, header texts and fonts from
// the string table by the numbers its elements carry.
#pragma once

class QWidget;

namespace porvik {

/// Fills `window` from the string table. How the elements carry their numbers:
/// - the window and each control: the dynamic property "Tag" (a QString);
/// - a tip: the widget's or QAction's toolTip(); a menu item: the number is its QAction text;
/// - a toolbar (QToolBar): the tips of its QActions; a tab strip (QTabBar): each tab's tag in
///   its tabData (a QString) and its tip in tabToolTip; a list view (QTreeWidget): each header
///   column's tag in the header item's data(column, Qt::UserRole).
///
/// Steps, each done whole or skipped (the element keeps its design value):
/// 1. the window title from the strictly read "Tag" of the window;
/// 2. for each control in the window's control order, that is its descendants depth-first in
///    the order they became children (the order of findChildren), each QAction once (one
///    owned outside the window but shown in its menus comes after the first widget showing it):
///    the window's font for every widget, then by kind: label (QLabel) strict tag -> text;
///    menu item (QAction) strict caption -> caption; tab strip; toolbar; list view; any other
///    widget: lenient tag -> caption (buttons and group boxes have one, other kinds fail this
///    step) and lenient tip -> tip, each used only when the number is above 0.
/// Never reports a failure.
void ApplyResourceTexts(QWidget* window);

}  // namespace porvik
