// The column editor dialogs: periods as stored (relative ones as "relativ" and an
// offset), the value-line selection key and its closing-entries switch, the range list,
// the formula test, and the refusal of fields that cannot be read, driven by the
// controls' names.
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/ufColObjCalc.h"
#include "balancepanel/forms/ufColObjHeadline.h"
#include "balancepanel/forms/ufRowObjAccounts.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QDate>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;
using TestSupport::typeInto;

namespace {

// Twenty digits exceed 64 bits as well, so the conversion itself fails and the dialogs have to
// notice that instead of storing a shortened number.
const QString kBeyond32Bits = u"99999999999999999999"_s;

// Each test gets a grid with base period December 2025, the seeded suite database and its company
// list, with branch logic off. Tests put in the columns they need, open a dialog on one and
// compare what the column holds after OK.
class ColumnDialogTest : public testing::Test
{
protected:
    // The suite's companies: the company lists and the branch logic read them.
    void SetUp() override
    {
        TestSupport::Responder().Reset();
        grid.EndLoading();
        // A period is year * 100 + month, so 202512 is December 2025, the period relative ones
        // count from.
        grid.SetBasisPeriode(202512);
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
        setBranchLogic(false);
    }
    // The company list was set up on this fixture's database, so it is released here, before the
    // members are destroyed.
    void TearDown() override { DoneFirmen32(); }

    // Clears the flag everywhere and then sets it for the last company alone, so switching it on
    // leaves exactly one company with branch logic and switching it off none. The list must not be
    // empty, or the last index would be -1.
    void setBranchLogic(bool on)
    {
        TFirmenList *companies = GetCompanies();
        for (int i = 0; i < companies->Count(); ++i)
            companies->Items(i)->Filiallogik = false;
        companies->Items(companies->Count() - 1)->Filiallogik = on;
    }

    // Widens the grid when c lies beyond it but never narrows it. The grid owns the column. A
    // second call for the same c replaces the column there, so the earlier pointer, and a dialog
    // opened on it, must not be used afterwards.
    template <typename T> T *addColumn(int c)
    {
        if (grid.ColCount() <= c)
            grid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&grid, c);
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        return raw;
    }
    QStringList messages() const { return TestSupport::Responder().Texts(); }

    // Members are destroyed in reverse order, so the grid and the engine go before the database
    // they may still use. Keep this order.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TBalanceGrid grid;
};

// Puts the text into the edit part as typing would, without choosing a list entry, so texts that
// are not in the list can be entered too. It needs an editable combo box.
void setComboText(QComboBox *combo, const QString &text)
{
    combo->setEditText(text);
}

} // namespace

TEST_F(ColumnDialogTest, EveryKindOpensItsDialog)
{
    addColumn<TColObjHeadline>(0);
    addColumn<TColObjRange>(1);
    addColumn<TColObjPlan>(2);
    addColumn<TColObjKST>(3);
    addColumn<TColObjWZ>(4);
    addColumn<TColObjManual>(5);
    addColumn<TColObjCalc>(6);
    addColumn<TColObjCalc2>(7);
    addColumn<TColObjPercent>(8);
    addColumn<TColObjLine>(9);
    addColumn<TColObjFF>(10);
    // The names follow the column numbers. The two calculating kinds are easily confused:
    // TColObjCalc opens fColObjCalcTriv, and fColObjCalc belongs to TColObjCalc2.
    const QStringList names = {u"fColObjHeadline"_s, u"fColObjRange"_s, u"fColObjPlan"_s,
                               u"fColObjKST"_s,      u"fColObjWZ"_s,    u"fColObjManual"_s,
                               u"fColObjCalcTriv"_s, u"fColObjCalc"_s,  u"fColObjPercent"_s};
    for (int c = 0; c < names.size(); ++c) {
        auto dlg = CreateColumnDialog(*grid.GetColObject(c), {20, 20});
        ASSERT_NE(dlg, nullptr) << c;
        EXPECT_EQ(dlg->objectName(), names[c]);
        dlg->show();
        dlg->reject();
    }
    // Line and FF columns have nothing to edit, and the null pointer says so; a caller has to
    // check for it.
    EXPECT_EQ(CreateColumnDialog(*grid.GetColObject(9), {}), nullptr);
    EXPECT_EQ(CreateColumnDialog(*grid.GetColObject(10), {}), nullptr);
    // The report type takes part in the choice: the same range column gets another dialog once the
    // report is of type repPWstat.
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ReportType = repPWstat; });
    EXPECT_EQ(CreateColumnDialog(*grid.GetColObject(1), {})->objectName(), u"fColObjRange_PW"_s);
}

// A negative number is an offset from the base period and any such value must pass through the
// dialog unresolved. -1 is shown as "relativ" and "-1" and must come back as -1, not as 202511. An
// absolute 202503 is split into year 2025 and month 3, without a leading zero.
TEST_F(ColumnDialogTest, RelativePeriodIsShownAndKept)
{
    auto *column = addColumn<TColObjRange>(1);
    column->SetPeriodFrom(-1);
    column->SetPeriodTo(202503);
    TfColObjRange dlg(*column, {});
    dlg.show();
    EXPECT_EQ(dlg.cbYearFrom->currentText(), u"relativ"_s);
    EXPECT_EQ(dlg.cbMonthFrom->currentText(), u"-1"_s);
    EXPECT_EQ(dlg.cbYearTo->currentText(), u"2025"_s);
    EXPECT_EQ(dlg.cbMonthTo->currentText(), u"3"_s);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(column->PeriodFromRaw(), -1);
    EXPECT_EQ(column->PeriodToRaw(), 202503);
    // a relative period is entered as "relativ" and a signed offset
    TfColObjRange again(*column, {});
    again.show();
    setComboText(again.cbYearTo, u"relativ"_s);
    setComboText(again.cbMonthTo, u"-13"_s);
    TestSupport::click(&again, u"btOK"_s);
    // The offset is not bound to one year: -13 reaches back more than twelve months and is stored
    // as it is.
    EXPECT_EQ(column->PeriodToRaw(), -13);
    EXPECT_TRUE(messages().isEmpty());
}

// "relativ" closes the list, so the latest year is the last but one entry.
TEST_F(ColumnDialogTest, YearListRunsFiveYearsAhead)
{
    const QStringList years = PeriodYearItems();
    EXPECT_EQ(years.first(), u"1992"_s);
    EXPECT_EQ(years.at(years.size() - 2), QString::number(ToQDate(Now()).year() + 5));
    EXPECT_EQ(years.last(), u"relativ"_s);
}

TEST_F(ColumnDialogTest, YearListRunsFiveYearsAheadOfThePlatformClock)
{
    // A fixed clock proves that the list follows the platform's time and not the system's: 2031 +
    // 5 = 2036. The provider is taken out again right after the call, so that later tests see the
    // real time.
    SetNowProvider([] { return EncodeDate(2031, 12, 31); });
    const QStringList years = PeriodYearItems();
    SetNowProvider({});
    EXPECT_EQ(years.at(years.size() - 2), u"2036"_s);
}

// The three lists make one decimal key: the index of cbVerdichtet counts hundreds, that of
// cbIstSollPlan tens and that of cbFixProp units. Index 2 in the middle list alone gives 20;
// indexes 1, 1 and 2 give 112.
TEST_F(ColumnDialogTest, PlanClearsClosingEntriesAndKeyPartsMakeTheKey)
{
    for (bool kst : {false, true}) {
        // The cast gives both branches one type, which the conditional operator requires. The rest
        // of the loop then treats the two kinds alike.
        TColObjValueLines *column = kst ? static_cast<TColObjValueLines *>(addColumn<TColObjKST>(1))
                                        : addColumn<TColObjWZ>(1);
        column->SetAbschluss(true);
        column->SetWZZuordnung(0);
        auto dlg = CreateColumnDialog(*column, {});
        dlg->show();
        auto *abschluss = child<QCheckBox>(dlg.get(), u"cbAbschluss"_s);
        EXPECT_TRUE(abschluss->isEnabled());
        EXPECT_TRUE(abschluss->isChecked());
        // Choosing the plan entry locks the closing entries switch, and OK has to store it as off
        // although the column had it on.
        TestSupport::choose(child<QComboBox>(dlg.get(), u"cbIstSollPlan"_s), 2);
        EXPECT_FALSE(abschluss->isEnabled());
        TestSupport::click(dlg.get(), u"btOK"_s);
        EXPECT_FALSE(column->Abschluss());
        EXPECT_EQ(column->WZZuordnung(), 20);

        // The second dialog starts from the key 20 just stored, so it also shows that old digits
        // are replaced and not added to.
        auto keyDlg = CreateColumnDialog(*column, {});
        keyDlg->show();
        TestSupport::choose(child<QComboBox>(keyDlg.get(), u"cbVerdichtet"_s), 1);  // mit Verdicht.
        TestSupport::choose(child<QComboBox>(keyDlg.get(), u"cbIstSollPlan"_s), 1); // Soll-
        TestSupport::choose(child<QComboBox>(keyDlg.get(), u"cbFixProp"_s), 2);     // Prop.-
        TestSupport::click(keyDlg.get(), u"btOK"_s);
        EXPECT_EQ(column->WZZuordnung(), 112);
    }
}

// Changing another field must not rewrite the range text: the unusual blanks and the trailing
// semicolon in the stored string would vanish if the dialog always rebuilt it from its list.
TEST_F(ColumnDialogTest, RangeListOfValueLineColumn)
{
    auto *column = addColumn<TColObjWZ>(1);
    const QString stored = u"[2] +10 - 20; "_s;
    column->SetAccounts(stored);
    {
        TfColObjWZ dlg(*column, {});
        dlg.show();
        dlg.Edit1->setText(u"Umsatz"_s);
        TestSupport::click(&dlg, u"btOK"_s);
        EXPECT_EQ(column->Accounts(), stored);
    }
    // a range entered with equal ends is listed with an empty "to"
    TfColObjWZ dlg(*column, {});
    dlg.show();
    // The script is set up before the click because sbInsert opens the entry dialog modally and
    // the click returns only after it has closed.
    TestSupport::DialogScript script({[](QDialog *entry) {
        typeInto(entry, u"Edit1"_s, u"0"_s);
        typeInto(entry, u"Edit2"_s, u"5001"_s);
        typeInto(entry, u"Edit3"_s, u"5001"_s);
        TestSupport::click(entry, u"btOK"_s);
    }});
    TestSupport::click(&dlg, u"sbInsert"_s);
    auto *list = child<QTreeWidget>(&dlg, u"DBListViewPreload1"_s);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->topLevelItem(1)->text(2).isEmpty());
    EXPECT_EQ(script.Seen(), QStringList{u"TfKonteneingabe"_s});
    TestSupport::click(&dlg, u"btOK"_s);
    // The stored range and the new one: after OK the column's text has to parse back into both.
    EXPECT_EQ(column->AccountList().Count(), 2);
}

// Each unreadable field is tried in three kinds of column dialog. In each of them OK must give
// exactly one message, let no exception out and keep the dialog open for correction.
TEST_F(ColumnDialogTest, FieldsThatCannotBeReadKeepTheDialogOpen)
{
    struct Case
    {
        const char *what;
        const char *control;
        QString text;
    };
    const std::vector<Case> cases = {
        {"junk company from", "cbCompanyFrom", u"abc"_s},
        {"company to beyond 32 bits", "cbCompanyTo", kBeyond32Bits},
        {"junk month", "cbMonthFrom", u"Mai"_s},
        {"month beyond 32 bits", "cbMonthTo", kBeyond32Bits},
        {"month 99", "cbMonthTo", u"99"_s},
        {"month 0", "cbMonthFrom", u"0"_s},
        {"year beyond 32 bits", "cbYearFrom", kBeyond32Bits},
        {"junk year", "cbYearTo", u"zwanzig"_s},
        {"junk factor", "edFactor", u"1,2x"_s},
        {"empty factor", "edFactor", QString()},
    };
    for (const Case &c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            TestSupport::Responder().Reset();
            TColObjPeriodRange *column = nullptr;
            if (kind == 0)
                column = addColumn<TColObjRange>(1);
            else if (kind == 1)
                column = addColumn<TColObjPlan>(1);
            else
                column = addColumn<TColObjKST>(1);
            // These two values are the witnesses: they have to be unchanged after the refused OK.
            column->SetCompanyFrom(7);
            column->SetPeriodFrom(202501);
            auto dlg = CreateColumnDialog(*column, {});
            dlg->show();
            // Looked up as a plain widget, because the control may be a combo box or an edit field
            // and may be absent in this kind of dialog.
            QWidget *control = dlg->findChild<QWidget *>(QString::fromLatin1(c.control));
            if (!control)
                continue; // the plan column has no factor, the value lines no companies
            if (auto *combo = qobject_cast<QComboBox *>(control))
                setComboText(combo, c.text);
            else
                qobject_cast<QLineEdit *>(control)->setText(c.text);
            // An exception here would leave the click handler and run through Qt's event code, so
            // the failed conversion has to be turned into a message inside the dialog.
            EXPECT_NO_THROW(TestSupport::click(dlg.get(), u"btOK"_s)) << c.what;
            EXPECT_TRUE(dlg->isVisible()) << c.what << " " << kind;
            EXPECT_EQ(messages().size(), 1) << c.what << " " << kind;
            EXPECT_EQ(column->CompanyFrom(), 7) << c.what;
            EXPECT_EQ(column->PeriodFromRaw(), 202501) << c.what;
            dlg->reject();
        }
    }
}

TEST_F(ColumnDialogTest, AMonthOutsideOneToFifteenIsRefusedNamingTheFieldAnOffsetIsKept)
{
    auto *column = addColumn<TColObjWZ>(1);
    column->SetPeriodFrom(202601);
    column->SetPeriodTo(202601);
    auto dlg = CreateColumnDialog(*column, {});
    dlg->show();
    auto *monthTo = dlg->findChild<QComboBox *>(u"cbMonthTo"_s);
    ASSERT_NE(monthTo, nullptr);
    // Joined unchecked with the year 2026, this month would make the period 202699.
    setComboText(monthTo, u"99"_s);
    TestSupport::click(dlg.get(), u"btOK"_s);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(messages(),
              QStringList{u"Periode bis: der Monat \"99\" ist ungültig, möglich sind 1 bis 15."_s});
    EXPECT_EQ(column->PeriodToRaw(), 202601);
    // The refused text is selected, so the next keystroke replaces it.
    EXPECT_EQ(monthTo->lineEdit()->selectedText(), u"99"_s);
    // "relativ" takes an offset in the month field
    TestSupport::Responder().Reset();
    // With "relativ" as the year the range 1 to 15 no longer applies, and the same field takes -3.
    setComboText(dlg->findChild<QComboBox *>(u"cbYearTo"_s), u"relativ"_s);
    setComboText(monthTo, u"-3"_s);
    TestSupport::click(dlg.get(), u"btOK"_s);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    EXPECT_EQ(column->PeriodToRaw(), -3);
}

// A year is typed with four digits: a short one would be stored as an offset from the base
// period ("26" with month 12 as 2612); only "relativ" takes an offset.
TEST_F(ColumnDialogTest, AYearBelow1900IsRefusedNamingTheField)
{
    // The rows cover two and one digits, the last year below 1900, a negative number and five
    // digits, spread over both ends of the period so that the message has to name the right one.
    const struct
    {
        const char *control;
        QString year;
        QString field;
    } cases[] = {
        {"cbYearFrom", u"26"_s, u"von"_s},    {"cbYearTo", u"26"_s, u"bis"_s},
        {"cbYearFrom", u"0"_s, u"von"_s},     {"cbYearTo", u"1899"_s, u"bis"_s},
        {"cbYearFrom", u"-2026"_s, u"von"_s}, {"cbYearTo", u"20260"_s, u"bis"_s},
    };
    for (const auto &c : cases) {
        // Range, plan, KST and WZ columns each have their own dialog, and each has to make the
        // same check.
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message()
                         << c.control << " " << c.year.toStdString() << " " << kind);
            TestSupport::Responder().Reset();
            TColObjPeriodRange *column = nullptr;
            if (kind == 0)
                column = addColumn<TColObjRange>(1);
            else if (kind == 1)
                column = addColumn<TColObjPlan>(1);
            else if (kind == 2)
                column = addColumn<TColObjKST>(1);
            else
                column = addColumn<TColObjWZ>(1);
            column->SetPeriodFrom(202601);
            column->SetPeriodTo(202612);
            auto dlg = CreateColumnDialog(*column, {});
            dlg->show();
            auto *year = dlg->findChild<QComboBox *>(QString::fromLatin1(c.control));
            ASSERT_NE(year, nullptr);
            setComboText(year, c.year);
            TestSupport::click(dlg.get(), u"btOK"_s);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(messages(),
                      QStringList{u"Periode %1: das Jahr \"%2\" ist ungültig, es ist vierstellig "
                                  u"einzugeben, z. B. 2026."_s.arg(c.field, c.year)});
            EXPECT_EQ(year->lineEdit()->selectedText(), c.year);
            EXPECT_EQ(column->PeriodFromRaw(), 202601);
            EXPECT_EQ(column->PeriodToRaw(), 202612);
            // four digits are taken
            setComboText(year, u"2027"_s);
            TestSupport::click(dlg.get(), u"btOK"_s);
            EXPECT_FALSE(dlg->isVisible());
            // Only the year was typed anew, so the month stays: 202601 becomes 202701 at the
            // start, 202612 becomes 202712 at the end.
            EXPECT_EQ(c.field == u"von"_s ? column->PeriodFromRaw() : column->PeriodToRaw(),
                      c.field == u"von"_s ? 202701 : 202712);
        }
    }
}

// The user sees captions while the column stores a name, so the dialog has to translate both ways:
// the stored "C2" selects "Plan 2026", and choosing "Ist 2026" stores "C1". The percent column
// itself is not offered.
TEST_F(ColumnDialogTest, PercentColumnOffersTheCaptionsAndStoresTheName)
{
    auto *actual = addColumn<TColObjRange>(1);
    actual->SetCaption(u"Ist 2026"_s);
    actual->SetColumnName(u"C1"_s);
    auto *plan = addColumn<TColObjPlan>(2);
    plan->SetCaption(u"Plan 2026"_s);
    plan->SetColumnName(u"C2"_s);
    auto *percent = addColumn<TColObjPercent>(3);
    percent->SetColumn(u"C2"_s);
    auto dlg = CreateColumnDialog(*percent, {});
    dlg->show();
    auto *reference = dlg->findChild<QComboBox *>(u"cbVal1"_s);
    ASSERT_NE(reference, nullptr);
    QStringList items;
    for (int i = 0; i < reference->count(); ++i)
        items << reference->itemText(i);
    EXPECT_EQ(items, (QStringList{u"Ist 2026"_s, u"Plan 2026"_s}));
    EXPECT_EQ(reference->currentText(), u"Plan 2026"_s);
    reference->setCurrentIndex(0);
    TestSupport::click(dlg.get(), u"btOK"_s);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(percent->Column(), u"C1"_s);
}

// Asks for the two button classes and not for their common base QAbstractButton, because check
// boxes derive from that as well and count as fields here.
bool isButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w);
}

// Leaves a list or a memo (which keep Return) as a user does: for the next field in tab
// order, or, when none follows, for the first button (Tab).
void focusNextField(QWidget *From)
{
    // The focus chain is a ring, so the loop ends when it is back at the starting widget. The
    // first usable button met is remembered in case no field follows.
    QWidget *button = nullptr;
    bool wrapped = false;
    for (QWidget *w = From->nextInFocusChain(); w && w != From; w = w->nextInFocusChain()) {
        // The window is itself a link of the ring. Passing it means the fields that follow stand
        // before From in tab order, so from there on only a button is taken.
        wrapped = wrapped || w == From->window();
        // Passes over what Tab would not stop at: hidden or disabled widgets, those without tab
        // focus and those that hand their focus to a proxy.
        if (w->window() != From->window() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy() || !w->isEnabled() || !w->isVisible())
            continue;
        if (!isButton(w) && !wrapped) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        if (isButton(w) && !button)
            button = w;
    }
    if (button)
        button->setFocus(Qt::TabFocusReason);
}

// Return walks every column dialog's fields as the suite's keyboard navigation does (the
// caption typed and Return goes on to the next field, the dialog stays open), passes the
// buttons over and confirms from the last field; a list (Enter edits its row) and a formula
// memo (Enter breaks its line) keep it and are left by Tab. On a button Return presses it.
TEST_F(ColumnDialogTest, ReturnWalksTheFieldsAndConfirmsFromTheLast)
{
    addColumn<TColObjHeadline>(0);
    addColumn<TColObjRange>(1);
    addColumn<TColObjPlan>(2);
    addColumn<TColObjKST>(3);
    addColumn<TColObjWZ>(4);
    addColumn<TColObjManual>(5);
    addColumn<TColObjCalc>(6);
    addColumn<TColObjCalc2>(7);
    addColumn<TColObjPercent>(8);
    for (int c = 0; c <= 8; ++c) {
        TColObject &column = *grid.GetColObject(c);
        auto dlg = CreateColumnDialog(column, {});
        ASSERT_NE(dlg, nullptr);
        SCOPED_TRACE(dlg->objectName().toStdString());
        dlg->show();
        dlg->activateWindow();
        // Without an active window there is no focus widget, and the walk below depends on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        // A faulty formula makes OK ask whether to save all the same, as
        // FormulaTestUsesTheOtherColumnsNames shows; a plain "1" avoids the question.
        if (auto *formula = dlg->findChild<QPlainTextEdit *>(u"memFunc"_s))
            formula->setPlainText(u"1"_s);
        auto *caption = child<QLineEdit>(dlg.get(), u"Edit1"_s);
        caption->setFocus();
        caption->setText(u"Spalte %1"_s.arg(c));
        QStringList walked;
        // The bound turns a walk that never confirms, for instance one going round in circles,
        // into a failed expectation instead of an endless loop.
        for (int guard = 0; guard < 60 && dlg->isVisible(); ++guard) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // the field a list box's text part belongs to
            QWidget *field = qobject_cast<QComboBox *>(focused->parentWidget())
                                 ? focused->parentWidget()
                                 : focused;
            walked << field->objectName();
            if (qobject_cast<QAbstractItemView *>(focused) ||
                qobject_cast<QPlainTextEdit *>(focused)) {
                // In these widgets Return has a meaning of its own, so the walk leaves them as Tab
                // would and sends no key.
                focusNextField(focused);
                continue;
            }
            // Noted before the key is sent, because Return may move the focus. The walk can stand
            // on a button legitimately, when a list or memo was the last field.
            const bool onButton = isButton(focused);
            QTest::keyClick(focused, Qt::Key_Return);
            // Return from a field walks to a field, never onto a button
            if (dlg->isVisible() && !onButton)
                EXPECT_FALSE(isButton(QApplication::focusWidget()))
                    << walked.join(u' ').toStdString();
        }
        EXPECT_FALSE(dlg->isVisible()) << walked.join(u' ').toStdString();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(column.Caption(), u"Spalte %1"_s.arg(c));
        // the caption's Return did not confirm
        EXPECT_GE(walked.size(), 2) << walked.join(u' ').toStdString();
    }
    // on a button Return presses it: "Abbrechen" cancels, OK confirms
    for (const auto &[button, result] : {std::pair{u"BitBtn1"_s, int(QDialog::Rejected)},
                                         std::pair{u"btOK"_s, int(QDialog::Accepted)}}) {
        TColObject &column = *grid.GetColObject(1);
        // Set anew in each pass, so that an unchanged "Ist" after the cancel and "Ist 2025" after
        // OK can be told apart.
        column.SetCaption(u"Ist"_s);
        auto dlg = CreateColumnDialog(column, {});
        dlg->show();
        dlg->activateWindow();
        child<QLineEdit>(dlg.get(), u"Edit1"_s)->setText(u"Ist 2025"_s);
        QWidget *target = child<QWidget>(dlg.get(), button);
        // The button gets the focus directly, so the caption is not left by Return and the key
        // press alone decides the result.
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_FALSE(dlg->isVisible()) << button.toStdString();
        EXPECT_EQ(dlg->result(), result) << button.toStdString();
        EXPECT_EQ(column.Caption(), result == QDialog::Accepted ? u"Ist 2025"_s : u"Ist"_s);
    }
}

// Tab walks every field of a column dialog before it reaches OK and "Abbrechen" (the fields
// a dialog adds to the frame included); the manual column's switch has its letter.
TEST_F(ColumnDialogTest, TabReachesEveryFieldBeforeTheButtons)
{
    addColumn<TColObjHeadline>(0);
    addColumn<TColObjRange>(1);
    addColumn<TColObjPlan>(2);
    addColumn<TColObjKST>(3);
    addColumn<TColObjWZ>(4);
    addColumn<TColObjManual>(5);
    addColumn<TColObjCalc>(6);
    addColumn<TColObjCalc2>(7);
    addColumn<TColObjPercent>(8);
    for (int c = 0; c <= 8; ++c) {
        auto dlg = CreateColumnDialog(*grid.GetColObject(c), {});
        ASSERT_NE(dlg, nullptr);
        SCOPED_TRACE(dlg->objectName().toStdString());
        dlg->show();
        QWidget *ok = child<QWidget>(dlg.get(), u"btOK"_s);
        // the focus chain from the caption to OK
        QList<QWidget *> before;
        // Collects the chain from the caption up to OK. The bound of 200 ends the loop should OK
        // not be part of the ring.
        QWidget *w = child<QWidget>(dlg.get(), u"Edit1"_s);
        for (int guard = 0; w && w != ok && guard < 200; ++guard) {
            before << w;
            w = w->nextInFocusChain();
        }
        // Goes through the dialog's children independently of the chain. What a user can reach by
        // Tab must be among those collected; hidden, disabled and unnamed widgets, proxies and the
        // two closing buttons are left out.
        for (QWidget *field : dlg->findChildren<QWidget *>()) {
            if (!field->isVisibleTo(dlg.get()) || !field->isEnabled() ||
                (field->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || field->focusProxy() ||
                field == ok || field->objectName() == u"BitBtn1"_s || field->objectName().isEmpty())
                continue;
            EXPECT_TRUE(before.contains(field)) << field->objectName().toStdString();
        }
        dlg->reject();
    }
    auto dlg = CreateColumnDialog(*grid.GetColObject(5), {});
    // The ampersand makes S the letter that reaches the switch with Alt.
    EXPECT_EQ(child<QCheckBox>(dlg.get(), u"cbSums"_s)->text(), u"&Summenbildung zulässig"_s);
}

// A percent column shows its values only in the cells that have a reference row: its dialog
// says so, and what is missing.
TEST_F(ColumnDialogTest, ThePercentDialogSaysTheCellsNeedAReferenceRow)
{
    // Row 0 is the heading, so three account rows remain and the column has three cells that could
    // take a reference row.
    grid.SetRowCount(4);
    for (int r = 1; r < 4; ++r) {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(BalanceRowDefs::ptAccount);
        grid.SetRowObject(r, std::move(row));
    }
    auto *percent = addColumn<TColObjPercent>(2);
    {
        auto dlg = CreateColumnDialog(*percent, {});
        dlg->show();
        auto *note = child<QLabel>(dlg.get(), u"lbReferenceRow"_s);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(u"Noch keine Zelle dieser Spalte hat eine Bezugszeile"_s))
            << note->text().toStdString();
        EXPECT_TRUE(note->text().contains(u"Bezugszeile..."_s)) << note->text().toStdString();
        dlg->reject();
    }
    // Gives the cell in column 2, row 2 the first row as its reference. Two of the three cells are
    // still without one, which the note has to count. A new dialog is opened to see the new text.
    grid.SetBarGroup(2, 2, grid.GetRowObject(1)->GetObjectID());
    auto dlg = CreateColumnDialog(*percent, {});
    dlg->show();
    auto *note = child<QLabel>(dlg.get(), u"lbReferenceRow"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(u"2 von 3 Zellen"_s)) << note->text().toStdString();
    dlg->reject();
}

// SetUp switched branch logic off for every company, so the field and its label stay hidden and OK
// must not invent a value.
TEST_F(ColumnDialogTest, WithoutBranchLogicThereIsNoBranchField)
{
    auto *column = addColumn<TColObjRange>(1);
    TfColObjRange dlg(*column, {});
    dlg.show();
    EXPECT_FALSE(dlg.edFilialen->isVisible());
    EXPECT_FALSE(dlg.lbFilialen->isVisible());
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_TRUE(column->Filialen().isEmpty());
}

TEST_F(ColumnDialogTest, MalformedBranchListKeepsTheDialogOpen)
{
    // One company with branch logic is enough to show the field. It has to be set before the
    // dialog is created.
    setBranchLogic(true);
    auto *column = addColumn<TColObjRange>(1);
    TfColObjRange dlg(*column, {});
    dlg.show();
    EXPECT_TRUE(dlg.edFilialen->isVisible());
    dlg.edFilialen->setText(u"3;drei"_s);
    dlg.Edit1->setText(u"Filialen"_s);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_TRUE(dlg.isVisible());
    // Stops the test here when there is no message, since first() needs a list that is not empty.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(
        messages().first().startsWith(u"Der Filialstring ist nicht korrekt formatiert!\n\n"_s));
    // The heading must stand once, not be put in front of a message that already carries it.
    EXPECT_EQ(messages().first().count(u"Der Filialstring"_s), 1)
        << messages().first().toStdString();
    EXPECT_EQ(dlg.edFilialen->selectedText(), u"3;drei"_s);
    // the other fields are stored all the same
    EXPECT_EQ(column->Caption(), u"Filialen"_s);
    // A range written from high to low passes the check and is stored as typed, neither turned
    // round nor expanded.
    dlg.edFilialen->setText(u"3;7-5"_s);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(column->Filialen(), u"3;7-5"_s);
}

TEST_F(ColumnDialogTest, FactorIsReadAndTheCompanyListFramesTheCompanies)
{
    auto *column = addColumn<TColObjRange>(1);
    // Company 12 is not among the listed ones, so it shows whether a stored value survives the
    // dialog without a matching entry. The list itself is framed by 0 and 999.
    column->SetCompanyFrom(12);
    TfColObjRange dlg(*column, {});
    dlg.show();
    const QStringList companies = TestSupport::entries(dlg.cbCompanyFrom);
    EXPECT_EQ(companies.first(), u"0"_s);
    EXPECT_EQ(companies.last(), u"999"_s);
    // a company not in the list is shown as typed
    EXPECT_EQ(dlg.cbCompanyFrom->currentText(), u"12"_s);
    // The factor is read with a decimal comma. In the two lists below it the index carries the
    // value: 1 means divide, 3 means three digits.
    dlg.edFactor->setText(u"1,95583"_s);
    TestSupport::choose(dlg.cbDivide, 1);
    TestSupport::choose(dlg.cbDigits, 3);
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_DOUBLE_EQ(column->Factor(), 1.95583);
    EXPECT_TRUE(column->Divide());
    EXPECT_EQ(column->Digits(), 3);
    EXPECT_EQ(column->CompanyFrom(), 12);
}

TEST_F(ColumnDialogTest, FormulaTestUsesTheOtherColumnsNames)
{
    auto *ist = addColumn<TColObjManual>(1);
    ist->SetColumnName(u"Ist"_s);
    auto *formula = addColumn<TColObjCalc2>(2);
    TfColObjCalc dlg(*formula, {});
    dlg.show();
    EXPECT_TRUE(TestSupport::entries(dlg.cbSpaltennamen).contains(u"Ist"_s));
    // Picking a name does not change the formula yet; SpeedButton1 puts it in, enclosed in braces.
    dlg.cbSpaltennamen->setCurrentIndex(dlg.cbSpaltennamen->findText(u"Ist"_s));
    TestSupport::click(&dlg, u"SpeedButton1"_s);
    EXPECT_EQ(dlg.memFunc->toPlainText(), u"{Ist}"_s);
    // "Ist" is column 1, so the test run reckons 1 * 2 and shows "2,00". That the result is a
    // number also has to tick cbResultIsFloat.
    dlg.memFunc->setPlainText(u"{Ist} * 2"_s);
    TestSupport::click(&dlg, u"sbTest"_s);
    // the column's index stands for its value in a test run
    EXPECT_EQ(dlg.memTestResult->toPlainText().trimmed(), u"2,00"_s);
    EXPECT_TRUE(dlg.cbResultIsFloat->isChecked());
    // a faulty formula: No keeps the dialog open, Yes saves it all the same
    dlg.memFunc->setPlainText(u"{Ist} * * 2"_s);
    // The answer is laid ready before the click, because the question is asked and answered while
    // the click is being handled.
    TestSupport::Responder().answers = {mrNo};
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_TRUE(dlg.isVisible());
    TestSupport::Responder().answers = {mrYes};
    TestSupport::click(&dlg, u"btOK"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(formula->Expression(), u"{Ist} * * 2"_s);
}

TEST_F(ColumnDialogTest, GridOpensTheColumnDialogAtTheHeading)
{
    auto *column = addColumn<TColObjManual>(1);
    column->SetCaption(u"Alt"_s);
    QList<QPoint> asked;
    // the dialog as the host window opens it, at the column's heading cell
    TestHost(grid).ColumnEditor = [&asked](TColObject &column, int ACol) {
        asked << QPoint(ACol, 0);
        return EditColumnObject(column, QPoint());
    };
    // Set up before EditColumn, which returns only after the dialog has closed.
    TestSupport::DialogScript script({[](QDialog *dlg) {
        child<QLineEdit>(dlg, u"Edit1"_s)->setText(u"Neu"_s);
        TestSupport::click(dlg, u"btOK"_s);
    }});
    grid.EditColumn(1);
    EXPECT_EQ(script.Seen(), QStringList{u"TfColObjManual"_s});
    EXPECT_EQ(asked, QList<QPoint>{QPoint(1, 0)});
    EXPECT_EQ(column->Caption(), u"Neu"_s);
    // The column holds the new caption and the heading cell in row 0 has to show it as well.
    EXPECT_EQ(grid.Cells(1, 0), u"Neu"_s);
}
