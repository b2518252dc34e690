#include "invoicebook/forms/StartupWindows.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/FoundationForms.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/uSplash.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/forms/ufFirmenauswahl.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

void trace(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

// Until the invoice book's main window exists, the about box shows who works where.
void showAbout(TFirmenListItem *company)
{
    TfAbout about;
    about.setWindowTitle(u"Lumerantis"_s); // the version follows when the box shows
    const TMandantenListItem *client = MandantenList().ItemOf(CurrentMandant());
    about.AddItem(u"Mandant"_s, QString::asprintf("%3.3d", CurrentMandant()),
                  client ? client->Bezeichnung : QString());
    about.AddItem(u"Firma"_s,
                  company ? QString::asprintf("%3.3d", company->Firmennummer) : u"keine"_s,
                  company ? company->Bezeichnung : QString());
    about.AddItem(u"Benutzer"_s, CurrentUser() ? CurrentUser()->Username : QString(),
                  RightsDisplayText(CurrentRights()));
    QString kind = DatasourceTypeCaption(CurrentDatasourceType());
    const QString driver = GetDSNDriver(CurrentDatasourceName());
    if (!driver.isEmpty())
        kind += u" (Treiber "_s + driver + u')';
    about.AddItem(u"Datenquelle"_s, CurrentDatasourceName(), kind);
    about.exec();
}

int run(const TStartEnvironment &env)
{
    // The units' start: settings, hand-over, the client unit.
    InstallLumerantForms();
    StartUnits(env);

    auto splash = std::make_unique<TfSplash>();
    splash->SetTitle(u"Lumerantis"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();
    splash->SetStatus(u"Programmstart"_s);
    ReadStartSettings(env.Arguments);

    // The log-in and set-up dialogs must be able to come to the front.
    splash->SetStatus(u"Mandanten anpassen"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    splash->show();
    if (!AdjustLumerantClient()) {
        MessageDlg(NoClientDataMessage(CurrentDatasourceType()), mtError, mbOK);
        return 1;
    }
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();

    splash->SetStatus(u"Datenmodul erzeugen"_s);
    trace(tkCreate, u"Datenmodul"_s);
    TDatabase dbMORVEK;
    QString errorText;
    AllInitDLL(dbMORVEK, u"dbMORVEK"_s, LumerantSection(), LumerantClientsSection(),
               CurrentMandant(), errorText);
    if (!dbMORVEK.Connected())
        return 1; // the connection set-up has shown its message
    // a transfer to the accounting that died with the program is finished now
    RunGuarded(nullptr, u"RecoverUebergabe"_s,
               [&] { RecoverUebergabe(dbMORVEK, UebergabeVerzeichnis(CurrentMandant())); });

    splash->SetStatus(u"Firmenstamm öffnen"_s);
    trace(tkCreate, u"uMorvekFirmen32"_s);
    InitFirmen32(LumerantSection(), varFiBu, &dbMORVEK);
    const auto doneCompanies = qScopeGuard([] { DoneFirmen32(); });

    splash->SetStatus(u"Einstellungen wiederherstellen"_s);
    TFirmenListItem *company = RestoreCompany();
    splash.reset();

    // The company to work with, offered with the last one preselected; cancelling leaves
    // none, as does a company the user may not use.
    {
        const TModuleRight right = ModuleRight(LumerantModuleCode, LumerantSection());
        TfFirmenauswahl choice(nullptr, company, false, right.ProgrammNr, right.App);
        const bool chosen = choice.exec() == QDialog::Accepted && choice.fResult;
        company = chosen ? choice.fResult : nullptr;
        if (company)
            StoreCompany(company->Firmennummer);
    }

    trace(tkOpen, u"Run"_s);
    showAbout(company);
    return 0;
}

} // namespace

void InstallLumerantForms()
{
    InstallFoundationForms();
    TSetupFormHooks &hooks = SetupFormHooks();
    hooks.LockField = [](QWidget *control, int lock) { LockField(control, TLock(lock)); };
    hooks.AttachKeybNav = [](QDialog *form, int okKey, bool captureEsc) {
        auto *nav = new TKeybNav(form);
        nav->SetActive(true);
        nav->SetCaptureESC(captureEsc);
        nav->SetNextAsOK(false);
        nav->SetOKKey(QKeyCombination(Qt::Key(okKey)));
    };
}

int RunLumerant(const TStartEnvironment &env)
{
    SetFormatSettings(TFormatSettings::FromLocale(ProgramLocale(QLocale::system())));
    InitTrace(u"Lumerant"_s);
    const auto doneTrace = qScopeGuard([] { DoneTrace(); });
    try {
        return run(env);
    } catch (const EProgramExit &e) {
        trace(tkOther, u"Programmende mit Code "_s + QString::number(e.Code()));
        throw;
    } catch (const std::exception &e) {
        ShowException(e, u"Programmstart"_s);
        return 1;
    }
}
