// Return goes one way through Sarvelo's dialogs: in each field but the last it moves on, and
// it never confirms, presses a button or opens another window from a field the user has not
// passed.
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uBalanceRowCommands.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufPasswordDlg.h"
#include "balancepanel/forms/ufReportSettings.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/ReturnWalkCheck.h"
#include "common/TestSupport.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// The table holds factories instead of finished dialogs, so each dialog is built when its turn
// comes and is gone before the next one is made. The second loop covers the row dialogs, which
// CreateRowDialog picks by the type of the row it is given, so no dialog class is named per kind.
TEST(SarveloDialogReturnTest, ReturnWalksEveryDialogsFieldsAndNeverConfirmsEarly)
{
    // as every program's start installs it
    InstallReturnWalk();
    // Runs on every way out, including the early return of the ASSERT_NE in the second loop, so
    // tests that follow in the same process do not inherit the walk.
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    // Declared before the table because several factories capture it by reference and hand it to
    // their dialogs.
    TBalanceGrid grid;

    const struct
    {
        const char *what;
        // The lambdas return pointers to different dialog classes, and each converts to the common
        // QDialog pointer here.
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"Berichtseinstellungen",
         [] { return std::make_unique<TfReportSettings>(TReportSettings(), 10, 4); }},
        {"Erweitern", [&] { return std::make_unique<TfExpandOptions>(grid); }},
        {"Druckoptionen", [&] { return std::make_unique<TfBalancePrintOptions>(grid); }},
        {"Zeilen sortieren", [&] { return std::make_unique<TfSortRows>(grid, 1); }},
        {"Zeileneigenschaften",
         [] { return std::make_unique<TfRowProperties>(TRowProperties(), true); }},
        {"Konto suchen",
         [] { return std::make_unique<TfAccountQuery>(u"Konto suchen"_s, 1, 1200); }},
        {"Konteneingabe", [] { return std::make_unique<TfKonteneingabe>(); }},
        {"Konteneingabe, Wertezeilen",
         [] { return std::make_unique<TfKonteneingabe>(nullptr, TfKonteneingabe::ekWZ); }},
        {"Konteneingabe, Kostenstellen",
         [] { return std::make_unique<TfKonteneingabe>(nullptr, TfKonteneingabe::ekKST); }},
        {"Ampelschwellen", [] { return std::make_unique<TfCellThresholds>(5.0, 10.0, u"%"_s); }},
        // one field each
        {"Notiz", [] { return std::make_unique<TfCellNote>(u"Notiz"_s, u"geprüft"_s); }},
        {"Bezugszeile",
         [] {
             return std::make_unique<TfReferenceRow>(
                 QList<std::pair<int, QString>>{{1, u"Umsatz"_s}, {2, u"Kosten"_s}}, 1);
         }},
        {"Passwort",
         [] {
             // The field gets the same text as the constructor, so the walk starts on a field that
             // is already filled with the matching word.
             auto password = std::make_unique<TfPasswordDlg>(u"Geheim"_s);
             password->findChild<QLineEdit *>(u"edPassword"_s)->setText(u"Geheim"_s);
             return password;
         }},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
    // the dialog of each kind of row, on a row of that kind
    for (const TRowType kind : {ptAccount, ptSum, ptLoss, ptColHeader, ptConst, ptManual, ptCalc,
                                ptKST, ptWZ, ptPersStat, ptKOA}) {
        // A new grid for each kind keeps one row's type from affecting the next. Two rows mean the
        // indexes 0 and 1, and the row under test goes to 1.
        TBalanceGrid rows;
        rows.SetRowCount(2);
        auto row = std::make_unique<TRowObject>(&rows);
        row->SetPanelType(kind);
        row->SetCaption(u"Zeile 1"_s);
        // The move leaves the local pointer empty, which is why the row is fetched from the grid
        // again below.
        rows.SetRowObject(1, std::move(row));
        rows.EndLoading();
        // Declared after the grid, so the dialog is destroyed before the row it was made for.
        std::unique_ptr<TfRowObjHeadline> dlg = CreateRowDialog(*rows.GetRowObject(1), {10, 10});
        ASSERT_NE(dlg, nullptr) << kind;
        // The dialog's own object name serves as the label, since the factory decides which dialog
        // came out.
        TestSupport::ExpectReturnWalksTheFields(*dlg, dlg->objectName().toStdString());
    }
}
