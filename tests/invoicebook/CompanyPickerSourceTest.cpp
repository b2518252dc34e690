// The invoice book's cost-object picker lists the current company's cost objects by record
// kind and knows the add-on cost accounting from the program settings.
#include "invoicebook/forms/CompanyPickerSource.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/MorvekFirmen32TypeDef.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(CompanyPickerSourceTest, TheCompanysCostObjectsAndTheAddOnCostAccounting)
{
    const auto reset = qScopeGuard([] { SetProgramSettings(TProgramSettings()); });
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"companypickersource"_s));
    const struct
    {
        const char *what;
        bool ulx, obn;
        QStringList tabs;
    } cases[] = {
        {"none", false, false, {u"ohne Satzart"_s}},
        {"Ulx", true, false, {u"KST"_s, u"KTR"_s}},
        {"Obn", false, true, {u"KST"_s, u"KTR"_s}},
    };
    TFirmenListItem firma;
    firma.Firmennummer = 2;
    firma.KORE = true;
    firma.KORESatzart = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TProgramSettings settings;
        settings.UlxIntegration = c.ulx;
        settings.ObnIntegration = c.obn;
        SetProgramSettings(settings);
        const TKSTKTRSource source = CompanyKSTKTRSource();
        EXPECT_EQ(source.AddOnCostAccounting, c.ulx || c.obn);
        // list n of the picker: the cost objects of record kind n + 1
        for (std::size_t i = 0; i < source.Lists.size(); ++i)
            EXPECT_EQ(source.Lists[i], &CompanyLists().KSTSubLists[i + 1]);
        auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(nullptr, &firma, TValidLists::All(),
                                                                0, source);
        auto *tab = TestSupport::child<QTabBar>(dlg.get(), u"Tab"_s);
        QStringList texts;
        for (int i = 0; i < tab->count(); ++i)
            texts << tab->tabText(i);
        EXPECT_EQ(texts, c.tabs);
    }
}
