#pragma once

// The widget half of uWindows: font comparison, the mouse and the recent-file menu.

#include "foundation/uWindows.h"

#include <QtCore/QString>

#include <functional>

class QAction;
class QFont;

// True as soon as one of name (case-sensitive), point size, height in pixels or style
// (bold, italic, underline, strike-out) agrees; false only when all four differ.
bool SameFont(const QFont &a, const QFont &b);

// True while the left mouse button is held down.
bool IsLeftButtonDown();

// Rebuilds the menu items of the recent-file list (HistoryFiles) right after anchor in its
// menu, replacing those up to the next separator: objectName "mHistList00", ..., text =
// the file name, property "helpContext" 19999, data = the file name. onClick gets the
// file name.
void FillHistoryMenu(QAction *anchor, std::function<void(const QString &fileName)> onClick);
// Removes the items after anchor up to the next separator or the end of its menu.
void ClearHistoryMenu(QAction *anchor);
