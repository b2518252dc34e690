/*
 * Ties the balance engine to the host program: it registers the engine's parts as a start service,
 * then connects one client's database and lends it to the engine. InstallSarveloHost has to come
 * first, because Connect reads the settings that InitBalancePanel sets. TSarveloClient owns the
 * database, while the engine and the master data lists work with a plain pointer to it.
 */
#include "balancepanel/forms/SarveloClient.h"

#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelSettings.h"
#include "balancepanel/uSarveloVarG.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "ui/ProgramStart.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The program index in the client set-up whose start right the host checks: the
// personnel-cost program's, which carries the engine.
constexpr int SharedProgramIndex = 2;

} // namespace

void InstallSarveloHost()
{
    // Classes and settings come before the forms, printing and pickers that build on them.
    InstallProgramServices({.InstallOwn = [] {
        RegisterBalancePanelClasses();
        InitBalancePanel();
        InstallBalancePanelForms();
        InstallBalancePrinting();
        InstallSarveloPickers();
    }});
}

TSarveloClient::TSarveloClient() = default;

TSarveloClient::~TSarveloClient()
{
    // The body runs before the members are destroyed, so the engine lets go of the database while
    // it still exists. A client that never connected leaves the engine's reference alone.
    if (fDatabase)
        SetSarveloDatabase(nullptr);
}

bool TSarveloClient::Connect()
{
    // A repeated call must not show the reason of an earlier failure.
    fReason.clear();
    // without a handed-over user the host logs nobody in (it has no login of its own)
    if (TKardoCFG().Username.trimmed().isEmpty()) {
        fReason = u"Es wurde kein Benutzer übergeben."_s;
        return false;
    }
    const TBalancePanelSettings &settings = BalancePanelSettings();
    if (!AdjustToMandant(settings.SettingsBasePath, settings.ClientSectionPath,
                         SharedProgramIndex)) {
        fReason = u"Für diesen Rechner sind keine Mandantendaten eingerichtet."_s;
        return false;
    }
    // A user name was handed over, but that alone does not give a current user; the trace at the
    // end dereferences this pointer.
    if (!CurrentUser()) {
        fReason = u"Es wurde kein Benutzer übergeben."_s;
        return false;
    }
    // Held locally until the lists are loaded: when opening fails, the object is freed on return
    // and fDatabase keeps its value.
    auto db = std::make_unique<TDatabase>();
    QString error;
    if (!OpenClientDatabase(*db, u"dbSarvelo"_s, settings.SettingsBasePath,
                            settings.ClientSectionPath, error)) {
        // The database's own message wins; the general text stands in when it gave none.
        fReason =
            error.isEmpty() ? u"Die Datenbank des Mandanten kann nicht geöffnet werden."_s : error;
        return false;
    }
    InitFirmen32(QString(), varFiBu, db.get());
    InitKontenstamm32(QString(), varFiBu, db.get());
    InitKST32(QString(), varFiBu, db.get());
    // The move hands over ownership without relocating the object, so the pointer given to the
    // lists above stays valid.
    fDatabase = std::move(db);
    SetSarveloDatabase(fDatabase.get());
    TraceMsg(
        tkOpen, 0,
        u"Sarvelo: Mandant %1, Benutzer %2"_s.arg(CurrentMandant()).arg(CurrentUser()->Username));
    return true;
}

// Null until Connect has succeeded; the client keeps ownership.
TDatabase *TSarveloClient::Database() const
{
    return fDatabase.get();
}
