#include "balancepanel/forms/uSarveloPickers.h"

#include "balancepanel/forms/ufColObjHeadline.h"
#include "balancepanel/forms/ufRowObjAccounts.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/forms/ufKSTKTRSelektion.h"
#include "masterdata/uBalancePanelDefs.h"

#include <array>

namespace {

bool pickCostCentre(QWidget *Parent, int &Number)
{
    // the picker's lists by record kind 0 to 4, taken from the cache as it is now
    std::array<TKontenList, 5> byKind;
    CostObjectCache().BuildSubLists(&byKind[0], &byKind[1], &byKind[2], &byKind[3], &byKind[4],
                                    nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    TKSTKTRSource source;
    for (std::size_t i = 0; i < source.Lists.size(); ++i)
        source.Lists[i] = &byKind[i + 1];
    // no company: the ranges of a report may name any, so every cost object is offered
    auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(Parent, nullptr, TValidLists::All(), 0,
                                                            source);
    if (Number > 0)
        dlg->SetKontoNr(Number);
    if (Parent && Parent->focusWidget())
        dlg->PosXY(Parent->focusWidget());
    if (dlg->exec() != QDialog::Accepted || dlg->KontoNr() <= 0)
        return false;
    Number = dlg->KontoNr();
    return true;
}

QStringList planNames()
{
    TResultList plans;
    try {
        uSarveloVarG::GetPlan(plans);
    } catch (const EBalanceQueryError &) {
        // the query has shown its message; the plan name can still be typed
        return {};
    }
    QStringList names;
    for (int i = 0; i < plans.Count(); ++i)
        names << plans.Items(i)->AccountName();
    return names;
}

} // namespace

void InstallSarveloPickers()
{
    SetCostCentrePicker(pickCostCentre);
    SetPlanNamesProvider(planNames);
}

void UninstallSarveloPickers()
{
    SetCostCentrePicker(nullptr);
    SetPlanNamesProvider(nullptr);
}
