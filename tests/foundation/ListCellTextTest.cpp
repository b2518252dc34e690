// A dataset's rows read into list rows without a list view: moved columns, the row's data
// and image numbers, pick-list texts and blank zeros.
#include "foundation/ListCellText.h"

#include "platform/Database.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The second record carries the edge cases: a status without pick text, an image text that is no
// number, a zero amount and a text of two lines.
void fillListRows(TMemDataSet &ds)
{
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"STATUS"_s, ftInteger);
    ds.AddField(u"BILD"_s, ftString, 5);
    ds.AddField(u"BETRAG"_s, ftFloat);
    ds.AddField(u"Name"_s, ftString, 20);
    ds.AppendRecord({4711, 2, u"3"_s, 1234.5, u"Müller"_s});
    ds.AppendRecord({4712, 7, u"x"_s, 0.0, u"Zeile 1\r\nZeile 2"_s});
    ds.Open();
}

TEST(ListRowReaderTest, ReadsRowsWithMovedColumnsDataImagesAndPickTexts)
{
    TMemDataSet ds;
    fillListRows(ds);
    // These are field numbers of the dataset, not column numbers of the list, so they hold however
    // the columns are moved. OverlayIndex stays unset.
    TListRowFields fields;
    fields.UniqueID = 0;
    fields.ImageIndex = 2;
    fields.StateIndex = 1;
    TListCellFormat format;
    format.ZeroSuppress = true;
    // field 1 has a pick list that knows 2 but not 7
    format.PickText = [](int column, qint64 number) -> std::optional<QString> {
        if (column == 1 && number == 2)
            return u"geprüft"_s;
        return std::nullopt;
    };
    // the list shows name, amount, status: three columns of five fields
    const int order[] = {4, 3, 1};
    // Column 0 reads field 4 and becomes the caption; columns 1 and 2 read fields 3 and 1 and
    // become the subitems in that order.
    TListRowReader reader(
        ds, 3, [&](int column) { return order[column]; }, fields, format);

    // Read takes the record the dataset stands on, so the cursor must be moved first; its argument
    // is only the row's number.
    ds.First();
    TListRowTexts row = reader.Read(1);
    EXPECT_EQ(row.Caption, u"Müller"_s);
    EXPECT_EQ(row.SubItems, QStringList({u"1.234,50"_s, u"geprüft"_s}));
    EXPECT_EQ(row.Data, 4711);
    EXPECT_EQ(row.ImageIndex, 3);
    // The state comes from the stored number 2, although the cell of the same field shows the pick
    // text.
    EXPECT_EQ(row.StateIndex, 2);
    EXPECT_EQ(row.OverlayIndex, -1) << "no field: left as it was";

    ds.Next();
    row = reader.Read(2);
    EXPECT_EQ(row.Caption, u"Zeile 1\u00A0\u00B7 Zeile 2"_s) << "a text shown on one line";
    EXPECT_EQ(row.SubItems, QStringList({QString(), u"7"_s}))
        << "a zero amount suppressed, a number not on the pick list as itself";
    EXPECT_EQ(row.ImageIndex, 0) << "a text that is no number gives image 0";
}

TEST(ListRowReaderTest, RowNumbersAsDataAndColumnsPastTheFields)
{
    TMemDataSet ds;
    fillListRows(ds);
    TListRowFields fields;
    // Data becomes the number given to Read, here 2, and not the record's ID 4712.
    fields.RowNumberAsData = true;
    // eight columns over five fields: only five are read
    TListRowReader reader(ds, 8, {}, fields, {});
    ds.First();
    ds.Next();
    const TListRowTexts row = reader.Read(2);
    EXPECT_EQ(row.Data, 2);
    EXPECT_EQ(row.Caption, u"4712"_s);
    // Without a column function the fields are taken in their own order: one caption and four
    // subitems, so subitem 2 is field 3, the amount.
    EXPECT_EQ(row.SubItems.size(), 4);
    EXPECT_EQ(row.SubItems.value(2), u"0,00"_s) << "zeros shown when not suppressed";
}

TEST(ListCellTextTest, CaptionsSamplesAndCellsWithoutAList)
{
    // In these names the letter after an underscore stays a capital, while the word after a space
    // is lowered completely; a name in mixed case is left alone.
    EXPECT_EQ(ListCaptionFromFieldName(u"KONTO_NR"_s), u"Konto_Nr"_s);
    EXPECT_EQ(ListCaptionFromFieldName(u"EK PREIS"_s), u"EK preis"_s);
    EXPECT_EQ(ListCaptionFromFieldName(u"Name"_s), u"Name"_s);

    TMemDataSet ds;
    fillListRows(ds);
    // A sample stands for a wide value of the field: eights for an amount, and one X for each of
    // the five characters of the text field.
    EXPECT_EQ(ListColumnSample(ds.Fields(3)), u"-888.888.888,88"_s);
    EXPECT_EQ(ListColumnSample(ds.Fields(2)), u"XXXXX"_s);
    // Without a field the value is turned into text as it is; with one, the field's own formatted
    // text is passed in.
    EXPECT_EQ(ListCellText(0, QVariant(), nullptr, false, {}), QString());
    EXPECT_EQ(ListCellText(0, 17, nullptr, false, {}), u"17"_s);
    ds.First();
    EXPECT_EQ(ListCellText(3, ds.Fields(3).DisplayText(), &ds.Fields(3), false, {}), u"1.234,50"_s);
}

} // namespace
