#pragma once

// The menu command "Daten&import": the import through the filter library with the
// progress window over the main window. Between two records the import pauses
// (FilterImportPauseMs) without blocking the window: that is the pace the filter library's
// import runs at. The lists are reloaded at the end, and one message says how many
// invoices came, where the data ended early, which records were refused, which do not add
// up, which were converted at the company's rate and which had their texts changed.

#include <functional>

class QWidget;
class TDatabase;

inline constexpr int FilterImportPauseMs = 500;

// Runs one import and returns the number of records written. Does nothing (0) while the
// filter library offers no import or another import is running. A database error ends
// the import at that record and passes to the caller (the main window's guard shows it);
// the lists are reloaded in any case once records were written.
int RunFilterImport(QWidget *owner, TDatabase &db, const std::function<void()> &reloadLists,
                    int pauseMs = FilterImportPauseMs);
