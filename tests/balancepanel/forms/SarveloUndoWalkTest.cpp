// The host's row and column commands on the demo client with its database, as a controller
// walks them: a deleted row (or a cleared cell) leaves the totals over it outdated (on the
// sheet and in the workbook) until the next calculation, also when an undo brings such a
// sheet back; a cancelled row or column dialog leaves neither an undo step nor a change; an
// inserted column keeps the other columns' values and goes in one undo step; two equal
// commands in quick succession are two undo steps. What is expected is read from the same
// demo data in the test.

#include "SarveloDemoFixture.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "common/DialogDriver.h"
#include "fixtures/BalanceTestHost.h"
#include "reportengine/uColor.h"
#include "tests/balancepanel/BalanceSumWalk.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <functional>
#include <map>

namespace {

using TestSupport::DialogScript;

constexpr int CostCentreReport = 2;
const QString TotalCaption = u"Summe Kostenstellen"_s;

class SarveloUndoWalkTest : public SarveloDemoFixture
{
protected:
    // A key on the sheet, the window active again after a dialog.
    void pressKey(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(window.get());
        view().setFocus();
        key(Key, Modifiers);
    }

    // The report opened as the only change of the test (a changed one before is not saved).
    void openAgain(const QString &file)
    {
        if (grid().Changed())
            Responder().answers << mrNo;
        open(file);
        Responder().Reset();
    }

    // The total of the value column as the rows it covers show them.
    double rowsTotal(int ACol, int Sum)
    {
        double total = 0;
        for (int r : BalanceSumWalk::coveredRows(grid(), Sum))
            total += grid().GetCellObject(ACol, r)->HasValue ? value(ACol, r) : 0;
        return total;
    }

    // Every total of the value columns either is the total of the rows it covers or is shown
    // as outdated (on the sheet, and in the workbook in the sheet's outdated colour); returns
    // how many were outdated.
    int expectTotalsRightOrOutdated()
    {
        const int sum = rowOf(TotalCaption);
        // the workbook's total cells as they go to the file
        struct TSheetCell
        {
            TCellValue value;
            std::optional<quint32> fontColor;
        };
        std::map<int, TSheetCell> workbook;
        TestHost(grid()).Workbook = [&](TWorkbook &book, const QString &) {
            const TWorksheet &sheet = book.Sheet(0);
            for (int c = 2; c < grid().ColCount(); ++c)
                workbook[c] = {sheet.Value(sum - 1, c - 1),
                               sheet.EffectiveFormat(sum - 1, c - 1).FontColor};
        };
        // a sheet with outdated values asks before it goes out: "Nein" transfers it as it is
        const bool asks = HasNotCurrentValues(grid());
        if (asks)
            Responder().answers << mrNo;
        const qsizetype before = Responder().messages.size();
        trigger(u"acExcel"_s);
        TestHost(grid()).Workbook = nullptr;
        EXPECT_EQ(Responder().messages.size() - before, asks ? 1 : 0);
        if (asks && Responder().messages.size() > before) {
            EXPECT_TRUE(Responder().messages.last().text.contains(u"nicht neu berechnet"_s));
            Responder().messages.removeLast();
        }
        const quint32 grey = ColorToQColor(grid().ColorInvalidData()).rgb() & 0xFFFFFF;
        int outdated = 0;
        for (int c = 2; c < grid().ColCount(); ++c) {
            SCOPED_TRACE(c);
            const double rows = rowsTotal(c, sum);
            const bool current = grid().IsValueCurrent(c, sum);
            if (current)
                EXPECT_NEAR(value(c, sum), rows, 0.005);
            else
                ++outdated;
            const TSheetCell &cell = workbook[c];
            EXPECT_EQ(cell.value.Kind, TCellKind::Number);
            if (std::abs(cell.value.Number - rows) > 0.005)
                EXPECT_EQ(cell.fontColor, grey) << cell.value.Number << " for rows of " << rows;
            EXPECT_EQ(cell.fontColor == grey, !current);
        }
        return outdated;
    }
};

} // namespace

TEST_F(SarveloUndoWalkTest, ADeletedRowLeavesTheTotalsOverItOutdatedUntilTheNextCalculation)
{
    open(s_files->at(CostCentreReport));
    key(Qt::Key_F9);
    EXPECT_EQ(expectTotalsRightOrOutdated(), 0);
    const int centre = rowOf(u"2000 Fertigung"_s);
    ASSERT_GT(value(2, centre), 0);
    ASSERT_GT(value(3, centre), 0);

    click(0, centre);
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(grid().RowCount(), centre + 1); // the total moved up by one
    EXPECT_EQ(expectTotalsRightOrOutdated(), 2);
    // the cost centres themselves are still current
    EXPECT_TRUE(grid().IsValueCurrent(2, rowOf(u"1000 Verwaltung"_s)));

    key(Qt::Key_F9);
    EXPECT_EQ(expectTotalsRightOrOutdated(), 0);
    // back before the calculation: the totals that do not fit the rows are outdated again
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(expectTotalsRightOrOutdated(), 2);
    // and before the deletion: the row is back, the totals fit it
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rowOf(u"2000 Fertigung"_s), centre);
    EXPECT_EQ(expectTotalsRightOrOutdated(), 0);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloUndoWalkTest, AClearedCellLeavesTheTotalsOverItOutdated)
{
    open(s_files->at(CostCentreReport));
    key(Qt::Key_F9);
    const int centre = rowOf(u"2000 Fertigung"_s);
    ASSERT_GT(value(2, centre), 0);
    click(2, centre);
    key(Qt::Key_Delete);
    EXPECT_FALSE(grid().GetCellObject(2, centre)->HasValue);
    // the sum row is outdated as a whole: both its totals
    EXPECT_EQ(expectTotalsRightOrOutdated(), 2);
    key(Qt::Key_F9);
    EXPECT_EQ(expectTotalsRightOrOutdated(), 0);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloUndoWalkTest, ACancelledRowOrColumnDialogLeavesNoUndoStepAndNoChange)
{
    const struct
    {
        const char *name;
        QString action;
        QString captionField;
        std::function<QString()> caption;
    } dialogs[] = {
        {"row", u"acEditRow"_s, u"Memo1"_s,
         [this] { return grid().GetRowObject(grid().Row())->Caption(); }},
        {"column", u"acEditColumn"_s, u"Edit1"_s,
         [this] { return grid().GetColObject(grid().Col())->Caption(); }},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        openAgain(s_files->at(CostCentreReport));
        grid().SetCol(2);
        grid().SetRow(rowOf(u"1000 Verwaltung"_s));
        const QString before = d.caption();
        const auto cancel = [&] {
            DialogScript script(
                {[](QDialog *dialog) { TestSupport::click(dialog, u"BitBtn1"_s); }});
            trigger(d.action);
            EXPECT_EQ(script.Seen().size(), 1);
        };
        cancel();
        EXPECT_FALSE(grid().CanUndo());
        EXPECT_FALSE(grid().Changed());
        EXPECT_FALSE(action(u"acUndo"_s)->isEnabled());

        // a change confirmed, then two dialogs cancelled: one undo takes the change back
        {
            DialogScript script({[&](QDialog *dialog) {
                if (auto *memo = dialog->findChild<QPlainTextEdit *>(d.captionField))
                    memo->setPlainText(u"Geändert"_s);
                else
                    TestSupport::typeInto(dialog, d.captionField, u"Geändert"_s);
                TestSupport::click(dialog, u"btOK"_s);
            }});
            trigger(d.action);
        }
        ASSERT_EQ(d.caption(), u"Geändert"_s);
        EXPECT_EQ(grid().UndoCount(), 1);
        cancel();
        cancel();
        EXPECT_EQ(grid().UndoCount(), 1);
        pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(d.caption(), before);
        EXPECT_FALSE(grid().CanUndo());
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloUndoWalkTest, AnInsertedColumnKeepsTheOtherColumnsValuesAndIsOneUndoStep)
{
    open(s_files->at(CostCentreReport));
    key(Qt::Key_F9);
    const QStringList before = sheetTexts(grid());
    const int columns = grid().ColCount();
    std::vector<std::vector<double>> values{size_t(columns)};
    for (int c = 2; c < columns; ++c)
        for (int r = 1; r < grid().RowCount(); ++r)
            values[size_t(c)].push_back(value(c, r));
    ASSERT_GT(value(3, rowOf(u"1000 Verwaltung"_s)), 0);
    const int steps = grid().UndoCount();
    Responder().Reset();

    // a manual column after the caption column, confirmed in its dialog
    click(1, rowOf(u"1000 Verwaltung"_s));
    {
        DialogScript script({[](QDialog *dialog) { TestSupport::click(dialog, u"btOK"_s); }});
        trigger(u"acInsertColumn_TColObjManual"_s);
        EXPECT_EQ(script.Seen().size(), 1);
    }
    ASSERT_EQ(grid().ColCount(), columns + 1);
    const int inserted = grid().Col();
    ASSERT_NE(qobject_cast<TColObjManual *>(grid().GetColObject(inserted)), nullptr);
    // every other column shows and holds what it did, in its new place
    for (int c = 2; c < columns; ++c) {
        const int now = c < inserted ? c : c + 1;
        for (int r = 1; r < grid().RowCount(); ++r) {
            SCOPED_TRACE(testing::Message() << "column " << c << " row " << r);
            EXPECT_EQ(value(now, r), values[size_t(c)][size_t(r - 1)]);
            EXPECT_EQ(grid().Cells(now, r), before.at(r).section(u'|', c, c));
        }
    }
    EXPECT_EQ(grid().UndoCount(), steps + 1);
    pressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sheetTexts(grid()), before);
    EXPECT_EQ(grid().UndoCount(), steps);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloUndoWalkTest, TwoEqualRowCommandsInQuickSuccessionAreTwoUndoSteps)
{
    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } commands[] = {
        {"Strg+Entf", Qt::Key_Delete, Qt::ControlModifier},
        {"Alt+Hoch", Qt::Key_Up, Qt::AltModifier},
        {"Alt+Runter", Qt::Key_Down, Qt::AltModifier},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        openAgain(s_files->at(CostCentreReport));
        const QStringList start = sheetTexts(grid());
        click(0, rowOf(u"1200 Personal"_s));
        key(c.key, c.modifiers);
        const QStringList once = sheetTexts(grid());
        ASSERT_NE(once, start);
        key(c.key, c.modifiers);
        ASSERT_NE(sheetTexts(grid()), once);
        EXPECT_EQ(grid().UndoCount(), 2);
        pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(sheetTexts(grid()), once);
        pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(sheetTexts(grid()), start);
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}
