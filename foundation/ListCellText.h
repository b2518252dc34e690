#pragma once

// The texts a data list shows for a dataset's rows, apart from the list view so that grids
// and exports can read rows headless: the caption of a field's column, the sample text its
// width is measured on, the text of one cell, and a reader that turns the current row of a
// dataset into the row's texts, images and data.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

class TDataSet;
class TField;

// Texts of a false and a true boolean cell that has no pick list and no display text.
extern const QStringList BooleanTexts;

// "KONTO_NR" → "Konto_Nr", "EK PREIS" → "EK preis"; a name with small letters stays.
QString ListCaptionFromFieldName(const QString &Name);

// The text a column's width is measured on ("-888.888.888,88" for an amount, as many "X"
// as the field holds up to 20 for a text); nothing when the type gives no sample (the
// column then gets a fixed width).
std::optional<QString> ListColumnSample(const TField &Field);

// How cells are written: amounts and dates of zero left blank, and the pick lists that
// turn a column's numbers into texts (nothing when the column has none or the number is
// not on it).
struct TListCellFormat
{
    bool ZeroSuppress = false;
    std::function<std::optional<QString>(int Column, qint64 Number)> PickText;
};

// The text of one cell: Value as the field gives it (a display text or a value), written by
// the field's type and name; ForEditing gives the plain form an editor starts from. Without
// a field the value's own text. A field that cannot be read gives an empty text.
QString ListCellText(int Column, const QVariant &Value, TField *Field, bool ForEditing,
                     const TListCellFormat &Format);

// Which fields of a row give a list row's data and images: a field number, -1 for none;
// RowNumberAsData (the list's unique-ID column -99) numbers the rows 1, 2, … instead.
struct TListRowFields
{
    int UniqueID = -1;
    bool RowNumberAsData = false;
    int ImageIndex = -1;
    int StateIndex = -1;
    int OverlayIndex = -1;
};

// One row of a list as read from a dataset.
struct TListRowTexts
{
    QString Caption;
    QStringList SubItems;
    qintptr Data = 0;
    int ImageIndex = -1;
    int StateIndex = -1;
    int OverlayIndex = -1;
};

// Reads the current row of an open dataset into a list row. FieldOfColumn maps a list
// column to its field (columns moved by the user keep their field). Columns past the
// dataset's fields stay empty.
class TListRowReader
{
public:
    TListRowReader(TDataSet &Query, int ColumnCount, std::function<int(int Column)> FieldOfColumn,
                   TListRowFields Fields, TListCellFormat Format);

    // The texts of every column: the first as caption (a field that cannot be written
    // falls back to its plain text), the others as sub-items.
    void ReadTexts(QString &Caption, QStringList &SubItems) const;
    // The row's data (RowNumber counts from 1); unchanged without a unique-ID field.
    void ReadData(qintptr &Data, int RowNumber) const;
    // The row's three image numbers; each unchanged without its field.
    void ReadImages(int &ImageIndex, int &StateIndex, int &OverlayIndex) const;
    TListRowTexts Read(int RowNumber) const;

    // A field's value as an image number: numbers as they are, booleans 0/1, texts parsed
    // (0 when not a number); -1 when the field cannot be read.
    static int ImageNumber(const TField &Field);

private:
    TDataSet &m_query;
    int m_fieldCount;
    int m_lastColumn;
    std::function<int(int)> m_fieldOfColumn;
    TListRowFields m_fields;
    TListCellFormat m_format;
};
