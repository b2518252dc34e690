/*
 * Builds the SQL text that reads payroll movement records for an evaluation, for the history or
 * the current pass; it runs no query itself. FromGrid first reduces the grid to a plain report of
 * group columns, period ranges and filter, and BuildMovementSelect then joins the column, period
 * and filter parts made from it into one statement. The datasource kind picks one of two database
 * schemas, whose differing table and column names are hidden behind the same result column names.
 * Filter cells are sorted into those the statement tests and those left for a test in memory, and
 * flag columns tell the in-memory test which filter rows a record has already met.
 */
#include "uHalvoniMovementQuery.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace hmq {

// Also a marker: BuildMovementCount finds the start of the table list by this line break followed
// by FROM.
const QString crlf = u"\r\n"_s;

// Filter fields that only the key of a group column can test.
bool isKeyDigitField(const QString &f)
{
    // Several of these fields share one database column: the three contribution groups all read
    // BEITRAGGRUPP_SCHL, the other two the same activity column of PWKONTO. A condition on that
    // column could not tell the fields apart, so FilterCellTest keeps them out of the query.
    return f == u"STELLUNG_IM_BERUF"_s || f == u"AUSBILDUNG"_s || f == u"BEITRAGSGRUPPE_KV"_s ||
           f == u"BEITRAGSGRUPPE_RV"_s || f == u"BEITRAGSGRUPPE_AV"_s;
}

// Fixed group expressions: ", PWANST.<column> F" (the same in both schemas and passes).
struct FixedGroupExpr
{
    const char16_t *field;
    const char16_t *expr; // with the blanks before the alias
};

// The alias is appended directly to the expression, so each one must end in a blank and begin with
// the comma that continues the select list. HAUSHALTSSTELLE has no column behind it and is
// selected as the constant 0.
const FixedGroupExpr fixedGroupExprs[] = {
    {u"BESCHAEFTART_KTO", u", PWANST.BESCHAEFTART_KTO "},
    {u"ABRECHNUNGSART_SZ", u", PWANST.ABRECHNUNGSART_SZ "},
    {u"GESCHLECHT_SZ", u", PWANST.GESCHLECHT_SZ "},
    {u"ANREDE_SZ", u", PWANST.ANREDE_SZ "},
    {u"ZUSATZURLAUB_SZ", u", PWANST.SONDERURLAUB_SZ "},
    {u"ABTEILUNG", u", PWANST.ABTEILUNG_N "},
    {u"HAUSHALTSSTELLE", u", 0 "},
    {u"TARIFTABELLEN_SL", u", PWANST.TARIFTAB_GRUNDVERG "},
    {u"TARIFGRUPPEN_SL", u", PWANST.TARIFGRP_GRUNDVERG "},
    {u"TARIFSTUFEN_SL", u", PWANST.TARIFSTF_GRUNDVERG "},
    {u"MITARBEITERGRUPPE", u", PWANST.MITARB_GRP_TNR "},
    {u"TEXTABTEILUNG", u", PWANST.ABTEILUNG_TNR "},
    {u"PERSONENGRUPPE", u", PWANST.SV_PERSONENGRUPPE "},
    {u"BESCHAEFTIGUNG_KLARTEXT", u", PWANST.BESCHAEFT_ZUORD_SL "},
    {u"KRANKENKASSE_SV", u", PWANST.KrK_SV_Zuord_SL "},
    {u"TEXTAUSBILDUNG", u", PWANST.TEXT_NR_AUSB  "},
    {u"TAETIGKEITSSCHLUESSEL", u", PWANST.TAETIGKEIT_ANGABEN  "},
    {u"ZUSCHLAG_PV_KINDERLOS", u", PWANST.PV_SZ_KINDERLOS  "},
    {u"GLEITZONE", u", PWANST.GLEITZONE_SZ "},
    {u"SBH_ART", u", PWANST.SCHWERBEHINDERT_SZ "},
    {u"SBH_INSTITAUSSTELLER", u", PWANST.SCHWERBEH_ZUORD_SL "},
    {u"SBH_BESCHAEFTIGUNGSART", u", PWANST.BESCHAEFTART_SBH "},
    {u"SBH_ZULASSUNG_AA", u", PWANST.ZULASSUNG_AA "},
    {u"FAMILIENSTAND_STEUER", u", PWANST.FAMILIENSTAND_ZVK "},
    {u"FAMILIENSTAND_SV", u", PWANST.SV_FAMILSTAND_SZ "},
    {u"STAMMKOSTENSTELLE", u", PWANST.STAMMKOSTENSTELLE "},
    {u"TAETIGKEITS_ID", u", PWANST.TAET_ID "},
    {u"BEITRAGSGRUPPE_KV", u", PWKONTO.BEITRAGGRUPP_SCHL "},
    {u"BEITRAGSGRUPPE_RV", u", PWKONTO.BEITRAGGRUPP_SCHL "},
    {u"BEITRAGSGRUPPE_AV", u", PWKONTO.BEITRAGGRUPP_SCHL "},
    {u"BEITRAGSGRUPPE_PV", u", PWKONTO.BEITRAGSGRUPPE_PV "},
    {u"STAMMKOSTENTRAEGER", u", PWANST.KOSTENTRAEGER_OEV "},
};

// Filter expressions on the employee master and the payroll account.
struct FixedFilterExpr
{
    const char16_t *field;
    const char16_t *expr;
};

// Written without comma and trailing blank, because the filter parser puts these into conditions.
// A field missing here and not handled in filterFieldExpression is taken as a column of the
// movement table, so a new field on PWANST or PWKONTO needs an entry in this table as well as in
// the group table.
const FixedFilterExpr fixedFilterExprs[] = {
    {u"BESCHAEFTART_KTO", u"PWANST.BESCHAEFTART_KTO"},
    {u"ABRECHNUNGSART_SZ", u"PWANST.ABRECHNUNGSART_SZ"},
    {u"GESCHLECHT_SZ", u"PWANST.GESCHLECHT_SZ"},
    {u"ANREDE_SZ", u"PWANST.ANREDE_SZ"},
    {u"ZUSATZURLAUB_SZ", u"PWANST.SONDERURLAUB_SZ"},
    {u"TARIFTABELLEN_SL", u"PWANST.TARIFTAB_GRUNDVERG"},
    {u"TARIFGRUPPEN_SL", u"PWANST.TARIFGRP_GRUNDVERG"},
    {u"TARIFSTUFEN_SL", u"PWANST.TARIFSTF_GRUNDVERG"},
    {u"MITARBEITERGRUPPE", u"PWANST.MITARB_GRP_TNR"},
    {u"MITARBEITERFUNKTION", u"PWANST.MITARB_FUNKT_TNR"},
    {u"TEXTABTEILUNG", u"PWANST.ABTEILUNG_TNR"},
    {u"BESCHAEFTIGUNG_KLARTEXT", u"PWANST.BESCHAEFT_ZUORD_SL"},
    {u"KRANKENKASSE_SV", u"PWANST.KrK_SV_Zuord_SL"},
    {u"ARBEITSZEIT_SZ", u"PWANST.ARBEITSZEIT_SZ"},
    {u"TEXTAUSBILDUNG", u"PWANST.TEXT_NR_AUSB"},
    {u"TAETIGKEITSSCHLUESSEL", u"PWANST.TAETIGKEIT_ANGABEN"},
    {u"ZUSCHLAG_PV_KINDERLOS", u"PWANST.PV_SZ_KINDERLOS"},
    {u"GLEITZONE", u"PWANST.GLEITZONE_SZ"},
    {u"SBH_ART", u"PWANST.SCHWERBEHINDERT_SZ"},
    {u"SBH_INSTITAUSSTELLER", u"PWANST.SCHWERBEH_ZUORD_SL"},
    {u"SBH_BESCHAEFTIGUNGSART", u"PWANST.BESCHAEFTART_SBH"},
    {u"SBH_ZULASSUNG_AA", u"PWANST.ZULASSUNG_AA"},
    {u"FAMILIENSTAND_STEUER", u"PWANST.FAMILIENSTAND_ZVK"},
    {u"FAMILIENSTAND_SV", u"PWANST.SV_FAMILSTAND_SZ"},
    {u"STAMMKOSTENSTELLE", u"PWANST.STAMMKOSTENSTELLE"},
    {u"STAMMKOSTENTRAEGER", u"PWANST.KOSTENTRAEGER_OEV"},
    {u"TAETIGKEITS_ID", u"PWANST.TAET_ID"},
    {u"BEITRAGSGRUPPE_PV", u"PWKONTO.BEITRAGSGRUPPE_PV"},
};

} // namespace hmq

// In the old schema this is the table name itself; in the new one it is the alias given to the
// table in the FROM clause. Expressions built on it therefore fit both schemas.
QString MovementPassAlias(TMovementPass Pass)
{
    return Pass == TMovementPass::History ? u"PWHIS"_s : u"PWAUS"_s;
}

// Takes a snapshot of what the statement needs, so that the builder no longer depends on the
// grid's column objects. The filter is carried as a pointer and not copied: it must stay alive as
// long as statements are built from the report.
TMovementQueryReport TMovementQueryReport::FromGrid(const THalvoniGrid &Grid, TDatasourceType Kind)
{
    TMovementQueryReport r;
    r.Kind = Kind;
    r.UseArbeitnehmerBstArk = Grid.UseArbeitnehmerBstArk();
    r.Filter = Grid.FilterDefinition;
    // Column 0 is left out. Columns that are neither a group nor a period range add nothing to the
    // report.
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const TPersColObject *object = Grid.GetColObject(c);
        if (auto *group = qobject_cast<const TPersColObjGroup *>(object)) {
            r.Groups.push_back(
                {c, group->DataFieldName(), group->Gesamtsumme(), group->IsValueGroup()});
        } else if (auto *range = qobject_cast<const TPersColObjRange *>(object)) {
            r.Periods.push_back({range->PeriodFromCalc(), range->PeriodToCalc()});
        }
    }
    // Must follow the loop, since FindGroup searches the groups collected there. With a
    // cost-centre group column the value is in the result already; the extra column is asked for
    // only when a value filter tests the cost centre and no group supplies it.
    r.RecordCostCentre =
        r.FindGroup(u"KOSTENSTELLE"_s) < 0 && ValueFiltersTest(Grid, u"KOSTENSTELLE"_s);
    return r;
}

// Looks only at the field name of the cells in the period-range columns: a cell counts whatever
// its operation or text. The grid's general filter is not searched.
bool ValueFiltersTest(const THalvoniGrid &Grid, const QString &Field)
{
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const auto *range = qobject_cast<const TPersColObjRange *>(Grid.GetColObject(c));
        if (!range)
            continue;
        for (const auto &cell : range->ValueFilters()) {
            if (cell->DataField == Field)
                return true;
        }
    }
    return false;
}

// A name of its own keeps this value apart from the KOSTENSTELLE column that a group would select.
QString RecordCostCentreName()
{
    return u"SATZKOSTENSTELLE"_s;
}

// Gives the position in Groups, not the grid column, which is in the group's Column. With two
// groups on one field the first is found; -1 means there is none.
int TMovementQueryReport::FindGroup(const QString &Field) const
{
    for (size_t i = 0; i < Groups.size(); ++i) {
        if (Groups[i].DataFieldName == Field)
            return int(i);
    }
    return -1;
}

// The data field table lacks some names that group columns may carry, such as the month-based ages
// and the two pseudo fields for totals and value groups; they are accepted here by name.
bool IsMovementFieldName(const QString &Name)
{
    return MorvekPersonalstamm32TypeDef::DataFieldIndexOf(Name) >= 0 || Name == u"ALTER_MONATE"_s ||
           Name == u"BESCHAEFTIGUNGSDAUER_MONATE"_s || Name == u"GESAMTSUMME"_s ||
           Name == u"WERTEGRUPPE"_s;
}

// Names from the grid are put into the SQL text as they are, so the builders call this before
// using one. An unknown name ends the build with an exception instead of reaching the statement.
void CheckMovementFieldName(const QString &Name)
{
    if (!IsMovementFieldName(Name))
        throw EConvertError(u"Das Feld \"%1\" ist kein bekanntes Datenfeld und kann nicht "
                            u"ausgewertet werden."_s.arg(Name));
}

// These values are not read from a column: BuildGroupFieldColumns selects 0 in their place, and
// FilterCellTest leaves their filters to memory, where a condition in the query would only compare
// that 0.
bool IsComputedGroupField(const QString &Name)
{
    static const QStringList names = {
        u"SACHKONTO_NR"_s,
        u"KOSTENART_NR"_s,
        u"ALTER"_s,
        u"ALTER_MONATE"_s,
        u"BESCHAEFTIGUNGSDAUER"_s,
        u"BESCHAEFTIGUNGSDAUER_MONATE"_s,
        u"KONSOLIDIERUNGSFIRMA"_s,
        u"FUNKTION_AMT"_s,
        u"BEWERTUNGSZAHL"_s,
        u"TARIFGRUPPEN_SL_LOHNSATZ"_s,
        u"TARIFSTUFEN_SL_LOHNSATZ"_s,
        u"TARIFTABELLEN_SL_LOHNSATZ"_s,
        u"VOLLKRAEFETWERT"_s,
        u"TAETIGKEITSSCHLUESSEL_NEU"_s,
        u"SCHUL_BILDUNG"_s,
        u"BERUFL_AUSBILDUNG"_s,
        u"AN_UEBERLASSUNG"_s,
        u"ARBEITSVERTRAG"_s,
    };
    return names.contains(Name);
}

// The schema follows from the datasource kind alone; the database is not asked. It decides table
// names, some column spellings and the amount column of the current pass.
bool IsNewMovementSchema(TDatasourceType Kind)
{
    return KindIn(Kind, SqlServerKinds);
}

// The order of the tests matters: a cell without an operation tests nothing, even on a computed
// field. HasGroupColumn makes a difference only for the cost centre and the key digit fields; a
// computed field goes to memory either way.
TFilterCellTest FilterCellTest(const TFilterDefListItem &Cell, bool HasGroupColumn)
{
    const QString &f = Cell.DataField;
    if (Cell.Operation < 0 || f == u"HAUSHALTSSTELLE"_s)
        return TFilterCellTest::None;
    if (IsComputedGroupField(f))
        return TFilterCellTest::Memory;
    // the cost centre and the key digits are known only on the key of their group column
    if (hmq::isKeyDigitField(f) || f == u"KOSTENSTELLE"_s)
        return HasGroupColumn ? TFilterCellTest::Memory : TFilterCellTest::None;
    return TFilterCellTest::Query;
}

// Cells in one grid row must all hold, while the rows are alternatives to each other. Cells at row
// 1 columns 1 and 2 and at row 3 column 1 give two alternatives, with Row 1 holding two cells and
// Row 3 holding one. The results point to the cells of Filter, which must outlive them.
std::vector<TFilterAlternative>
FilterAlternatives(const TFilterDefList *Filter,
                   const std::function<bool(const QString &Field)> &HasGroupColumn)
{
    std::vector<TFilterAlternative> result;
    if (!Filter)
        return result;
    int rows = 0;
    int columns = 0;
    for (const auto &cell : *Filter) {
        rows = std::max(rows, cell->Row);
        columns = std::max(columns, cell->Column);
    }
    // Rows and columns count from 1 and are visited by position, so the alternatives come out in
    // row order however the cells are stored. Gaps are skipped.
    for (int r = 1; r <= rows; ++r) {
        TFilterAlternative alternative;
        alternative.Row = r;
        for (int c = 1; c <= columns; ++c) {
            const int index = Filter->GetIndexByColRow(c, r);
            if (index < 0)
                continue;
            const TFilterDefListItem *cell = Filter->Items(index);
            switch (FilterCellTest(*cell, HasGroupColumn(cell->DataField))) {
            case TFilterCellTest::Query:
                alternative.QueryCells.push_back(cell);
                break;
            case TFilterCellTest::Memory:
                alternative.MemoryCells.push_back(cell);
                break;
            case TFilterCellTest::None:
                break;
            }
        }
        // A row whose cells all test nothing is dropped, not taken as a row that lets everything
        // through. A row with memory cells only must stay: it makes BuildFilterCondition give up
        // the condition in the query.
        if (!alternative.QueryCells.empty() || !alternative.MemoryCells.empty())
            result.push_back(std::move(alternative));
    }
    return result;
}

// With a single alternative the WHERE clause has already tested its query cells, and without
// memory cells it decides everything. Otherwise a record may have come in through one row and
// still meet only the memory cells of another. Take row 1 with query test A and row 2 with query
// test B and memory test M: a record that meets A or M alone looks the same in memory unless a
// flag tells whether A or B held.
bool FilterNeedsRowFlags(const std::vector<TFilterAlternative> &Alternatives)
{
    return Alternatives.size() > 1 &&
           std::any_of(Alternatives.begin(), Alternatives.end(),
                       [](const TFilterAlternative &a) { return !a.MemoryCells.empty(); });
}

// Uses the row number of the filter grid, not the position among the alternatives: rows 1 and 3
// give FILTERZEILE1 and FILTERZEILE3 even when row 2 is empty.
QString FilterRowFlagName(int Row)
{
    return u"FILTERZEILE"_s + QString::number(Row);
}

THalvoniMovementQuery::THalvoniMovementQuery(const TMovementQueryReport &Report)
    : fReport(Report), fNewSchema(IsNewMovementSchema(Report.Kind))
{}

// The old schema's table for the current pass really spells the column without the second N.
// Correcting the spelling here would name a column that table does not have.
QString THalvoniMovementQuery::periodColumn(TMovementPass Pass) const
{
    return Pass == TMovementPass::Current && !fNewSchema ? u"ABRECHUNGSMONAT"_s
                                                         : u"ABRECHNUNGSMONAT"_s;
}

// The order of the steps is part of the result: the text replacements for plant and payroll circle
// work on whatever has been appended so far, and the filter condition has to come last.
QString THalvoniMovementQuery::BuildMovementSelect(TMovementPass Pass)
{
    const QString a = MovementPassAlias(Pass);
    const QString p = periodColumn(Pass);
    // Selected under the alias END_BETRAG, so a reader of the result need not know which amount
    // column the pass used.
    const QString b =
        Pass == TMovementPass::Current && !fNewSchema ? u"END_DIFF_BETRAG"_s : u"END_BETRAG"_s;
    QString sql = u"SELECT "_s + a + u'.' + p + u" ABRECHNUNGSMONAT, "_s + a +
                  u".WAEHRUNGS_SZ, "_s + a + u'.' + b + u"*1 END_BETRAG,"_s + a + u".MENGE, "_s +
                  a + u".FIRMENNUMMER,"_s + a + u".PERSONALNUMMER, "_s + a +
                  u".LOHNARTENNUMMER, "_s + a + u".BETRIEBSSTAETTENNR,"_s + a +
                  u".ABRECHNUNGSKREISNR, "_s +
                  u"PWKONTO.STAMMKOSTENSTELLE PWKONTOSTAMMKST, PWKONTO.KOSTENTRAEGER_OEV "
                  u"PWKONTOSTAMMKTR, "_s +
                  a + u".HERKUNFT_SZ "_s;
    sql += hmq::crlf + BuildGroupFieldColumns(Pass);
    if (fReport.RecordCostCentre)
        sql += u", "_s + a + u".KOSTENSTELLE "_s + RecordCostCentreName();
    const QString plant = a + u".BETRIEBSSTAETTENNR"_s;
    const QString circle = a + u".ABRECHNUNGSKREISNR"_s;
    // Swaps the movement record's plant and circle for those of the employee master. In the select
    // list the result names must survive, so PWHIS.BETRIEBSSTAETTENNR becomes
    // PWANST.BETRIEBSSTAETTENSL BETRIEBSSTAETTENNR. The flag columns are appended only afterwards,
    // since an alias inside their CASE condition would break the SQL.
    if (fReport.UseArbeitnehmerBstArk) {
        sql.replace(plant, u"PWANST.BETRIEBSSTAETTENSL BETRIEBSSTAETTENNR"_s);
        sql.replace(circle, u"PWANST.ABRECHNUNGSKREISSL ABRECHNUNGSKREISNR"_s);
    }
    // behind the renamed result columns: inside a condition the plain names follow below
    sql += BuildFilterRowColumns(Pass);
    // FROM has to begin a new line, because BuildMovementCount cuts the statement there.
    sql += hmq::crlf;
    // Both schemas end up with the names PWANST and PWKONTO for employee master and payroll
    // account, which is why the expression tables can serve either one.
    if (!fNewSchema)
        sql += u"FROM "_s + a + u", PWANST, PWKONTO "_s;
    else if (Pass == TMovementPass::History)
        sql +=
            u"FROM BEWEGUNGSHISTORIE "_s + a + u", ARBEITNEHMER_2003 PWANST, LOHNKONTO PWKONTO "_s;
    else
        sql +=
            u"FROM AUSWERT_POSITION "_s + a + u", ARBEITNEHMER_2003 PWANST, LOHNKONTO PWKONTO "_s;
    const QString six = u"      "_s;
    sql += hmq::crlf + u"WHERE "_s + a + u".FIRMENNUMMER = PWANST.FIRMENNUMMER AND"_s;
    sql += hmq::crlf + six + a + u".PERSONALNUMMER = PWANST.PERSONALNUMMER AND"_s;
    if (Pass == TMovementPass::History)
        sql += hmq::crlf + six + a + u".HERKUNFT_SZ <> '8' AND"_s;
    sql += hmq::crlf + BuildPeriodCondition(Pass);
    // The account is joined by month as well, so its columns belong to the record's own period.
    // The employee master is joined by company and personnel number only and gives the same values
    // for all periods.
    sql += hmq::crlf + u"  AND "_s + a + u".FIRMENNUMMER = PWKONTO.FIRMENNUMMER AND"_s;
    sql += hmq::crlf + six + a + u".PERSONALNUMMER = PWKONTO.PERSONALNUMMER AND"_s;
    sql += hmq::crlf + six + a + u'.' + p + u" = PWKONTO.ABRECHNUNGSMONAT AND"_s;
    sql += hmq::crlf + u"      PWKONTO.RUECKRECH_MONAT = 999999 "_s;
    // The line before ends without AND because this part is either empty or brings its own.
    sql += hmq::crlf + BuildFilterCondition(Pass);
    // The second replacement reaches the flag columns and the conditions, where no alias may
    // stand. The columns replaced earlier no longer contain the searched names and stay as they
    // are.
    if (fReport.UseArbeitnehmerBstArk) {
        sql.replace(plant, u"PWANST.BETRIEBSSTAETTENSL"_s);
        sql.replace(circle, u"PWANST.ABRECHNUNGSKREISSL"_s);
    }
    return sql;
}

// Derived from the full select, so the count uses the very same joins, periods and filters.
// Building it also checks the field names and may add warnings, just as the select does.
QString THalvoniMovementQuery::BuildMovementCount(TMovementPass Pass)
{
    const QString select = BuildMovementSelect(Pass);
    // the statement's own tables and conditions, its columns left out
    const qsizetype from = select.indexOf(hmq::crlf + u"FROM "_s);
    MORVEK_CHECK_RETURN(from >= 0, QString());
    return u"SELECT COUNT(*)"_s + select.mid(from);
}

// Each column starts with its own comma, so the text can follow the fixed columns directly and is
// empty without groups. The first matching branch wins: special spellings, then the fixed table,
// then the pseudo and computed fields, and last the plain movement column.
QString THalvoniMovementQuery::BuildGroupFieldColumns(TMovementPass Pass) const
{
    const QString a = MovementPassAlias(Pass);
    QString result;
    for (const TMovementQueryGroup &g : fReport.Groups) {
        const QString &f = g.DataFieldName;
        CheckMovementFieldName(f);
        const auto fixed =
            std::find_if(std::begin(hmq::fixedGroupExprs), std::end(hmq::fixedGroupExprs),
                         [&](const hmq::FixedGroupExpr &e) { return f == e.field; });
        if (f == u"ABRECHNUNGSMONAT"_s) {
            // This spelling needs the alias to give the usual result name; the other tables have
            // the column under that name.
            if (Pass == TMovementPass::Current && !fNewSchema)
                result += u", "_s + a + u".ABRECHUNGSMONAT "_s + f;
            else
                result += u", "_s + a + u'.' + f;
        } else if (f == u"STELLUNG_IM_BERUF"_s || f == u"AUSBILDUNG"_s) {
            // The new schema's account table spells the column so.
            result += fNewSchema ? u", PWKONTO.TAETIKEIT_ANGABEN  "_s + f
                                 : u", PWKONTO.TAETIGKEIT_ANGABEN "_s + f;
        } else if (f == u"MITARBEITERFUNKTION"_s) {
            // The alias is cut to fifteen characters.
            result += u", PWANST.MITARB_FUNKT_TNR "_s + f.left(15);
        } else if (f == u"ARBEITSZEIT_SZ"_s) {
            result += u", PWANST."_s + f;
        } else if (f == u"KARTEN_FREIBETRAG_JAHR"_s) {
            // The old schema keeps the yearly allowance in FILLER4 and the monthly one in FILLER3;
            // the alias gives both schemas the same result name.
            result += (fNewSchema ? u", PWANST.FREIBETRAG_JAHR  "_s : u", PWANST.FILLER4  "_s) + f;
        } else if (f == u"KARTEN_FREIBETRAG_MONAT"_s) {
            result += (fNewSchema ? u", PWANST.FREIBETRAG_MONAT  "_s : u", PWANST.FILLER3  "_s) + f;
        } else if (fixed != std::end(hmq::fixedGroupExprs)) {
            result += QString::fromUtf16(fixed->expr) + f;
        } else if (g.Gesamtsumme) {
            result += u", 0 GESAMTSUMME"_s;
        } else if (g.IsValueGroup) {
            // A grid may have several value groups, so the grid column makes the name unique:
            // column 3 gives WERTEGRUPPE3.
            result += u", 0 WERTEGRUPPE"_s + QString::number(g.Column);
        } else if (f == u"ALTER"_s || f == u"BESCHAEFTIGUNGSDAUER"_s) {
            // ALTER is a reserved word in SQL and can be an alias only in quotes.
            result += u", 0 as \""_s + f + u'"';
        } else if (IsComputedGroupField(f)) {
            result += u", 0 "_s + f;
        } else {
            // Plant and payroll circle groups pass through here too, and BuildMovementSelect may
            // redirect them to the employee master by searching for exactly this form.
            result += u", "_s + a + u'.' + f;
        }
    }
    // Informix by default reads double quotes as string delimiters, so the aliases quoted above go
    // without them there.
    if (fReport.Kind == dtInformix || fReport.Kind == dtInformixNative)
        result.remove(u'"');
    return result;
}

// Joins the ranges of the period columns with OR, both ends included; ranges of 202401 to 202403
// and 202501 to 202503 read both quarters in one statement. The outer parentheses keep the OR from
// loosening the joins around it. The report must have at least one range.
QString THalvoniMovementQuery::BuildPeriodCondition(TMovementPass Pass) const
{
    const QString column = MovementPassAlias(Pass) + u'.' + periodColumn(Pass);
    QStringList collected;
    for (const TMovementQueryPeriod &p : fReport.Periods) {
        QString text = u"("_s + column + u" BETWEEN %1 AND %2)"_s.arg(p.From).arg(p.To);
        if (!collected.isEmpty())
            text.prepend(u" OR"_s);
        if (!collected.contains(text))
            collected.append(text);
    }
    QString result = u"( "_s;
    for (const QString &text : collected)
        result += text + hmq::crlf;
    return result + u" ) "_s;
}

// Gives the operand for a filter test, without an alias. Special cases come first, then the fixed
// table; what is left counts as a column of the movement table.
QString THalvoniMovementQuery::filterFieldExpression(TMovementPass Pass, const QString &Field) const
{
    const QString a = MovementPassAlias(Pass);
    if (Field == u"PERSONENGRUPPE"_s) {
        // On SQL Server a missing person group counts as 0, so a filter for 0 also finds employees
        // whose column is NULL, which a plain comparison would pass over.
        return fReport.Kind == dtMSSQL || fReport.Kind == dtMSSQLNative
                   ? u"isnull(PWANST.SV_PERSONENGRUPPE, 0)"_s
                   : u"PWANST.SV_PERSONENGRUPPE"_s;
    }
    if (Field == u"KARTEN_FREIBETRAG_JAHR"_s)
        return fNewSchema ? u"PWANST.FREIBETRAG_JAHR"_s : u"PWANST.FILLER4"_s;
    if (Field == u"KARTEN_FREIBETRAG_MONAT"_s)
        return fNewSchema ? u"PWANST.FREIBETRAG_MONAT"_s : u"PWANST.FILLER3"_s;
    for (const hmq::FixedFilterExpr &e : hmq::fixedFilterExprs) {
        if (Field == e.field)
            return QString::fromUtf16(e.expr);
    }
    if (Field == u"ABRECHNUNGSMONAT"_s)
        return a + u'.' + periodColumn(Pass);
    if (Field == u"LOHNARTENNUMMER"_s &&
        (fReport.Kind == dtTransoft || fReport.Kind == dtTransoftServer))
        return a + u'.' + Field + u"+0"_s;
    return a + u'.' + Field;
}

// Checks all cells before sorting them, including those that will test nothing, so an unknown
// field raises even in an unused cell.
std::vector<TFilterAlternative> THalvoniMovementQuery::filterAlternatives(TMovementPass Pass)
{
    const TFilterDefList *filter = fReport.Filter;
    if (!filter)
        return {};
    int rows = 0;
    int columns = 0;
    for (const auto &cell : *filter) {
        rows = std::max(rows, cell->Row);
        columns = std::max(columns, cell->Column);
    }
    // every cell's field checked, the warnings in the order of the grid
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const int index = filter->GetIndexByColRow(c, r);
            if (index < 0)
                continue;
            const TFilterDefListItem &cell = *filter->Items(index);
            const QString &f = cell.DataField;
            CheckMovementFieldName(f);
            // Warns about the cells that FilterCellTest will drop for want of a group column. Only
            // the history pass does so, which keeps the current pass from repeating the message.
            if (Pass != TMovementPass::History || cell.Operation < 0 ||
                !(hmq::isKeyDigitField(f) || f == u"KOSTENSTELLE"_s) || fReport.FindGroup(f) >= 0)
                continue;
            const QString warning =
                u"Sie haben einen Allgemeinen Filter für das Feld \"%1\" definiert.\r\n"
                u"Diese Feld kann aber nur dann gefiltert werden, wenn Sie dafür auch eine "
                u"Gruppenspalte definieren!"_s.arg(f);
            // One select runs through here twice, for the flag columns and for the condition, and
            // several cells may name the same field; the user should still see each message once.
            if (!fWarnings.contains(warning))
                fWarnings.append(warning);
        }
    }
    return FilterAlternatives(filter,
                              [this](const QString &f) { return fReport.FindGroup(f) >= 0; });
}

// Joins the query cells of one filter row with AND. An empty result means the query has nothing to
// test in this row, and both callers depend on that meaning.
QString THalvoniMovementQuery::alternativeSql(TMovementPass Pass,
                                              const TFilterAlternative &Alternative)
{
    QStringList conditions;
    TFilterList &parser = FilterList();
    for (const TFilterDefListItem *cell : Alternative.QueryCells) {
        // The parser holds one text at a time, so setting it and fetching the SQL must stay
        // together for each cell.
        parser.SetFilterText(FilterDefItemToText(*cell));
        const QString sql = parser.GetSqlText(FilterCellMatchMode(cell->Operation),
                                              filterFieldExpression(Pass, cell->DataField));
        if (!sql.isEmpty())
            conditions.append(sql);
    }
    return conditions.join(u" AND "_s);
}

// Joins the rows with OR, each in parentheses: rows A and B give AND (   (A) OR (B)   ). If one
// row has memory cells only, the whole condition is dropped, since any narrower query would lose
// records that this row could still accept in memory.
QString THalvoniMovementQuery::BuildFilterCondition(TMovementPass Pass)
{
    QString result;
    for (const TFilterAlternative &alternative : filterAlternatives(Pass)) {
        const QString row = alternativeSql(Pass, alternative);
        // a row that the query cannot test admits every record
        if (row.isEmpty())
            return QString();
        result += result.isEmpty() ? u'(' + row + u')' : u" OR ("_s + row + u')';
    }
    if (result.isEmpty())
        return result;
    return u" AND "_s + hmq::crlf + u"(   "_s + result + u"   )"_s;
}

// Repeats the conditions of the WHERE clause as columns of 1 or 0, one per filter row. Both come
// from alternativeSql, so a flag cannot disagree with the condition that let the record in.
QString THalvoniMovementQuery::BuildFilterRowColumns(TMovementPass Pass)
{
    const std::vector<TFilterAlternative> alternatives = filterAlternatives(Pass);
    if (!FilterNeedsRowFlags(alternatives))
        return QString();
    QString result;
    for (const TFilterAlternative &alternative : alternatives) {
        const QString row = alternativeSql(Pass, alternative);
        // A row with memory cells only gets no flag column; code that reads the flags must expect
        // the gap.
        if (!row.isEmpty())
            result += hmq::crlf + u", CASE WHEN "_s + row + u" THEN 1 ELSE 0 END "_s +
                      FilterRowFlagName(alternative.Row);
    }
    return result;
}
