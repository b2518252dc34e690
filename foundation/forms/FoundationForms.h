#pragma once

// Puts the forms of this library where the services below it call them: the set-up
// wizard, the login and the two client entry dialogs for the client adjustment
// (ClientForms in uFilterUtilities.h). A program calls it once at start.
void InstallFoundationForms();
