// Return goes one way through Sarvelo's dialogs: in each field but the last it moves on, and
// it never confirms, presses a button or opens another window from a field the user has not
// passed.
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufReportSettings.h"
#include "balancepanel/uBalancePanel.h"
#include "common/ReturnWalkCheck.h"
#include "common/TestSupport.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

TEST(SarveloDialogReturnTest, ReturnWalksEveryDialogsFieldsAndNeverConfirmsEarly)
{
    // as every program's start installs it
    InstallReturnWalk();
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    TBalanceGrid grid;

    const struct
    {
        const char *what;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"Berichtseinstellungen",
         [] { return std::make_unique<TfReportSettings>(TReportSettings(), 10, 4); }},
        {"Erweitern", [&] { return std::make_unique<TfExpandOptions>(grid); }},
        {"Druckoptionen", [&] { return std::make_unique<TfBalancePrintOptions>(grid); }},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
}
