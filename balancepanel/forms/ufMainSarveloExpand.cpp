// The host's print options and the expansion modes: "Datei > Druckoptionen..." and the
// "Bericht > Einzelkonten" submenu (single accounts, group accounts, refresh, collapse, and
// the expansion with its filter and side).

#include "balancepanel/forms/ufMainSarvelo.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/uBalancePanel.h"

#include <QtWidgets/QMenu>

using namespace Qt::Literals::StringLiterals;

// Builds the submenu for expanding account rows and carries out its group, refresh and filter
// commands, and also opens the print options. Those three commands end in ExpandSelected and
// differ in the mode they hand over. That call takes no filter or side, so ExpandWithOptions
// stores both in the grid before it expands.
void TfMainSarvelo::CreateExpandMenu(QMenu *Report)
{
    QMenu *mExpand = Report->addMenu(u"Einzelkon&ten"_s);
    mExpand->setObjectName(u"mEinzelkonten"_s);
    AddAction(mExpand, u"acExpand"_s, u"Einzelkonten &aufklappen"_s, QKeySequence(),
              &TfMainSarvelo::ExpandSelectedRows);
    AddAction(mExpand, u"acExpandGroup"_s, u"&Konzernkonten aufklappen"_s, QKeySequence(),
              &TfMainSarvelo::ExpandGroupAccounts);
    AddAction(mExpand, u"acExpandOptions"_s, u"Aufklappen mit &Filter..."_s, QKeySequence(),
              &TfMainSarvelo::ExpandWithOptions);
    AddAction(mExpand, u"acExpandRefresh"_s, u"Aufgeklappte Zeilen ak&tualisieren"_s,
              QKeySequence(), &TfMainSarvelo::RefreshExpandedRows);
    mExpand->addSeparator();
    AddAction(mExpand, u"acCollapse"_s, u"Einzelkonten &zuklappen"_s, QKeySequence(),
              &TfMainSarvelo::CollapseSelectedRows);
}

void TfMainSarvelo::PrintOptions()
{
    ShowBalancePrintOptions(*fGrid, this);
    // Runs after a cancelled dialog too, since the dialog's result is not looked at here.
    UpdateActions();
}

void TfMainSarvelo::ExpandGroupAccounts()
{
    ExpandSelected(2);
}

void TfMainSarvelo::RefreshExpandedRows()
{
    ExpandSelected(3);
}

void TfMainSarvelo::ExpandWithOptions()
{
    if (!MayEditOrSay(u"Einzelkonten aufklappen"_s))
        return;
    TfExpandOptions dialog(*fGrid, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The mode is left out of the comparison because it is not stored: choosing mode 2 with the
    // same filter, limit and side gives false and goes straight to the expansion.
    const bool settingsChanged = dialog.Filter() != fGrid->Settings().SingleLineFilter ||
                                 dialog.Limit() != fGrid->Settings().SingleLineFValue ||
                                 dialog.Down() != fGrid->SingleLineDown();
    if (!settingsChanged) {
        // a step only when rows expand
        ExpandSelected(dialog.Mode());
        UpdateActions();
        return;
    }
    {
        // the filter and side belong to the step of the expansion
        TBalanceUndoStep undo(*fGrid);
        {
            // The inner block ends this change before the expansion starts, while the undo step
            // around it stays open.
            const TBalanceChangeScope change(*fGrid, u"Aufklappen mit Filter", unForcedSave);
            // A refused change leaves filter and side as they were and expands nothing.
            if (!change)
                return;
            fGrid->ChangeSettings([&](TBalanceReportSettings &s) {
                s.SingleLineFilter = TSingleLineFilter(dialog.Filter());
                s.SingleLineFValue = dialog.Limit();
            });
            fGrid->SetSingleLineDown(dialog.Down());
        }
        // Has to stay inside the outer block: after its closing brace the undo step is gone and
        // the expansion would no longer belong to it.
        ExpandSelected(dialog.Mode());
    }
    UpdateActions();
}
