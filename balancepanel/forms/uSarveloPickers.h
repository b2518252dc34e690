#pragma once

// The master data the host hands to the row and column dialogs: the cost-centre picker of
// the cost-type rows (the master data's "Auswahl KST/KTR..." over the engine's cost-object
// cache, which SetSarveloDatabase fills) and the plan names of the plan columns (the
// balance queries' GetPlan). Installed once at start; both read the engine's database
// reference when a dialog opens, so they follow a client opened later.

void InstallSarveloPickers();
// Removes both again (the dialogs then hide the picker button and list no plans).
void UninstallSarveloPickers();
