#pragma once

#include <QtCore/QString>

#include <functional>

class QAction;
class QFont;

// True for NaN and for plus and minus infinity (all exponent bits set).
bool IsNanOrInf(double value);

// True as soon as one of name (case-sensitive), point size, height in pixels or style
// (bold, italic, underline, strike-out) agrees; false only when all four differ.
bool SameFont(const QFont &a, const QFont &b);

// True while the left mouse button is held down.
bool IsLeftButtonDown();

// The recent-file list: section "HistoryList" of the per-user settings file, keys
// "Filename0", "Filename1", ... in file order, newest first.
inline constexpr int HistoryHelpContext = 19999;
// How many files besides the newest the list keeps (4 at start, at most 9, so every
// key is "Filename" and one digit).
int HistoryCount();
void SetHistoryCount(int count);

// The value of a line "FilenameN=value" (from character 11 on).
QString HistoryEntryValue(const QString &line);
// Puts the file at the head of the list, dropping entries that differ only in the case
// of a-z. Nothing happens while the settings are read-only.
void AddHistoryFile(const QString &fileName);
// Takes the file out of the list; the rest is written from "Filename1" on.
void RemoveHistoryFile(const QString &fileName);

// Rebuilds the menu items of the list right after anchor in its menu, replacing those
// up to the next separator: objectName "mHistList00", ..., text = the file name,
// property "helpContext" 19999, data = the file name. onClick gets the file name.
void FillHistoryMenu(QAction *anchor, std::function<void(const QString &fileName)> onClick);
// Removes the items after anchor up to the next separator or the end of its menu.
void ClearHistoryMenu(QAction *anchor);
