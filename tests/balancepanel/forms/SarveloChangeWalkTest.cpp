// Every command of the host that changes the sheet, walked on the demo client with its
// database: after the command every cell whose value differs from a fresh computation of the
// changed sheet (a copy of it opened and computed) is shown as not current; after F9 every
// cell equals the copy's; undo and F9 give the first computation again. The sheet is the
// demo's income statement with a sum, a formula row over it, a manual column that gives sums,
// a formula column over the difference and the percent column, a percent column over the
// manual column with a formula column over that, and a report variable, which the report
// settings change.

#include "SarveloDemoFixture.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "common/DialogDriver.h"
#include "common/ProgressWindowProbe.h"
#include "platform/ProgressSink.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableWidget>

#include <cmath>
#include <functional>
#include <map>

namespace {

using TestSupport::DialogScript;

constexpr int IncomeStatement = 1;

// A cell as the sheet shows it: with or without a value.
struct TShownCell
{
    bool HasValue = false;
    double Value = 0;
    bool operator==(const TShownCell &o) const
    {
        return HasValue == o.HasValue && (!HasValue || std::abs(Value - o.Value) < 0.005);
    }
};
// (row, column) of the data cells (the caption column left out)
using TShownValues = std::map<std::pair<int, int>, TShownCell>;

TShownValues shownValues(TBalanceGrid &g)
{
    TShownValues values;
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 2; c < g.ColCount(); ++c) {
            const TCellObject *cell = g.GetCellObject(c, r);
            values[{r, c}] = {cell->HasValue && std::isfinite(cell->Value), cell->Value};
        }
    return values;
}

class SarveloChangeWalkTest : public SarveloDemoFixture
{
protected:
    // The demo's income statement with: "Summe Erlöse" (the sum over revenue and material,
    // named SUMME) below the material row, the formula row "Doppelte Summe" = {SUMME}*2 at
    // the end, names for the difference (ABW) and the percent column (ANTEIL), the manual
    // column "Korrektur" (KORR, giving sums, 100 and 50 on revenue and material), the formula
    // column "Quote" = {ABW} + {ANTEIL} * {FAKTOR} + {KORR}, the percent column "Anteil
    // Korrektur" (KANTEIL) over KORR relating to the sum, the formula column "Quote Korrektur"
    // = {KANTEIL} * 2 and the report variable FAKTOR = 2. Saved as a report of its own.
    QString writeSheet()
    {
        open(s_files->at(IncomeStatement));
        TBalanceGrid &g = grid();
        g.SetRow(rowOf(u"Materialaufwand"_s));
        const int sumRow = g.InsertRow(true);
        TRowObject *sum = g.GetRowObject(sumRow);
        sum->SetPanelType(ptSum);
        sum->SetPanelLevel(0);
        sum->SetCaption(u"Summe Erlöse"_s);
        sum->SetPanelName(u"SUMME"_s);
        g.AddRow(u"DOPPELT"_s, ptCalc, 0, u"Doppelte Summe"_s, u"{SUMME}*2"_s, pcRight, atAlways,
                 false, 0);
        g.GetColObject(columnOf(u"Abweichung"_s))->SetColumnName(u"ABW"_s);
        g.GetColObject(columnOf(u"% vom Umsatz"_s))->SetColumnName(u"ANTEIL"_s);
        g.AddColumn(u"TColObjManual"_s);
        TColObject *manual = g.GetColObject(g.ColCount() - 1);
        manual->SetCaption(u"Korrektur"_s);
        manual->SetColumnName(u"KORR"_s);
        g.AddColumn(u"TColObjCalc2"_s);
        auto *quote = qobject_cast<TColObjCalc2 *>(g.GetColObject(g.ColCount() - 1));
        quote->SetCaption(u"Quote"_s);
        quote->SetColumnName(u"QUOTE"_s);
        quote->SetExpression(u"{ABW} + {ANTEIL} * {FAKTOR} + {KORR}"_s);
        qobject_cast<TColObjManual *>(manual)->SetSumsValid(true);
        const int korr = columnNamed(u"KORR"_s);
        g.SetCells(korr, rowOf(u"Umsatzerlöse"_s), u"100,00"_s);
        g.SetCells(korr, rowOf(u"Materialaufwand"_s), u"50,00"_s);
        g.AddColumn(u"TColObjPercent"_s);
        auto *korrShare = qobject_cast<TColObjPercent *>(g.GetColObject(g.ColCount() - 1));
        korrShare->SetCaption(u"Anteil Korrektur"_s);
        korrShare->SetColumnName(u"KANTEIL"_s);
        korrShare->SetColumn(u"KORR"_s);
        for (int r = 2; r < g.RowCount(); ++r)
            g.SetBarGroup(g.ColCount() - 1, r, sum->GetObjectID());
        g.AddColumn(u"TColObjCalc2"_s);
        auto *korrQuote = qobject_cast<TColObjCalc2 *>(g.GetColObject(g.ColCount() - 1));
        korrQuote->SetCaption(u"Quote Korrektur"_s);
        korrQuote->SetColumnName(u"KQUOTE"_s);
        korrQuote->SetExpression(u"{KANTEIL} * 2"_s);
        g.UpdateColHeaders();
        dialog(u"acReportSettings"_s, [](QDialog *d) {
            TestSupport::click(d, u"btAddVariable"_s);
            auto *table = d->findChild<QTableWidget *>(u"tbVariables"_s);
            table->item(table->rowCount() - 1, 0)->setText(u"FAKTOR"_s);
            table->item(table->rowCount() - 1, 1)->setText(u"2"_s);
        });
        const QString file =
            QDir(TestSupport::FreshDir(u"sarvelo-aenderungen"_s)).absoluteFilePath(u"GuV.bpr"_s);
        Responder().fileAnswers << file;
        trigger(u"acSaveAs"_s);
        EXPECT_TRUE(QFile::exists(file));
        return file;
    }

    int columnOf(const QString &caption)
    {
        for (int c = 1; c < grid().ColCount(); ++c)
            if (grid().GetColObject(c) && grid().GetColObject(c)->Caption() == caption)
                return c;
        ADD_FAILURE() << "no column " << caption.toStdString();
        return -1;
    }

    int columnNamed(const QString &name)
    {
        for (int c = 1; c < grid().ColCount(); ++c)
            if (grid().GetColObject(c) && grid().GetColObject(c)->ColumnName() == name)
                return c;
        ADD_FAILURE() << "no column named " << name.toStdString();
        return -1;
    }

    // The sheet shown now, copied as a report (a memory stream), opened and computed.
    TShownValues freshComputation()
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        grid().SaveToFile(grid().FileName, buffer, TBalanceStreamKind::Memory);
        buffer.seek(0);
        TBalanceGrid copy;
        copy.LoadFromFile(QString(), buffer, TBalanceStreamKind::Memory);
        copy.UpdateGridData();
        return shownValues(copy);
    }

    QString cellName(int r, int c)
    {
        const TRowObject *row = grid().GetRowObject(r);
        const TColObject *column = grid().GetColObject(c);
        return u"„%1“ in „%2“"_s.arg(row ? row->Caption() : QString::number(r),
                                     column ? column->Caption() : QString::number(c));
    }

    // Every cell that differs from the fresh computation is not current; how many differ.
    int expectAlteredCellsOutdated(const TShownValues &fresh)
    {
        const TShownValues shown = shownValues(grid());
        int altered = 0;
        for (const auto &[at, cell] : shown) {
            const auto found = fresh.find(at);
            if (found != fresh.end() && found->second == cell)
                continue;
            ++altered;
            const auto [r, c] = at;
            EXPECT_FALSE(grid().IsValueCurrent(c, r))
                << cellName(r, c).toStdString() << " shows " << cell.Value
                << " as current, computed anew "
                << (found == fresh.end() ? 0.0 : found->second.Value);
        }
        return altered;
    }

    // Every cell as in Expected.
    void expectValues(const TShownValues &Expected, const char *When)
    {
        SCOPED_TRACE(When);
        const TShownValues shown = shownValues(grid());
        EXPECT_EQ(shown.size(), Expected.size());
        for (const auto &[at, cell] : shown) {
            const auto found = Expected.find(at);
            ASSERT_NE(found, Expected.end()) << cellName(at.first, at.second).toStdString();
            EXPECT_TRUE(found->second == cell)
                << cellName(at.first, at.second).toStdString() << ": " << cell.Value << " shown, "
                << found->second.Value << " computed";
        }
        EXPECT_FALSE(HasNotCurrentValues(grid()));
    }

    // A key on the sheet, the window active again after a dialog.
    void sheetKey(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(window.get());
        view().setFocus();
        key(Key, Modifiers);
    }

    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
    {
        QWidget *port = view().viewport();
        QMouseEvent event(type, QPointF(pos), QPointF(port->mapToGlobal(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    }
    // A drag with the left button from From to To.
    void drag(const QPoint &From, const QPoint &To)
    {
        mouse(QEvent::MouseButtonPress, From, Qt::LeftButton);
        mouse(QEvent::MouseMove, (From + To) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, To, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, To, Qt::NoButton);
    }

    // The dialog of the current row or column: Edit changes its fields, OK saves.
    void dialog(const QString &Action, const std::function<void(QDialog *)> &Edit)
    {
        DialogScript script({[&](QDialog *d) {
            Edit(d);
            TestSupport::click(d, u"btOK"_s);
        }});
        trigger(Action);
        EXPECT_EQ(script.Seen().size(), 1) << Action.toStdString();
        QApplication::setActiveWindow(window.get());
    }
};

} // namespace

TEST_F(SarveloChangeWalkTest, EveryCommandLeavesTheValuesItAltersOutdatedUntilTheNextCalculation)
{
    const QString sheet = writeSheet();
    const auto typeInto = [this](const QString &column, const QString &row, const QString &text) {
        grid().SetCol(columnOf(column));
        grid().SetRow(rowOf(row));
        QTimer::singleShot(0, window.get(), [this, text] {
            auto *editor = view().viewport()->findChild<TfEditCell *>();
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor->Memo(), text);
            QTest::keyClick(editor->Memo(), Qt::Key_Return);
        });
        sheetKey(Qt::Key_F2);
    };
    const auto selectRow = [this](const QString &row) { click(0, rowOf(row)); };
    // the expression of FAKTOR in the settings dialog
    const auto variable = [](QDialog *d) -> QTableWidgetItem * {
        auto *table = d->findChild<QTableWidget *>(u"tbVariables"_s);
        for (int i = 0; i < table->rowCount(); ++i)
            if (table->item(i, 0)->text() == u"FAKTOR"_s)
                return table->item(i, 1);
        ADD_FAILURE() << "FAKTOR not shown";
        static QTableWidgetItem none;
        return &none;
    };
    const auto selectColumn = [this](const QString &column) { click(columnOf(column), 0); };
    const struct
    {
        const char *name;
        std::function<void()> command;
        // the command alters values shown before (else only where they stand)
        bool alters = true;
    } commands[] = {
        {"a value typed", [&] { typeInto(u"Korrektur"_s, u"Umsatzerlöse"_s, u"500"_s); }},
        {"a value pasted",
         [&] {
             QGuiApplication::clipboard()->setText(u"7"_s);
             click(columnOf(u"Korrektur"_s), rowOf(u"Materialaufwand"_s));
             trigger(u"acPaste"_s);
         }},
        {"a cell cleared",
         [&] {
             click(columnNamed(u"IST"_s), rowOf(u"Umsatzerlöse"_s));
             sheetKey(Qt::Key_Delete);
         }},
        {"a row cut",
         [&] {
             selectRow(u"Materialaufwand"_s);
             trigger(u"acCut"_s);
         }},
        // a row other rows read: "Ergebnis" reads "Rohertrag"
        {"the row dialog: a formula",
         [&] {
             grid().SetRow(rowOf(u"Rohertrag"_s));
             dialog(u"acEditRow"_s, [](QDialog *d) {
                 d->findChild<QPlainTextEdit *>(u"memFunc"_s)->setPlainText(u"{UMSATZ}"_s);
             });
         }},
        // left out of the sums, the formula row is left out of the formula and difference
        // columns: its own cells change
        {"the row dialog: the formula row not summed",
         [&] {
             grid().SetRow(rowOf(u"Doppelte Summe"_s));
             dialog(u"acEditRow"_s, [](QDialog *d) {
                 d->findChild<QCheckBox *>(u"cbNotSummed"_s)->setChecked(true);
             });
         }},
        // the percentages of material and gross profit relate to material, not to revenue
        {"the reference row of percent cells",
         [&] {
             const int share = columnOf(u"% vom Umsatz"_s);
             click(share, rowOf(u"Materialaufwand"_s));
             click(share, rowOf(u"Rohertrag"_s), Qt::ShiftModifier);
             const int material = rowOf(u"Materialaufwand"_s);
             DialogScript script({[material](QDialog *d) {
                 auto *rows = d->findChild<QComboBox *>(u"cbRow"_s);
                 rows->setCurrentIndex(rows->findData(material));
                 TestSupport::click(d, u"btOK"_s);
             }});
             trigger(u"acReferenceRow"_s);
             EXPECT_EQ(script.Seen().size(), 1);
             QApplication::setActiveWindow(window.get());
         }},
        // "Anteil Korrektur" finds Korrektur only while it gives sums
        {"the column dialog: Korrektur without sums",
         [&] {
             grid().SetCol(columnOf(u"Korrektur"_s));
             dialog(u"acEditColumn"_s,
                    [](QDialog *d) { d->findChild<QCheckBox *>(u"cbSums"_s)->setChecked(false); });
         }},
        // only the calculation makes a row current: the account taken out of revenue leaves
        // material, which its new sign outdated, as it was
        {"a row's sign turned, then an account removed",
         [&] {
             grid().SetRow(rowOf(u"Materialaufwand"_s));
             dialog(u"acEditRow"_s, [](QDialog *d) {
                 d->findChild<QCheckBox *>(u"cbChangeSign"_s)->setChecked(true);
             });
             DialogScript script({[](QDialog *d) {
                 d->findChild<QSpinBox *>(u"seCompany"_s)->setValue(1);
                 d->findChild<QLineEdit *>(u"edAccount"_s)->setText(u"8400.0"_s);
                 TestSupport::click(d, u"btOK"_s);
             }});
             Responder().answers << mrYes;
             trigger(u"acDeleteAccount"_s);
             EXPECT_EQ(script.Seen().size(), 1);
             // the question named the range that goes
             EXPECT_EQ(Responder().messages.size(), 1);
             Responder().Reset();
             QApplication::setActiveWindow(window.get());
         }},
        // a value the calculation forms: the cell refuses it and says why
        {"a value typed into a sum row's manual cell",
         [&] {
             const int korr = columnOf(u"Korrektur"_s);
             const int sum = rowOf(u"Summe Erlöse"_s);
             const QString before = grid().Cells(korr, sum);
             click(korr, sum);
             sheetKey(Qt::Key_5);
             EXPECT_EQ(window->statusBar()->currentMessage(),
                       grid().CalculatedCellRefusal(korr, sum));
             EXPECT_FALSE(window->statusBar()->currentMessage().isEmpty());
             // a cell copied: what is pasted goes into the cells as text
             trigger(u"acCopy"_s);
             QGuiApplication::clipboard()->setText(u"500"_s);
             trigger(u"acPaste"_s);
             ASSERT_EQ(Responder().messages.size(), 1);
             EXPECT_EQ(Responder().messages.at(0).text, grid().CalculatedCellRefusal(korr, sum));
             Responder().Reset();
             EXPECT_EQ(grid().Cells(korr, sum), before);
         },
         false},
        // the run stops once it reached "Sonstiger Aufwand": the rows it read before stand
        // beside the columns it did not get to
        {"a value typed, then F9 cancelled",
         [&] {
             typeInto(u"Korrektur"_s, u"Umsatzerlöse"_s, u"500"_s);
             // time goes by each time the run looks: it asks at every cell
             const TestSupport::SteppedClock clock(10);
             // asked while the run reads, once a cell
             struct TStopping : Platform::IProgressSink
             {
                 QString step;
                 int asked = 0;
                 int stop = 0;
                 void SetPosition(int, const QString &text) override { step = text; }
                 bool Cancelled() override
                 {
                     return step == u"Lese die Daten..."_s && ++asked >= stop;
                 }
             };
             const int stop = (grid().ColCount() - 1) * (rowOf(u"Sonstiger Aufwand"_s) - 1) + 1;
             const Platform::ProgressSinkFactory before = Platform::SetProgressSinkFactory([stop] {
                 auto sink = std::make_unique<TStopping>();
                 sink->stop = stop;
                 return sink;
             });
             const int steps = grid().UndoCount();
             sheetKey(Qt::Key_F9);
             Platform::SetProgressSinkFactory(before);
             // one undo step, which brings back the value typed
             EXPECT_EQ(grid().UndoCount(), steps + 1);
             EXPECT_TRUE(HasNotCurrentValues(grid()));
         }},
        {"the row properties: a row shown \"Nie\"",
         [&] {
             selectRow(u"Umsatzerlöse"_s);
             dialog(u"acRowProperties"_s, [](QDialog *d) {
                 auto *showOn = d->findChild<QComboBox *>(u"cbShowOn"_s);
                 showOn->setCurrentIndex(showOn->findData(int(atNever)));
             });
         }},
        {"the column dialog: the difference's operation",
         [&] {
             grid().SetCol(columnOf(u"Abweichung"_s));
             dialog(u"acEditColumn"_s, [](QDialog *d) {
                 d->findChild<QComboBox *>(u"cbOp"_s)->setCurrentIndex(1); // "+"
             });
         }},
        {"a formula row inserted",
         [&] {
             grid().SetRow(rowOf(u"Materialaufwand"_s));
             dialog(u"acInsertRow_ptCalc"_s, [](QDialog *d) {
                 d->findChild<QPlainTextEdit *>(u"memFunc"_s)->setPlainText(u"{SUMME}+1"_s);
             });
         }},
        {"a formula column inserted",
         [&] {
             grid().SetCol(columnOf(u"Korrektur"_s));
             dialog(u"acInsertColumn_TColObjCalc2"_s, [](QDialog *d) {
                 d->findChild<QPlainTextEdit *>(u"memFunc"_s)->setPlainText(u"{ABW}*2"_s);
             });
         }},
        {"a row deleted",
         [&] {
             selectRow(u"Materialaufwand"_s);
             sheetKey(Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"a column deleted",
         [&] {
             selectColumn(u"% vom Umsatz"_s);
             trigger(u"acDeleteColumns"_s);
         }},
        {"a row moved",
         [&] {
             selectRow(u"Materialaufwand"_s);
             trigger(u"acMoveRowsDown"_s);
         }},
        {"a row dragged",
         [&] {
             selectRow(u"Materialaufwand"_s);
             const QRect marker = view().CellRect(0, rowOf(u"Materialaufwand"_s));
             const QPoint from(marker.left() + marker.width() - 2, marker.center().y());
             const QRect target = view().CellRect(0, rowOf(u"Ergebnis"_s));
             drag(from, QPoint(from.x(), target.top() + 2));
         }},
        {"a column moved",
         [&] {
             selectColumn(u"% vom Umsatz"_s);
             trigger(u"acMoveColumnsRight"_s);
         },
         false},
        {"a column dragged",
         [&] {
             selectColumn(u"Quote"_s);
             const QRect heading = view().CellRect(columnOf(u"Quote"_s), 0);
             const QPoint from(heading.center().x(), heading.top() + heading.height() - 2);
             const QRect target = view().CellRect(columnOf(u"Abweichung"_s), 0);
             drag(from, QPoint(target.left() + 3, from.y()));
         },
         false},
        {"the report settings: the variable's value",
         [&] { dialog(u"acReportSettings"_s, [&](QDialog *d) { variable(d)->setText(u"5"_s); }); }},
        {"the report settings: the variable deleted",
         [&] {
             dialog(u"acReportSettings"_s, [&](QDialog *d) {
                 auto *table = d->findChild<QTableWidget *>(u"tbVariables"_s);
                 table->setCurrentCell(variable(d)->row(), 0);
                 TestSupport::click(d, u"btDeleteVariable"_s);
             });
         }},
        {"the report settings: the base period",
         [&] {
             dialog(u"acReportSettings"_s, [](QDialog *d) {
                 TestSupport::typeInto(d, u"edBasisPeriode"_s, u"03.2024"_s);
             });
         },
         false},
        {"rows sorted",
         [&] {
             click(columnOf(u"Abweichung"_s), rowOf(u"Umsatzerlöse"_s));
             dialog(u"acSortRows"_s, [](QDialog *) {});
         },
         false},
        {"an account row expanded and collapsed",
         [&] {
             selectRow(u"Umsatzerlöse"_s);
             trigger(u"acExpand"_s);
             selectRow(u"Umsatzerlöse"_s);
             trigger(u"acCollapse"_s);
         },
         false},
        {"a deleted row undone",
         [&] {
             selectRow(u"Materialaufwand"_s);
             sheetKey(Qt::Key_Delete, Qt::ControlModifier);
             trigger(u"acUndo"_s);
         },
         false},
        {"a typed value undone and redone",
         [&] {
             typeInto(u"Korrektur"_s, u"Materialaufwand"_s, u"9"_s);
             trigger(u"acUndo"_s);
             trigger(u"acRedo"_s);
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        if (grid().Changed())
            Responder().answers << mrNo;
        open(sheet);
        Responder().Reset();
        sheetKey(Qt::Key_F9);
        const TShownValues first = shownValues(grid());
        // the formula column reads the variable
        ASSERT_TRUE(grid().GetCellObject(columnOf(u"Quote"_s), rowOf(u"Umsatzerlöse"_s))->HasValue);
        ASSERT_FALSE(HasNotCurrentValues(grid()));
        const int undoSteps = grid().UndoCount();

        c.command();
        const TShownValues fresh = freshComputation();
        const int altered = expectAlteredCellsOutdated(fresh);
        sheetKey(Qt::Key_F9);
        expectValues(fresh, "after F9");
        // back to the sheet as it was opened: its first computation
        while (grid().UndoCount() > undoSteps)
            trigger(u"acUndo"_s);
        sheetKey(Qt::Key_F9);
        expectValues(first, "undone");
        if (c.alters)
            EXPECT_GT(altered, 0) << "the command altered nothing: the case shows nothing";
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u'\n').toStdString();
        Responder().Reset();
    }
}
