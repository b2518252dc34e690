#pragma once

// The search of the invoice list: the options of the last search with its history (nine
// texts, newest first, kept per user in the section "Search Options"), and the test that
// decides whether a row of the list passes.
//
// Main thread only.

#include <QtCore/QString>

#include <array>
#include <functional>

class TDataSet;

inline constexpr int SearchHistoryCount = 9;

struct TSearchOptions
{
    bool IgnoreCase = false;
    bool SearchNumeric = false; // the text is searched as a number
    bool SearchFloat = false;   // that number has decimals
    QString Expression;         // upper-cased when IgnoreCase
    std::array<QString, SearchHistoryCount> Expressions;
    double Value = 0; // the text as a number, 0 when it is none
};

// The process-wide options.
TSearchOptions &SearchOptions();

// Clears the options, turns IgnoreCase on and reads the history ("__Search00" … "__Search08").
void LoadSearchOptions();
// Writes the history back.
void SaveSearchOptions();

// The text as a number, as the search dialog reads it (regional decimal separator,
// thousands separators dropped); false for a text that is none.
bool SearchTextValue(const QString &text, double &value);

// Takes a search as the dialog's OK gives it: the text goes to the top of the history
// (later equal entries go, the tenth falls out), becomes the expression (upper-cased
// when ignoring case); searching as a number needs the box checked and enabled, and
// counts as a number with decimals when the text holds the decimal separator.
void AcceptSearch(TSearchOptions &options, const QString &text, bool ignoreCase,
                  bool numericChecked, bool numericEnabled);

// Whether the dataset's current row passes: as a number, when any numeric field equals
// the value (with decimals only the fields whose display format has decimals); as a
// text, when the fields' texts joined (each followed by "ÿ"; accounts shown with their
// kind digit through their own texts) contain the expression.
bool SearchRowMatches(const TDataSet &row, const TSearchOptions &options);
