/*
 * Fills the function slots of ClientForms with functions that open the matching dialog, so the
 * services reach the forms through stored callbacks alone. Each callback builds its dialog on the
 * stack, runs it modally and copies the result out before the dialog is destroyed.
 */
#include "foundation/forms/FoundationForms.h"

#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/ufDSNEntryDlg.h"
#include "foundation/forms/ufDatanbaseNameEntryDlg.h"
#include "foundation/forms/ufMORVEKlogin.h"
#include "foundation/uFilterUtilities.h"

namespace {

QString runSetupWizard(const QString &section, const QString &clients, bool oracleNative)
{
    TfDSNDlg dlg(nullptr, section, clients);
    // The driver is preselected before exec, so the wizard opens with the matching fields.
    if (oracleNative)
        dlg.SelectDriverType(dtOracleNative);
    dlg.exec(); // raises EProgramExit when the user gave up
    return dlg.ServerDirectoryText();
}

std::optional<TLoginResult> runLogin(const TModuleRight &right)
{
    TfMORVEKlogin login;
    // varNone leaves the application preset by the login dialog in place.
    if (right.App != varNone)
        login.MorvekApp = right.App;
    login.ProgrammNr = right.ProgrammNr;
    if (login.exec() != QDialog::Accepted)
        return std::nullopt;
    return TLoginResult{login.MandantenNr, login.Berechtigungen};
}

template <typename Dialog, typename Take> std::optional<QString> askClient(int mandant, Take take)
{
    // An empty optional means cancelled, which differs from an accepted empty text.
    Dialog dlg(nullptr, mandant);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return take(dlg);
}

} // namespace

void InstallFoundationForms()
{
    TClientForms &forms = ClientForms();
    forms.SetupWizard = runSetupWizard;
    forms.Login = runLogin;
    forms.DatabaseName = [](int mandant) {
        return askClient<TfDatabaseNameEntryDlg>(
            mandant, [](const TfDatabaseNameEntryDlg &d) { return d.Text(); });
    };
    forms.DataSourceName = [](int mandant) {
        return askClient<TfDSNEntryDlg>(mandant,
                                        [](const TfDSNEntryDlg &d) { return d.DataSourceName(); });
    };
}
