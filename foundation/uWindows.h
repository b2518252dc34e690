#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The widget half of this unit (fonts, mouse, the history menu) is foundation/forms/uWindowsGui.h.

// True for NaN and for plus and minus infinity (all exponent bits set).
bool IsNanOrInf(double value);

// The recent-file list: section "HistoryList" of the per-user settings file, keys
// "Filename0", "Filename1", ... in file order, newest first; read and written through the
// settings store (GetHKUserSection, SetHKUserSection).
inline constexpr int HistoryHelpContext = 19999;
// How many files besides the newest the list keeps (4 at start, at most 9, so every
// key is "Filename" and one digit).
int HistoryCount();
void SetHistoryCount(int count);

// The value of a line "FilenameN=value" (from character 11 on).
QString HistoryEntryValue(const QString &line);
// The files of the list, newest first, read fresh from the settings file.
QStringList HistoryFiles();
// Puts the file at the head of the list, dropping entries that differ only in the case
// of a-z. Nothing happens while the settings are read-only.
void AddHistoryFile(const QString &fileName);
// Takes the file out of the list; the rest is written from "Filename1" on.
void RemoveHistoryFile(const QString &fileName);
