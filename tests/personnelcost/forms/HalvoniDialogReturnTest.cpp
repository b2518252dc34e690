// Return goes one way through Halvoni's dialogs: in each field but the last it moves on, and
// it never confirms, presses a button or opens another window from a field the user has not
// passed.
#include "common/ReturnWalkCheck.h"
#include "common/TestSupport.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/uHalvoniColumnEditors.h"
#include "personnelcost/forms/ufChangeYear.h"
#include "personnelcost/forms/ufEditChartTitle.h"
#include "personnelcost/forms/ufEditHalvoniFilter.h"
#include "personnelcost/forms/ufEditHalvoniFilterFields.h"
#include "personnelcost/forms/ufEditPersGridCell.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/forms/ufHalvoniReportSettings.h"
#include "personnelcost/forms/ufNewHalvoniReport.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

TEST(HalvoniDialogReturnTest, ReturnWalksEveryDialogsFieldsAndNeverConfirmsEarly)
{
    // as every program's start installs it
    InstallReturnWalk();
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    // the default report, its period column over one year
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    auto *period = qobject_cast<TPersColObjRange *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
    ASSERT_NE(period, nullptr);
    period->SetPeriodFrom(202301);
    period->SetPeriodTo(202312);
    // two companies to choose from in the new report, a condition in the main filter
    auto companies = std::make_unique<TFirmenList>();
    for (const auto &[number, name] : {std::pair{1, u"Alpha GmbH"_s}, {12, u"Beta KG"_s}}) {
        auto item = std::make_unique<TFirmenListItem>();
        item->FIRMENNUMMER = number;
        item->Bezeichnung = name;
        companies->Add(std::move(item));
    }
    MasterDataLists().FirmenList = std::move(companies);
    const auto noCompanies = qScopeGuard([] { MasterDataLists().FirmenList.reset(); });
    TFilterGrid mainFilter;
    mainFilter.SetColumnField(TFilterGridChange(mainFilter, u"Filter").Write(), 2,
                              u"KOSTENSTELLE"_s);
    mainFilter.SetCondition(TFilterGridChange(mainFilter, u"Filter").Write(), 2, 1, 1, u"4711"_s,
                            QString());
    // the new report's wizard on one of its pages
    const auto newReportOn = [&](int page) {
        auto wizard = std::make_unique<TfNewHalvoniReport>(grid, &mainFilter);
        wizard->findChild<QTabWidget *>(u"PageControl"_s)->setCurrentIndex(page);
        return wizard;
    };

    const struct
    {
        const char *what;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"Jahre ersetzen", [&] { return std::make_unique<TfChangeYear>(grid); }},
        {"Druckoptionen",
         [&] {
             return std::make_unique<TfHalvoniPrinterSettings>(
                 nullptr, [] {}, grid);
         }},
        {"Neuer Bericht, Allgemein", [&] { return newReportOn(0); }},
        {"Neuer Bericht, Gruppen", [&] { return newReportOn(1); }},
        {"Neuer Bericht, Filter", [&] { return newReportOn(2); }},
        {"Bedingung",
         [] {
             auto condition = std::make_unique<TfEditHalvoniFilter>();
             condition->SetCondition(0, u"1000"_s, u"2000"_s);
             return condition;
         }},
        {"Berichtseinstellungen",
         [] { return std::make_unique<TfHalvoniReportSettings>(u"/home/u/Berichte/Lohn.HVD"_s); }},
        // one field each
        {"Filterfeld", [&] { return std::make_unique<TfEditHalvoniFilterFields>(2, mainFilter); }},
        {"Zelle", [] { return std::make_unique<TfEditPersGridCell>(nullptr); }},
        {"Diagrammtitel", [] { return std::make_unique<TfEditChartTitle>(); }},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
    // the dialog of each kind of column, on a column of that kind behind the default ones
    for (const QString &kind :
         {u"TPersColObjRange"_s, u"TPersColObjPlan"_s, u"TPersColObjCalc"_s,
          u"TPersColObjPercent"_s, u"TPersColObjFormula"_s, u"TPersColObjHeadline"_s,
          u"TPersColObjGroup"_s, u"TPersColObjPersonInfo"_s}) {
        const int c = grid.ColCount();
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), c + 1);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c,
                          FindPersColObjectClass(kind)(&grid, c));
        std::unique_ptr<TfEditPersColObjBase> dlg =
            CreateColumnEditor(*grid.GetColObject(c), nullptr);
        ASSERT_NE(dlg, nullptr) << kind.toStdString();
        TestSupport::ExpectReturnWalksTheFields(*dlg, kind.toStdString());
    }
}
