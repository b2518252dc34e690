// The invoice book's program body: from process start to the main window.
//
// Settings: the machine file is Lumerant.INI beside the program (or in the user's
// configuration folder when the program's folder is not writable). With the environment
// variable MORVEK_CONFIG_DIR set, the machine file and the per-user files lie in that
// folder instead; the demo client (tools/demo.sh) starts the program that way.
//
// Exit codes: 0 after a normal end; a start that is cancelled or cannot reach its data
// ends with 1 (or the code it was stopped with) after its message, so that scripts
// starting the program can tell.

#include "foundation/forms/FoundationForms.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/forms/uSplash.h"
#include "foundation/uTrace.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/utFiles.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/forms/ufFirmenauswahl.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "ui/KeyboardNavigation.h"
#include "ui/QtServices.h"
#include "ui/uTEdit.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgramSection = u"MORVEK software AG\\Lumerantis"_s;
const QString kClientsSection = u"MORVEK software AG\\Mandanten"_s;
constexpr int kModuleCode = 5; // the invoice book

void trace(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

// The set-up and login forms live below the user-interface layer; they get its control
// locking and keyboard navigation (F3 = OK, Return moves on) through these hooks.
void installFormHooks()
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

void initSettings()
{
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    const QString dir = qEnvironmentVariable("MORVEK_CONFIG_DIR");
    if (!dir.isEmpty()) {
        setup.ConfigDir = dir;
        setup.AppDataDir = dir;
    }
    InitRegistry(setup);
    if (!dir.isEmpty())
        SetIniFileName(QDir(dir).absoluteFilePath(u"Lumerant.INI"_s));
}

// A fresh installation gets these values; an existing key keeps its own.
void writeFirstStartDefaults(const QStringList &arguments)
{
    const bool registerRun = !arguments.isEmpty() && arguments.first() == u"register"_s;
    if (!registerRun && HKLocalSectionExists(kProgramSection))
        return;
    GetHKLocalInteger(kProgramSection, u"Standard MwSt-Schlüssel"_s, 1);
    GetHKLocalInteger(kProgramSection, u"Standard Gegenkonto"_s, 1400);
    GetHKLocalInteger(kProgramSection, u"Meldungen anzeigen?"_s, 0);
    GetHKLocalText(kProgramSection, u"Datenpfad"_s, GetProgramFolder() + u"LumerantDaten"_s);
    GetHKLocalInteger(kProgramSection, u"Vorerfassung von Rechnungen erlauben?"_s, 1);
    GetHKLocalInteger(kProgramSection, u"Vorerfassung: Alle Buchungsarten zulassen?"_s, 0);
    GetHKLocalText(kProgramSection, u"_Firma"_s, u"990"_s);
    GetHKLocalText(kProgramSection, u"_Zusatztext"_s, u"alle"_s);
}

QString noClientDataMessage(TDatasourceType type)
{
    const bool databaseName =
        type == dtMSSQL || type == dtORACLE || type == dtInformix || type == dtOracleNative;
    return u"Sie haben keine Mandantendaten eingegeben, das Programm wird beendet! Bitte "
           u"suchen Sie die notwendigen Zugangsinformationen ("_s +
           (databaseName ? u"Name der Datenbank des Mandanten"_s
                         : u"Pfad zu den Mandantendaten"_s) +
           u") und geben Sie diese beim nächsten Programmstart ein."_s;
}

// The last company of this user's settings; none when it is not in the client's list.
TFirmenListItem *restoreCompany()
{
    trace(tkOther, u"Letzte Firma wiederherstellen"_s);
    try {
        TFirmenList *list = GetCompanies();
        if (!list)
            throw Exception(u"Keine Firmenliste"_s);
        bool ok = false;
        const int firma = GetHKLocalText(kProgramSection, u"_Firma"_s, u"990"_s).toInt(&ok);
        if (!ok)
            throw EConvertError(u"'"_s + GetHKLocalText(kProgramSection, u"_Firma"_s, u"990"_s) +
                                u"' ist kein gültiger Integerwert"_s);
        return list->Items(list->IndexOf(firma));
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, u"main.Aktuelle Firma setzen: "_s + e.Message());
        return nullptr;
    }
}

// Until the invoice book's main window exists, the about box shows who works where.
void showAbout(TFirmenListItem *company)
{
    TfAbout about;
    about.setWindowTitle(u"Lumerantis"_s);
    const TMandantenListItem *client = MandantenList().ItemOf(CurrentMandant());
    about.AddItem(u"Mandant"_s, QString::asprintf("%3.3d", CurrentMandant()),
                  client ? client->Bezeichnung : QString());
    about.AddItem(u"Firma"_s,
                  company ? QString::asprintf("%3.3d", company->Firmennummer) : u"keine"_s,
                  company ? company->Bezeichnung : QString());
    about.AddItem(u"Benutzer"_s, CurrentUser() ? CurrentUser()->Username : QString(),
                  RightsToText(CurrentRights()));
    about.AddItem(u"Datenquelle"_s, CurrentDatasourceName(),
                  DatasourceTypeName(CurrentDatasourceType()));
    about.exec();
}

int run(const QStringList &arguments)
{
    trace(tkOpen, QCoreApplication::applicationFilePath());
    for (int i = 0; i < arguments.size(); ++i)
        trace(tkOther, u"%"_s + QString::number(i + 1) + u" ["_s + arguments.at(i) + u']');

    // The units' start: settings, hand-over, the client unit.
    installFormHooks();
    initSettings();
    InitKardoCFG(arguments);
    InitFilterUtilities();

    auto splash = std::make_unique<TfSplash>();
    splash->SetTitle(u"Lumerantis"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();
    splash->SetStatus(u"Programmstart"_s);

    SetUserIniMode(
        GetHKLocalBool(kProgramSection, u"Benutzer INI-Datei im Temp-Pfad ablegen?"_s, false),
        u"Lumerant"_s);
    writeFirstStartDefaults(arguments);
    ReadUseTrelService(kProgramSection);

    // The log-in and set-up dialogs must be able to come to the front.
    splash->SetStatus(u"Mandanten anpassen"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    splash->show();
    trace(tkStart, u"Mandantenanpassung"_s);
    if (!AdjustToMandant(kProgramSection, kClientsSection, kModuleCode)) {
        MessageDlg(noClientDataMessage(CurrentDatasourceType()), mtError, mbOK);
        return 1;
    }
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();

    splash->SetStatus(u"Datenmodul erzeugen"_s);
    trace(tkCreate, u"Datenmodul"_s);
    TDatabase dbMORVEK;
    QString errorText;
    AllInitDLL(dbMORVEK, u"dbMORVEK"_s, kProgramSection, kClientsSection, CurrentMandant(),
               errorText);
    if (!dbMORVEK.Connected())
        return 1; // the connection set-up has shown its message

    splash->SetStatus(u"Firmenstamm öffnen"_s);
    trace(tkCreate, u"uMorvekFirmen32"_s);
    InitFirmen32(kProgramSection, varFiBu, &dbMORVEK);

    splash->SetStatus(u"Einstellungen wiederherstellen"_s);
    TFirmenListItem *company = restoreCompany();
    splash.reset();

    // The company to work with, offered with the last one preselected; cancelling keeps it.
    {
        TfFirmenauswahl choice(nullptr, company, false, 18, varFiBu);
        if (choice.exec() == QDialog::Accepted && choice.fResult) {
            company = choice.fResult;
            SetHKLocalText(kProgramSection, u"_Firma"_s, QString::number(company->Firmennummer));
        }
    }

    trace(tkOpen, u"Run"_s);
    showAbout(company);
    DoneFirmen32();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Lumerant"_s);
    InstallQtServices();
    SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    InitTrace(u"Lumerant"_s);

    int code = 0;
    try {
        code = run(QCoreApplication::arguments().mid(1));
    } catch (const EProgramExit &e) {
        // Every stop before the program ran is a start that did not happen.
        code = e.Code() != 0 ? e.Code() : 1;
        trace(tkOther, u"Programmende mit Code "_s + QString::number(code));
    } catch (const std::exception &e) {
        ShowException(e, u"Programmstart"_s);
        code = 1;
    }
    DoneTrace();
    return code;
}
