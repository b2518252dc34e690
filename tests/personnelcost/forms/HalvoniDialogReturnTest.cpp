// Return goes one way through Halvoni's dialogs: in each field but the last it moves on, and
// it never confirms, presses a button or opens another window from a field the user has not
// passed.
#include "common/ReturnWalkCheck.h"
#include "common/TestSupport.h"
#include "personnelcost/forms/ufChangeYear.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>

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
    grid.DeleteAll();
    auto *period = qobject_cast<TPersColObjRange *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
    ASSERT_NE(period, nullptr);
    period->SetPeriodFrom(202301);
    period->SetPeriodTo(202312);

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
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
}
