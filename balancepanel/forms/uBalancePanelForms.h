#pragma once

// Installs the hooks through which the balance engine reaches this folder's forms: the
// password question of a locked report. A host calls it once at start, after
// InitBalancePanel. (The cell editor is installed per view: InstallCellEditor.)
void InstallBalancePanelForms();
