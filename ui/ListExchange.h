#pragma once

// The exchange formats of the data list view, apart from the view so that they can be
// read and written without one:
//
// - the ".dat" file: tab-separated text in Windows-1252, lines ending CR LF; the first
//   line holds every column caption followed by a tab, then one line per item: the
//   caption followed by a tab, then each subitem followed by a tab;
// - the item file: tagged values of the class library's filer, written at the stream's
//   position: the format version (2), the number of items, then per item its caption,
//   the number of its subitems, the subitems and its Data (version 1 has no Data);
// - the item text: one line of tokens, each followed by the separator: the number of
//   columns + 1, each column caption, the word "data", then per item the text of each
//   column (line breaks in their one-line form) and its Data.
//
// Readers check every count and length against the bytes that are left and build the
// whole result before anything is handed back: a damaged file or text raises EReadError
// with a German message and the caller's list stays as it was.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class QIODevice;

struct TExchangeItem
{
    QString Caption;
    QStringList SubItems;
    qint32 Data = 0;

    bool operator==(const TExchangeItem &) const = default;
};

// Fills item with the texts and Data of row `row` (0 .. count - 1).
using TExchangeItemReader = std::function<void(int row, TExchangeItem &item)>;

// --- the ".dat" file ---
QByteArray DatText(const QStringList &captions, int count, const TExchangeItemReader &read);
// Writes the file whole (through a temporary file); raises EInOutError.
void WriteDatFile(const QString &fileName, const QStringList &captions, int count,
                  const TExchangeItemReader &read);

// --- the item file ---
constexpr int ItemFileVersion = 2;
void SaveItemsToStream(QIODevice &stream, int count, const TExchangeItemReader &read);

struct TLoadedItems
{
    int Version = 0;
    // Empty for a version other than 1 and 2: nothing after the version is read.
    std::vector<TExchangeItem> Items;
};
TLoadedItems LoadItemsFromStream(QIODevice &stream);

// --- the item text ---
// Raises EWriteError when the separator is no character, or when a caption or cell (or
// a number) holds the separator: such a text could not be read back.
QString SaveItemsToDBdataStr(const QStringList &captions, int count,
                             const TExchangeItemReader &read, QChar separator);
// Items for a list of columnCount columns: each with columnCount - 1 subitems. An empty
// text gives none. A text made for another number of columns raises Exception
// "TDBListView.LoadItemsFromDBDataStr: Number of columns different (n/columns)".
std::vector<TExchangeItem> LoadItemsFromDBdataStr(const QString &data, QChar separator,
                                                  int columnCount);
