// Return goes one way through every dialog the invoice book opens, its own and those of the
// libraries it carries: in each field but the last it moves on, and it never confirms,
// presses a button or opens another window from a field the user has not passed.
#include "common/ReturnWalkCheck.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/ufMORVEKlogin.h"
#include "invoicebook/forms/ufDivAdresseingabe.h"
#include "invoicebook/forms/ufExport.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Database.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

TEST(DialogReturnTest, ReturnWalksEveryDialogsFieldsAndNeverConfirmsEarly)
{
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"dialogreturn"_s));
    // as every program's start installs it
    InstallReturnWalk();
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    TDatabase db;
    TFirmenListItem firma;
    firma.Firmennummer = 1;

    const struct
    {
        const char *what;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"Datenexport",
         [&] {
             return std::make_unique<TfExport>(nullptr, db, firma,
                                               QStringList{u"alle"_s, u"Projekt Nord"_s}, 0);
         }},
        {"Adresse", [] { return std::make_unique<TfDivAdresseingabe>(); }},
        {"Anmeldung", [] { return std::make_unique<TfMORVEKlogin>(); }},
        {"Datenquelle",
         [] { return std::make_unique<TfDSNDlg>(nullptr, u"Lumerant"_s, u"Mandanten"_s); }},
    };
    // Not here: the search box (its search text is the one field; Return there searches)
    // and the pickers and lists, whose Return is the list's.
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
}
