#include "invoicebook/forms/StartupWindows.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/uSplash.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufBelegdruck.h"
#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/ProgramStart.h"

#include <QtCore/QEventLoop>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

void startupTrace(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

// While the start shows its splash on top of every window, a message of the start (the
// connection, the master data) comes to the front: the splash steps back while the
// message is shown and goes on top again afterwards.
class TStartMessages : public TForwardingResponder
{
public:
    explicit TStartMessages(QWidget *splash) : m_splash(splash) {}

protected:
    void PassOn(const std::function<void()> &request) override
    {
        const bool onTop = m_splash && m_splash->isVisible() &&
                           m_splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (onTop) {
            m_splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            m_splash->show();
            m_splash->lower();
        }
        const auto back = qScopeGuard([this, onTop] {
            if (onTop && m_splash) {
                m_splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                m_splash->show();
            }
        });
        TForwardingResponder::PassOn(request);
    }

private:
    QPointer<QWidget> m_splash;
};

int run(const TStartEnvironment &env)
{
    // The units' start: settings, hand-over, the client unit.
    InstallLumerantForms();
    StartUnits(env);
    Platform::SetApplicationTitle(u"Lumerantio"_s);

    auto splash = std::make_unique<TfSplash>();
    splash->SetTitle(u"Lumerantis"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();
    splash->SetStatus(u"Programmstart"_s);
    // messages of the start come before the splash (while it exists)
    const TStartMessages startMessages(splash.get());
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
    RunGuarded(nullptr, u"RecoverUebergabe"_s, [&] {
        const TDatabaseWaitOver waitShown(splash.get());
        RecoverUebergabe(dbMORVEK, UebergabeVerzeichnis(CurrentMandant()));
    });

    // The master-data units, closed again in the opposite order when the program ends.
    const TMasterDataUnits units = OpenMasterDataUnits(
        dbMORVEK, [&splash](const QString &status) { splash->SetStatus(status); });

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
    // from here the main window's messages are shown as they come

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
    // what every program installs (dialogs, the set-up forms, the progress window of the sort,
    // print, transfer and exports), then the voucher print's forms
    InstallProgramServices({.InstallOwn = InstallBelegdruck});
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
