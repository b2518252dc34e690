// The cost-object picker: its tabs by the company's record kinds and the add-on cost
// accounting, the rows of the lists it is handed, the cost-accounting master company as
// the list company, and the choice of a cost object.
#include "masterdata/forms/ufKSTKTRSelektion.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "ui/DBListViewPreload.h"

#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

QStringList pickerTabsOf(QWidget *dlg)
{
    QStringList texts;
    auto *tab = child<QTabBar>(dlg, u"Tab"_s);
    for (int i = 0; i < tab->count(); ++i)
        texts << tab->tabText(i);
    return texts;
}

// The list takes over the entry through the moved pointer. Company and kind are narrowed to 16
// bits without a sign, so both must lie between 0 and 65535.
void addPickerCostObject(TKontenList &list, int firma, int kind, int number, const QString &name)
{
    auto item = std::make_unique<TKontenListItem>();
    item->Firmennummer = quint16(firma);
    item->Kontenart = quint16(kind);
    item->Kontonummer = number;
    item->Bezeichnung = name;
    list.Add(std::move(item));
}

class KSTKTRSelektionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh settings directory keeps column layouts stored by another test out of the
        // dialogs.
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"kstktrselektion"_s));
        firma.Firmennummer = 2;
        firma.KORE = true;
        // the company books on the cost objects of company 7
        firma.KOREStammFirma = 7;
        addPickerCostObject(lists[0], 7, 1, 1000, u"Verwaltung"_s);
        // The one row under the company's own number 2; the others carry 7, the number the dialog
        // is expected to list.
        addPickerCostObject(lists[0], 2, 1, 2000, u"Fertigung eigene"_s);
        addPickerCostObject(lists[1], 7, 2, 500, u"Auftrag Halle 3"_s);
        addPickerCostObject(lists[2], 7, 3, 42, u"Stapler"_s);
        addPickerCostObject(lists[3], 7, 4, 9001, u"Kundenauftrag"_s);
        // The source keeps plain pointers into the fixture's lists. The dialogs are locals of the
        // test bodies and are gone before these lists are destroyed.
        for (std::size_t i = 0; i < lists.size(); ++i)
            source.Lists[i] = &lists[i];
    }

    TFirmenListItem firma;
    std::array<TKontenList, 4> lists;
    TKSTKTRSource source;
};

TEST_F(KSTKTRSelektionTest, TabsFollowRecordKindsAndAddOnCostAccounting)
{
    // Record kinds, or no company at all, give the four tabs whatever the add-on says. The add-on
    // counts when record kinds are off: without it a single tab remains, with it the first two.
    const struct
    {
        const char *what;
        bool withFirma, satzart, addOn;
        QStringList tabs;
    } cases[] = {
        {"no company", false, false, false, {u"KST"_s, u"KTR"_s, u"Geräte"_s, u"Aufträge"_s}},
        {"record kinds", true, true, false, {u"KST"_s, u"KTR"_s, u"Geräte"_s, u"Aufträge"_s}},
        {"record kinds with add-on",
         true,
         true,
         true,
         {u"KST"_s, u"KTR"_s, u"Geräte"_s, u"Aufträge"_s}},
        {"no record kinds", true, false, false, {u"ohne Satzart"_s}},
        {"no record kinds, add-on", true, false, true, {u"KST"_s, u"KTR"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Company and source are set before Create because the tabs are checked right after it,
        // with no further call to rebuild them.
        firma.KORESatzart = c.satzart;
        source.AddOnCostAccounting = c.addOn;
        auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(
            nullptr, c.withFirma ? &firma : nullptr, TValidLists::All(), 0, source);
        EXPECT_EQ(dlg->windowTitle(), u"Auswahl KST/KTR..."_s);
        EXPECT_EQ(dlg->DlgType, dlgKST);
        EXPECT_EQ(pickerTabsOf(dlg.get()), c.tabs);
        // The number comes from KOREStammFirma, 7, and not from the company's own number, 2.
        // Without a company it is 0.
        EXPECT_EQ(dlg->ListFirmennummer, c.withFirma ? 7 : 0);
    }
}

TEST_F(KSTKTRSelektionTest, ListsTheCompanysCostObjectsAndTakesTheChosenOne)
{
    firma.KORESatzart = true;
    auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(nullptr, &firma, TValidLists::All(), 1,
                                                            source);
    // the default page (a tab's identifier): the cost units
    EXPECT_EQ(dlg->CurTabID(), 1);
    auto *list = child<TDBListViewPreload>(dlg.get(), u"dblData"_s);
    ASSERT_EQ(list->ItemsCount(), 1);
    // a preset cost centre opens its tab and is taken with OK
    dlg->SetKontoNr(1000);
    // Account 1000 stands in lists[0], so the preset leaves the default page 1 and opens tab 0.
    EXPECT_EQ(dlg->CurTabID(), 0);
    // The handler is called directly, without a modal loop, so the outcome is read from the
    // dialog's own result afterwards.
    dlg->dblDataKey_Enter();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->KontoNr(), 1000);
}

} // namespace
