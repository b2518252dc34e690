/*
 * Fills the one set of list pointers that the windows use for the current company, and reads its
 * designations. The load first forgets the former company, then reads list after list, announcing
 * most reads through the step callback, and stops after the tax keys when there is no invoice
 * capture. Cost objects and value lines are also spread over sub-lists held here, which get their
 * record-kind flags once they are built. The designation functions work on the data module's lists
 * instead and do not touch the pointers.
 */
#include "invoicebook/CompanyMasterData.h"

#include "foundation/uTrace.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/DateTime.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString forFirma(const QString &what, int firma)
{
    return what + u" für Firma "_s + QString::number(firma) + u" einlesen"_s;
}

// Gives both flags the same value, so that a sub-list answers alike for either accounting.
void takeRecordKind(TKontenList &list, bool satzart)
{
    list.SatzartFiBu = satzart;
    list.SatzartKoRe = satzart;
}

} // namespace

TCompanyLists &CompanyLists()
{
    return RunState<TCompanyLists>();
}

void TCompanyLists::Reset()
{
    // The pointers are only dropped, not deleted, because the lists belong to the master-data
    // units; the sub-lists are members and are emptied in place.
    Firma = 0;
    MWST = nullptr;
    Zahlkond = nullptr;
    Sachkonten = nullptr;
    Kreditoren = nullptr;
    Debitoren = nullptr;
    KST = nullptr;
    WZ = nullptr;
    Waehrungen = nullptr;
    for (TKontenList &l : KSTSubLists)
        l.Clear();
    for (TKontenList &l : WZSubLists)
        l.Clear();
}

void LoadCompanyMasterData(TFirmenListItem &firma, TDatabase &db,
                           const TCompanyLoadSettings &settings, const TCompanyStep &step,
                           const std::function<void()> &startReader)
{
    TCompanyLists &lists = CompanyLists();
    // Comes before the first read, so that neither the early return nor an exception leaves lists
    // of the former company behind. Firma is set right after it and therefore tells which company
    // was begun, not that all its lists are there.
    lists.Reset();
    lists.Firma = firma.Firmennummer;
    const int nr = firma.Firmennummer;

    step(u"Mehrwertsteuersätze einlesen"_s, u"Mehrwertsteuersätze einlesen"_s);
    GetMWSTTabFirma(lists.MWST, firma, Date());
    if (!settings.Vorerfassung)
        return;

    step(u"Zahlungskonditionen einlesen"_s, u"Zahlungskonditionen einlesen"_s);
    GetZahlkondTab(lists.Zahlkond, nr);

    step(u"Sachkonten einlesen"_s, forFirma(u"Sachkonten"_s, nr));
    GetSachkonten(nr, nr, lists.Sachkonten);
    // The pointer is tested after the read, here and below, since it may still be nullptr;
    // look-ups have to allow for that as well.
    if (lists.Sachkonten)
        lists.Sachkonten->SatzartKoRe = firma.KORESatzart;

    // With the reader both pointers are set at once, whatever AlleBuchungsarten says, so a pointer
    // that is not nullptr does not mean a filled list. Without it, Debitoren stays nullptr unless
    // all booking kinds are wanted.
    if (settings.PersonenkontenThread) {
        // the reader fills the caches; until then the look-ups find nothing there
        lists.Kreditoren = &KreditorenCache();
        lists.Debitoren = &DebitorenCache();
        if (startReader)
            startReader();
    } else {
        step(u"Kreditoren einlesen"_s, forFirma(u"Kreditoren"_s, nr));
        GetKreditoren(nr, nr, lists.Kreditoren, false);
        if (lists.Kreditoren)
            lists.Kreditoren->SatzartKoRe = firma.KORESatzart;
        if (settings.AlleBuchungsarten) {
            step(u"Debitoren einlesen"_s, forFirma(u"Debitoren"_s, nr));
            GetDebitoren(nr, nr, lists.Debitoren, false);
            if (lists.Debitoren)
                lists.Debitoren->SatzartKoRe = firma.KORESatzart;
        }
    }

    // Cost objects, and with cost types the value lines as cost units.
    const auto subLists = [](std::array<TKontenList, 10> &l) {
        // BuildSubLists takes single pointers, so the array's elements are handed over by address;
        // the parameter is a reference because addresses in a copy would dangle after the return.
        return std::array<TKontenList *, 10>{&l[0], &l[1], &l[2], &l[3], &l[4],
                                             &l[5], &l[6], &l[7], &l[8], &l[9]};
    };
    TKontenList *const kst[5] = {&lists.KSTSubLists[0], &lists.KSTSubLists[1],
                                 &lists.KSTSubLists[2], &lists.KSTSubLists[3],
                                 &lists.KSTSubLists[4]};
    // With cost accounting the cost objects are read for the company; without it GetKSTTab gets
    // nullptr in its place, no step is announced, and the value lines stay unread.
    if (firma.KORE) {
        step(u"Kostenstellen einlesen"_s, forFirma(u"Kostenstellen"_s, nr));
        GetKSTTab(&firma, lists.KST, false);
        if (lists.KST) {
            // Only the first five places are used for cost objects, matching the five KSTSubLists;
            // value lines fill all ten.
            lists.KST->BuildSubLists(kst[0], kst[1], kst[2], kst[3], kst[4], nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nr);
        }
        // Without this setting WZ stays nullptr and the ten value-line sub-lists stay empty as
        // Reset left them.
        if (firma.KOAeingabe) {
            step(u"Kostenträger einlesen"_s, forFirma(u"Kostenträger"_s, nr));
            GetWZTabOfCostAccounting(&firma, lists.WZ);
            if (lists.WZ) {
                const auto wz = subLists(lists.WZSubLists);
                lists.WZ->BuildSubLists(wz[0], wz[1], wz[2], wz[3], wz[4], wz[5], wz[6], wz[7],
                                        wz[8], wz[9], nr);
            }
        }
        for (TKontenList &l : lists.WZSubLists)
            takeRecordKind(l, firma.KORESatzart);
        // Starts at 1 because sub-list 0 is not used for cost objects; the value lines above use 0
        // too.
        for (int k = 1; k <= 4; ++k)
            takeRecordKind(lists.KSTSubLists[std::size_t(k)], firma.KORESatzart);
    } else {
        GetKSTTab(nullptr, lists.KST, false);
        if (lists.KST) {
            lists.KST->BuildSubLists(kst[0], kst[1], kst[2], kst[3], kst[4], nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nr);
        }
    }

    // the copies the look-ups of the editors search (FindKSTItem, FindKTRItem): without
    // them a typed cost object is never found and the line checks refuse every one
    LoadKostenobjekte(&firma);

    step(u"Währungstabelle einlesen"_s, forFirma(u"Währungstabelle"_s, nr));
    GetWaehrungen(nr, lists.Waehrungen);

    step(u"Buchungsgerüste einlesen"_s, u"Buchungsgerüste einlesen"_s);
    GespBuchungList().LoadData(db, nr);
    if (TraceActive)
        TraceMsg(tkOther, 0, u"TfMain.AdjustToCompany: Stammdaten für Buchungserfassung gelesen"_s);
}

QStringList LoadAssignmentTexts(int firma, TDatabase &db, const TCompanyStep &step)
{
    step(u"Zuordnungstexte einlesen"_s, forFirma(u"Zuordnungstexte"_s, firma));
    TBezeichList &list = Zuordnungstexte();
    // The list reads through this pointer, so it is set before GetData.
    list.theDatabase = &db;
    list.GetData(firma, bzaZuordnungstexte, varFiBu);
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Items(i)->Bezeichnung;
    // Only the copied texts are sorted; the data module's list keeps its order, so a position in
    // the result is no index into that list. Texts that compare equal, such as "Miete" and
    // "miete", stay in the order they were read.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    return texts;
}

void LoadOtherDesignations(int firma, TDatabase &db, const TCompanyStep &step)
{
    // Each entry ties a step name to its list and designation kind; the list is held by reference,
    // so GetData fills the data module's own object. The name serves as both trace name and status
    // text.
    const struct
    {
        const char16_t *name;
        TBezeichList &list;
        int kind;
    } kinds[] = {
        {u"Buchungstexte einlesen", Buchungstexte(), bzaBuchungstexte},
        {u"Länder(Banken) einlesen", BankLaender(), bzaBankLaender},
        {u"Sprachen einlesen", Sprachen(), bzaSprachen},
    };
    for (const auto &k : kinds) {
        const QString name = QString::fromUtf16(k.name);
        step(name, name);
        k.list.theDatabase = &db;
        k.list.GetData(firma, k.kind, varFiBu);
    }
}

int OpenItemSatzart(const TFirmenListItem &firma)
{
    // Blanks around the code are ignored, but case counts: "EUR " gives 10, "eur" or an empty
    // currency 0.
    return firma.Hauswaehrung.trimmed() == u"EUR"_s ? 10 : 0;
}
