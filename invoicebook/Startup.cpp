/*
 * Carries out the program's start in separate steps that the caller runs in order. StartUnits
 * comes first, then the start settings and the client adjustment, all working on the same settings
 * section. The master-data units are opened from a table, and the returned object holds their
 * closing functions, so its lifetime decides how long they stay open. RestoreCompany and
 * StoreCompany pass the last company from one run to the next through the setting "_Firma".
 */
#include "invoicebook/Startup.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Exception.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

void trace(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

} // namespace

QString LumerantSection()
{
    return u"MORVEK software AG\\Lumerantis"_s;
}

QString LumerantClientsSection()
{
    return u"MORVEK software AG\\Mandanten"_s;
}

void StartUnits(const TStartEnvironment &env)
{
    trace(tkOpen, env.ProgramFile);
    // Parameters are numbered from 1, so a first argument "register" is traced as "%1 [register]".
    for (int i = 0; i < env.Arguments.size(); ++i)
        trace(tkOther, u"%"_s + QString::number(i + 1) + u" ["_s + env.Arguments.at(i) + u']');
    StartProgramUnits(u"Lumerant"_s, env);
}

void ReadStartSettings(const QStringList &arguments)
{
    const QString section = LumerantSection();
    // Whether this is a first start is known only before the first read below writes its
    // default back into the section.
    const bool registerRun = !arguments.isEmpty() && arguments.first() == u"register"_s;
    // The parameter "register" counts as a first start even when the section exists; the defaults
    // below are then offered again, but only keys that are absent take them.
    const bool firstStart = registerRun || !HKLocalSectionExists(section);
    SetUserIniMode(GetHKLocalBool(section, u"Benutzer INI-Datei im Temp-Pfad ablegen?"_s, false),
                   u"Lumerant"_s);
    // A fresh installation gets these values; an existing key keeps its own.
    if (firstStart) {
        // The results of these reads are dropped on purpose: each call is made for the default it
        // writes back when its key is absent.
        GetHKLocalInteger(section, u"Standard MwSt-Schlüssel"_s, 1);
        GetHKLocalInteger(section, u"Standard Gegenkonto"_s, 1400);
        GetHKLocalInteger(section, u"Meldungen anzeigen?"_s, 0);
        GetHKLocalText(section, u"Datenpfad"_s, GetProgramFolder() + u"LumerantDaten"_s);
        GetHKLocalInteger(section, u"Vorerfassung von Rechnungen erlauben?"_s, 1);
        GetHKLocalInteger(section, u"Vorerfassung: Alle Buchungsarten zulassen?"_s, 0);
        GetHKLocalText(section, u"_Firma"_s, u"990"_s);
        GetHKLocalText(section, u"_Zusatztext"_s, u"alle"_s);
    }
    ReadUseTrelService(section);
}

bool AdjustLumerantClient()
{
    trace(tkStart, u"Mandantenanpassung"_s);
    return AdjustToMandant(LumerantSection(), LumerantClientsSection(), LumerantModuleCode);
}

QString NoClientDataMessage(TDatasourceType type)
{
    // These four types are addressed by a database name; for other types the message asks for a
    // path.
    const bool databaseName =
        type == dtMSSQL || type == dtORACLE || type == dtInformix || type == dtOracleNative;
    return u"Sie haben keine Mandantendaten eingegeben, das Programm wird beendet! Bitte "
           u"suchen Sie die notwendigen Zugangsinformationen ("_s +
           (databaseName ? u"Name der Datenbank des Mandanten"_s
                         : u"Pfad zu den Mandantendaten"_s) +
           u") und geben Sie diese beim nächsten Programmstart ein."_s;
}

// The exchange leaves the source with an empty list, so its destructor closes nothing and each
// unit is closed once, by the new owner.
TMasterDataUnits::TMasterDataUnits(TMasterDataUnits &&other) noexcept
    : m_opened(std::exchange(other.m_opened, {}))
{}

TMasterDataUnits &TMasterDataUnits::operator=(TMasterDataUnits &&other) noexcept
{
    // Without this test a self-assignment would close the units the object is meant to keep.
    if (this != &other) {
        // The units held so far are closed before the others' closing functions are taken over;
        // overwriting the list first would lose the only record of what to close.
        Close();
        m_opened = std::exchange(other.m_opened, {});
    }
    return *this;
}

TMasterDataUnits::~TMasterDataUnits()
{
    Close();
}

void TMasterDataUnits::Close()
{
    // Walks backwards so that the unit opened last is closed first. The list is emptied
    // afterwards, which makes a second Close, or the destructor after a Close, do nothing.
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it)
        (*it)();
    m_opened.clear();
}

TMasterDataUnits OpenMasterDataUnits(TDatabase &db,
                                     const std::function<void(const QString &)> &status)
{
    // The order of this table is the order of opening and, reversed, of closing. A new unit needs
    // its init and done functions in the same entry, because done is what Close calls later.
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
    // a unit that fails to open leaves the ones before it closed again
    TMasterDataUnits opened;
    for (const auto &unit : units) {
        if (status)
            status(QString::fromUtf16(unit.status));
        trace(tkCreate, QString::fromUtf16(unit.unit));
        unit.init(LumerantSection(), varFiBu, &db);
        // Recorded only once init has returned. If the third init throws, the destructor of opened
        // closes the second and the first unit and does not call done for the third.
        opened.m_opened.push_back(unit.done);
    }
    SetSachkontenFilter(true, true);
    return opened;
}

// Runs init again without calling done first, and leaves the TMasterDataUnits object alone: its
// closing functions still fit, so each unit is closed once at the end. The companies unit is not
// opened again here.
void RefreshMasterDataUnits(TDatabase &db)
{
    InitMWST32(LumerantSection(), varFiBu, &db);
    InitZahlkond32(LumerantSection(), varFiBu, &db);
    InitKontenstamm32(LumerantSection(), varFiBu, &db);
    InitKST32(LumerantSection(), varFiBu, &db);
}

TFirmenListItem *RestoreCompany()
{
    trace(tkOther, u"Letzte Firma wiederherstellen"_s);
    // Failures below are thrown as exceptions so that they share one exit: a trace entry and
    // nullptr. The caller can then go on to let the user choose a company.
    try {
        TFirmenList *list = GetCompanies();
        if (!list)
            throw Exception(u"Keine Firmenliste"_s);
        const QString stored = GetHKLocalText(LumerantSection(), u"_Firma"_s, u"990"_s);
        bool ok = false;
        // "990" becomes 990; an empty text or "99a" leaves ok false and takes the exception below.
        const int firma = stored.toInt(&ok);
        if (!ok)
            throw EConvertError(u"'"_s + stored + u"' ist kein gültiger Integerwert"_s);
        TFirmenListItem *company = list->Items(list->IndexOf(firma));
        // The company of the last run passes the same rights check as a chosen one.
        if (!MayUseCompany(company->Firmennummer,
                           ModuleRight(LumerantModuleCode, LumerantSection())))
            throw Exception(u"Ihre Rechte sind nicht ausreichend, um die Firma "_s +
                            QString::number(firma) + u" benutzen zu dürfen."_s);
        return company;
    } catch (const Exception &e) {
        // Calls TraceMsg directly, so unlike the other messages here this one does not depend on
        // TraceActive.
        TraceMsg(tkError, 0, u"main.Aktuelle Firma setzen: "_s + e.Message());
        return nullptr;
    }
}

void StoreCompany(int firma)
{
    // Written as text under the key that RestoreCompany reads and converts back.
    SetHKLocalText(LumerantSection(), u"_Firma"_s, QString::number(firma));
}
