// The host's commands walked on the demo client with its database, by the controls' names:
// a report saved with a load password opens only with it; a read-only report refuses the
// editing commands and stays as it was; the income statement prints with its single
// accounts; an account row expands in each mode and with the value filter; a formatted
// selection and the painter's look survive the file; the single accounts sort in traffic-light
// colours; a percent column relates to the reference row picked for it. What is expected is
// read from the same demo data in the test.

#include "SarveloDemoFixture.h"
#include "SarveloReportProbes.h"
#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "common/DialogDriver.h"
#include "common/LibreOfficeReadBack.h"
#include "fixtures/BalanceTestChange.h"
#include "platform/SysUtils.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <functional>

namespace {

using TestSupport::child;
using TestSupport::DialogScript;
using TestSupport::typeInto;

// Presses a dialog's control by its name. Plain click(column, row) in the tests below means a cell
// of the grid, so the two kinds of click go by different names.
void press(QWidget *form, const QString &name)
{
    TestSupport::click(form, name);
}

using SarveloProbes::pdfText;
using SarveloProbes::reportBytes;

// What the walks share beyond the demo fixture: printing is installed, the report settings can be
// run by script, and the rows an expansion generates can be read back. The tests open s_files by
// index: 1 is the income statement, 0 the balance sheet. Row numbers come from rowOf() by caption
// and have to be asked for again after a command that adds or removes rows.
class SarveloCommandsWalkTest : public SarveloDemoFixture
{
protected:
    // The base set-up comes first and printing is added to it; the print test triggers acPrint and
    // expects its options dialog.
    void SetUp() override
    {
        SarveloDemoFixture::SetUp();
        InstallBalancePrinting();
    }

    // The report settings from the menu, the steps run in the dialog.
    QStringList settings(QList<DialogScript::Step> steps)
    {
        // The script has to exist before the command is triggered, because it runs the steps in
        // the dialog that the command opens. Afterwards Seen() tells which dialogs came up, so a
        // caller can check that it was this one.
        DialogScript script(std::move(steps));
        trigger(u"acReportSettings"_s);
        return script.Seen();
    }

    // The generated rows of the sheet as "caption:value of the first balance column".
    struct TSingle
    {
        QString caption;
        // The value in the column handed to singles(), read through the fixture's value().
        double value;
    };
    // Collects the generated rows of the whole sheet from top to bottom, not those of one account
    // row. A caller that wants the accounts of a single row must therefore have nothing else
    // expanded. An empty result means that nothing is expanded, which the tests use to check undo
    // and collapse.
    std::vector<TSingle> singles(int ACol)
    {
        std::vector<TSingle> result;
        // Row 0 is left out, and a row without an object is passed over.
        for (int r = 1; r < grid().RowCount(); ++r)
            if (const TRowObject *row = grid().GetRowObject(r);
                row && IsGeneratedRowType(row->PanelType()))
                result.push_back({row->Caption(), value(ACol, r)});
        return result;
    }
};

} // namespace

TEST_F(SarveloCommandsWalkTest, ALoadPasswordSetInTheSettingsIsAskedWhenTheReportIsOpened)
{
    open(s_files->at(1));
    EXPECT_EQ(settings({[](QDialog *d) {
                  // The index counts from 0, so 3 is the fourth page; it is turned to before the
                  // password is entered.
                  child<QTabWidget>(d, u"pcTabs"_s)->setCurrentIndex(3);
                  child<QCheckBox>(d, u"chkPasswordRequired"_s)->setChecked(true);
                  typeInto(d, u"edPasswordLoad"_s, u"Bilanzgeheim"_s);
                  typeInto(d, u"edPasswordLoad2"_s, u"Bilanzgeheim"_s);
                  press(d, u"btOK"_s);
              }}),
              QStringList{u"TfReportSettings"_s});
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    const QString locked =
        QDir(TestSupport::FreshDir(u"sarvelowalk-passwort"_s)).absoluteFilePath(u"GuV.bpr"_s);
    // The answer to the file dialog is queued before the command that asks for it.
    Responder().fileAnswers << locked;
    trigger(u"acSaveAs"_s);
    ASSERT_TRUE(QFile::exists(locked));
    // Another report is opened in between, so that a refused password can be told from a
    // successful opening: the balance sheet has to be the one still there afterwards.
    open(s_files->at(0));
    ASSERT_EQ(grid().Settings().ReportName, u"Bilanz"_s);

    // without the password: refused, the balance sheet stays
    Responder().Reset();
    {
        // The step copes with both ways the dialog can take a wrong password: if it stays open
        // after OK it is cancelled, and if it has closed there is nothing left to press.
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Falsch"_s);
            press(d, u"btOK"_s);
            if (d->isVisible())
                press(d, u"btCancel"_s);
        }});
        Responder().fileAnswers << locked;
        trigger(u"acOpen"_s);
        // One entry in the list: the password is asked for once, not again after the cancel.
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_TRUE(Responder().Texts().join(u'\n').contains(u"Ungültiges Passwort!"_s))
        << Responder().Texts().join(u'\n').toStdString();
    // Both the content and the file name are checked, so a refused file may not leave its name on
    // the report that stays.
    EXPECT_EQ(grid().Settings().ReportName, u"Bilanz"_s);
    EXPECT_NE(grid().FileName, locked);

    // with it: opened and computed
    Responder().Reset();
    {
        // The same file again, now with the password that was typed twice in the settings above.
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Bilanzgeheim"_s);
            press(d, u"btOK"_s);
        }});
        open(locked);
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_EQ(grid().Settings().ReportName, u"Gewinn- und Verlustrechnung"_s);
    // The lock itself is part of the saved file: the reopened report still demands its password.
    EXPECT_TRUE(grid().Settings().Lock_PasswordRequired);
    trigger(u"acRecalculate"_s);
    EXPECT_NE(value(2, rowOf(u"Umsatzerlöse"_s)), 0);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloCommandsWalkTest, AReadOnlyReportRefusesTheEditingCommandsAndStaysAsItWas)
{
    open(s_files->at(0));
    // Computed before the lock is set, so the report holds values when the editing commands are
    // tried on it.
    key(Qt::Key_F9);
    settings({[](QDialog *d) {
        child<QCheckBox>(d, u"chkReadOnly"_s)->setChecked(true);
        press(d, u"btOK"_s);
    }});
    ASSERT_FALSE(grid().MayEdit());
    const int bank = rowOf(u"Bank"_s);
    // A click in column 0 selects the whole row, which the next line makes sure of; the row
    // commands below start from this selection.
    click(0, bank);
    ASSERT_TRUE(grid().IsWholeRowSelected(bank));
    // The clipboard gets two cells parted by a tab, so that pasting would have something to
    // insert. With an empty clipboard an unchanged report would prove nothing about the lock.
    QGuiApplication::clipboard()->setText(u"Eingefügt\tEingefügt"_s);
    // Taken after the read-only setting and the selection, so a later difference can only stem
    // from the commands tried in the loop.
    const QByteArray before = reportBytes(grid());
    auto *format = window->findChild<TBalanceFormatCommands *>();
    ASSERT_NE(format, nullptr);

    // Each entry is tried in two ways: through its action, which must be disabled, and through the
    // direct call in run, which must be refused with a message. The last entry has no action,
    // because editing a cell starts with F2.
    const struct
    {
        // The action's name, or an empty string where the command has none; the loop then skips
        // the check of the action.
        QString action;
        // The command's name as the user reads it, handed to the check of the refusal.
        QString command;
        // Calls the command past its action, so that the refusal is tested in the command itself
        // and not just in the disabled menu entry.
        std::function<void()> run;
    } commands[] = {
        {u"acCut"_s, u"Ausschneiden"_s, [&] { window->CutRows(); }},
        {u"acPaste"_s, u"Einfügen"_s, [&] { window->PasteRows(); }},
        {u"acExpand"_s, u"Einzelkonten aufklappen"_s, [&] { window->ExpandSelectedRows(); }},
        {u"acDeleteRows"_s, u"Zeilen löschen"_s, [&] { window->DeleteRows(); }},
        {u"acSortRows"_s, u"Zeilen sortieren"_s, [&] { window->SortAsked(); }},
        {u"acNote"_s, u"Notiz"_s, [&] { format->EditNote(); }},
        {u"acFrameOutline"_s, u"Rahmen"_s,
         [&] { format->SetFrames(TBalanceFormatCommands::fkOutline, 3); }},
        {QString(), u"Zelle bearbeiten"_s,
         [&] {
             // The cursor is put on the bank row's caption first, since F2 works on the current
             // cell.
             grid().SetCol(1);
             grid().SetRow(bank);
             key(Qt::Key_F2);
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.command.toStdString());
        Responder().Reset();
        if (!c.action.isEmpty()) {
            QAction *a = action(c.action);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->isEnabled());
            // Qt ignores trigger() on a disabled action, so not even a refusal may be shown here.
            a->trigger();
            EXPECT_TRUE(Responder().messages.isEmpty());
        }
        SarveloProbes::expectRefusedAsReadOnly(*window, c.command, c.run);
        // The row is selected again because a run may move the cursor, as the F2 entry does. The
        // comparison and the next command then start from the same state as the first.
        grid().SelectRows(bank);
        EXPECT_EQ(reportBytes(grid()), before);
    }
    // a calculation still reads the client's balances
    grid().SetCells(2, bank, QString());
    // The cell's text was emptied just above, so the calculation has something to fill in again.
    // Read-only bars editing, not computing.
    trigger(u"acRecalculate"_s);
    EXPECT_NE(value(2, bank), 0);
}

TEST_F(SarveloCommandsWalkTest, TheIncomeStatementPrintsWithItsSingleAccounts)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    // the single accounts of the revenue row, as its expansion shows them
    const int revenue = rowOf(u"Umsatzerlöse"_s);
    click(1, revenue);
    trigger(u"acExpand"_s);
    // The accounts are read from the expanded sheet and kept as the expectation for the PDF. At
    // least two are asked for, so that more than a single line has to be printed.
    const std::vector<TSingle> accounts = singles(2);
    ASSERT_GE(accounts.size(), 2u);
    // The expansion is taken back before printing. Accounts found in the PDF then come from the
    // print option and not from rows that were already open in the sheet.
    trigger(u"acUndo"_s);
    ASSERT_TRUE(singles(2).empty());
    ASSERT_FALSE(grid().GetRowObject(rowOf(u"Umsatzerlöse"_s))->Expanded());

    const QString pdf =
        QDir(TestSupport::FreshDir(u"sarvelowalk-druck"_s)).absoluteFilePath(u"GuV.pdf"_s);
    // Output goes to a PDF file, whose text can be read back; format and file name must be set
    // before the print command runs.
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);
    Responder().Reset();
    // Confirms the printer dialog; like the file answers, it is queued ahead of the command.
    Responder().printerAnswers << true;
    {
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(true);
            press(d, u"btOK"_s);
        }});
        trigger(u"acPrint"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfBalancePrintOptions"_s});
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    // The tick in the dialog is kept by the grid, which is why the second print has to clear it
    // explicitly.
    EXPECT_TRUE(grid().PrintAccounts());
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf);
    // each single account stands under the revenue row with its balance
    int at = text.indexOf(u"Umsatzerlöse"_s);
    ASSERT_GE(at, 0) << text.toStdString();
    for (const TSingle &account : accounts) {
        SCOPED_TRACE(account.caption.toStdString());
        // (a long caption is cut at its column's edge: its number and first word)
        const int found = text.indexOf(account.caption.section(u' ', 0, 2), at);
        EXPECT_GT(found, at) << text.toStdString();
        // The amount is looked for as printed, with two decimals and thousands separators,
        // anywhere in the text and not necessarily beside its caption.
        EXPECT_TRUE(text.contains(Format(u"%.2n"_s, {account.value}))) << text.toStdString();
    }
    // without the option they are not printed
    QFile::remove(pdf);
    Responder().printerAnswers << true;
    {
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(false);
            press(d, u"btOK"_s);
        }});
        trigger(u"acPrint"_s);
    }
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString plain = pdfText(pdf);
    // The same shortened captions as above, so a cut caption could not hide an account that was
    // printed after all.
    for (const TSingle &account : accounts)
        EXPECT_FALSE(plain.contains(account.caption.section(u' ', 0, 2)))
            << account.caption.toStdString();
}

TEST_F(SarveloCommandsWalkTest, AnAccountRowExpandsInEachModeAndWithTheValueFilter)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    int revenue = rowOf(u"Umsatzerlöse"_s);
    // The row's value before any expansion is the measure for the sums that follow.
    const double total = value(2, revenue);
    ASSERT_NE(total, 0);
    const auto sumOf = [](const std::vector<TSingle> &rows) {
        double sum = 0;
        for (const TSingle &row : rows)
            sum += row.value;
        return sum;
    };

    // mode 1: one row per account, computed at once, summing to the row
    click(1, revenue);
    trigger(u"acExpand"_s);
    // Looked up again, because the generated rows can shift the row's number.
    revenue = rowOf(u"Umsatzerlöse"_s);
    const std::vector<TSingle> accounts = singles(2);
    ASSERT_GE(accounts.size(), 2u);
    EXPECT_EQ(grid().GetRowObject(revenue)->ExpandedInt(), 1);
    // Half a cent of tolerance allows for rounding in the sum. The next check makes sure that the
    // expanded row keeps its own value and does not count its accounts a second time.
    EXPECT_NEAR(sumOf(accounts), total, 0.005);
    EXPECT_NEAR(value(2, revenue), total, 0.005);

    // mode 2: the demo keeps no group accounts for the revenue accounts: the single
    // accounts stay (the grouping itself: uBalancePanelExpandTest)
    Responder().Reset();
    trigger(u"acExpandGroup"_s);
    // One message says that there is nothing to group by, and the row stays in mode 1. The wording
    // is checked in the next test.
    EXPECT_EQ(Responder().messages.size(), 1) << Responder().Texts().join(u'\n').toStdString();
    Responder().Reset();
    revenue = rowOf(u"Umsatzerlöse"_s);
    EXPECT_EQ(grid().GetRowObject(revenue)->ExpandedInt(), 1);

    // refreshed: the same rows and values again
    trigger(u"acExpandRefresh"_s);
    revenue = rowOf(u"Umsatzerlöse"_s);
    const std::vector<TSingle> refreshed = singles(2);
    // Must hold before the loop, which reads both lists by the same index. Comparing in pairs also
    // checks that the order has stayed.
    ASSERT_EQ(refreshed.size(), accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(refreshed[i].caption, accounts[i].caption);
        EXPECT_NEAR(refreshed[i].value, accounts[i].value, 0.005);
    }
    EXPECT_NEAR(sumOf(refreshed), total, 0.005);
    EXPECT_GT(valuesWithoutErrors(grid()), 0);
    trigger(u"acCollapse"_s);
    EXPECT_TRUE(singles(2).empty());

    // with the value filter: the single accounts with a value in any data column above the
    // largest balance's whole number
    double largest = accounts.front().value;
    for (const TSingle &a : accounts)
        largest = std::max(largest, a.value);
    // Rounding down gives a limit that can be typed without decimals and that the largest balance
    // still exceeds. With balances of 1500.40 and 800.00 the limit is 1500: the first account
    // passes and the second does not. A largest balance that is a whole number would not be above
    // its own limit, which the check for at least one expected row would show unless another
    // column is higher.
    const double limit = std::floor(largest);
    click(1, rowOf(u"Umsatzerlöse"_s));
    trigger(u"acExpand"_s);
    QStringList expected;
    // The expectation is worked out from the unfiltered expansion: a row counts if one of its data
    // columns from column 2 on is above the limit. The break keeps a row with several such columns
    // from being listed twice.
    for (int r = 1; r < grid().RowCount(); ++r) {
        const TRowObject *row = grid().GetRowObject(r);
        if (!row || !IsGeneratedRowType(row->PanelType()))
            continue;
        for (int c = 2; c < grid().ColCount(); ++c)
            if (grid().GetColObject(c)->DataColumn() && value(c, r) > limit) {
                expected << row->Caption();
                break;
            }
    }
    ASSERT_GE(expected.size(), 1);
    // The filter has to leave out at least one account, otherwise a filter that does nothing would
    // pass as well.
    ASSERT_LT(expected.size(), int(accounts.size()));
    trigger(u"acCollapse"_s);
    click(1, rowOf(u"Umsatzerlöse"_s));
    {
        // Chooses single accounts, "greater than" and the limit, typed as a whole number so that
        // no decimal separator is involved.
        DialogScript script({[limit](QDialog *d) {
            press(d, u"rbSingle"_s);
            TestSupport::choose(child<QComboBox>(d, u"cbFilter"_s), slfGreaterThan);
            typeInto(d, u"edLimit"_s, QString::number(qint64(limit)));
            press(d, u"rbBelow"_s);
            press(d, u"btOK"_s);
        }});
        trigger(u"acExpandOptions"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfExpandOptions"_s});
    }
    QStringList shown;
    for (const TSingle &a : singles(2))
        shown << a.caption;
    // Compares captions and order, so the filter may neither drop nor move a row that passes.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(grid().Settings().SingleLineFilter, slfGreaterThan);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// Grouping by group accounts where the demo keeps none for the row's accounts: said, and
// nothing added (no row "0000.0 - nicht gefunden"), no undo step, the report unchanged.
TEST_F(SarveloCommandsWalkTest, GroupAccountsWhereNoneAreKeptAddNothingAndSaySo)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    const int revenue = rowOf(u"Umsatzerlöse"_s);
    // The click in column 0 takes the whole row, where the test before clicked its caption.
    click(0, revenue);
    const int rows = grid().RowCount();
    // Remembered instead of assumed: the command must leave the undo state as it found it,
    // whichever that was.
    const bool couldUndo = grid().CanUndo();
    const QByteArray before = reportBytes(grid());
    // The mark is cleared after opening and computing, so that Changed() at the end speaks of this
    // command alone.
    SetGridChanged(grid(), false);
    Responder().Reset();
    trigger(u"acExpandGroup"_s);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Konzernkonten aufklappen: Für die Konten von „Umsatzerlöse“ sind keine "
                          u"Konzernkonten hinterlegt; dort wird nichts aufgeklappt."_s});
    EXPECT_EQ(grid().RowCount(), rows);
    EXPECT_FALSE(grid().GetRowObject(revenue)->Expanded());
    EXPECT_EQ(grid().GetRowObject(revenue)->PanelType(), ptAccount);
    EXPECT_EQ(grid().CanUndo(), couldUndo);
    EXPECT_FALSE(grid().Changed());
    EXPECT_EQ(reportBytes(grid()), before);
}

// "Konto aus den Zeilen entfernen" takes the whole range that holds the account out of its
// row: the question names each range that goes, and "Nein" leaves them.
TEST_F(SarveloCommandsWalkTest, RemovingAnAccountNamesTheWholeRangesThatGo)
{
    open(s_files->at(0));
    const int bank = rowOf(u"Bank"_s);
    int count = 0;
    // 1250 serves as the probe: it lies inside the range 1200.0 to 1299.0 but is not the account
    // typed into the dialog. Once it is gone, the whole range has gone and not just account 1200.
    ASSERT_EQ(grid().FindAccount(1, 1250, count), bank);
    // Runs the command once with the given answer to its question. The reset comes first, so the
    // texts checked afterwards are those of this run, and the answer is queued before the command
    // asks.
    const auto removeAccount = [&](int answer) {
        Responder().Reset();
        Responder().answers << answer;
        DialogScript script({[](QDialog *d) {
            child<QSpinBox>(d, u"seCompany"_s)->setValue(1);
            child<QLineEdit>(d, u"edAccount"_s)->setText(u"1200.0"_s);
            press(d, u"btOK"_s);
        }});
        trigger(u"acDeleteAccount"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfAccountQuery"_s});
    };
    removeAccount(mrNo);
    EXPECT_EQ(
        Responder().Texts(),
        QStringList{u"Mit dem Konto 1200.0 wird dieser Bereich ganz aus seiner Kontenzeile "
                    u"entfernt:\n\n„Bank“: Firma 1: 1200.0 - 1299.0\n\nBereich entfernen?"_s});
    EXPECT_EQ(grid().FindAccount(1, 1250, count), bank);
    removeAccount(mrYes);
    // -1 means that no row holds the account; it has to be so for the account typed and for the
    // probe beside it.
    EXPECT_EQ(grid().FindAccount(1, 1200, count), -1);
    EXPECT_EQ(grid().FindAccount(1, 1250, count), -1);
}

TEST_F(SarveloCommandsWalkTest, AFormattedSelectionAndThePaintersLookAreKeptOnSaveAndReopen)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    auto *format = window->findChild<TBalanceFormatCommands *>(u"BalanceFormatCommands"_s);
    ASSERT_NE(format, nullptr);
    const int top = rowOf(u"Umsatzerlöse"_s);
    const int bottom = rowOf(u"Materialaufwand"_s);
    // Selects the cells from column l, row t to column r, row b. The cursor is set before the
    // selection, and the signal is sent by hand so that whatever follows the selection learns of a
    // change made in code.
    const auto select = [&](int l, int t, int r, int b) {
        grid().SetCol(l);
        grid().SetRow(t);
        grid().SetSelection(TGridRect{l, t, r, b});
        Q_EMIT view().SelectionChanged();
    };

    select(2, top, 3, bottom);
    trigger(u"acFrameOutline"_s);
    trigger(u"acNumberFormat3"_s);
    // Stands in for the colour dialog and has to be set before the background command, which asks
    // it for the colour.
    format->ColorPicker = [](const QColor &, QWidget *) -> std::optional<QColor> {
        return QColor(0x80, 0xFF, 0x80);
    };
    trigger(u"acBackColor"_s);
    {
        DialogScript script({[](QDialog *d) {
            child<QPlainTextEdit>(d, u"memNote"_s)->setPlainText(u"Erlöse geprüft"_s);
            press(d, u"btOK"_s);
        }});
        trigger(u"acNote"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfCellNote"_s});
    }

    // the painter takes the look of a row that looks other than the revenue row
    const TRowObject *revenue = grid().GetRowObject(top);
    int source = -1;
    // Stops at the first row whose font or colour differs. Copying a look equal to the revenue
    // row's own would leave nothing to see; source stays -1 if no such row exists.
    for (int r = 1; r < grid().RowCount() && source < 0; ++r)
        if (const TRowObject *row = grid().GetRowObject(r);
            row && (row->Font() != revenue->Font() || row->Color() != revenue->Color()))
            source = r;
    ASSERT_GT(source, 0) << "every row of the demo looks alike";
    // Font and colour are kept as copies, as they are compared after the painting and again after
    // the report has been reopened.
    const QFont font = grid().GetRowObject(source)->Font();
    const TColor color = grid().GetRowObject(source)->Color();
    select(1, source, 1, source);
    trigger(u"acCopyFormat"_s);
    ASSERT_TRUE(grid().ViewState().CopyingFormat());
    // The painter is applied with a real mouse click in the middle of the cell, in the viewport's
    // coordinates.
    const QPoint at = view().CellRect(2, top).center();
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // One click uses the painter up.
    EXPECT_FALSE(grid().ViewState().CopyingFormat());
    EXPECT_EQ(grid().GetRowObject(top)->Font(), font);
    EXPECT_EQ(grid().GetRowObject(top)->Color(), color);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    saveAndReopen(u"GuVFormatiert.bpr"_s);
    // The four or more cells keep the number format and background given to them before the
    // painting. That includes the top row, whose font and colour the painter replaced: the look of
    // a row and the format of its cells are held apart.
    for (int r = top; r <= bottom; ++r)
        for (int c = 2; c <= 3; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
            EXPECT_EQ(grid().GetNumberFormat(c, r), 3);
            EXPECT_EQ(grid().GetBackColor(c, r), QColorToColor(QColor(0x80, 0xFF, 0x80)));
        }
    EXPECT_EQ(grid().GetNote(2, top), u"Erlöse geprüft"_s);
    // The outline is checked at two opposite corners of the selection: the top edge at its upper
    // left cell and the right edge at its lower right one.
    EXPECT_EQ(grid().GetFrameTop(2, top), 3);
    EXPECT_EQ(grid().GetFrameRight(3, bottom), 3);
    EXPECT_EQ(grid().GetRowObject(top)->Font(), font);
    EXPECT_EQ(grid().GetRowObject(top)->Color(), color);
}

// The note names its cell by the row's and the column's captions, the reference rows list
// the heading row by the headings it shows, the workbook is offered under the report's name
// and "Speichern unter" of a new report opens where the reports are.
TEST_F(SarveloCommandsWalkTest, DialogsNameCellsRowsAndFilesAsTheUserKnowsThem)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    const int revenue = rowOf(u"Umsatzerlöse"_s);
    const auto select = [&](int l, int t, int r, int b) {
        grid().SetCol(l);
        grid().SetRow(t);
        grid().SetSelection(TGridRect{l, t, r, b});
        Q_EMIT view().SelectionChanged();
    };
    select(2, revenue, 2, revenue);
    QString noteCaption;
    {
        // The label is read while the dialog is open, and the cancel leaves the cell without a
        // note.
        DialogScript script({[&noteCaption](QDialog *d) {
            noteCaption = child<QLabel>(d, u"lbNote"_s)->text();
            press(d, u"btCancel"_s);
        }});
        trigger(u"acNote"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfCellNote"_s});
    }
    EXPECT_EQ(noteCaption, u"Notiz zur Zelle in Zeile „Umsatzerlöse“, Spalte „%1“:"_s.arg(
                               grid().GetColObject(2)->Caption()));

    int percent = -1;
    for (int c = 2; c < grid().ColCount() && percent < 0; ++c)
        if (qobject_cast<TColObjPercent *>(grid().GetColObject(c)))
            percent = c;
    ASSERT_GT(percent, 0);
    // The percent column is selected from row 1 down to the last row before its reference row is
    // asked for.
    select(percent, 1, percent, grid().RowCount() - 1);
    QStringList references;
    {
        DialogScript script({[&references](QDialog *d) {
            references = TestSupport::entries(child<QComboBox>(d, u"cbRow"_s));
            press(d, u"btCancel"_s);
        }});
        trigger(u"acReferenceRow"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfReferenceRow"_s});
    }
    // The expected entry is built from the headings, so row 1 must really be the heading row.
    ASSERT_EQ(grid().GetRowObject(1)->PanelType(), ptColHeader);
    QStringList headings;
    for (int c = 1; c < grid().ColCount(); ++c)
        headings << grid().GetColObject(c)->Caption();
    // Captions A, B and C would give "A | B | C (Zeile 1)". value(1) yields an empty string if the
    // list is too short, so the check then fails instead of reading past the end.
    EXPECT_EQ(references.value(1), headings.join(u" | "_s) + u" (Zeile 1)"_s)
        << references.join(u'\n').toStdString();

    // no program opens the workbook: the user is asked where to keep it, under the report's
    // name
    QStringList handedOver;
    // Returning false reports that no program took the workbook, which leads to the question where
    // to keep it. The previous opener is kept to be put back.
    const TSpreadsheetOpener opener = SetSpreadsheetOpener([&handedOver](const QString &file) {
        handedOver << file;
        return false;
    });
    Responder().Reset();
    trigger(u"acExcel"_s);
    // Put back before the checks, because a failed ASSERT leaves the test at once and the opener
    // refers to a local list.
    SetSpreadsheetOpener(opener);
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(QFileInfo(handedOver.at(0)).fileName(), u"GuV.xlsx"_s);
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().fileRequests.at(0).fileName, u"GuV.xlsx"_s);

    // Marked as unchanged, so that no unsaved changes are left when the new report takes its
    // place.
    SetGridChanged(grid(), false);
    trigger(u"acNew"_s);
    Responder().Reset();
    trigger(u"acSaveAs"_s); // cancelled
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    // A new report has no folder of its own; the dialog starts in that of the report opened
    // before.
    EXPECT_EQ(Responder().fileRequests.at(0).initialDir, QFileInfo(s_files->at(1)).absolutePath());
}

// A value typed into a manual column and shown in thousands reaches the workbook as the
// amount typed, beside the computed amounts of its row; the thousands are the cells' format.
TEST_F(SarveloCommandsWalkTest, AManualValueShownInThousandsReachesTheWorkbookAsItsAmount)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    const int revenue = rowOf(u"Umsatzerlöse"_s);
    grid().SetCol(1);
    grid().SetRow(revenue);
    {
        DialogScript script({[](QDialog *d) {
            // the name field has its label
            auto *label = child<QLabel>(d, u"lbCaption"_s);
            EXPECT_EQ(label->text(), u"&Überschrift:"_s);
            // The ampersand in the label makes a shortcut key, and the buddy is the field that the
            // key moves to.
            EXPECT_EQ(label->buddy(), child<QLineEdit>(d, u"Edit1"_s));
            typeInto(d, u"Edit1"_s, u"Plan"_s);
            press(d, u"btOK"_s);
        }});
        trigger(u"acInsertColumn_TColObjManual"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfColObjManual"_s});
    }
    // the closed dialog leaves no window active here: the keys go to the host again
    QApplication::setActiveWindow(window.get());
    // The new column is the current one after the insertion. It has pushed the IST column one to
    // the right, which the checks on both columns confirm.
    const int plan = grid().Col();
    ASSERT_TRUE(qobject_cast<TColObjManual *>(grid().GetColObject(plan)));
    const int ist = plan + 1;
    ASSERT_EQ(grid().GetColObject(ist)->ColumnName(), u"IST"_s);
    grid().SetRow(revenue);
    // Queued before F2 is sent, so that the typing happens once events are processed and the
    // editor is open in the viewport. Return takes the value over.
    QTimer::singleShot(0, window.get(), [this] {
        auto *editor = view().viewport()->findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor->Memo(), u"1234,56"_s);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
    key(Qt::Key_F2);
    // Before the format is changed the cell shows the full amount.
    ASSERT_EQ(grid().Cells(plan, revenue), u"1.234,56"_s);
    grid().SetSelection(TGridRect{plan, revenue, ist, revenue});
    Q_EMIT view().SelectionChanged();
    trigger(u"acNumberFormat11"_s);
    key(Qt::Key_F9);
    EXPECT_TRUE(grid().IsValueCurrent(plan, revenue)) << "F9 computed the sheet";
    // 1234.56 divided by 1000 is shown as 1,2, while the value behind the cell stays the amount
    // typed.
    EXPECT_EQ(grid().Cells(plan, revenue), u"1,2"_s);
    EXPECT_DOUBLE_EQ(value(plan, revenue), 1234.56);
    const double amount = value(ist, revenue);
    // Above a thousand in size, so that the amount and its display in thousands cannot be mistaken
    // for each other.
    ASSERT_GT(std::abs(amount), 1000);

    const QString xlsx =
        QDir(TestSupport::FreshDir(u"sarvelowalk-tausend"_s)).absoluteFilePath(u"GuV.xlsx"_s);
    // Catches the finished workbook and saves it under a known path. The callback refers to the
    // local path, so it is taken away again right after the command.
    TestHost(grid()).Workbook = [&xlsx](TWorkbook &book, const QString &) { book.SaveAs(xlsx); };
    trigger(u"acExcel"_s);
    TestHost(grid()).Workbook = nullptr;
    ASSERT_TRUE(QFile::exists(xlsx));
    TestSupport::TLibreOfficeReadBack amounts;
    // With this filter the file is read back as the stored amounts; the second reading, without
    // it, gives the cells as they are shown.
    amounts.Filter = u"csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,true,true,false"_s;
    // Finds the line that starts with the quoted caption and splits it at the semicolons, with the
    // line end trimmed off. Without such a line the list is empty, which the size checks below
    // catch before a field is read.
    const auto revenueCells = [](const QByteArray &csv) {
        for (const QString &line : QString::fromUtf8(csv).split(u'\n'))
            if (line.startsWith(u"\"Umsatzerlöse\""_s))
                return line.trimmed().split(u';');
        return QStringList();
    };
    const QStringList raw = revenueCells(TestSupport::ReadBackWithLibreOffice(xlsx, amounts));
    const QStringList shown = revenueCells(TestSupport::ReadBackWithLibreOffice(xlsx));
    // The fields start with the caption from grid column 1, so grid column c is field c - 1. With
    // IST in column 3 its amount is field 2, and the line needs at least three fields.
    ASSERT_GT(raw.size(), ist - 1) << raw.join(u';').toStdString();
    ASSERT_GT(shown.size(), ist - 1) << shown.join(u';').toStdString();
    EXPECT_EQ(raw.at(plan - 1), u"1234,56"_s);
    EXPECT_NEAR(QString(raw.at(ist - 1)).replace(u',', u'.').toDouble(), amount, 0.005);
    EXPECT_EQ(shown.at(plan - 1), u"1,2"_s);
    EXPECT_EQ(shown.at(ist - 1), Format(u"%.1n"_s, {amount / 1000}));
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// The traffic light of a cell shown in thousands compares its amount with the thresholds,
// and the thresholds' dialog says they are amounts.
TEST_F(SarveloCommandsWalkTest, TrafficLightsCompareTheAmountWhereTheCellShowsThousands)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    const int revenue = rowOf(u"Umsatzerlöse"_s);
    const double amount = value(2, revenue);
    // Large enough that the amount and the thousands shown fall on different sides of the
    // thresholds entered below.
    ASSERT_GT(std::abs(amount), 1000);
    grid().SetCol(2);
    grid().SetRow(revenue);
    grid().SetSelection(TGridRect{2, revenue, 2, revenue});
    Q_EMIT view().SelectionChanged();
    trigger(u"acNumberFormat11"_s);
    QString unit;
    {
        DialogScript script({[&unit, amount](QDialog *d) {
            unit = child<QLabel>(d, u"lbUnit"_s)->text();
            // Both thresholds are taken from the full amount. For 50000 they are 25000 and 45000,
            // so the amount is past red. Compared as the 50 the cell shows, it would reach
            // neither, and the light would not be red.
            typeInto(d, u"edYellow"_s, QString::number(qRound64(amount * 0.5)));
            typeInto(d, u"edRed"_s, QString::number(qRound64(amount * 0.9)));
            press(d, u"btOK"_s);
        }});
        trigger(u"acThresholds"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfCellThresholds"_s});
    }
    EXPECT_EQ(unit, u"Die Schwellen sind volle Beträge in EUR, nicht Tausend wie die Zelle sie "
                    u"zeigt: für 40 Tausend 40000 eingeben."_s);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    // the red light at the cell's top left, drawn while another cell is current
    grid().SetCol(1);
    grid().SetRow(1);
    // No cell is selected, so no highlight lies over the light when the picture is taken.
    grid().SetSelection(TGridRect{-1, -1, -1, -1});
    view().Refresh();
    const QImage shot = view().viewport()->grab().toImage();
    // A point 8 pixels in from the left and from the top of the cell is taken as lying inside the
    // light.
    const QColor light = shot.pixelColor(view().CellRect(2, revenue).topLeft() + QPoint(8, 8));
    EXPECT_GT(light.red(), 180) << light.name().toStdString();
    // Little green as well as much red: a yellow light would pass the check for red but not this
    // one.
    EXPECT_LT(light.green(), 80) << light.name().toStdString();
}

TEST_F(SarveloCommandsWalkTest, TheSingleAccountsSortByTheirBalanceInTrafficLightColours)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    click(1, rowOf(u"Umsatzerlöse"_s));
    trigger(u"acExpand"_s);
    // The positions of the single accounts. Sorting changes which account stands in them, not the
    // positions themselves, so the list serves before the sort, after it and after the undo.
    std::vector<int> rows;
    for (int r = 1; r < grid().RowCount(); ++r)
        if (IsGeneratedRowType(grid().GetRowObject(r)->PanelType()))
            rows.push_back(r);
    ASSERT_GE(rows.size(), 2u);
    // the captions in the order of their balances, largest first
    std::vector<std::pair<double, QString>> byValue;
    QStringList shownBefore;
    for (int r : rows) {
        byValue.emplace_back(value(2, r), grid().GetRowObject(r)->Caption());
        shownBefore << grid().GetRowObject(r)->Caption();
    }
    // Equal balances stay in the order in which the sheet showed them.
    std::stable_sort(byValue.begin(), byValue.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    // The cursor goes to the balance column in the first single account, so the sort starts from
    // these rows and this column.
    grid().SetCol(2);
    grid().SetRow(rows.front());
    {
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbTrafficLight"_s)->setChecked(true);
            auto *order = child<QComboBox>(d, u"cbOrder"_s);
            // Chosen by its text, so the test does not depend on the position of the entry.
            TestSupport::choose(order, order->findText(u"Absteigend"_s));
            press(d, u"btOK"_s);
        }});
        trigger(u"acSortRows"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfSortRows"_s});
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    // After a descending sort the first row holds the largest balance, which the colours of the
    // rows are measured against.
    const double largest = value(2, rows.front());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsGeneratedRowType(grid().GetRowObject(rows[i])->PanelType()));
        if (i > 0)
            EXPECT_GE(value(2, rows[i - 1]), value(2, rows[i]));
        EXPECT_EQ(grid().GetRowObject(rows[i])->Color(),
                  grid().TrafficLightColor(value(2, rows[i]), largest));
    }
    QStringList expected, sorted;
    for (size_t i = 0; i < rows.size(); ++i) {
        expected << byValue[i].second;
        sorted << grid().GetRowObject(rows[i])->Caption();
    }
    EXPECT_EQ(sorted, expected);
    // one step back: the rows as expanded, without the colours
    trigger(u"acUndo"_s);
    // Reads the same positions again: a single undo must bring back the order from before the
    // sort.
    QStringList undone;
    for (int r : rows)
        undone << grid().GetRowObject(r)->Caption();
    EXPECT_EQ(undone, shownBefore);
}

TEST_F(SarveloCommandsWalkTest, APercentColumnRelatesToTheReferenceRowPickedForIt)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    int percent = -1;
    for (int c = 2; c < grid().ColCount() && percent < 0; ++c)
        if (qobject_cast<TColObjPercent *>(grid().GetColObject(c)))
            percent = c;
    ASSERT_GT(percent, 0);
    // The column whose values the percentages are taken of. The cast holds because the loop above
    // stopped at a column of this type.
    const int base = static_cast<TColObjPercent *>(grid().GetColObject(percent))->ColumnIndex();
    ASSERT_GT(base, 1);
    const int gross = rowOf(u"Rohertrag"_s);
    const QStringList captions = {u"Umsatzerlöse"_s, u"Materialaufwand"_s, u"Rohertrag"_s,
                                  u"Sonstiger Aufwand"_s, u"Ergebnis"_s};
    grid().SetCol(percent);
    grid().SetRow(1);
    grid().SetSelection(TGridRect{percent, 1, percent, grid().RowCount() - 1});
    Q_EMIT view().SelectionChanged();
    {
        DialogScript script({[gross](QDialog *d) {
            auto *combo = child<QComboBox>(d, u"cbRow"_s);
            // The entries carry the row number, so with the gross profit in row 7 the text is
            // "Rohertrag (Zeile 7)".
            const int at = combo->findText(u"Rohertrag (Zeile %1)"_s.arg(gross));
            ASSERT_GE(at, 0) << TestSupport::entries(combo).join(u',').toStdString();
            TestSupport::choose(combo, at);
            press(d, u"btOK"_s);
        }});
        trigger(u"acReferenceRow"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfReferenceRow"_s});
    }
    // The percentages follow the new reference row after this calculation.
    trigger(u"acRecalculate"_s);
    const double reference = value(base, gross);
    // The reference is divided by below, so it must not be zero.
    ASSERT_NE(reference, 0);
    for (const QString &caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        const int r = rowOf(caption);
        // With a reference of 1200, a row with 300 in the base column has to show 25.
        EXPECT_NEAR(value(percent, r), value(base, r) / reference * 100, 0.005);
    }
    // The reference row related to itself gives 100, whatever its amount is.
    EXPECT_NEAR(value(percent, gross), 100, 1e-9);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}
