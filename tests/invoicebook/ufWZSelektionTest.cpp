// The value-line picker: one tab per record kind the invoice book uses, or one tab for a
// company whose numbers carry no record kind; the rows of the company switch's lists.
#include "invoicebook/forms/ufWZSelektion.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "invoicebook/CompanyMasterData.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "ui/DBListViewPreload.h"

#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

TEST(WZSelektionTest, TabsByRecordKindAndTheirRows)
{
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"wzselektion"_s));
    auto &lists = CompanyLists().WZSubLists;
    // one value line of each record kind 0 to 9, of company 4
    for (int kind = 0; kind < 10; ++kind) {
        auto item = std::make_unique<TKontenListItem>();
        item->Firmennummer = 4;
        item->Kontenart = quint16(kind);
        item->Kontonummer = 100 + kind;
        item->Bezeichnung = u"Wertzeile %1"_s.arg(kind);
        lists[std::size_t(kind)].Add(std::move(item));
    }
    TFirmenListItem firma;
    firma.Firmennummer = 4;
    firma.KORE = true;
    firma.KOREStammFirma = -1; // its own cost accounting

    const struct
    {
        const char *what;
        bool withFirma, satzart;
        QStringList tabs;
        QList<int> ids;
    } cases[] = {
        {"record kinds",
         true,
         true,
         {u"Primärkosten"_s, u"Betrag Mengenbewertung"_s, u"Betrag Einzelkosten"_s,
          u"Betrag aus Umlage"_s, u"KST/KTR Summe"_s, u"Firmensumme"_s, u"Konstante Menge"_s,
          u"Menge aus Umlage"_s},
         {0, 1, 2, 3, 4, 5, 7, 9}},
        {"no record kinds", true, false, {u"ohne Satzart"_s}, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        firma.KORESatzart = c.satzart;
        auto dlg = TfKontenselektion::Create<TfWZSelektion>(nullptr, &firma, TValidLists::All(), 0);
        EXPECT_EQ(dlg->windowTitle(), u"Auswahl Wertzeilen"_s);
        EXPECT_EQ(dlg->DlgType, dlgWZ);
        EXPECT_EQ(dlg->ListFirmennummer, 4);
        auto *tab = child<QTabBar>(dlg.get(), u"Tab"_s);
        QStringList tabs;
        QList<int> ids;
        for (int i = 0; i < tab->count(); ++i) {
            tabs << tab->tabText(i);
            ids << tab->tabData(i).toInt();
        }
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(ids, c.ids);
        // each tab lists the value lines of its record kind
        auto *list = child<TDBListViewPreload>(dlg.get(), u"dblData"_s);
        for (int id : c.ids) {
            dlg->GotoTabID(id);
            ASSERT_EQ(list->ItemsCount(), 1) << id;
            EXPECT_TRUE(list->GetCellText(2, 0).contains(u"Wertzeile %1"_s.arg(id)) ||
                        list->GetCellText(1, 0).contains(u"Wertzeile %1"_s.arg(id)))
                << list->GetCellText(1, 0).toStdString();
        }
    }
}

} // namespace
