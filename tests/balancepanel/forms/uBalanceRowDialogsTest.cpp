// The row editor dialogs and the range entry: placement, the walk to the previous and next
// row, what OK writes into the row (and what an untouched dialog leaves alone), and the
// refusals of the range entry, driven by the controls' names.
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceRowCommands.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufRowObjAccounts.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekKontenstamm32.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::child;
using TestSupport::typeInto;

namespace {

// An account far beyond 32 bits, a general-ledger and a personal account (group digit 1).
const QString kHugeNumber = u"99999999999999999999"_s;
const QString kLedgerAccount = u"1400.0"_s;
const QString kPersonalAccount = u"10000,1"_s;

struct GridFixture
{
    explicit GridFixture(std::initializer_list<TRowType> Kinds)
    {
        grid.SetRowCount(int(Kinds.size()) + 1);
        int r = 1;
        for (TRowType kind : Kinds) {
            auto row = std::make_unique<TRowObject>(&grid);
            row->SetPanelType(kind);
            row->SetCaption(u"Zeile %1"_s.arg(r));
            grid.SetRowObject(r++, std::move(row));
        }
        grid.EndLoading();
        SetGridChanged(grid, false);
    }
    TRowObject &row(int r) { return *grid.GetRowObject(r); }
    TBalanceGrid grid;
};

class RowDialogTest : public testing::Test
{
protected:
    void SetUp() override { TestSupport::Responder().Reset(); }
    QStringList messages() const { return TestSupport::Responder().Texts(); }
};

// A key pressed in the control that has the focus, as the keyboard delivers it.
void pressKey(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    target->activateWindow();
    target->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target->window()->focusWidget(), &press);
}

} // namespace

TEST(RowDialogPlacementTest, BelowTheRowAndInsideTheMainWindow)
{
    const QRect bounds(0, 0, 1000, 800);
    EXPECT_EQ(RowDialogPosition({100, 200}, 20, {300, 200}, bounds), QPoint(104, 224));
    // would reach below the main window: moved up to end 4 pixels above its bottom
    EXPECT_EQ(RowDialogPosition({100, 700}, 20, {300, 200}, bounds),
              QPoint(104, bounds.bottom() - 200 - 4));
}

TEST_F(RowDialogTest, EveryKindOpensItsDialogAndBlankRowsHaveNone)
{
    const std::vector<std::pair<TRowType, QString>> cases = {
        {ptAccount, u"fRowObjAccounts"_s},
        {ptCapital, u"fRowObjAccounts"_s},
        {ptSingleAccount, u"fRowObjAccounts"_s},
        {ptKelboArtikel, u"fRowObjAccounts"_s},
        {ptSum, u"fRowObjSum"_s},
        {ptLoss, u"fRowObjSaldo"_s},
        {ptCapitalLoss, u"fRowObjSaldo"_s},
        {ptColHeader, u"fRowObjCaption"_s},
        {ptConst, u"fRowObjText"_s},
        {ptLeft, u"fRowObjText"_s},
        {ptCenter, u"fRowObjText"_s},
        {ptRight, u"fRowObjText"_s},
        {ptLeftPage, u"fRowObjText"_s},
        {ptCenterCol, u"fRowObjText"_s},
        {ptRightPage, u"fRowObjText"_s},
        {ptKelboStat, u"fRowObjText"_s},
        {ptKelboKassen, u"fRowObjText"_s},
        {ptManual, u"fRowObjManual"_s},
        {ptCalc, u"fRowObjCalc"_s},
        {ptKST, u"fRowObjKST"_s},
        {ptSingleKST, u"fRowObjKST"_s},
        {ptWZ, u"fRowObjWZ"_s},
        {ptSingleWZ, u"fRowObjWZ"_s},
        {ptPersStat, u"fRowObjPersStat"_s},
        {ptKOA, u"fRowObjKOA"_s},
        {ptSingleKOA, u"fRowObjKOA"_s},
    };
    for (const auto &[kind, name] : cases) {
        GridFixture f{kind};
        auto dlg = CreateRowDialog(f.row(1), {10, 10});
        ASSERT_NE(dlg, nullptr) << kind;
        EXPECT_EQ(dlg->objectName(), name) << kind;
        // the dialog the row's own table of editors names
        EXPECT_EQ(QString::fromLatin1(dlg->metaObject()->className()), RowEditorClassName(kind))
            << kind;
        EXPECT_FALSE(dlg->windowTitle().isEmpty()) << kind;
        dlg->show();
        dlg->reject();
        EXPECT_EQ(dlg->ResultCode(), rdCancelled);
    }
    GridFixture f{ptFF, ptSpace};
    EXPECT_EQ(CreateRowDialog(f.row(1), {}), nullptr);
    EXPECT_EQ(EditRowObject(f.row(2), {}), rdNothingToEdit);
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
}

TEST_F(RowDialogTest, PageKeysWalkTheRowsAndSaveOnTheWay)
{
    GridFixture f{ptManual, ptSum, ptManual};
    // the first row has no previous one, the last no next one
    {
        TfRowObjManual first(f.row(1), {});
        EXPECT_FALSE(first.sbPreviousLine->isEnabled());
        EXPECT_TRUE(first.sbNextLine->isEnabled());
        TfRowObjManual last(f.row(3), {});
        EXPECT_TRUE(last.sbPreviousLine->isEnabled());
        EXPECT_FALSE(last.sbNextLine->isEnabled());
        last.show();
        last.Memo1->setFocus();
        // page down on the last row does nothing
        pressKey(last.Memo1, Qt::Key_PageDown);
        EXPECT_TRUE(last.isVisible());
        last.reject();
    }
    // a walk as the grid does it: next from row 1, next from row 2, previous from row 3
    int row = 1;
    std::vector<int> visited;
    const std::vector<int> keys = {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, 0};
    for (int key : keys) {
        visited.push_back(row);
        auto dlg = CreateRowDialog(f.row(row), {});
        dlg->show();
        dlg->Memo1->setPlainText(u"besucht %1"_s.arg(row));
        if (key)
            pressKey(dlg->Memo1, key);
        else
            TestSupport::click(dlg.get(), u"btOK"_s);
        EXPECT_FALSE(dlg->isVisible());
        const int code = dlg->ResultCode();
        if (code == rdNext)
            ++row;
        else if (code == rdPrevious)
            --row;
        else
            EXPECT_EQ(code, rdSaved);
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(f.row(1).Caption(), u"besucht 1"_s);
    EXPECT_EQ(f.row(3).Caption(), u"besucht 3"_s);
    // the cancel button changes nothing
    TfRowObjManual dlg(f.row(1), {});
    dlg.show();
    dlg.Memo1->setPlainText(u"verworfen"_s);
    TestSupport::click(&dlg, u"BitBtn1"_s);
    EXPECT_EQ(dlg.ResultCode(), rdCancelled);
    EXPECT_EQ(f.row(1).Caption(), u"besucht 1"_s);
}

TEST_F(RowDialogTest, PageDownThroughUnchangedRowsKeepsTheirValuesComputed)
{
    GridFixture f{ptAccount, ptWZ, ptAccount};
    f.row(1).SetAccounts(u"[5] 100 - 200; "_s);
    f.row(2).SetAccounts(u"[1] 4711; "_s);
    for (int r : {1, 2}) {
        SCOPED_TRACE(r);
        MarkExecuted(f.row(r), true);
        // the caption alone changes nothing the values come from
        auto untouched = CreateRowDialog(f.row(r), {});
        untouched->show();
        untouched->Memo1->setPlainText(u"Neu %1"_s.arg(r));
        pressKey(untouched->Memo1, Qt::Key_PageDown);
        EXPECT_EQ(untouched->ResultCode(), rdNext);
        EXPECT_EQ(f.row(r).Caption(), u"Neu %1"_s.arg(r));
        EXPECT_TRUE(f.row(r).Executed());
        // a changed sign is computed again
        auto changed = CreateRowDialog(f.row(r), {});
        changed->show();
        child<QCheckBox>(changed.get(), u"cbChangeSign"_s)->setChecked(true);
        pressKey(changed->Memo1, Qt::Key_PageDown);
        EXPECT_EQ(changed->ResultCode(), rdNext);
        EXPECT_FALSE(f.row(r).Executed());
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(RowDialogTest, UntouchedRangeListLeavesAccountsAsItWas)
{
    GridFixture f{ptAccount};
    // a text with its own spacing that the list would write differently
    const QString stored = u"[5] +100 - 200; -300;"_s;
    f.row(1).SetAccounts(stored);
    TfRowObjAccounts dlg(f.row(1), {});
    dlg.show();
    dlg.Memo1->setPlainText(u"Neu"_s);
    child<QCheckBox>(&dlg, u"cbChangeSign"_s)->setChecked(true);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_EQ(f.row(1).Accounts(), stored);
    EXPECT_EQ(f.row(1).Caption(), u"Neu"_s);
    EXPECT_TRUE(f.row(1).ChangeSign());

    // choosing another sign button re-signs every range
    TfRowObjAccounts again(f.row(1), {});
    again.show();
    TestSupport::click(&again, u"rbNegative"_s);
    TestSupport::click(&again, u"btOK"_s);
    EXPECT_EQ(f.row(1).Accounts(), u"-300; [5] -100 - 200; "_s);
    EXPECT_EQ(f.row(1).PanelShowOn(), atNegative);
}

TEST_F(RowDialogTest, AShowOnChosenAloneSignsTheRangesThroughTheFile)
{
    RegisterBalancePanelClasses();
    const QString folder = TestSupport::FreshDir(u"zeilen-vorzeichen"_s);
    for (TRowType kind : {ptAccount, ptKST, ptWZ, ptKOA}) {
        SCOPED_TRACE(int(kind));
        GridFixture f{kind};
        f.row(1).SetAccounts(u"[1] 8000 - 8999"_s);
        auto dlg = CreateRowDialog(f.row(1), {});
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        TestSupport::click(dlg.get(), u"rbPositive"_s);
        TestSupport::click(dlg.get(), u"btOK"_s);
        ASSERT_EQ(dlg->ResultCode(), rdSaved);
        EXPECT_EQ(f.row(1).PanelShowOn(), atPositive);
        EXPECT_EQ(f.row(1).Accounts(), u"[1] +8000 - 8999; "_s);

        const QString file = QDir(folder).absoluteFilePath(u"zeile%1.bpr"_s.arg(int(kind)));
        f.grid.SaveToFile(file);
        TBalanceGrid reopened;
        reopened.LoadFromFile(file);
        const TRowObject &row = *reopened.GetRowObject(1);
        EXPECT_EQ(row.Accounts(), f.row(1).Accounts());
        ASSERT_EQ(row.AccountList().Count(), 1);
        EXPECT_EQ(row.AccountList().Items(0)->EvaluationType, atPositive);
    }
}

TEST_F(RowDialogTest, InsertedRangeWithoutToIsSingleAccount)
{
    GridFixture f{ptAccount};
    TfRowObjAccounts dlg(f.row(1), {});
    dlg.show();
    TestSupport::DialogScript script({[](QDialog *entry) {
        typeInto(entry, u"Edit1"_s, u"3"_s);
        typeInto(entry, u"Edit2"_s, kLedgerAccount);
        TestSupport::click(entry, u"btOK"_s);
    }});
    TestSupport::click(&dlg, u"sbInsert"_s);
    auto *list = child<QTreeWidget>(&dlg, u"DBListViewPreload1"_s);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"3"_s);
    EXPECT_TRUE(list->topLevelItem(0)->text(2).isEmpty());
    TestSupport::click(&dlg, u"btOK"_s);
    ASSERT_EQ(f.row(1).AccountList().Count(), 1);
    const TAccountListItem &range = *f.row(1).AccountList().Items(0);
    EXPECT_EQ(range.CompanyNumber, 3);
    EXPECT_EQ(range.AccountTo, range.AccountFrom);
    EXPECT_EQ(script.Seen(), QStringList{u"TfKonteneingabe"_s});
}

TEST_F(RowDialogTest, RangeEntryRefusesWhatIsNoRange)
{
    struct Case
    {
        const char *what;
        QString company, from, to;
        bool accepted;
    };
    // set as text (as a paste would), so that OK has to read every field itself
    const std::vector<Case> cases = {
        {"plain range", u"0"_s, kLedgerAccount, u"1500"_s, true},
        {"empty to", u"0"_s, kLedgerAccount, QString(), true},
        {"ledger to personal", u"0"_s, kLedgerAccount, kPersonalAccount, false},
        {"junk company", u"abc"_s, kLedgerAccount, QString(), false},
        {"company beyond 32 bits", kHugeNumber, kLedgerAccount, QString(), false},
        {"negative company", u"-1"_s, kLedgerAccount, QString(), false},
        {"junk from", u"0"_s, u"12a"_s, QString(), false},
        {"from beyond 32 bits", u"0"_s, kHugeNumber, QString(), false},
        {"empty from", u"0"_s, QString(), QString(), false},
        {"junk to", u"0"_s, kLedgerAccount, u"x"_s, false},
        {"to beyond 32 bits", u"0"_s, kLedgerAccount, kHugeNumber, false},
        {"two points", u"0"_s, u"1.2.3"_s, QString(), false},
    };
    for (const Case &c : cases) {
        TestSupport::Responder().Reset();
        TfKonteneingabe dlg(nullptr, TfKonteneingabe::ekAccounts);
        dlg.show();
        dlg.Edit1->setText(c.company);
        dlg.Edit2->setText(c.from);
        dlg.Edit3->setText(c.to);
        EXPECT_NO_THROW(TestSupport::click(&dlg, u"btOK"_s)) << c.what;
        EXPECT_EQ(!dlg.isVisible(), c.accepted) << c.what;
        EXPECT_EQ(messages().isEmpty(), c.accepted) << c.what;
        dlg.reject();
    }
    TestSupport::Responder().Reset();
    TfKonteneingabe mixed(nullptr, TfKonteneingabe::ekAccounts);
    mixed.show();
    mixed.Edit2->setText(kLedgerAccount);
    mixed.Edit3->setText(kPersonalAccount);
    TestSupport::click(&mixed, u"btOK"_s);
    // the refusal names both ends and their kinds
    EXPECT_EQ(messages(),
              QStringList{u"Es ist nicht zulässig unterschiedliche Satzarten zu mischen!\n"
                          u"Konto \"1400.0\" hat die Satzart 0, bis \"10000.1\" die Satzart 1."_s});
    EXPECT_TRUE(mixed.Edit3->styleSheet().contains(u"yellow"_s));
}

// Typed key by key as a user types them: a number is read as every account field of the
// suite reads it, its kind after the point and, without the point, its last digit ("8000"
// is 800.0, "80000" 8000.0), and leaving the field shows it so; a comma serves as the
// point. Both ends of other kinds are refused naming both and their kinds. The same reading
// in every entry of this form: value lines and cost centres.
TEST_F(RowDialogTest, TypedNumbersEndWithTheirKind)
{
    struct Case
    {
        TfKonteneingabe::TEntryKind kind;
        QString from, to;
        QString fromShown, toShown;
        int accountFrom, accountTo;
    };
    const Case cases[] = {
        {TfKonteneingabe::ekAccounts, u"8000"_s, u"8990"_s, u"800.0"_s, u"899.0"_s, 800, 899},
        {TfKonteneingabe::ekAccounts, u"80000"_s, u"89990"_s, u"8000.0"_s, u"8999.0"_s, 8000, 8999},
        {TfKonteneingabe::ekAccounts, u"4"_s, QString(), u"4.0"_s, QString(), 4, -1},
        {TfKonteneingabe::ekAccounts, u"8000.0"_s, u"8999,0"_s, u"8000.0"_s, u"8999.0"_s, 8000,
         8999},
        {TfKonteneingabe::ekAccounts, u"100001"_s, u"19999.1"_s, u"10000.1"_s, u"19999.1"_s,
         100010000, 100019999},
        {TfKonteneingabe::ekAccounts, u"123456789"_s, QString(), u"12345678.9"_s, QString(),
         912345678, -1},
        {TfKonteneingabe::ekWZ, u"1200"_s, u"1300"_s, u"120.0"_s, u"130.0"_s, 120, 130},
        {TfKonteneingabe::ekKST, u"20000"_s, u"2000.1"_s, u"2000.0"_s, u"2000.1"_s, 2000, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + u" - "_s + c.to).toStdString());
        TestSupport::Responder().Reset();
        TfKonteneingabe dlg(nullptr, c.kind);
        dlg.show();
        typeInto(dlg.Edit2, c.from);
        TestSupport::leave(&dlg, u"Edit2"_s);
        typeInto(dlg.Edit3, c.to);
        TestSupport::leave(&dlg, u"Edit3"_s);
        EXPECT_EQ(dlg.Edit2->text(), c.fromShown);
        EXPECT_EQ(dlg.Edit3->text(), c.toShown);
        EXPECT_EQ(TestSupport::Responder().beeps, 0);
        TestSupport::click(&dlg, u"btOK"_s);
        if (c.accountTo == -2) {
            // of two kinds: refused, both ends named
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(messages(),
                      QStringList{u"Es ist nicht zulässig unterschiedliche Satzarten zu mischen!\n"
                                  u"Kostenstelle \"2000.0\" hat die Satzart 0, bis \"2000.1\" "
                                  u"die Satzart 1."_s});
            dlg.reject();
            continue;
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.AccountFrom(), c.accountFrom);
        EXPECT_EQ(dlg.AccountTo(), c.accountTo);
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    }
    // more digits than the number and its kind have places: refused, not read as another
    TestSupport::Responder().Reset();
    TfKonteneingabe dlg(nullptr, TfKonteneingabe::ekAccounts);
    dlg.show();
    dlg.Edit2->setText(u"1234567890"_s);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(messages().size(), 1);
    dlg.reject();
}

// Return walks the range entry's fields as the suite's keyboard navigation does ("8000" and
// Return in "Konto" goes on to "bis", the dialog stays open) and confirms from the last
// field: the sign choice of an account range, "bis" of a cost-centre or value-line range.
// On a button it presses that one.
TEST_F(RowDialogTest, ReturnWalksTheRangeEntryAndConfirmsFromTheLastField)
{
    const struct
    {
        TfKonteneingabe::TEntryKind kind;
        QStringList walk; // the fields Return walks through before it confirms
    } cases[] = {
        {TfKonteneingabe::ekAccounts, {u"Edit1"_s, u"Edit2"_s, u"Edit3"_s, u"rbAlways"_s}},
        {TfKonteneingabe::ekKST, {u"Edit1"_s, u"Edit2"_s, u"Edit3"_s}},
        {TfKonteneingabe::ekWZ, {u"Edit1"_s, u"Edit2"_s, u"Edit3"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        TfKonteneingabe dlg(nullptr, c.kind);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        typeInto(dlg.Edit1, u"2"_s);
        typeInto(dlg.Edit2, u"8000"_s);
        typeInto(dlg.Edit3, u"8990"_s);
        dlg.Edit1->setFocus();
        for (qsizetype i = 0; i < c.walk.size(); ++i) {
            SCOPED_TRACE(c.walk[i].toStdString());
            ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(&dlg, c.walk[i]));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(dlg.isVisible(), i + 1 < c.walk.size());
        }
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Company(), 2);
        EXPECT_EQ(dlg.AccountFrom(), 800);
        EXPECT_EQ(dlg.AccountTo(), 899);
        EXPECT_EQ(dlg.Edit2->text(), u"800.0"_s);
    }
    // on a button Return presses that one
    const struct
    {
        QString button;
        int result;
    } buttons[] = {{u"btOK"_s, QDialog::Accepted}, {u"BitBtn1"_s, QDialog::Rejected}};
    for (const auto &b : buttons) {
        TfKonteneingabe dlg(nullptr, TfKonteneingabe::ekAccounts);
        dlg.show();
        typeInto(dlg.Edit2, u"8000"_s);
        pressKey(child<QWidget>(&dlg, b.button), Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible()) << b.button.toStdString();
        EXPECT_EQ(dlg.result(), b.result) << b.button.toStdString();
    }
}

// The cost centre of a cost-type row is read as every account field reads it: "47111" is
// the cost centre 4711.1; "4711" would be 471.1, which the cost centres do not hold.
TEST_F(RowDialogTest, CostTypeRowReadsATypedCostCentreWithItsKindLast)
{
    CostObjectCache().Clear();
    auto item = std::make_unique<TKSTListItem>();
    item->Firmennummer = 1;
    item->KST = 100004711;
    item->Bezeichnung = u"Fuhrpark"_s;
    CostObjectCache().Add(std::move(item));
    CostObjectCache().SortList();
    const auto clear = qScopeGuard([] { CostObjectCache().Clear(); });
    GridFixture f{ptKOA};
    TfRowObjKOA dlg(f.row(1), {});
    dlg.show();
    typeInto(dlg.edKST, u"47111"_s);
    EXPECT_EQ(dlg.pnlKST->text(), u" 4711.1 Fuhrpark"_s);
    TestSupport::leave(&dlg, u"edKST"_s);
    EXPECT_EQ(dlg.edKST->text(), u"4711.1"_s);
    EXPECT_EQ(dlg.pnlKST->text(), u" Fuhrpark"_s);
    EXPECT_EQ(TestSupport::Responder().beeps, 0);
    // the name goes into the caption with its number
    TestSupport::click(&dlg, u"pnlKST"_s);
    EXPECT_EQ(dlg.Memo1->toPlainText(), u"4711.1 Fuhrpark"_s);
    dlg.edKST->clear();
    typeInto(dlg.edKST, u"4711"_s);
    EXPECT_EQ(dlg.pnlKST->text(), u" 471.1 existiert nicht"_s);
    dlg.reject();
}

// The lists the host has read: a small chart of company 1, its cost centres and value lines.
class ReadListsFixture
{
public:
    ReadListsFixture()
    {
        // no database: the names come from what was read
        DoneKontenstamm32();
        for (const auto &[account, name] :
             {std::pair{493, u"Kasse"_s}, std::pair{4930, u"Bürobedarf"_s},
              std::pair{100010000, u"Brenner GmbH"_s}}) {
            auto item = std::make_unique<TKontenListItem>();
            item->Firmennummer = 1;
            item->Kontonummer = account;
            item->Bezeichnung = name;
            SachkontenCache().Add(std::move(item));
        }
        SachkontenCache().FirmennummerVon = 0;
        SachkontenCache().FirmennummerBis = 999;
        add(CostObjectCache(), 100004711, u"Fuhrpark"_s);
        add(ValueLineCache(), 120, u"Material"_s);
    }
    ~ReadListsFixture()
    {
        DoneKontenstamm32();
        CostObjectCache().Clear();
        ValueLineCache().Clear();
    }

private:
    static void add(TKSTList &List, int Number, const QString &Name)
    {
        auto item = std::make_unique<TKSTListItem>();
        item->Firmennummer = 1;
        item->KST = Number;
        item->Bezeichnung = Name;
        List.Add(std::move(item));
        List.SortList();
    }
};

// Every field of the balance host where an account, cost centre or value line is typed
// reads it one way ("49300" is 4930.0, "8000" is 800.0) and shows at once, before the form
// is confirmed, what it read with its name or that it does not exist; once left, the field
// holds the number in its own form and the name stands alone.
TEST_F(RowDialogTest, EveryAccountFieldShowsWhatItReadAtOnce)
{
    ReadListsFixture lists;
    GridFixture f{ptKOA};
    struct TField
    {
        std::unique_ptr<QDialog> dialog;
        QLineEdit *edit = nullptr;
        std::function<QString()> shown;
    };
    const auto range = [](TfKonteneingabe::TEntryKind Kind, bool To) {
        auto dlg = std::make_unique<TfKonteneingabe>(nullptr, Kind);
        TField field{nullptr, To ? dlg->Edit3 : dlg->Edit2, nullptr};
        QLabel *echo = To ? dlg->lbToEcho : dlg->lbFromEcho;
        field.shown = [echo] { return echo->text(); };
        field.dialog = std::move(dlg);
        return field;
    };
    const struct
    {
        const char *what;
        std::function<TField()> make;
        QString typed, shown, left, leftShown;
    } cases[] = {
        {"Konto", [&] { return range(TfKonteneingabe::ekAccounts, false); }, u"49300"_s,
         u"4930.0 Bürobedarf"_s, u"4930.0"_s, u"Bürobedarf"_s},
        {"Konto bis", [&] { return range(TfKonteneingabe::ekAccounts, true); }, u"4930"_s,
         u"493.0 Kasse"_s, u"493.0"_s, u"Kasse"_s},
        {"Konto, not in the chart", [&] { return range(TfKonteneingabe::ekAccounts, false); },
         u"8000"_s, u"800.0 existiert nicht"_s, u"800.0"_s, u"existiert nicht"_s},
        {"Konto, a debtor", [&] { return range(TfKonteneingabe::ekAccounts, true); }, u"10000,1"_s,
         u"10000.1 Brenner GmbH"_s, u"10000.1"_s, u"Brenner GmbH"_s},
        {"Kostenstelle", [&] { return range(TfKonteneingabe::ekKST, false); }, u"47111"_s,
         u"4711.1 Fuhrpark"_s, u"4711.1"_s, u"Fuhrpark"_s},
        {"Wertzeile bis", [&] { return range(TfKonteneingabe::ekWZ, true); }, u"1200"_s,
         u"120.0 Material"_s, u"120.0"_s, u"Material"_s},
        {"Wertzeile, none", [&] { return range(TfKonteneingabe::ekWZ, false); }, u"120"_s,
         u"12.0 existiert nicht"_s, u"12.0"_s, u"existiert nicht"_s},
        {"KST of a cost-type row",
         [&] {
             auto dlg = std::make_unique<TfRowObjKOA>(f.row(1), QPoint());
             TField field{nullptr, dlg->edKST, nullptr};
             QPushButton *name = dlg->pnlKST;
             field.shown = [name] { return name->text().trimmed(); };
             field.dialog = std::move(dlg);
             return field;
         },
         u"47111"_s, u"4711.1 Fuhrpark"_s, u"4711.1"_s, u"Fuhrpark"_s},
        {"Konto suchen",
         [&] {
             auto dlg = std::make_unique<TfAccountQuery>(u"Konto suchen"_s, 0, -1);
             TField field{nullptr, child<QLineEdit>(dlg.get(), u"edAccount"_s), nullptr};
             QLabel *echo = child<QLabel>(dlg.get(), u"lbAccountEcho"_s);
             field.shown = [echo] { return echo->text(); };
             field.dialog = std::move(dlg);
             return field;
         },
         u"49300"_s, u"4930.0 Bürobedarf"_s, u"4930.0"_s, u"Bürobedarf"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TField field = c.make();
        ASSERT_NE(field.edit, nullptr);
        field.dialog->show();
        field.edit->setFocus();
        typeInto(field.edit, c.typed);
        // at once, before the field is left or the form confirmed
        EXPECT_EQ(field.shown(), c.shown);
        TestSupport::leave(field.dialog.get(), field.edit->objectName());
        EXPECT_EQ(field.edit->text(), c.left);
        EXPECT_EQ(field.shown(), c.leftShown);
        field.dialog->reject();
    }
}

// The formula row's variables name each row with its caption; the name goes into the formula.
TEST_F(RowDialogTest, TheFormulaRowListsTheRowsNamesWithTheirCaptions)
{
    GridFixture f{ptCalc, ptAccount, ptSum};
    f.row(2).SetPanelName(u"Z1"_s);
    f.row(2).SetCaption(u"Umsatzerlöse"_s);
    f.row(3).SetPanelName(u"Z2"_s);
    f.row(3).SetCaption(u"Summe\nErlöse"_s);
    TfRowObjCalc dlg(f.row(1), {});
    dlg.show();
    const QStringList shown = TestSupport::entries(dlg.cbZeilennamen);
    EXPECT_TRUE(shown.contains(u"Z1 – Umsatzerlöse"_s)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(u"Z2 – Summe Erlöse"_s)) << shown.join(u'|').toStdString();
    dlg.cbZeilennamen->setCurrentIndex(int(shown.indexOf(u"Z2 – Summe Erlöse"_s)));
    dlg.memFunc->clear();
    TestSupport::click(&dlg, u"sbInsertName"_s);
    EXPECT_EQ(dlg.memFunc->toPlainText(), u"{Z2}"_s);
    dlg.reject();
}

TEST_F(RowDialogTest, TypedJunkIsClearedWithABeep)
{
    TfKonteneingabe dlg(nullptr, TfKonteneingabe::ekWZ);
    dlg.show();
    EXPECT_FALSE(dlg.rbAlways->isVisibleTo(&dlg));
    typeInto(dlg.Edit1, u"12x"_s);
    EXPECT_TRUE(dlg.Edit1->text().isEmpty());
    typeInto(dlg.Edit2, u"14,"_s);
    // the comma waits for its group digit
    EXPECT_EQ(dlg.Edit2->text(), u"14,"_s);
    typeInto(dlg.Edit3, kHugeNumber);
    EXPECT_LT(dlg.Edit3->text().size(), kHugeNumber.size());
    EXPECT_GE(TestSupport::Responder().beeps, 2);
}

TEST_F(RowDialogTest, TextRowKeepsItsKindUnlessAButtonWasChosen)
{
    GridFixture f{ptConst, ptKelboStat, ptCenter};
    for (int r : {1, 2}) {
        const TRowType kind = f.row(r).PanelType();
        TfRowObjText dlg(f.row(r), {});
        dlg.show();
        TestSupport::click(&dlg, u"btOK"_s);
        EXPECT_EQ(f.row(r).PanelType(), kind);
    }
    TfRowObjText chosen(f.row(1), {});
    chosen.show();
    TestSupport::click(&chosen, u"rbRightCol"_s);
    TestSupport::click(&chosen, u"btOK"_s);
    EXPECT_EQ(f.row(1).PanelType(), ptRight);
    // a heading row shows its kind and takes the checked one
    TfRowObjText heading(f.row(3), {});
    EXPECT_TRUE(heading.rbCenterPage->isChecked());
    heading.show();
    TestSupport::click(&heading, u"rbLeftCol"_s);
    TestSupport::click(&heading, u"btOK"_s);
    EXPECT_EQ(f.row(3).PanelType(), ptLeft);
}

TEST_F(RowDialogTest, CalcRowAsksBeforeSavingAFaultyFormula)
{
    GridFixture f{ptCalc, ptManual};
    f.row(2).SetPanelName(u"Umsatz"_s);
    TfRowObjCalc dlg(f.row(1), {});
    dlg.show();
    // the row's name with its caption
    EXPECT_TRUE(TestSupport::entries(dlg.cbZeilennamen).contains(u"Umsatz – Zeile 2"_s));
    dlg.memFunc->setPlainText(u"1 + * 2"_s);
    TestSupport::Responder().answers = {mrNo};
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.memTestResult->toPlainText().startsWith(u"Fehler: "_s));
    dlg.memFunc->setPlainText(u"{Umsatz} * 2"_s);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(f.row(1).Accounts(), u"{Umsatz} * 2"_s);
}

TEST_F(RowDialogTest, FormulaMemoClosesTheBracketBehindTheCaret)
{
    GridFixture f{ptCalc};
    TfRowObjCalc dlg(f.row(1), {});
    dlg.show();
    dlg.memFunc->setPlainText(u"SUMME"_s);
    dlg.memFunc->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_ParenLeft, Qt::ShiftModifier, u"("_s);
    QApplication::sendEvent(dlg.memFunc, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_ParenLeft, Qt::ShiftModifier, u"("_s);
    QApplication::sendEvent(dlg.memFunc, &release);
    EXPECT_EQ(dlg.memFunc->toPlainText(), u"SUMME()"_s);
    EXPECT_EQ(dlg.memFunc->textCursor().position(), 6);
}

TEST_F(RowDialogTest, CostTypeRowKeepsAnUnknownCostCentreAsTyped)
{
    GridFixture f{ptKOA};
    f.row(1).SetUseDataField(1 + 256 * 2);
    TfRowObjKOA dlg(f.row(1), {});
    dlg.show();
    EXPECT_EQ(dlg.cbUseData->currentIndex(), 1);
    EXPECT_EQ(dlg.cbFixProp->currentIndex(), 2);
    dlg.edKST->setText(u"4711x"_s);
    TestSupport::choose(dlg.cbFixProp, 1);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(f.row(1).Accounts2(), u"4711x"_s);
    EXPECT_EQ(f.row(1).UseDataField(), 1 + 256);
}

TEST_F(RowDialogTest, SumSwitchesAreLockedWhileTheRowIsExpanded)
{
    GridFixture f{ptSum};
    // expanded as a report file brings it (setting it on a live row would expand the row)
    f.row(1).Reading = true;
    f.row(1).SetExpanded(true);
    f.row(1).Reading = false;
    ASSERT_TRUE(f.row(1).Expanded());
    TfRowObjSum dlg(f.row(1), {});
    EXPECT_FALSE(dlg.cbSumSameLevel->isEnabled());
    EXPECT_FALSE(dlg.cbSumDown->isEnabled());
}

TEST_F(RowDialogTest, GridWalksTheRowsThroughTheInstalledDialogs)
{
    GridFixture f{ptManual, ptFF, ptSum, ptManual};
    QList<QPoint> asked;
    // the dialogs as the host window opens them, at the row's marker cell
    TestHost(f.grid).RowEditor = [&asked](TRowObject &row, int ARow) {
        asked << QPoint(0, ARow);
        return EditRowObject(row, QPoint(10, 20 * ARow));
    };
    const auto pageDown = [](const QString &caption) {
        return [caption](QDialog *dlg) {
            child<QPlainTextEdit>(dlg, u"Memo1"_s)->setPlainText(caption);
            pressKey(child<QPlainTextEdit>(dlg, u"Memo1"_s), Qt::Key_PageDown);
        };
    };
    // row 1 on to the next (the page break is passed over), row 3 on, row 4 back, row 3 OK
    TestSupport::DialogScript script(
        {pageDown(u"eins"_s), pageDown(u"drei"_s),
         [](QDialog *dlg) { pressKey(child<QPlainTextEdit>(dlg, u"Memo1"_s), Qt::Key_PageUp); },
         [](QDialog *dlg) { TestSupport::click(dlg, u"btOK"_s); }});
    f.grid.EditRow(1);
    EXPECT_EQ(script.Seen(), (QStringList{u"TfRowObjManual"_s, u"TfRowObjSum"_s,
                                          u"TfRowObjManual"_s, u"TfRowObjSum"_s}));
    EXPECT_EQ(asked, (QList<QPoint>{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 3}}));
    EXPECT_EQ(f.row(1).Caption(), u"eins"_s);
    EXPECT_EQ(f.row(3).Caption(), u"drei"_s);
    EXPECT_TRUE(f.grid.Changed());
}
