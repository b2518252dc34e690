/*
 * Fills value pickers for the data fields of an evaluation and answers its questions about
 * employees and wage types, working on master-data lists held in memory. A field number becomes a
 * field name, the name selects a branch in TLookupList::Build, and the nested Builder turns list
 * rows or built-in texts into items that are sorted at the end. The run flags, the optional loader
 * and the pointer to the live data module share one TRunFlags object. Build may trigger loading of
 * the employee-level lists, whereas the employee and wage-type functions read what is already
 * there and fall back to 0.
 */
#include "personnelcost/data/uDataModuleHalvoni.h"

#include "foundation/uFilterUtilities.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"
#include "platform/RunState.h"

#include <QtCore/QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// Shared state behind the free functions below. It is reached through flags() on each use, so no
// caller keeps its own copy that a reset would leave stale.
struct TRunFlags
{
    bool evaluationCancelled = false;
    // Turns true when Build starts a load, not when the load is known to have succeeded, so it
    // works as "do not try again" until someone clears it.
    bool employeeDataLoaded = false;
    // Empty means the default, LoadEmployeeMasterData; Build tests it before calling, because
    // calling an empty std::function throws.
    std::function<void()> employeeDataLoader;
    // Set and cleared by the data module itself, for as long as it lives.
    TdmHalvoni *module = nullptr; // not owned
};

TRunFlags &flags()
{
    return RunState<TRunFlags>();
}

// Fetches the list anew on each call instead of remembering it, since a reload may replace it. The
// returned pointer belongs to the list, so use it at once and do not store it.
const TPersonalstammListItem *employee(int company, int persNr)
{
    const TPersonalstammList *list = MasterDataLists().PersonalstammList.get();
    return list ? list->ItemOf(company, persNr) : nullptr;
}

// Joins two look-ups: the wage type gives an assignment number, the employee gives an employment
// kind, and both together with the company select the account row. For example, assignment 12 and
// kind 2 in company 1 search for (1, 12, 2). The result is owned by the list.
const TKontenListItem *accountEntry(int company, int wageType, int persNr)
{
    const int assignment = WageTypeAssignmentNo(company, wageType);
    const TKontenList *list = MasterDataLists().KontenList.get();
    // An assignment number of 0 means the wage type is unknown or has no assignment, so no search
    // is made for it.
    if (assignment <= 0 || !list)
        return nullptr;
    // EmployeeAccountKind gives 0 for an employee it cannot find, and the search then runs with
    // kind 0.
    const int i = list->IndexOf(company, assignment, EmployeeAccountKind(company, persNr));
    return i >= 0 ? list->Items(i) : nullptr;
}

} // namespace

QString HalvoniSettingsSection()
{
    return u"MORVEK software AG\\Halvonistat"_s;
}

QString HalvoniClientsSection()
{
    return u"MORVEK software AG\\Mandanten"_s;
}

// ---- Run flags ---------------------------------------------------------------------------------

bool EvaluationCancelled()
{
    return flags().evaluationCancelled;
}

void SetEvaluationCancelled(bool cancelled)
{
    flags().evaluationCancelled = cancelled;
}

bool EmployeeDataLoaded()
{
    return flags().employeeDataLoaded;
}

void SetEmployeeDataLoaded(bool loaded)
{
    flags().employeeDataLoaded = loaded;
}

void SetEmployeeDataLoader(std::function<void()> loader)
{
    flags().employeeDataLoader = std::move(loader);
}

// Replacing the whole struct clears both flags and drops the installed loader in one step. The
// module pointer is carried across, because otherwise dmHalvoni() would return nullptr while the
// module still exists.
void ResetDataModuleHalvoni()
{
    TdmHalvoni *const module = flags().module; // the module outlives its flags
    flags() = TRunFlags();
    flags().module = module;
}

// ---- The data module ---------------------------------------------------------------------------

TdmHalvoni::TdmHalvoni()
{
    // The connection settings must be in place before DataModule1Create, which opens the database
    // at the end of this constructor.
    dbHalvoni.SetAliasName(u"Halvonibase"_s);
    dbHalvoni.SetDatabaseName(u"dbHalvoni"_s);
    dbHalvoni.SetLoginPrompt(false);
    // Registered before connecting, so dmHalvoni() already answers while the database is being
    // opened.
    flags().module = this;
    DataModule1Create();
}

TdmHalvoni::~TdmHalvoni()
{
    // Only the registered module clears the pointer. If a second module was created meanwhile, it
    // has taken over the registration, and destroying the first must not remove it.
    if (flags().module == this)
        flags().module = nullptr;
    dbHalvoni.Close();
}

// Can be called again to reconnect. It leaves the installed loader and the module pointer alone,
// unlike ResetDataModuleHalvoni.
void TdmHalvoni::DataModule1Create()
{
    flags().evaluationCancelled = false;
    flags().employeeDataLoaded = false;
    OpenClientDatabase(dbHalvoni, u"dbHalvoni"_s, HalvoniSettingsSection(), HalvoniClientsSection(),
                       m_resultText);
}

TdmHalvoni *dmHalvoni()
{
    return flags().module;
}

// ---- Look-up lists -----------------------------------------------------------------------------

// Appends items, keeping the (company, value) pairs already in the list for the distinct fields.
class TLookupList::Builder
{
public:
    explicit Builder(TLookupList &list) : m_list(list) {}

    // Adds without checking, so repeated pairs stay in the list as separate items. The pair is
    // still recorded, which makes a later AddDistinct of the same pair skip it. Ownership of the
    // item passes to the list.
    void Add(int company, int value, const QString &description)
    {
        m_seen.insert(key(company, value));
        auto item = std::make_unique<TLookupListItem>();
        item->Company = company;
        item->Value = value;
        item->Description = description;
        m_list.Add(std::move(item));
    }
    // The first row with a pair wins: if (1, 5) arrives as "A" and then as "B", only "A" is kept.
    // The order of the source list therefore decides which description is shown.
    void AddDistinct(int company, int value, const QString &description)
    {
        if (!m_seen.contains(key(company, value)))
            Add(company, value, description);
    }
    // The values 0..last (or the given ones) of a built-in text kind, company 0.
    void AddBuiltIn(int kind, std::initializer_list<int> values)
    {
        for (int v : values)
            Add(0, v, BuiltInPersonalText(kind, v));
    }
    // The values 0..last whose built-in text is not blank.
    void AddBuiltInNonBlank(int kind, int last)
    {
        // The upper bound is included, so last = 1 tests 0 and 1. Numbers with a blank text are
        // left out, which allows gaps in the resulting values.
        for (int v = 0; v <= last; ++v) {
            const QString text = BuiltInPersonalText(kind, v);
            if (!text.trimmed().isEmpty())
                Add(0, v, text);
        }
    }
    void AddTexts(int kind, bool distinct)
    {
        const TPersonalTexteList *texts = MasterDataLists().PersonalTexteList.get();
        // The null test sits in the loop condition, so a list that is not loaded simply adds
        // nothing. The other loops over master data follow the same pattern.
        for (int i = 0; texts && i < texts->Count(); ++i) {
            const TPersonalTexteListItem *t = texts->Items(i);
            if (t->TEXTART != kind)
                continue;
            if (distinct)
                AddDistinct(t->FIRMENNUMMER, t->STANDARDTEXT_NR, t->STANDARDTEXT);
            else
                Add(t->FIRMENNUMMER, t->STANDARDTEXT_NR, t->STANDARDTEXT);
        }
    }
    // Picks the rows of one FIRMENSTRUKTURART and lets the two callbacks decide what becomes value
    // and description. Rows are not checked for duplicates, so two rows with the same company and
    // value both appear.
    void AddCompanies(int structure, const std::function<QString(const TFirmenListItem &)> &text,
                      const std::function<int(const TFirmenListItem &)> &value)
    {
        const TFirmenList *firmen = MasterDataLists().FirmenList.get();
        for (int i = 0; firmen && i < firmen->Count(); ++i) {
            const TFirmenListItem *f = firmen->Items(i);
            if (f->FIRMENSTRUKTURART == structure)
                Add(f->FIRMENNUMMER, value(*f), text(*f));
        }
    }
    // Every employee once per (company, value), with the description of the value.
    template <class Value, class Text> void AddEmployees(Value value, Text text)
    {
        // Many employees share a value such as an age, so the pair is tested first: three
        // employees of company 1 with value 45 give one item (1, 45), and an employee of company 2
        // with 45 gives another.
        const TPersonalstammList *list = MasterDataLists().PersonalstammList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TPersonalstammListItem &p = *list->Items(i);
            const int v = value(p);
            // Tested before text() is called, so a description is worked out only for the first
            // employee with the pair.
            if (!m_seen.contains(key(p.FIRMENNUMMER, v)))
                Add(p.FIRMENNUMMER, v, text(p, v));
        }
    }
    template <class Value> void AddEmployees(Value value)
    {
        AddEmployees(value, [](const TPersonalstammListItem &, int) { return QString(); });
    }

private:
    // Packs both numbers into one 64-bit key with the company in the upper half: company 1, value
    // 2 gives 4294967298. The cast to quint32 matters for negative values, since sign extension
    // would otherwise flip the company bits and mix up companies.
    static qint64 key(int company, int value) { return (qint64(company) << 32) ^ quint32(value); }

    TLookupList &m_list;
    // Holds the pairs added through this Builder only. It starts empty and is not filled from the
    // list.
    QSet<qint64> m_seen;
};

// Works in a fixed order: load missing employee data, clear, choose the branch by field name,
// sort. A new field needs a branch here as well as its name in DataFieldNames(); a name without a
// branch leaves the list empty.
void TLookupList::Build(int FieldIndex)
{
    // Kept as a reference, and the single lists are fetched from it only after the load below, so
    // the branches see the newly loaded lists.
    TMasterDataLists &lists = MasterDataLists();
    // One missing list of the three is enough to start a load, but only while the flag is clear.
    // With the flag set and a list still missing, the branches treat that list as empty.
    if ((!lists.PersonalstammList || !lists.PersonalTexteList || !lists.AnPersonalamtList) &&
        !flags().employeeDataLoaded) {
        // Set before the loader runs, so a nested Build during loading does not start a second
        // load. It also means a load that leaves a list missing is not repeated at each Build.
        flags().employeeDataLoaded = true;
        if (flags().employeeDataLoader)
            flags().employeeDataLoader();
        else
            LoadEmployeeMasterData();
    }

    // Must come before the Builder is used: its record of seen pairs starts empty, so leftover
    // items would not be recognised as duplicates.
    Clear();
    Builder b(*this);
    const QStringList &names = DataFieldNames();
    // With 50 names, indexes 0 to 49 are valid; -1 or 50 gives an empty name, which takes the
    // first branch and offers nothing.
    const QString field =
        FieldIndex >= 0 && FieldIndex < names.size() ? names[FieldIndex] : QString();
    // Compares the whole name exactly, including case. Several candidates let fields with the same
    // source share one branch.
    const auto is = [&field](std::initializer_list<const char16_t *> candidates) {
        for (const char16_t *c : candidates) {
            if (field == QStringView(c))
                return true;
        }
        return false;
    };
    const auto firmenName = [](const TFirmenListItem &f) { return f.Bezeichnung; };

    if (field.isEmpty()) {
        // nothing to offer
    } else if (is({u"ABRECHNUNGSART_SZ"})) {
        // These numbers are listed explicitly because they are not contiguous. They are added even
        // if their text is blank, unlike the ranges handled by AddBuiltInNonBlank.
        b.AddBuiltIn(1002, {0, 1, 2, 5, 6, 9});
    } else if (is({u"ABRECHNUNGSKREISNR"})) {
        // The BETRIEBSSTAETTENNR goes into the description because items carry only company and
        // value. Number 3 with the name "Nord" reads "BST 3 - Nord", which tells apart equal
        // ABRECHNUNGSKREISNR values within a company.
        b.AddCompanies(
            2,
            [](const TFirmenListItem &f) {
                return u"BST "_s + QString::number(f.BETRIEBSSTAETTENNR) + u" - "_s + f.Bezeichnung;
            },
            [](const TFirmenListItem &f) { return f.ABRECHNUNGSKREISNR; });
    } else if (is({u"BETRIEBSSTAETTENNR"})) {
        b.AddCompanies(1, firmenName,
                       [](const TFirmenListItem &f) { return f.BETRIEBSSTAETTENNR; });
    } else if (is({u"FIRMENNUMMER"})) {
        // Company and value are the same number here, so company 7 is found with IndexOf(7, 7).
        b.AddCompanies(0, firmenName, [](const TFirmenListItem &f) { return f.FIRMENNUMMER; });
    } else if (is({u"KONSOLIDIERUNGSFIRMA"})) {
        // Several companies can point to the same KONSOLFIRMA, so the values are stored under
        // company 0 and reduced to one each: companies 1 and 2 both pointing to 1 give the single
        // item (0, 1). The description is that of the company pointed to, not of the row being
        // read.
        const TFirmenList *firmen = lists.FirmenList.get();
        for (int i = 0; firmen && i < firmen->Count(); ++i) {
            const TFirmenListItem *f = firmen->Items(i);
            if (f->FIRMENSTRUKTURART == 0)
                b.AddDistinct(0, f->KONSOLFIRMA, firmen->BezeichnungOf(f->KONSOLFIRMA, 0, 0, 0));
        }
    } else if (is({u"GESCHLECHT_SZ"})) {
        b.AddBuiltIn(1001, {1, 2});
    } else if (is({u"ANREDE_SZ"})) {
        // "Herr" (3) is a salutation of the payroll as well
        b.AddBuiltIn(1018, {1, 2, 3});
    } else if (is({u"ZUSCHLAG_PV_KINDERLOS", u"SBH_ZULASSUNG_AA", u"ZUSATZURLAUB_SZ"})) {
        b.AddBuiltIn(1013, {0, 1});
    } else if (is({u"PERSONENGRUPPE"})) {
        b.AddBuiltInNonBlank(1003, 120);
    } else if (is({u"STELLUNG_IM_BERUF"})) {
        b.AddBuiltInNonBlank(1004, 9);
    } else if (is({u"AUSBILDUNG"})) {
        b.AddBuiltInNonBlank(1005, 7);
    } else if (is({u"ARBEITSZEIT_SZ"})) {
        b.AddBuiltInNonBlank(1006, 1);
    } else if (is({u"BEITRAGSGRUPPE_KV"})) {
        b.AddBuiltInNonBlank(1007, 9);
    } else if (is({u"BEITRAGSGRUPPE_RV"})) {
        b.AddBuiltInNonBlank(1008, 6);
    } else if (is({u"BEITRAGSGRUPPE_AV"})) {
        b.AddBuiltInNonBlank(1009, 2);
    } else if (is({u"BEITRAGSGRUPPE_PV"})) {
        b.AddBuiltInNonBlank(1010, 2);
    } else if (is({u"GLEITZONE"})) {
        b.AddBuiltInNonBlank(1014, 3);
    } else if (is({u"SBH_ART"})) {
        b.AddBuiltInNonBlank(1015, 3);
    } else if (is({u"FAMILIENSTAND_STEUER"})) {
        b.AddBuiltInNonBlank(1016, 4);
    } else if (is({u"FAMILIENSTAND_SV"})) {
        b.AddBuiltInNonBlank(1017, 1);
    } else if (is({u"BESCHAEFTART_KTO"})) {
        b.AddTexts(ptkBeschaeftArtKto, false);
    } else if (is({u"MITARBEITERGRUPPE"})) {
        b.AddTexts(ptkMitarbeitergruppe, false);
    } else if (is({u"MITARBEITERFUNKTION"})) {
        b.AddTexts(ptkMitarbeiterfunktion, false);
    } else if (is({u"TEXTABTEILUNG"})) {
        b.AddTexts(ptkTextAbteilung, false);
    } else if (is({u"SBH_BESCHAEFTIGUNGSART"})) {
        b.AddTexts(ptkSbhBeschaeftigungsart, false);
    } else if (is({u"BESCHAEFTIGUNG_KLARTEXT"})) {
        // From here the text kinds are reduced to one item per company and number; the text kinds
        // above keep each matching row, even when a number repeats.
        b.AddTexts(ptkBeschaeftigungKlartext, true);
    } else if (is({u"TEXTAUSBILDUNG"})) {
        b.AddTexts(ptkTextAusbildung, true);
    } else if (is({u"KOSTENSTELLE", u"STAMMKOSTENTRAEGER", u"STAMMKOSTENSTELLE"})) {
        const TKostenstellenList *list = lists.KostenstellenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TKostenstellenListItem *k = list->Items(i);
            b.Add(k->FIRMENNUMMER, k->Nummer, k->Bezeichnung);
        }
    } else if (is({u"KRANKENKASSE_SV", u"SBH_INSTITAUSSTELLER"})) {
        const TInstitutionenList *list = lists.InstitutionenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TInstitutionenListItem *k = list->Items(i);
            b.Add(k->FIRMENNUMMER, k->INSTITUT_KRK_NR, k->INSTITUT_KURZNAME);
        }
    } else if (is({u"LOHNARTENNUMMER"})) {
        const TLohnartenList *list = lists.LohnartenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TLohnartenListItem *l = list->Items(i);
            // A wage type can have more than one row in a company. Only the first is offered, and
            // its LOHNARTENBEZEICHNG becomes the description.
            b.AddDistinct(l->FIRMENNUMMER, l->LOHNARTENNUMMER, l->LOHNARTENBEZEICHNG);
        }
    } else if (is({u"KOSTENART_NR", u"SACHKONTO_NR"})) {
        // Both fields come from the same account rows but are reduced by different numbers. Many
        // accounts can share one KOSTENART_NR, so no single KONTOBEZEICHNUNG would fit and the
        // description stays empty.
        const bool costType = field == u"KOSTENART_NR"_s;
        const TKontenList *list = lists.KontenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TKontenListItem *k = list->Items(i);
            if (costType)
                b.AddDistinct(k->FIRMENNUMMER, k->KOSTENART_NR, QString());
            else
                b.AddDistinct(k->FIRMENNUMMER, k->SACHKONTO_NR, k->KONTOBEZEICHNUNG);
        }
    } else if (is({u"TARIFGRUPPEN_SL", u"TARIFGRUPPEN_SL_LOHNSATZ"})) {
        const TTarifgruppenList *list = lists.TarifgruppenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TTarifgruppenListItem *t = list->Items(i);
            b.AddDistinct(t->FIRMENNUMMER, t->TARIFGRUPPEN_NR, t->TARIFGRUPPEN_BEZ);
        }
    } else if (is({u"TARIFTABELLEN_SL", u"TARIFTABELLEN_SL_LOHNSATZ"})) {
        const TTariftabellenList *list = lists.TariftabellenList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TTariftabellenListItem *t = list->Items(i);
            b.AddDistinct(t->FIRMENNUMMER, t->TARIFTABELLEN_NR, t->TARIFTABELLEN_BEZ);
        }
    } else if (is({u"FUNKTION_AMT"})) {
        const TAnPersonalamtList *list = lists.AnPersonalamtList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TAnPersonalamtListItem *a = list->Items(i);
            b.AddDistinct(a->FIRMENNUMMER, a->FUNKTION_ZUORD_SL, u" "_s);
        }
    } else if (is({u"PERSONALNUMMER"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.PERSONALNUMMER; },
                       [](const TPersonalstammListItem &p, int) {
                           return p.FAMILIENNAME + u", "_s + p.VORNAME;
                       });
    } else if (is({u"ALTER"})) {
        // Reads ReportDate while the list is being built, so changing the date afterwards has no
        // effect until the next Build. The same holds for DurationBase and FteBase in the branches
        // below.
        b.AddEmployees([this](const TPersonalstammListItem &p) { return p.Alter(ReportDate); });
    } else if (is({u"BESCHAEFTIGUNGSDAUER"})) {
        b.AddEmployees([this](const TPersonalstammListItem &p) {
            return p.Beschaeftigungsdauer(DurationBase, ReportDate);
        });
    } else if (is({u"VOLLKRAEFETWERT"})) {
        b.AddEmployees(
            [this](const TPersonalstammListItem &p) { return p.Vollkraeftewert(FteBase); });
    } else if (is({u"HAUSHALTSSTELLE"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.HAUSHALTSSTELLE; });
    } else if (is({u"TARIFSTUFEN_SL", u"TARIFSTUFEN_SL_LOHNSATZ"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.TARIFSTUFEN_SL; });
    } else if (is({u"TAETIGKEITSSCHLUESSEL"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.TAETIGKEITSSCHLUESSEL; });
    } else if (is({u"KARTEN_FREIBETRAG_JAHR"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.FREIBETRAG_JAHR; });
    } else if (is({u"KARTEN_FREIBETRAG_MONAT"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.FREIBETRAG_MONAT; });
    } else if (is({u"TAETIGKEITSSCHLUESSEL_NEU"})) {
        b.AddEmployees([](const TPersonalstammListItem &p) { return p.TAETIGKEITSSCHLUESSEL_NEU; });
    } else if (is({u"TAETIGKEITS_ID"})) {
        // The description depends only on the number, not on the employee, so it does not matter
        // which employee supplies it.
        b.AddEmployees(
            [](const TPersonalstammListItem &p) { return p.TAETIGKEITS_ID; },
            [](const TPersonalstammListItem &, int id) { return TaetigkeitsBezeichnungOf(id); });
    } else if (is({u"SCHUL_BILDUNG"})) {
        b.AddEmployees(
            [](const TPersonalstammListItem &p) { return p.SCHUL_BILDUNG; },
            [](const TPersonalstammListItem &, int v) { return BuiltInPersonalText(1020, v); });
    } else if (is({u"BERUFL_AUSBILDUNG"})) {
        b.AddEmployees(
            [](const TPersonalstammListItem &p) { return p.BERUFL_AUSBILDUNG; },
            [](const TPersonalstammListItem &, int v) { return BuiltInPersonalText(1021, v); });
    } else if (is({u"AN_UEBERLASSUNG"})) {
        b.AddEmployees(
            [](const TPersonalstammListItem &p) { return p.AN_UEBERLASSUNG; },
            [](const TPersonalstammListItem &, int v) { return BuiltInPersonalText(1022, v); });
    } else if (is({u"ARBEITSVERTRAG"})) {
        b.AddEmployees(
            [](const TPersonalstammListItem &p) { return p.ARBEITSVERTRAG; },
            [](const TPersonalstammListItem &, int v) { return BuiltInPersonalText(1023, v); });
    }
    // ABRECHNUNGSMONAT, ABTEILUNG, AUFTRAGSNUMMER and BEWERTUNGSZAHL offer no values.
    Sort();
}

// Scans from the front and does not rely on sorting. When a pair occurs more than once, a list
// sorted by Sort() returns the one whose description sorts first.
int TLookupList::IndexOf(int Company, int Value) const
{
    for (int i = 0; i < Count(); ++i) {
        const TLookupListItem *item = Items(i);
        if (item->Company == Company && item->Value == Value)
            return i;
    }
    return -1;
}

// Description is compared last so that repeated pairs get a settled order too. The comparison goes
// by character code, which puts "Zander" before "adler".
void TLookupList::Sort()
{
    // The base class must be named, because this method hides the inherited Sort that takes a
    // comparison.
    TOwnedList::Sort([](const TLookupListItem &a, const TLookupListItem &b) {
        if (a.Company != b.Company)
            return a.Company < b.Company;
        if (a.Value != b.Value)
            return a.Value < b.Value;
        return QString::compare(a.Description, b.Description, Qt::CaseSensitive) < 0;
    });
}

// ---- Employee and wage-type look-ups ---------------------------------------------------------

int EmployeeAccountKind(int Company, int PersNr)
{
    const TPersonalstammListItem *p = employee(Company, PersNr);
    return p ? p->BESCHAEFTART_KTO : 0;
}

// The booking line takes precedence over the subtotal: 7 and 12 give 7, while 0 and 12 give 12.
// Negative numbers count as not set, so callers need only test for a result above 0.
int WageTypeAssignmentNo(int Company, int WageType)
{
    const TLohnartenList *list = MasterDataLists().LohnartenList.get();
    const TLohnartenListItem *l = list ? list->ItemOf(Company, WageType, 999999) : nullptr;
    if (!l)
        return 0;
    if (l->KTO_BUCHZEILE_SL > 0)
        return l->KTO_BUCHZEILE_SL;
    if (l->KTO_ZWISUMME_SL > 0)
        return l->KTO_ZWISUMME_SL;
    return 0;
}

// Shares accountEntry with WageTypeCostType, so for the same arguments both results come from the
// same account row.
int WageTypeLedgerAccount(int Company, int WageType, int PersNr)
{
    const TKontenListItem *k = accountEntry(Company, WageType, PersNr);
    return k ? k->SACHKONTO_NR : 0;
}

int WageTypeCostType(int Company, int WageType, int PersNr)
{
    const TKontenListItem *k = accountEntry(Company, WageType, PersNr);
    return k ? k->KOSTENART_NR : 0;
}

// A result of 0 can also mean that the employee was not found, so callers that need to tell the
// cases apart must check for the employee themselves.
int EmployeeAgeYears(int Company, int PersNr, TDateTime Date)
{
    const TPersonalstammListItem *p = employee(Company, PersNr);
    return p ? p->Alter(Date) : 0;
}

int EmployeeAgeMonths(int Company, int PersNr, TDateTime Date)
{
    const TPersonalstammListItem *p = employee(Company, PersNr);
    return p ? p->AlterMonate(Date) : 0;
}

int EmployeeDurationYears(int Company, int PersNr, int Base, TDateTime Date)
{
    const TPersonalstammListItem *p = employee(Company, PersNr);
    return p ? p->Beschaeftigungsdauer(Base, Date) : 0;
}

// Pass the same Base and Date as to EmployeeDurationYears; otherwise the years and the remaining
// months do not belong together.
int EmployeeDurationMonths(int Company, int PersNr, int Base, TDateTime Date)
{
    const TPersonalstammListItem *p = employee(Company, PersNr);
    return p ? p->BeschaeftigungsdauerMonate(Base, Date) : 0;
}
