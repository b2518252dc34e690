/*
 * Tests the filter grid as a table model, as an editable set of conditions and as a file format. A
 * column is bound to a field first, then rows are added and conditions set, each change going
 * through a TFilterGridChange. The fixture supplies a grid with a file name in a temporary
 * directory and a model tester that watches every structural change. Saved bytes are loaded back,
 * cut short or altered, and a snapshot of the grid shows whether a refused load left anything
 * behind.
 */
#include "personnelcost/report/uHalvoniFilterGrid.h"

#include "BuildVersion.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <climits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The apostrophe and the umlauts have to survive the way through the file. Neither value is a
// number, yet SetCondition accepts both: the number check belongs to the edit functions and not to
// the grid.
const QString kQuoteValue = u"O'Brien"_s;
const QString kUmlautValue = u"Büro Süd"_s;

class FilterGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test works with an
        // unusable directory.
        ASSERT_TRUE(dir.isValid());
        // SaveToFile and LoadFromFile take no path and use this name. The file itself does not
        // exist until a test writes it.
        grid.FileName = dir.filePath(u"filter.HVF"_s);
    }

    // Column 1 on KOSTENSTELLE, column 3 on LOHNARTENNUMMER; three rows with conditions.
    void fillSample()
    {
        // The binding has to come first because SetCondition refuses a column without a field. The
        // change object is a temporary and lives until the call that uses it has returned.
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 3, u"LOHNARTENNUMMER"_s);
        grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
        grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
        // A failed ASSERT only leaves this helper, the calling test goes on.
        ASSERT_TRUE(grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 1, 0, u"100"_s,
                                      u"200"_s));
        ASSERT_TRUE(grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 1, 6,
                                      u"1, 2, 3"_s, QString()));
        ASSERT_TRUE(grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 2, 1,
                                      kQuoteValue, QString()));
        ASSERT_TRUE(grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 3, 8,
                                      kUmlautValue, QString()));
    }

    // Every cell as text "col/row:text" in grid order, plus the bound fields and row count.
    QStringList snapshot() const
    {
        QStringList out;
        out << QString::number(grid.RowCount()) << grid.FieldNames().join(u'|');
        // Row 0 holds the field names and column 0 the row labels, so both loops start at 1. The
        // range in the sample becomes "1/1:100-200".
        for (int r = 1; r < grid.RowCount(); ++r)
            for (int c = 1; c < TFilterGrid::ColCount; ++c)
                if (grid.IsColumnFiltered(c))
                    out << u"%1/%2:%3"_s.arg(c).arg(r).arg(grid.CellText(c, r));
        out << QString::number(grid.FilterDefs().Count());
        return out;
    }

    QTemporaryDir dir;
    TFilterGrid grid;
    // Declared after the grid so that it is destroyed first, while the model it points to still
    // exists. In fatal mode the first inconsistent model signal aborts the test program.
    QAbstractItemModelTester tester{&grid, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(FilterGridTest, TextsOfHeaderLabelsAndCells)
{
    fillSample();
    // The header row counts too: 1 + 3 condition rows.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.CellText(0, 1), u"1. Bedingung"_s);
    EXPECT_EQ(grid.CellText(0, 3), u"3. ... oder"_s);
    EXPECT_EQ(grid.CellText(3, 0), u"LOHNARTENNUMMER"_s);
    EXPECT_EQ(grid.CellText(1, 1), u"100-200"_s);
    EXPECT_EQ(grid.CellText(3, 1), u"in  1, 2, 3"_s);
    EXPECT_EQ(grid.CellText(2, 1), QString());
    // The model indexes leave out the label column and the header row, so index(1, 0) is
    // CellText(1, 2), and section 2 below is grid column 3.
    EXPECT_EQ(grid.data(grid.index(1, 0)).toString(), u"="_s + kQuoteValue);
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), u"LOHNARTENNUMMER"_s);
    // Two bound columns times three rows. The two places without a condition, column 3 in row 2
    // and column 1 in row 3, have a cell as well.
    EXPECT_EQ(grid.FilterDefs().Count(), 6);
    EXPECT_FALSE(grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 2, 1, 1, u"1"_s,
                                   QString())); // unbound column
}

TEST_F(FilterGridTest, FileRoundTripKeepsEmptyRowsAndUnbindsEmptyColumns)
{
    fillSample();
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 5,
                        u"FIRMENNUMMER"_s);                   // no condition anywhere
    grid.AddARow(TFilterGridChange(grid, u"Filter").Write()); // row 4: empty cells only
    grid.SaveToFile();

    // A second grid makes sure that what is compared came from the file and not from earlier
    // state.
    TFilterGrid loaded;
    loaded.FileName = grid.FileName;
    loaded.LoadFromFile(TFilterGridChange(loaded, u"Filter").Write());
    EXPECT_EQ(loaded.FileName, grid.FileName);
    EXPECT_EQ(loaded.RowCount(), 5);
    // The binding is not restored when no row of the column has a condition.
    EXPECT_FALSE(loaded.IsColumnFiltered(5));
    EXPECT_EQ(loaded.FilterDefs().Count(), grid.FilterDefs().Count()); // its cells stay
    for (int r = 1; r < 5; ++r)
        for (const int c : {1, 3})
            EXPECT_EQ(loaded.CellText(c, r), grid.CellText(c, r)) << c << "/" << r;
}

TEST_F(FilterGridTest, AFailedSaveNamesTheFilterFileAndKeepsIt)
{
    // Saves the empty filter first, so the old file differs from the sample and an overwritten
    // file would be noticed.
    grid.SaveToFile();
    const QByteArray before = TestSupport::ReadFile(grid.FileName);
    fillSample();
    // Stays in place until the end of the test and makes the replacement of the file fail at the
    // named step.
    TestSupport::FailingReplacement failing(Platform::TReplaceStep::TemporaryWritten);
    try {
        grid.SaveToFile();
        ADD_FAILURE() << "saved";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Die Filterdatei \""_s + grid.FileName))
            << e.Message().toStdString();
    }
    EXPECT_EQ(TestSupport::ReadFile(grid.FileName), before);
}

TEST_F(FilterGridTest, AnEmptyFilterIsFourBytes)
{
    grid.SaveToFile();
    QFile f(grid.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // the build number as the value stream writes an integer: one byte up to 127, else two
    static_assert(MORVEK_VERSION_TWEAK >= 0 && MORVEK_VERSION_TWEAK <= 32767);
    // A build number of 100 gives the bytes 02 64. 300 is 0x012C and gives 03 2C 01, low byte
    // first, which makes the whole file five bytes long.
    const QByteArray build = MORVEK_VERSION_TWEAK <= 127
                                 ? QByteArray("\x02", 1) + char(MORVEK_VERSION_TWEAK)
                                 : QByteArray("\x03", 1) + char(MORVEK_VERSION_TWEAK & 0xFF) +
                                       char(MORVEK_VERSION_TWEAK >> 8);
    // The explicit length is needed because the second byte is zero and would otherwise end the
    // string.
    EXPECT_EQ(bytes, build + QByteArray("\x02\x00", 2));
    // Filling the grid first shows that loading replaces the content instead of adding to it. Even
    // an empty filter leaves one condition row below the header.
    fillSample();
    grid.LoadFromFile(TFilterGridChange(grid, u"Filter").Write());
    EXPECT_EQ(grid.FilterDefs().Count(), 0);
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST_F(FilterGridTest, CopyAndDeleteRenumberRows)
{
    grid.CopyAndPasteActiveRow(TFilterGridChange(grid, u"Filter").Write()); // no cells: nothing
    EXPECT_EQ(grid.RowCount(), 2);
    fillSample();
    // The column comes first, then the row: row 2 is the one to be copied.
    grid.SetCurrentCell(3, 2);
    grid.CopyAndPasteActiveRow(TFilterGridChange(grid, u"Filter").Write());
    EXPECT_EQ(grid.RowCount(), 5);
    // The copy is appended as the last row and becomes the current one, while the column stays.
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.CellText(1, 4), u"="_s + kQuoteValue);
    EXPECT_EQ(grid.CellText(3, 4), QString());

    grid.DeleteARow(TFilterGridChange(grid, u"Filter").Write(), 2);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.CellText(3, 2), u"<>"_s + kUmlautValue); // old row 3
    EXPECT_EQ(grid.CellText(1, 3), u"="_s + kQuoteValue);   // old row 4
    // After rows 3 and 4 have moved up, no cell may still carry the old last row number. The count
    // goes from 8 to 6.
    EXPECT_EQ(grid.FilterDefs().GetIndexByColRow(1, 4), -1);
    EXPECT_EQ(grid.FilterDefs().Count(), 6);
    grid.DeleteARow(TFilterGridChange(grid, u"Filter").Write(), 3);
    EXPECT_EQ(grid.Row(), 2); // the last row was deleted
}

TEST_F(FilterGridTest, BindingAndUnbindingColumns)
{
    fillSample();
    // An empty name unbinds the column and removes its three cells, conditions included.
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 3, QString());
    EXPECT_FALSE(grid.IsColumnFiltered(3));
    EXPECT_EQ(grid.FilterDefs().Count(), 3);
    EXPECT_FALSE(grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 2,
                                     u"KOSTENSTELLE"_s)); // bound in column 1
    EXPECT_FALSE(grid.IsColumnFiltered(2));
    // Binding a column again to its own field is no duplicate and succeeds.
    EXPECT_TRUE(
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s));
    EXPECT_TRUE(
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"PERSONALNUMMER"_s));
    // Changing the field keeps the conditions of the column, and its cells take over the new field
    // name.
    EXPECT_EQ(grid.CellText(1, 1), u"100-200"_s);
    EXPECT_EQ(grid.FilterDefs()[0]->DataField, u"PERSONALNUMMER"_s);
    EXPECT_TRUE(grid.FilterDefs().DatafieldExists(u"PERSONALNUMMER"_s, 2));
    grid.Clear(TFilterGridChange(grid, u"Filter").Write());
    // Clear also drops the file name, so it has to be set again before the next save or load.
    EXPECT_EQ(grid.FileName, QString());
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.FieldNames().size(), 15);
}

TEST_F(FilterGridTest, DamagedFileLeavesTheGridAsItWas)
{
    fillSample();
    const QByteArray good = TFilterGrid::FileBytes(grid.FilterDefs());
    const QStringList before = snapshot();
    // Writes the bytes to the grid's file and loads them. It returns true when they were accepted.
    // On a refusal the grid must still equal the snapshot, so each call has to start from the
    // sample state.
    const auto tryLoad = [&](const QByteArray &bytes) {
        QFile f(grid.FileName);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out the buffered bytes before the grid reads the file.
        f.close();
        try {
            grid.LoadFromFile(TFilterGridChange(grid, u"Filter").Write());
            return true;
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Die Filterdatei"_s)) << e.Message().toStdString();
            EXPECT_EQ(snapshot(), before);
            return false;
        }
    };
    // Every shorter prefix, the empty file included, must be refused, and so must one surplus byte
    // at the end.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(tryLoad(good.left(n))) << "truncated at " << n;
    EXPECT_FALSE(tryLoad(good + char(0)));

    // Every single-byte change either loads a consistent grid or is refused untouched.
    for (qsizetype i = 0; i < good.size(); ++i) {
        // The masks change the lowest bit, the highest bit or all bits: 0x02 becomes 0x03, 0x82 or
        // 0xFD.
        for (const quint8 flip : {quint8(0x01), quint8(0x80), quint8(0xFF)}) {
            QByteArray bad = good;
            bad[i] = char(quint8(bad[i]) ^ flip);
            if (tryLoad(bad)) {
                for (const auto &cell : grid.FilterDefs()) {
                    // A changed byte can give a different but valid filter, so only the limits are
                    // checked: operations from -1, meaning none, to below the count, and columns 1
                    // to 15.
                    EXPECT_GE(cell->Operation, -1);
                    EXPECT_LT(cell->Operation, FilterOperationCount);
                    EXPECT_GE(cell->Column, 1);
                    EXPECT_LE(cell->Column, 15);
                }
                // An accepted load has replaced the sample. The grid is rebuilt, and its file name
                // restored after Clear, or the next refusal would be compared with the wrong
                // state.
                grid.Clear(TFilterGridChange(grid, u"Filter").Write());
                fillSample();
                grid.FileName = dir.filePath(u"filter.HVF"_s);
                ASSERT_EQ(snapshot(), before);
            }
        }
    }
    // The last good state still loads.
    EXPECT_TRUE(tryLoad(good));
}

TEST_F(FilterGridTest, FieldNamesOutsideTheDataFieldsAreRefused)
{
    for (const QString &field :
         {u"KOSTENSTELLE; DROP TABLE X"_s, u"kostenstelle"_s, QString(), u"@@Subgroup@@A"_s}) {
        TFilterDefList cells;
        auto cell = std::make_unique<TFilterDefListItem>();
        cell->DataField = field;
        cell->Operation = 1;
        cell->FromValue = u"1"_s;
        cell->Column = 1;
        cell->Row = 1;
        // The list takes ownership, so the cell must be filled completely before this call and not
        // used after it.
        cells.Add(std::move(cell));
        try {
            // FileBytes writes the field name as given, and the refusal comes on reading.
            // ParseFile works on bytes alone, the file name only appears in its message. Names
            // have to match in case too, as the lower-case one shows.
            TFilterGrid::ParseFile(TFilterGrid::FileBytes(cells), u"x.HVF"_s);
            ADD_FAILURE() << field.toStdString();
        } catch (const EReadError &e) {
            EXPECT_EQ(
                e.Message(),
                u"Die Filterdatei \"x.HVF\" ist beschädigt: Bedingung 1: unbekanntes Feld."_s);
        }
    }
}

TEST_F(FilterGridTest, InconsistentCellsAreRefused)
{
    // Each pair breaks one rule. In the operation and row pairs one of the cells would be fine by
    // itself, so a single bad cell is enough to refuse the whole file.
    const struct
    {
        const char16_t *field;
        int op;
        int column;
        int row;
    } cases[][2] = {
        {{u"KOSTENSTELLE", 1, 1, 1}, {u"KOSTENSTELLE", 1, 1, 1}},      // one place twice
        {{u"KOSTENSTELLE", 1, 1, 1}, {u"FIRMENNUMMER", 1, 1, 2}},      // two fields in a column
        {{u"KOSTENSTELLE", 1, 1, 1}, {u"KOSTENSTELLE", 1, 2, 1}},      // one field in two columns
        {{u"KOSTENSTELLE", 9, 1, 1}, {u"KOSTENSTELLE", 1, 1, 2}},      // operation
        {{u"KOSTENSTELLE", 1, 16, 1}, {u"KOSTENSTELLE", 1, 16, 2}},    // column
        {{u"KOSTENSTELLE", 1, 1, 1}, {u"KOSTENSTELLE", 1, 1, 100000}}, // row
    };
    for (const auto &pair : cases) {
        TFilterDefList cells;
        for (const auto &c : pair) {
            auto cell = std::make_unique<TFilterDefListItem>();
            cell->DataField = QString::fromUtf16(c.field);
            cell->Operation = qint8(c.op);
            cell->Column = c.column;
            cell->Row = c.row;
            cells.Add(std::move(cell));
        }
        // Only EReadError passes here, an exception of another type fails the test.
        EXPECT_THROW(TFilterGrid::ParseFile(TFilterGrid::FileBytes(cells), u"x.HVF"_s), EReadError);
    }
}

TEST_F(FilterGridTest, AssignTakesAReportsFilter)
{
    fillSample();
    TFilterGrid other;
    // The fixture's tester watches only its own grid, so the second one needs its own.
    QAbstractItemModelTester otherTester(&other,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    other.Assign(TFilterGridChange(other, u"Filter").Write(), grid.FilterDefs());
    // Rows and column bindings are derived from the cells alone, with no file involved.
    EXPECT_EQ(other.RowCount(), 4);
    EXPECT_EQ(other.CellText(3, 3), u"<>"_s + kUmlautValue);
    EXPECT_TRUE(other.IsColumnFiltered(1));
}

// A source that names a far row (a damaged report) does not grow the grid to that row: a
// row beyond the number of cells cannot be filled, and its cell is dropped.
TEST_F(FilterGridTest, RebuildDoesNotGrowToAFarRow)
{
    // INT_MAX is the largest int, so adding one to it for the header row would overflow.
    for (const int farRow : {1000, INT_MAX}) {
        TFilterDefList cells;
        for (const int row : {1, farRow}) {
            auto cell = std::make_unique<TFilterDefListItem>();
            cell->DataField = u"KOSTENSTELLE"_s;
            cell->Operation = 1;
            cell->FromValue = u"100"_s;
            cell->Column = 1;
            cell->Row = row;
            cells.Add(std::move(cell));
        }
        TFilterGrid other;
        other.Assign(TFilterGridChange(other, u"Filter").Write(), cells);
        // With two cells, row 1 is within the limit and is kept, while row 1000 is beyond it,
        // which leaves the header and one row. Assign drops such a cell silently, whereas
        // ParseFile throws for row 100000.
        EXPECT_EQ(other.RowCount(), 2) << farRow;
        EXPECT_EQ(other.FilterDefs().Count(), 1) << farRow;
        EXPECT_EQ(other.CellText(1, 1), u"=100"_s) << farRow;
    }
}
