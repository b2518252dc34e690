#pragma once

// The column layout string of the data lists, apart from the list view so that any list
// (and a grid without widgets) can read and write it.
//
// Before escaping, the full form holds per column its tag, width, alignment (0 left,
// 1 right, 2 centred) and caption, each followed by a tab, then the sort part
// "<column>S<order>S"; the width-only form holds "WO", the column count and a tab, each
// width and a tab, then the sort part. Every character below code 32 and the escape
// character "|" itself is stored as "|" followed by the character with bit 7 set; older
// texts use the character 255 as the escape character and are read as well.
//
// Fields are read as their numeric prefix (0 when there is none), as the stored texts
// always were. What no list could have made is refused whole, so that a damaged text
// never reaches the columns (and is never saved back): a negative tag, a width outside
// 0 .. ListLayoutMaxWidth, an alignment other than 0, 1, 2, no column, or more than
// ListLayoutMaxColumns columns (also as the count of the width-only form).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <vector>

inline constexpr int ListLayoutMaxColumns = 256; // the header's order array holds 257
inline constexpr int ListLayoutMaxWidth = 5000;  // pixels

struct TListLayoutColumn
{
    int Tag = 0;
    int Width = 0;     // 0: the list's minimum width (full form), 0 (width-only form)
    int Alignment = 0; // 0 left, 1 right, 2 centred
    QString Caption;

    bool operator==(const TListLayoutColumn &) const = default;
};

struct TListLayout
{
    bool WidthOnly = false;
    // Width-only form: only the widths count.
    std::vector<TListLayoutColumn> Columns;
    // None when the text has no sort part (the sort stays as it is).
    std::optional<int> SortColumn;
    std::optional<int> SortOrder; // 0 ascending, 1 descending

    bool operator==(const TListLayout &) const = default;
};

// The stored text of a layout (escaped).
QByteArray ListLayoutString(const TListLayout &layout);

// Reads a stored text. False when there is nothing to apply: why stays empty for a text
// that is blank (nothing stored yet) and says what is wrong with a damaged one.
bool ReadListLayout(const QByteArray &text, TListLayout &layout, QString &why);
