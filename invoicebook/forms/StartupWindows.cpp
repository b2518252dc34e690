#include "invoicebook/forms/StartupWindows.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/FoundationForms.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/uSplash.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtCore/QEventLoop>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

void startupTrace(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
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
    startupTrace(tkCreate, u"Datenmodul"_s);
    TDataModule1 dataModule;
    if (!dataModule.dbMORVEK.Connected())
        return 1; // the connection set-up has shown its message
    TDatabase &dbMORVEK = dataModule.dbMORVEK;
    // a transfer to the accounting that died with the program is finished now
    RunGuarded(nullptr, u"RecoverUebergabe"_s,
               [&] { RecoverUebergabe(dbMORVEK, UebergabeVerzeichnis(CurrentMandant())); });

    // The master-data units, closed again in the opposite order when the program ends.
    const struct
    {
        const char16_t *status, *unit;
        void (*init)(const QString &, TMorvekApp, TDatabase *);
        void (*done)();
    } units[] = {
        {u"Firmenstamm öffnen", u"uMorvekFirmen32", InitFirmen32, DoneFirmen32},
        {u"Steuersätze öffnen", u"uMorvekMWST32", InitMWST32, DoneMWST32},
        {u"Zahlunskonditionen öffnen", u"uMorvekZahlkond32", InitZahlkond32, DoneZahlkond32},
        {u"Kontenstamm öffnen", u"uMorvekKontenstamm32", InitKontenstamm32, DoneKontenstamm32},
        {u"Kostenstellen öffnen", u"uMorvekKST32", InitKST32, DoneKST32},
    };
    std::vector<void (*)()> opened;
    const auto closeUnits = qScopeGuard([&opened] {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            (*it)();
    });
    for (const auto &unit : units) {
        splash->SetStatus(QString::fromUtf16(unit.status));
        startupTrace(tkCreate, QString::fromUtf16(unit.unit));
        unit.init(LumerantSection(), varFiBu, &dbMORVEK);
        opened.push_back(unit.done);
    }
    SetSachkontenFilter(true, true);

    splash->SetStatus(u"Fenster erstellen..."_s);
    startupTrace(tkCreate, u"Main Form"_s);
    TfMain main(dbMORVEK); // with its remark window
    startupTrace(tkCreate, u"fProgressBar"_s);
    new TfProgressBar(&main); // a tool window of the main window, found by its name
    startupTrace(tkCreate, u"fBemerkung"_s);
    main.show();
    main.repaint();

    splash->SetStatus(u"Einstellungen wiederherstellen"_s);
    main.SetCurrentFirma(RestoreCompany());

    startupTrace(tkCreate, u"Versionskontrolle"_s);
    splash->SetStatus(u"Firma öffnen"_s);
    main.OnStatus = [&splash](const QString &status) {
        if (splash)
            splash->SetStatus(status);
    };
    main.AdjustToCompany();
    main.SetMainRights();
    main.OnStatus = nullptr;
    splash.reset();

    startupTrace(tkOpen, u"Run"_s);
    QEventLoop loop;
    QObject::connect(&main, &TfMain::Closed, &loop, &QEventLoop::quit);
    if (main.isVisible())
        loop.exec();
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
        startupTrace(tkOther, u"Programmende mit Code "_s + QString::number(e.Code()));
        throw;
    } catch (const std::exception &e) {
        ShowException(e, u"Programmstart"_s);
        return 1;
    }
}
