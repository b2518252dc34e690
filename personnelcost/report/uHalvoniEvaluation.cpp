/*
 * Reads payroll movement records from a query, turns them into grouping keys with DM, euro and
 * quantity amounts, and files these in a sorted list from which the report table is generated.
 * Settings are taken from the grid's columns first; the list is then filled from the historical
 * records and after them the current ones, and the table is built only from a completed list.
 * Within a record the order is fixed: build the key, convert the amounts, split by cost centre,
 * test the filter cells kept in memory, replace values by sub-group names, file. Later steps
 * overwrite what earlier ones read, so they can't be swapped freely. Column pointers and parsed
 * filter conditions are shared through the private data, and the pointers are bound anew for each
 * dataset. A cancelled or failed run leaves the list empty.
 */
#include "uHalvoniEvaluation.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniTableGeneration.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Codepages.h"
#include "platform/DataSet.h"
#include "platform/SysUtils.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace hev {

// Key fields whose query column may come as text but that are codes.
bool isIntegerKeyField(const QString &f)
{
    // Built once on the first call and shared afterwards; the comparison is exact, so a name in
    // another letter case is not found.
    static const QStringList names = {
        u"ABRECHNUNGSART_SZ"_s, u"ARBEITSZEIT_SZ"_s,
        u"GESCHLECHT_SZ"_s,     u"ZUSATZURLAUB_SZ"_s,
        u"ANREDE_SZ"_s,         u"ZUSCHLAG_PV_KINDERLOS"_s,
        u"GLEITZONE"_s,         u"SBH_ART"_s,
        u"SBH_ZULASSUNG_AA"_s,  u"FAMILIENSTAND_STEUER"_s,
        u"FAMILIENSTAND_SV"_s,
    };
    return names.contains(f);
}

// For these fields the key holds a single digit cut out of the column's text; FileRecords chooses
// the position by the field's name.
bool isKeyDigitField(const QString &f)
{
    return f == u"STELLUNG_IM_BERUF"_s || f == u"AUSBILDUNG"_s || f == u"BEITRAGSGRUPPE_KV"_s ||
           f == u"BEITRAGSGRUPPE_RV"_s || f == u"BEITRAGSGRUPPE_AV"_s;
}

// Decides how FileRecords fills a key field: Plain follows the column's type, IntegerCode is an
// integer even if the column is text, Computed ignores the column and asks GetComputedFieldValue,
// Digit takes one character of the text as a number.
enum class KeyKind { Plain, IntegerCode, Computed, Digit };

KeyKind keyKindOf(const QString &f)
{
    // The tests run in this order, so a name that fits several kinds gets the first one.
    if (IsComputedGroupField(f))
        return KeyKind::Computed;
    if (isKeyDigitField(f))
        return KeyKind::Digit;
    return isIntegerKeyField(f) ? KeyKind::IntegerCode : KeyKind::Plain;
}

// Goes through Windows-1252 bytes because the parser reads ANSI text, not UTF-16.
qint64 textAsInt(const QString &text)
{
    return ParseIntOrZeroAnsi(Cp1252::fromUnicode(text));
}

// A field's value as a whole number: numbers rounded (halves to even), texts parsed.
int fieldInt(const TField *f)
{
    // A column the query does not return arrives as a null pointer and counts as 0, just like a
    // null value.
    if (!f)
        return 0;
    TFieldData v;
    f->GetData(v);
    if (v.kind == TFieldData::Null)
        return 0;
    if (f->DataType() == ftString) {
        // Up to nine plain digits are the number they spell, read in place; anything else
        // takes the full reader.
        const QStringView text = v.kind == TFieldData::Text ? v.TextView() : QStringView();
        // Nine digits stay below 1,000,000,000, which fits a 32-bit int, so the loop needs no
        // overflow check. Empty text goes to the full reader.
        if (!text.isEmpty() && text.size() <= 9) {
            int n = 0;
            for (const QChar c : text) {
                // A sign, a blank or any other character discards the partial number, and the
                // whole text is parsed again.
                if (c < u'0' || c > u'9')
                    return int(textAsInt(f->AsString()));
                // For "407" n runs 4, 40, 407.
                n = n * 10 + (c.unicode() - u'0');
            }
            return n;
        }
        return int(textAsInt(f->AsString()));
    }
    if (v.kind == TFieldData::Integer)
        return int(std::nearbyint(double(v.integer)));
    // nearbyint follows the current rounding mode; in the default one 2.5 becomes 2 and 3.5
    // becomes 4.
    return int(std::nearbyint(f->AsFloat()));
}

// WAEHRUNGS_SZ "E" (blanks around it allowed), read without copying the text.
bool isEuro(const TField &f)
{
    TFieldData v;
    f.GetData(v);
    if (v.kind == TFieldData::Text)
        return v.TextView().trimmed() == QStringView(u"E");
    // A value not held as text is compared through its string form. Whatever is not "E" is treated
    // as DM by ConvertAmounts.
    return f.AsString().trimmed() == u"E"_s;
}

// Rounds to two decimals with halves to even in the default rounding mode: 0.125 becomes 12.5,
// then 12, then 0.12, while 0.375 becomes 0.38.
double roundCents(double x)
{
    return std::nearbyint(x * 100) / 100;
}

} // namespace hev

// Working state of FileRecords. The field pointers belong to the dataset being read and are set
// again at the start of each call; the alternatives are built once in the constructor and stay
// unchanged.
struct THalvoniEvaluation::Private
{
    // the fixed columns of the current query
    TField *period = nullptr, *currency = nullptr, *amount = nullptr, *quantity = nullptr,
           *company = nullptr, *persNr = nullptr, *wageType = nullptr, *plant = nullptr,
           *circle = nullptr, *masterKst = nullptr, *origin = nullptr;
    // the cost centre booked on the record, when the query returns it apart from the key
    TField *recordKst = nullptr;
    // the records of one key part, one per cost centre when the key holds none
    std::vector<ThvDataRowListItem> rows;
    // Runs parallel to the groups of the settings; an entry is nullptr when the query has no
    // column at that position.
    std::vector<TField *> groupFields;
    // the general filter's alternatives with their memory cells parsed once
    struct MemoryCell
    {
        // Not owned, so the filter definition it points into has to outlive this object.
        const TFilterDefListItem *cell;
        // Each cell has a parser of its own, so its text is parsed once and not again for every
        // record.
        std::unique_ptr<TFilterList> conditions;
    };
    struct Alternative
    {
        // Counted from 1: FileRecords stores the row's flag at index row - 1.
        int row;
        std::vector<MemoryCell> memory;
    };
    // One alternative that holds is enough for a record to pass; an empty list means there is
    // nothing to test. rowFlags uses the same indexes.
    std::vector<Alternative> alternatives;
    // the query's flag column per alternative (nullptr: none)
    std::vector<TField *> rowFlags;
};

// Splits the filter into its alternatives up front and parses their memory cells, so that
// CheckMemoryFilters only has to evaluate them for each record.
THalvoniEvaluation::THalvoniEvaluation(const TEvaluationSettings &Settings, ThvList &List,
                                       Platform::IProgressSink *Progress)
    : d(std::make_unique<Private>()), fSettings(Settings), fList(List), fProgress(Progress)
{
    // Tells FilterAlternatives whether a field is one of the report's groups, since a value can be
    // tested on the key only if the key holds it.
    const auto hasGroup = [&](const QString &f) {
        return std::any_of(Settings.Groups.begin(), Settings.Groups.end(),
                           [&](const TEvaluationGroup &g) { return g.DataFieldName == f; });
    };
    for (const TFilterAlternative &a : FilterAlternatives(Settings.Filter, hasGroup)) {
        Private::Alternative alternative{a.Row, {}};
        for (const TFilterDefListItem *cell : a.MemoryCells) {
            auto conditions = std::make_unique<TFilterList>();
            conditions->SetFilterText(FilterDefItemToText(*cell));
            alternative.memory.push_back({cell, std::move(conditions)});
        }
        d->alternatives.push_back(std::move(alternative));
    }
}

THalvoniEvaluation::~THalvoniEvaluation() = default;

// Fills both currencies and the quantity of the key. The steps build on each other: factor, sign,
// moving the amount into the quantity, and last the clearing by origin. It must run before the
// cost centre split, which divides these converted figures.
void THalvoniEvaluation::ConvertAmounts(const TMovementRecord &Record, TMovementPass Pass,
                                        ThvFieldList &Key) const
{
    // The record's own currency is kept unrounded and only the other one is rounded to cents. At
    // the official rate of 1.95583, 100 euro give 195.58 DM and 100 DM give 51.13 euro.
    if (Record.Euro) {
        Key.AmountEuro = Record.Amount;
        Key.AmountDM = hev::roundCents(Record.Amount * DMPerEuro);
    } else {
        Key.AmountDM = Record.Amount;
        Key.AmountEuro = hev::roundCents(Record.Amount / DMPerEuro);
    }
    Key.Quantity = Record.Quantity;
    const mp::TLohnartenList *wageTypes = mp::MasterDataLists().LohnartenList.get();
    const mp::TLohnartenListItem *wt =
        wageTypes ? wageTypes->ItemOf(Record.Company, Record.WageType, Record.Period) : nullptr;
    // Without the list or without an entry for this wage type, the factor, the sign change and the
    // move into the quantity are all skipped.
    if (wt) {
        Key.Quantity = Record.Quantity * wt->MengenFaktor();
        const int n = Record.WageType;
        // The three numbers turn the sign whatever the wage type's settings are; other wage types
        // need both settings to match. The quantity already includes its factor here, so 8 hours
        // with factor 0.5 become -4.
        if (n == 1204 || n == 1205 || n == 1206 ||
            (wt->Bezug_Abzug_SZ == 2 && (wt->LOHNARTEN_TYP_SZ == 2 || wt->LOHNARTEN_TYP_SZ == 3))) {
            Key.Quantity = -Key.Quantity;
            Key.AmountDM = -Key.AmountDM;
            Key.AmountEuro = -Key.AmountEuro;
        }
        // Comes after the sign change, so the quantity takes over the signed euro amount: -12.50
        // euro gives quantity -12.50 and both amounts 0.
        if (wt->LOHNARTENNUMMER >= 1127 && wt->LOHNARTENNUMMER <= 1150 && wt->IST_MENGE_SZ > 0) {
            Key.Quantity = Key.AmountEuro;
            Key.AmountDM = 0;
            Key.AmountEuro = 0;
        }
    }
    // Stands last so that it also clears a quantity that was just taken from the euro amount.
    // Historical records keep theirs.
    if (Pass == TMovementPass::Current &&
        (Record.Origin == 3 || Record.Origin == 5 || Record.Origin == 6 || Record.Origin == 7))
        Key.Quantity = 0;
}

// Decides whether a posting stays on one cost centre or is divided. With Split false CostCentre
// holds the answer; with Split true the shares are in Parts. A non-zero Booked always ends in a
// single cost centre, and 0 means that none was booked. Amounts must already be converted, because
// the shares are worked out from them.
THalvoniEvaluation::TCostCentres
THalvoniEvaluation::CostCentresOf(const TMovementRecord &Record, qint64 Booked,
                                  const ThvFieldList &Amounts) const
{
    const bool tracing = TraceKindWanted(tkStart);
    const auto trace = [tracing](const QString &text) {
        if (tracing)
            TraceMsg(tkStart, 0, text);
    };
    TCostCentres result;
    // The cost centre booked on the record goes before the master cost centre.
    const auto master = [&] {
        result.CostCentre = Booked != 0 ? Booked : Record.MasterCostCentre;
        return std::move(result);
    };
    const mp::TLohnartenList *wageTypes = mp::MasterDataLists().LohnartenList.get();
    const mp::TLohnartenListItem *wt =
        wageTypes ? wageTypes->ItemOf(Record.Company, Record.WageType, Record.Period) : nullptr;
    // System wage types (above 999) are split whatever their own setting says.
    if (Record.WageType > 999) {
        // Tested here although trace tests it too, so that the text is not formatted when nobody
        // takes it.
        if (tracing)
            trace(Format(u"Systemlohnart  %d => ignore setting for Kostenverteilung"_s,
                         {Record.WageType}));
    } else if (!wt || wt->KOSTENVERTEIL_SZ == 0) {
        if (tracing)
            trace(Format(u"Lohnart %d Kostenverteilung=kvKeineVerteilung => EXIT"_s,
                         {Record.WageType}));
        // A wage type up to 999 that is not in the list is handled like one with KOSTENVERTEIL_SZ
        // 0 and stays undivided.
        return master();
    }
    if (fSettings.IgnoreNebenKst) {
        trace(u"IgnoreNebenKst=YES => EXIT"_s);
        return master();
    }
    // Reached also by system wage types, so a booked cost centre prevents their split as well.
    if (Booked != 0) {
        if (tracing)
            trace(Format(u"Kostenstelle %d found in PWHIS/PWAUS => EXIT"_s, {int(Booked)}));
        result.CostCentre = Booked;
        return result;
    }
    const mp::TNebenKstList *secondary = mp::MasterDataLists().NebenKstList.get();
    const mp::TPersonalstammList *people = mp::MasterDataLists().PersonalstammList.get();
    const mp::TPersonalstammListItem *person =
        people ? people->ItemOf(Record.Company, Record.PersNr) : nullptr;
    // From here on the caller has to read Parts; CostCentre is not set on this path.
    result.Split = true;
    if (secondary) {
        result.Parts =
            secondary->GetBuchList(Record.Company, Record.Period, Record.PersNr, wt, person,
                                   Amounts.AmountDM, Amounts.AmountEuro, Amounts.Quantity);
    } else {
        // Without the list the whole posting stays on cost centre 0 (the master cost centre).
        result.Parts = std::make_unique<mp::TKstBuchList>();
        result.Parts->Add(0, Amounts.AmountDM, Amounts.AmountEuro, Amounts.Quantity);
    }
    return result;
}

// Takes over Key and appends to Holder either that key or one copy for each cost centre share.
// Holder is not emptied here, so the caller clears it before each record.
void THalvoniEvaluation::MakeKstDividing(std::vector<std::unique_ptr<ThvFieldList>> &Holder,
                                         std::unique_ptr<ThvFieldList> Key,
                                         const TMovementRecord &Record) const
{
    // Traced only while the trace takes these kinds; otherwise no text is built.
    const bool tracing = TraceKindWanted(tkStart);
    // Its destructor writes the closing trace on every way out, exceptions included, and checks by
    // itself whether the trace takes that kind.
    struct Finish
    {
        ~Finish()
        {
            if (TraceKindWanted(tkFinish))
                TraceMsg(tkFinish, 0, u"MakeKstDividing"_s);
        }
    } finish;
    if (tracing)
        TraceMsg(tkStart, 0,
                 Format(u"MakeKstDividing(Firma=%d,LoaNr=%d, PersNr=%d, LohnkontoStammKst=%d)"_s,
                        {Record.Company, Record.WageType, Record.PersNr, Record.MasterCostCentre}));
    // Without a cost centre in the key the record stays whole; FileRecords then works out the
    // shares separately for the rows behind the key.
    const int first = Key->IndexOfField(u"KOSTENSTELLE"_s);
    if (first < 0) {
        if (tracing)
            TraceMsg(tkStart, 0, u"KOSTENSTELLE is not in FieldList => EXIT"_s);
        Holder.push_back(std::move(Key));
        return;
    }
    // The report may group by cost centre more than once, so every such field from the first one
    // onwards gets the same value.
    const auto setAll = [&](ThvFieldList &k, qint64 costCentre) {
        for (int i = first; i < k.Count(); ++i) {
            if (k.Items(i)->FieldName == u"KOSTENSTELLE"_s)
                k.Items(i)->SetAsInteger(costCentre);
        }
    };
    // The booked cost centre is read from the key's first KOSTENSTELLE field, before setAll writes
    // over it.
    const TCostCentres centres = CostCentresOf(Record, Key->Items(first)->AsInteger(), *Key);
    if (!centres.Split) {
        // In the integer text form, as every other way of filing gives it: otherwise a cost
        // centre booked on the record and the same one from a split were two keys.
        setAll(*Key, centres.CostCentre);
        Holder.push_back(std::move(Key));
        return;
    }
    // Key serves only as the template here and is dropped at the end. With no shares at all
    // nothing is added to Holder.
    for (int i = 0; i < centres.Parts->Count(); ++i) {
        const mp::TKstBuchListItem *part = centres.Parts->Items(i);
        // the record's key as it stands, each field in its own type and text form: a part
        // is filed under the key of an unsplit record of the same values
        auto copy = std::make_unique<ThvFieldList>();
        for (int f = 0; f < Key->Count(); ++f)
            copy->Add(std::make_unique<ThvFieldListItem>(*Key->Items(f)));
        // A share on cost centre 0 belongs to the master cost centre: with master 100, shares on 0
        // and 4711 are filed under 100 and 4711.
        setAll(*copy, part->Kostenstelle != 0 ? part->Kostenstelle : Record.MasterCostCentre);
        copy->AmountDM = part->BetragDM;
        copy->AmountEuro = part->BetragEuro;
        copy->Quantity = part->Menge;
        Holder.push_back(std::move(copy));
    }
}

// Puts the name of the matching sub-group in place of the field's value, level by level. False
// means the record fits no sub-group of some level and that level collects no others, so the
// caller drops it; earlier levels may already have been renamed by then.
bool THalvoniEvaluation::ApplySubGroups(ThvFieldList &Key, int Period) const
{
    for (size_t level = 0; level < fSettings.Groups.size(); ++level) {
        const TEvaluationGroup &g = fSettings.Groups[level];
        // A group without sub-groups keeps its plain value; the last test keeps the index inside
        // the key.
        if (!g.SubGroups || g.SubGroups->Count() == 0 || int(level) >= Key.Count())
            continue;
        ThvFieldListItem *field = Key.Items(int(level));
        TFilterList &parser = FilterList();
        QString name;
        // The first condition that holds wins, so the order of the sub-groups counts: with "below
        // 30" before "below 50", the value 25 lands in the first.
        for (const auto &cond : *g.SubGroups) {
            // One parser serves all conditions in turn, so the text has to be set right before
            // each check.
            parser.SetFilterText(FilterDefItemToText(*cond));
            const int mode = FilterCellMatchMode(cond->Operation);
            bool holds = false;
            // A value group sorts by the record's amount or quantity, not by the key field.
            // Outside the period range, bounds included, or without a range column no condition
            // holds and the record goes to the others or is dropped.
            if (g.IsValueGroup) {
                if (g.ValueColumnIsRange && Period >= g.ValueFrom && Period <= g.ValueTo) {
                    // Currency 1 selects DM and any other number euro; the quantity replaces the
                    // amount if the column shows quantities.
                    double value = fSettings.Currency == 1 ? Key.AmountDM : Key.AmountEuro;
                    if (g.ValueWerteArt == HalvoniPanelDefs::waQuantity)
                        value = Key.Quantity;
                    else if (g.ValueWerteArt == HalvoniPanelDefs::waPersonalNrCount)
                        value = 0;
                    holds = parser.CheckFloatValue(mode, value);
                }
            } else if (field->FieldType == ftString) {
                // Text fields are compared by their text, all others by their number.
                holds = parser.CheckStringValue(field->Text, mode);
            } else {
                holds = parser.CheckFloatValue(mode, field->Value);
            }
            if (holds) {
                name = cond->DataField;
                break;
            }
        }
        // A null name means that no condition held. The result of the loop is read from the name
        // alone.
        if (name.isNull()) {
            if (!g.OthersActive)
                return false;
            name = g.OthersCaption;
        }
        // The new field name also hides the old one: IndexOfField no longer finds KOSTENSTELLE in
        // a renamed field, which is why FileRecords reads the cost centre and the cost type
        // beforehand.
        field->FieldName = u"@@Subgroup@@"_s + name;
        field->FieldType = ftString;
        field->SetAsString(name);
    }
    return true;
}

// Tests the part of the filter that the query did not settle. Rows are joined by "or", the cells
// of one row by "and".
bool THalvoniEvaluation::CheckMemoryFilters(const TMovementRecord &Record,
                                            const ThvFieldList &Key) const
{
    if (d->alternatives.empty())
        return true;
    const auto holds = [&](const Private::MemoryCell &m) {
        const TFilterDefListItem &cell = *m.cell;
        const QString &f = cell.DataField;
        const int mode = FilterCellMatchMode(cell.Operation);
        // Computed values are worked out again from the record, so they don't depend on the key.
        if (IsComputedGroupField(f))
            return m.conditions->CheckFloatValue(
                mode, GetComputedFieldValue(f, Record.Company, Record.PersNr, Record.WageType));
        // the cost centre or a key digit, on the key as the record gave it (before its
        // sub-groups name it); a cell is tested in memory only with its group column
        const int at = Key.IndexOfField(f);
        if (at < 0)
            return true;
        return m.conditions->CheckFloatValue(mode, double(Key.Items(at)->AsInteger()));
    };
    // the rows are alternatives: each one's memory cells together with its own query cells
    for (const Private::Alternative &a : d->alternatives) {
        // The row's flag is checked first, so conditions are evaluated only for rows the query let
        // through. With row 1 not held and row 2 held, only the memory cells of row 2 decide; a
        // row without memory cells passes on its flag alone.
        if (Record.FilterRowHeld(a.row) && std::all_of(a.memory.begin(), a.memory.end(), holds))
            return true;
    }
    return false;
}

// Compares the name with the known fields in turn and looks the value up in the master data. A
// missing list, entry or employee gives 0 in the lookups made here, except for BEWERTUNGSZAHL,
// which falls back to 1.
int THalvoniEvaluation::GetComputedFieldValue(const QString &Field, int Company, int PersNr,
                                              int WageType) const
{
    if (Field == u"SACHKONTO_NR"_s)
        return WageTypeLedgerAccount(Company, WageType, PersNr);
    if (Field == u"KOSTENART_NR"_s)
        return WageTypeCostType(Company, WageType, PersNr);
    if (Field == u"ALTER"_s)
        return EmployeeAgeYears(Company, PersNr, fSettings.ReportDate);
    if (Field == u"ALTER_MONATE"_s)
        return EmployeeAgeMonths(Company, PersNr, fSettings.ReportDate);
    if (Field == u"BESCHAEFTIGUNGSDAUER"_s)
        return EmployeeDurationYears(Company, PersNr, fSettings.DurationBase, fSettings.ReportDate);
    if (Field == u"BESCHAEFTIGUNGSDAUER_MONATE"_s)
        return EmployeeDurationMonths(Company, PersNr, fSettings.DurationBase,
                                      fSettings.ReportDate);
    const mp::TMasterDataLists &lists = mp::MasterDataLists();
    if (Field == u"KONSOLIDIERUNGSFIRMA"_s) {
        const mp::TFirmenListItem *firm =
            lists.FirmenList ? lists.FirmenList->ItemOf(Company, 0, 0, 0) : nullptr;
        return firm ? firm->KONSOLFIRMA : 0;
    }
    if (Field == u"FUNKTION_AMT"_s) {
        const int i =
            lists.AnPersonalamtList ? lists.AnPersonalamtList->IndexOf(Company, PersNr) : -1;
        return i >= 0 ? lists.AnPersonalamtList->Items(i)->FUNKTION_ZUORD_SL : 0;
    }
    if (Field == u"BEWERTUNGSZAHL"_s) {
        const int i = lists.AnIstStellenplanList
                          ? lists.AnIstStellenplanList->IndexOf(Company, PersNr, 999999)
                          : -1;
        // The factor is divided by 10000 and rounded to a whole number: 15000 gives 1.5 and thus
        // 2, while 25000 gives 2.5 and, with halves to even, also 2.
        return i >= 0 ? int(std::nearbyint(lists.AnIstStellenplanList->Items(i)->BEWERTUNGSFAKTOR /
                                           10000.0))
                      : 1;
    }
    // Three fields share this lookup. The last return serves every name with this ending that is
    // not one of the two tested before it.
    if (Field.endsWith(u"_SL_LOHNSATZ"_s)) {
        const int i =
            lists.LohnsaetzeList ? lists.LohnsaetzeList->IndexOf(Company, PersNr, 999999) : -1;
        if (i < 0)
            return 0;
        const mp::TLohnsaetzeListItem *rates = lists.LohnsaetzeList->Items(i);
        if (Field == u"TARIFTABELLEN_SL_LOHNSATZ"_s)
            return rates->TARIFTABELLEN_SL;
        if (Field == u"TARIFGRUPPEN_SL_LOHNSATZ"_s)
            return rates->TARIFGRUPPEN_SL;
        return rates->TARIFSTUFEN_SL;
    }
    // All fields below need the employee's master record, so one lookup stands before them.
    const mp::TPersonalstammListItem *person =
        lists.PersonalstammList ? lists.PersonalstammList->ItemOf(Company, PersNr) : nullptr;
    if (!person)
        return 0;
    if (Field == u"VOLLKRAEFETWERT"_s)
        return person->Vollkraeftewert(fSettings.FteBase);
    if (Field == u"TAETIGKEITSSCHLUESSEL_NEU"_s)
        return person->TAETIGKEITSSCHLUESSEL_NEU;
    if (Field == u"SCHUL_BILDUNG"_s)
        return person->SCHUL_BILDUNG;
    if (Field == u"BERUFL_AUSBILDUNG"_s)
        return person->BERUFL_AUSBILDUNG;
    if (Field == u"AN_UEBERLASSUNG"_s)
        return person->AN_UEBERLASSUNG;
    if (Field == u"ARBEITSVERTRAG"_s)
        return person->ARBEITSVERTRAG;
    // An unknown name gives 0, which the caller can't tell from a real value of 0.
    return 0;
}

// Files all records of one pass into the list and returns how many were read, including those
// dropped by company right, filter or sub-groups. After a cancel the records filed so far stay in
// the list; RunHalvoniEvaluation empties it.
int THalvoniEvaluation::FileRecords(TDataSet &Records, TMovementPass Pass)
{
    Private &p = *d;
    // The pointers are taken from references, so these columns have to be in the query. The
    // record's cost centre and the row flags use FindField because they may be absent.
    p.period = &Records.FieldByName(u"ABRECHNUNGSMONAT"_s);
    p.currency = &Records.FieldByName(u"WAEHRUNGS_SZ"_s);
    p.amount = &Records.FieldByName(u"END_BETRAG"_s);
    p.quantity = &Records.FieldByName(u"MENGE"_s);
    p.company = &Records.FieldByName(u"FIRMENNUMMER"_s);
    p.persNr = &Records.FieldByName(u"PERSONALNUMMER"_s);
    p.wageType = &Records.FieldByName(u"LOHNARTENNUMMER"_s);
    p.plant = &Records.FieldByName(u"BETRIEBSSTAETTENNR"_s);
    p.circle = &Records.FieldByName(u"ABRECHNUNGSKREISNR"_s);
    p.masterKst = &Records.FieldByName(u"PWKONTOSTAMMKST"_s);
    p.origin = &Records.FieldByName(u"HERKUNFT_SZ"_s);
    p.recordKst = Records.FindField(RecordCostCentreName());
    // the group expressions follow the fixed columns in grid order
    p.groupFields.clear();
    const int groups = int(fSettings.Groups.size());
    for (int g = 0; g < groups; ++g) {
        // Columns are matched by position: group 2 is read from FixedSelectColumns + 2. The query
        // therefore has to list the groups in the same order as the settings.
        const int column = THalvoniMovementQuery::FixedSelectColumns + g;
        p.groupFields.push_back(column < Records.FieldCount() ? &Records.Fields(column) : nullptr);
    }
    // the filter rows the query tells apart
    p.rowFlags.clear();
    bool anyRowFlag = false;
    for (const Private::Alternative &a : p.alternatives) {
        p.rowFlags.push_back(Records.FindField(FilterRowFlagName(a.row)));
        anyRowFlag = anyRowFlag || p.rowFlags.back();
    }
    // what each key field is, decided once per query
    std::vector<hev::KeyKind> kinds;
    for (const TEvaluationGroup &g : fSettings.Groups)
        kinds.push_back(hev::keyKindOf(g.DataFieldName));
    // Without a check of its own in the settings, the general payroll right per company applies.
    const auto right = fSettings.CompanyRight ? fSettings.CompanyRight
                                              : std::function<bool(int)>(HasCompanyPayrollRight);

    const QString passWord = Pass == TMovementPass::History ? u"histor. "_s : u"akt. "_s;
    QElapsedTimer clock;
    clock.start();
    // Far enough in the past that the very first record already triggers a progress message.
    qint64 lastStatus = -1000000;
    int n = 0;
    int lastCompany = 0;
    bool companyAllowed = false;
    bool firstRecord = true;
    std::vector<std::unique_ptr<ThvFieldList>> holder;
    std::unique_ptr<ThvFieldList> spare;
    // The steps of each record are logger transactions while logging is on; while it is off
    // not even their names are built.
    TLogger &log = Logger();
    const auto step = [&log](const QString &name) {
        if (log.Active)
            log.BeginTransaction(name);
    };
    // Next() stands at the end of the body, so a continue at this level would read the same record
    // again without end.
    for (Records.First(); !Records.Eof();) {
        // Checked before counting, so the record at which the run stops is not included in n.
        if (fProgress && fProgress->Cancelled()) {
            fCancelled = true;
            break;
        }
        ++n;
        if (log.Active)
            step(u"Lese Query-Datensatz "_s + QString::number(n));
        TMovementRecord rec;
        rec.Company = hev::fieldInt(p.company);
        // The right is asked again only when the company changes, which saves calls on runs of
        // records from one company. firstRecord is needed because a first company 0 would equal
        // the starting value of lastCompany.
        if (firstRecord || rec.Company != lastCompany) {
            companyAllowed = right(rec.Company);
            lastCompany = rec.Company;
            firstRecord = false;
        }
        if (companyAllowed) {
            rec.Period = hev::fieldInt(p.period);
            rec.PersNr = hev::fieldInt(p.persNr);
            rec.WageType = hev::fieldInt(p.wageType);
            rec.Plant = hev::fieldInt(p.plant);
            rec.Circle = hev::fieldInt(p.circle);
            rec.Origin = hev::fieldInt(p.origin);
            rec.MasterCostCentre = hev::fieldInt(p.masterKst);
            rec.Euro = hev::isEuro(*p.currency);
            rec.Amount = p.amount->AsFloat();
            rec.Quantity = p.quantity->AsFloat();
            // Without any flag column the vector stays empty and this work is skipped for the
            // record.
            if (anyRowFlag) {
                for (size_t i = 0; i < p.alternatives.size(); ++i) {
                    if (!p.rowFlags[i])
                        continue;
                    const int row = p.alternatives[i].row;
                    // Rows without a flag count as held. If only row 3 has one, the vector grows
                    // to three entries, the first two true and the third taken from the column.
                    if (int(rec.FilterRowsHeld.size()) < row)
                        rec.FilterRowsHeld.resize(size_t(row), true);
                    rec.FilterRowsHeld[size_t(row - 1)] = hev::fieldInt(p.rowFlags[i]) != 0;
                }
            }

            step(u"Aufbau FieldList"_s);
            // The key of the record before is filled again when the list did not take it:
            // every field's name, type, value and text is set anew.
            std::unique_ptr<ThvFieldList> key =
                spare ? std::move(spare) : std::make_unique<ThvFieldList>();
            // A reused key or a new one is brought to exactly one field per group, so that field g
            // belongs to group g below.
            while (key->Count() > groups)
                key->Delete(key->Count() - 1);
            while (key->Count() < groups)
                key->Add(std::make_unique<ThvFieldListItem>());
            key->AmountDM = 0;
            key->AmountEuro = 0;
            key->Quantity = 0;
            for (int g = 0; g < groups; ++g) {
                const QString &name = fSettings.Groups[size_t(g)].DataFieldName;
                const TField *column = p.groupFields[size_t(g)];
                const hev::KeyKind kind = kinds[size_t(g)];
                ThvFieldListItem *item = key->Items(g);
                item->FieldName = name;
                // Integer codes override the column's type so that they don't sort as text; a
                // group without a column is an integer too.
                item->FieldType = kind == hev::KeyKind::IntegerCode ? ftInteger
                                  : column                          ? column->DataType()
                                                                    : ftInteger;
                if (kind == hev::KeyKind::Computed) {
                    item->SetAsInteger(
                        GetComputedFieldValue(name, rec.Company, rec.PersNr, rec.WageType));
                } else if (kind == hev::KeyKind::Digit) {
                    // A digit of the activity key or of the contribution groups; numbers,
                    // whatever the column's type.
                    const QString text = column ? column->AsString() : QString();
                    QString digits = text;
                    int at = 0;
                    // Here the position counts in the text as it stands: from "12345"
                    // STELLUNG_IM_BERUF takes the 4 and AUSBILDUNG the 5.
                    if (name == u"STELLUNG_IM_BERUF"_s || name == u"AUSBILDUNG"_s) {
                        at = name == u"STELLUNG_IM_BERUF"_s ? 3 : 4;
                    } else {
                        // Leading zeros may be missing, so the number is padded to three digits
                        // first: 11 becomes "011", giving 0 for KV, 1 for RV and 1 for AV.
                        digits = QString::number(hev::textAsInt(text)).rightJustified(3, u'0');
                        at = name.endsWith(u"KV"_s) ? 0 : name.endsWith(u"RV"_s) ? 1 : 2;
                    }
                    // Replaces the type taken from the column, which may be text, so that
                    // sub-groups compare the digit as a number.
                    item->FieldType = ftFloat;
                    item->SetAsFloat(double(hev::textAsInt(digits.mid(at, 1))));
                } else if (item->FieldType == ftString) {
                    item->SetAsString(column ? column->AsString() : QString());
                } else {
                    item->SetAsFloat(column ? column->AsFloat() : 0.0);
                }
            }
            step(u"Felder umsetzen"_s);
            ConvertAmounts(rec, Pass, *key);

            // Also frees the keys of the record before that were not kept as spare.
            holder.clear();
            step(u"MakeKstDividing"_s);
            MakeKstDividing(holder, std::move(key), rec);
            step(u"FieldList aus FieldsHolder aufbauen"_s);
            for (auto &part : holder) {
                step(u"FieldsHolder Teil 1"_s);
                // The filter and the record's own cost centre and cost type are read from the
                // key before its sub-groups put their names in place of the values.
                if (!CheckMemoryFilters(rec, *part))
                    continue;
                ThvDataRowListItem row;
                const int kst = part->IndexOfField(u"KOSTENSTELLE"_s);
                // NotRead marks a cost centre that the key doesn't hold; it may still be filled in
                // below from the record's own column.
                row.Kostenstelle =
                    kst >= 0 ? int(part->Items(kst)->AsInteger()) : ThvDataRowListItem::NotRead;
                const int ka = part->IndexOfField(u"KOSTENART_NR"_s);
                // The key's own value comes first. Otherwise the cost type is computed only if the
                // value filters ask for it, which spares a lookup per record.
                row.Kostenart = ka >= 0 ? int(part->Items(ka)->AsInteger())
                                : fSettings.RecordCostType
                                    ? GetComputedFieldValue(u"KOSTENART_NR"_s, rec.Company,
                                                            rec.PersNr, rec.WageType)
                                    : ThvDataRowListItem::NotRead;
                if (!ApplySubGroups(*part, rec.Period))
                    continue;
                step(u"FieldsHolder Teil 2"_s);
                row.Firma = rec.Company;
                row.Betriebsstaette = rec.Plant;
                row.Abrechnungskreis = rec.Circle;
                row.Personalnummer = rec.PersNr;
                row.Lohnart = rec.WageType;
                row.Periode = rec.Period;
                // Taken from the part and not from the record, so a split record brings only its
                // share.
                row.AmountDM = part->AmountDM;
                row.AmountEuro = part->AmountEuro;
                row.Quantity = part->Quantity;
                p.rows.clear();
                if (kst < 0 && p.recordKst) {
                    // the key holds no cost centre: the record's own, after the split, for the
                    // value filters; the key keeps the whole amounts
                    const TCostCentres centres =
                        CostCentresOf(rec, hev::fieldInt(p.recordKst), *part);
                    if (!centres.Split) {
                        row.Kostenstelle = int(centres.CostCentre);
                        p.rows.push_back(row);
                    }
                    // Parts is set only for a split, so Split has to be tested before it is
                    // touched.
                    for (int i = 0; centres.Split && i < centres.Parts->Count(); ++i) {
                        const mp::TKstBuchListItem *share = centres.Parts->Items(i);
                        // Starts as a copy of the common row, then gets its own cost centre and
                        // share, so one key can carry several rows.
                        ThvDataRowListItem &r = p.rows.emplace_back(row);
                        r.Kostenstelle =
                            share->Kostenstelle != 0 ? share->Kostenstelle : rec.MasterCostCentre;
                        r.AmountDM = share->BetragDM;
                        r.AmountEuro = share->BetragEuro;
                        r.Quantity = share->Menge;
                    }
                }
                // The list gets at least one row per key, also when the cost centre is part of the
                // key, when the query has no separate column for it, or when a split gave no
                // shares.
                if (p.rows.empty())
                    p.rows.push_back(row);
                fList.AddSorted(*part, rec.Period, p.rows);
            }
            step(u"FieldList aus FieldsHolder aufbauen beendet"_s);
            // a key the list did not take (it keeps its fields) serves the next record
            for (auto &part : holder) {
                // Keeps the first part that still has fields. An emptied one is held only until a
                // better one turns up: with field counts 0 and 3, the second replaces the first
                // and the loop ends.
                if (part->Count() > 0 || !spare)
                    spare = std::move(part);
                if (spare->Count() > 0)
                    break;
            }
        }
        // At most one message in about 800 ms, so that the display does not slow down the reading.
        if (fProgress && clock.elapsed() - lastStatus > 800) {
            lastStatus = clock.elapsed();
            // At least 1 ms is assumed, which avoids a division by zero; 5000 records in 2500 ms
            // show as 2000 per second.
            const double seconds = std::max<qint64>(clock.elapsed(), 1) / 1000.0;
            const QString text = u"Lade "_s + passWord + u"Datensatz "_s + QString::number(n) +
                                 u" ("_s + QString::number(qRound64(n / seconds)) + u" Stk./s)"_s;
            fProgress->SetStatus(text);
            // Both passes share one scale. With 2000 expected, 500 from the first pass and 500
            // read now, half of the steps are reached; the minimum stops the bar at its end if
            // more records come than expected.
            if (fSettings.ExpectedRecords > 0)
                fProgress->SetPosition(
                    int(std::min<qint64>((fRecordsBefore + n) * HalvoniRunReadSteps /
                                             fSettings.ExpectedRecords,
                                         HalvoniRunReadSteps)),
                    text);
        }
        if (log.Active) {
            step(u"Lesen beendet Query-Datensatz "_s + QString::number(n));
            step(u"Wechsel zum nächsten Query-Datensatz "_s + QString::number(n + 1));
        }
        Records.Next();
    }
    // Lets the next pass continue the progress position where this one ended.
    fRecordsBefore += n;
    return n;
}

// Fills the list from both passes. True means complete, false cancelled; in the second case and
// after an exception, which is passed on, the list is empty.
bool RunHalvoniEvaluation(const TEvaluationSettings &Settings, ThvList &List,
                          const std::function<TDataSet *(TMovementPass)> &Records,
                          Platform::IProgressSink *Progress)
{
    List.Clear();
    // The list gets its settings before the first record is filed, since they include whether rows
    // are kept at all.
    List.SetRowsKept(Settings.KeepRows);
    List.ReportDate = Settings.ReportDate;
    List.DurationBase = Settings.DurationBase;
    List.FteBase = Settings.FteBase;
    // One object serves both passes, so the progress count and the cancel flag carry over from the
    // first to the second.
    THalvoniEvaluation evaluation(Settings, List, Progress);
    try {
        for (TMovementPass pass : {TMovementPass::History, TMovementPass::Current}) {
            if (evaluation.Cancelled())
                break;
            if (Progress)
                Progress->SetStatus(pass == TMovementPass::History
                                        ? u"Lade historische Bewegungsdaten "_s
                                        : u"Lade aktuelle Bewegungsdaten "_s);
            // The dataset is only borrowed and is not deleted here. A null pointer skips the pass
            // without an error.
            TDataSet *records = Records(pass);
            if (!records)
                continue;
            evaluation.FileRecords(*records, pass);
        }
    } catch (...) {
        // A half-filled list must not reach the table generation.
        List.Clear();
        throw;
    }
    if (evaluation.Cancelled()) {
        List.Clear();
        return false;
    }
    return true;
}

// Collects what a run needs from the grid. Groups are added in column order, the order in which
// FileRecords expects their query columns.
TEvaluationSettings TEvaluationSettings::FromGrid(const THalvoniGrid &Grid)
{
    TEvaluationSettings s;
    // Column 0 is left out, and so is every column that is not a group.
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const auto *col = qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(c));
        if (!col)
            continue;
        TEvaluationGroup g;
        g.DataFieldName = col->DataFieldName();
        // Points into the grid's column, so the column has to stay alive while the settings are in
        // use.
        g.SubGroups = &col->SubGroups();
        g.OthersCaption = col->SubGroups().OthersCaption;
        g.OthersActive = col->SubGroups().OthersActive;
        g.IsValueGroup = col->IsValueGroup();
        if (g.IsValueGroup) {
            // A value group refers to another column by its index. If that is below 1 or not a
            // range column, ValueColumnIsRange is not set here and the period and value type are
            // not filled.
            const int v = col->ValueGroupColumnIndex();
            if (const auto *range =
                    v >= 1 ? qobject_cast<const TPersColObjRange *>(Grid.GetColObject(v))
                           : nullptr) {
                g.ValueColumnIsRange = true;
                g.ValueFrom = range->PeriodFromCalc();
                g.ValueTo = range->PeriodToCalc();
                g.ValueWerteArt = range->WerteArt();
            }
        }
        s.Groups.push_back(g);
    }
    s.Filter = Grid.FilterDefinition;
    s.Currency = Grid.Currency();
    s.IgnoreNebenKst = Grid.IgnoreNebenKst();
    s.ReportDate = Grid.ReportDate();
    s.DurationBase = Grid.DurationBase();
    s.FteBase = Grid.FteBase();
    s.SuppressNullValues = Grid.SuppressNullValues();
    // Single rows are kept for a visible grid; for a hidden one they are kept only if a range
    // column counts persons or has value filters. The loop ends at the first such column.
    bool rowsRead = Grid.Visible;
    for (int c = 1; c < Grid.ColCount() && !rowsRead; ++c) {
        if (const auto *range = qobject_cast<const TPersColObjRange *>(Grid.GetColObject(c)))
            rowsRead = range->WerteArt() == HalvoniPanelDefs::waPersonalNrCount ||
                       range->ValueFilters().Count() > 0;
    }
    s.KeepRows = rowsRead;
    s.RecordCostType = ValueFiltersTest(Grid, u"KOSTENART_NR"_s);
    return s;
}

// Runs the whole report on the grid: old rows out, records read, table generated, zero rows
// removed if wanted. Returns false if the change could not be started or the run was cancelled; a
// cancel or an exception leaves grid and list empty.
bool RunHalvoniReport(THalvoniGrid &Grid, const TEvaluationSettings &Settings, ThvList &List,
                      const std::function<TDataSet *(TMovementPass)> &Records,
                      Platform::IProgressSink *Progress)
{
    // the view is told once, when the run is over
    const THalvoniGridChange change(Grid, u"Daten aktualisieren");
    // Left before anything is touched, so the grid keeps its present content.
    if (!change)
        return false;
    const THalvoniEvaluationRun run(Grid);
    const std::unique_ptr<Platform::IProgressSink> display = HalvoniRunProgress(Grid, Progress);
    // From here on all steps report to the wrapper, which display owns until the function returns.
    Progress = display.get();
    const bool snapshots = Grid.SnapshotsSuspended;
    // Common way out for cancel and exception. It restores the snapshot switch too, because
    // GenerateTable may throw while it is still set.
    const auto emptyGrid = [&] {
        Grid.SnapshotsSuspended = snapshots;
        List.Clear();
        Grid.DeleteAllRows(change.Write(), false);
        Grid.UpdateGridData(change.Write(), false);
    };
    try {
        Grid.DeleteAllRows(change.Write(), false);
        Grid.UpdateGridData(change.Write(), false);
        bool completed = RunHalvoniEvaluation(Settings, List, Records, Progress);
        if (completed) {
            // Snapshots are suspended just while the table is generated, and the earlier state
            // returns whether or not it was completed.
            Grid.SnapshotsSuspended = true;
            completed = GenerateTable(change.Write(), List, Progress);
            Grid.SnapshotsSuspended = snapshots;
        }
        if (!completed) {
            emptyGrid();
            return false;
        }
        Grid.UpdateGridData(change.Write(), false);
        // Works on the finished table, after the grid data was updated.
        if (Settings.SuppressNullValues)
            Grid.DeleteZeroRows(change.Write());
        return true;
    } catch (...) {
        emptyGrid();
        throw;
    }
}
