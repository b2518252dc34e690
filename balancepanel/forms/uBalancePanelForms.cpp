#include "balancepanel/forms/uBalancePanelForms.h"

#include "balancepanel/forms/ufPasswordDlg.h"
#include "balancepanel/uBalancePanel.h"

void InstallBalancePanelForms()
{
    SetAskLoadPasswordHook([](const QString &Password) { return AskLoadPassword(Password); });
}
