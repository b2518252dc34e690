// The query-backed GetValue and GetData of the balance, plan and value-line columns (part of
// the unit uBalancePanelColObjects). A failing query goes the one error path of the balance
// queries (uSarveloVarG): the message is reported and EBalanceQueryError raised, so that the
// calculation marks the cell instead of showing a 0.

#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_set>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// The row kinds a data column computes.
bool computesRow(const TRowObject *Row)
{
    return Row && IsBalanceRowType(Row->PanelType());
}

// The companies of the run; without them (no connection) the value cannot be computed,
// which must not look like a 0.
TFirmenList &companies()
{
    TFirmenList *list = GetCompanies();
    if (!list) {
        RaiseBalanceQueryError(Format(IstDataErrorText(), {BalanceDatasourceName()}) +
                               u"\r\n\r\nDie Firmenliste ist nicht verfügbar."_s);
    }
    return *list;
}

double signed_(const TColObject &Column, const TRowObject *Row, double Value)
{
    if (Column.ChangeSign())
        Value = -Value;
    if (Row->ChangeSign())
        Value = -Value;
    return Value;
}

// The row's ranges, or with group accounts the companies' own accounts of them.
const TAccountList &rangeAccounts(const TColObject &Column, TRowObject *Row,
                                  std::unique_ptr<TAccountList> &Converted)
{
    const TBalanceGrid *grid = Column.Grid();
    if (!grid || !grid->Settings().UseKonzernkonto)
        return Row->AccountList();
    TKontenList *sachkonten = nullptr;
    GetSachkonten(0, 999, sachkonten);
    Converted = std::make_unique<TAccountList>();
    if (sachkonten)
        Row->AccountList().ConvertKonzernKtoToKto(*Converted, *sachkonten);
    return *Converted;
}

// The names and the accounts without a balance: general-ledger accounts, and the personal
// accounts when a range reaches them.
void completeResults(int CompanyFrom, int CompanyTo, const TAccountList &Accounts,
                     TResultList &Results)
{
    TKontenList *sachkonten = nullptr;
    GetSachkonten(0, 999, sachkonten);
    uSarveloVarG::CompleteResultList(CompanyFrom, CompanyTo, sachkonten, Accounts, Results, false);
    if (Accounts.HasPersonenkonten()) {
        std::unique_ptr<TKontenList> personal;
        GetPersonenkontenIntern(0, 999, personal, 0);
        uSarveloVarG::CompleteResultList(CompanyFrom, CompanyTo, personal.get(), Accounts, Results,
                                         false);
    }
}

} // namespace

// ---- TColObjRange --------------------------------------------------------------------------

void TColObjRange::GetValue(TRowObject *Row, QString &Text)
{
    // the single accounts are the calculation's to keep
    TResultList own;
    GetKeptValue(Row, Text, own);
}

void TColObjRange::GetKeptValue(TRowObject *Row, QString &Text, TResultList &Kept)
{
    if (Row && Row->PanelType() == ptPersStat) {
        // person records are not read here (LoadPersonList delivers none)
        Text = u"0"_s;
        return;
    }
    if (!computesRow(Row))
        return;
    TFirmenList &firmen = companies();
    std::unique_ptr<TAccountList> converted;
    const TAccountList &accounts = rangeAccounts(*this, Row, converted);
    double v = uSarveloVarG::GetIstData(CompanyFrom(), CompanyTo(), &firmen, PeriodFrom(),
                                        PeriodTo(), &accounts, UseVortrag(), UseLastPeri(),
                                        UseDataField(), Branches(), &Kept);
    v = signed_(*this, Row, fFactor.Apply(v));
    Text = FormatRounded(v);
}

double TColObjRange::CellValue(const TRowObject &Row, double Total) const
{
    const double v = signed_(*this, &Row, fFactor.Apply(Total));
    // the number the rounded text reads as, without making the text: the whole cents (two
    // decimals shown) or units it shows, divided back; a zero (its sign is the text's) and
    // amounts beyond the exact range go through the text
    if (Digits() >= 0) {
        const bool cents = Digits() < 2;
        const double rounded = RoundToDecimals(2 - Digits(), v);
        const double shown = std::nearbyint(cents ? rounded * 100 : rounded);
        if (shown != 0 && std::fabs(shown) < 1e15)
            return cents ? shown / 100 : shown;
    }
    return ParseFloatOrZero(FormatRounded(v));
}

TColObjRange *RangeColumnReadWithRow(TColObject *Column, const TRowObject &Row)
{
    if (!Column || typeid(*Column) != typeid(TColObjRange) || Row.PanelType() == ptPersStat ||
        !computesRow(&Row))
        return nullptr;
    return static_cast<TColObjRange *>(Column);
}

struct TRangeSheets::TSheet
{
    QList<quint32> branches;
    std::vector<const TAccountList *> rows;
    std::unordered_set<const TRowObject *> members;
    // the periods and companies of every column of the cells
    std::vector<uSarveloVarG::TIstColumn> bounds;
    uSarveloVarG::TIstSheet sheet;
    bool read = false;
};

TRangeSheets::TRangeSheets() = default;
TRangeSheets::~TRangeSheets() = default;

void TRangeSheets::Add(const TRowObject &Row, const std::vector<TRangeCell> &Cells)
{
    if (Cells.empty())
        return;
    // group accounts stand for the companies' own accounts, which each row converts
    const TBalanceGrid *grid = Cells.front().Column->Grid();
    if (grid && grid->Settings().UseKonzernkonto)
        return;
    for (const TRangeCell &cell : Cells) {
        const TColObjRange &column = *cell.Column;
        auto sheet = std::ranges::find_if(
            fSheets, [&](const TSheet &s) { return s.branches == column.Branches(); });
        if (sheet == fSheets.end()) {
            fSheets.emplace_back();
            sheet = fSheets.end() - 1;
            sheet->branches = column.Branches();
            sheet->bounds.resize(1);
            sheet->bounds.front().CompanyFrom = column.CompanyFrom();
            sheet->bounds.front().CompanyTo = column.CompanyTo();
            sheet->bounds.front().PeriodFrom = column.PeriodFrom();
            sheet->bounds.front().PeriodTo = column.PeriodTo();
        }
        uSarveloVarG::TIstColumn &bounds = sheet->bounds.front();
        bounds.CompanyFrom = std::min(bounds.CompanyFrom, column.CompanyFrom());
        bounds.CompanyTo = std::max(bounds.CompanyTo, column.CompanyTo());
        bounds.PeriodFrom = std::min(bounds.PeriodFrom, column.PeriodFrom());
        bounds.PeriodTo = std::max(bounds.PeriodTo, column.PeriodTo());
        if (sheet->members.insert(&Row).second)
            sheet->rows.push_back(&Row.AccountList());
    }
}

void TRangeSheets::Read(const std::function<void()> &Poll)
{
    const auto many = [](const TSheet &sheet) { return sheet.rows.size() >= 2; };
    if (std::ranges::none_of(fSheets, many))
        return;
    TFirmenList *firmen = GetCompanies();
    if (!firmen)
        return;
    for (TSheet &sheet : fSheets)
        // a single row's own statement reads no more than the sheet's would
        if (sheet.rows.size() >= 2)
            sheet.read = sheet.sheet.Read(*firmen, sheet.rows, sheet.branches, sheet.bounds, Poll);
}

const TRangeSheets::TSheet *TRangeSheets::sheetOf(const TRowObject &Row,
                                                  const QList<quint32> &Branches) const
{
    for (const TSheet &sheet : fSheets)
        if (sheet.read && sheet.branches == Branches)
            return sheet.members.contains(&Row) ? &sheet : nullptr;
    return nullptr;
}

void QueryRangeCells(TRowObject &Row, std::vector<TRangeCell> &Cells, const TRangeSheets *Sheets)
{
    if (Cells.empty())
        return;
    TFirmenList *firmen = GetCompanies();
    if (!firmen)
        return;
    std::unique_ptr<TAccountList> converted;
    const TAccountList &accounts = rangeAccounts(*Cells.front().Column, &Row, converted);
    // their memory kept from row to row
    thread_local std::vector<uSarveloVarG::TIstColumn> columns;
    thread_local std::vector<size_t> members;
    thread_local std::vector<bool> asked;
    asked.assign(Cells.size(), false);
    for (size_t i = 0; i < Cells.size(); ++i) {
        if (asked[i])
            continue;
        const QList<quint32> &branches = Cells[i].Column->Branches();
        columns.clear();
        members.clear();
        for (size_t j = i; j < Cells.size(); ++j) {
            const TColObjRange &column = *Cells[j].Column;
            if (asked[j] || column.Branches() != branches)
                continue;
            asked[j] = true;
            members.push_back(j);
            uSarveloVarG::TIstColumn c;
            c.CompanyFrom = column.CompanyFrom();
            c.CompanyTo = column.CompanyTo();
            c.PeriodFrom = column.PeriodFrom();
            c.PeriodTo = column.PeriodTo();
            c.UseVortrag = column.UseVortrag();
            c.UseLastPeri = column.UseLastPeri();
            c.UseDataField = column.UseDataField();
            c.Results = Cells[j].Results;
            columns.push_back(c);
        }
        if (const TRangeSheets::TSheet *sheet = Sheets ? Sheets->sheetOf(Row, branches) : nullptr)
            sheet->sheet.Place(accounts, columns);
        else if (!uSarveloVarG::GetIstDataColumns(firmen, &accounts, branches, columns))
            continue;
        for (size_t k = 0; k < members.size(); ++k) {
            TRangeCell &cell = Cells[members[k]];
            cell.Read = true;
            cell.Value = cell.Column->CellValue(Row, columns[k].Total);
        }
    }
}

bool TColObjRange::GetData(TRowObject *Row, TResultList &Results)
{
    if (!computesRow(Row))
        return false;
    TFirmenList &firmen = companies();
    std::unique_ptr<TAccountList> converted;
    const TAccountList &accounts = rangeAccounts(*this, Row, converted);
    uSarveloVarG::GetIstData(CompanyFrom(), CompanyTo(), &firmen, PeriodFrom(), PeriodTo(),
                             &accounts, UseVortrag(), UseLastPeri(), UseDataField(), Branches(),
                             &Results);
    completeResults(CompanyFrom(), CompanyTo(), Row->AccountList(), Results);
    return true;
}

// ---- TColObjPlan ---------------------------------------------------------------------------

void TColObjPlan::GetValue(TRowObject *Row, QString &Text)
{
    // the single accounts are the calculation's to keep
    TResultList own;
    GetKeptValue(Row, Text, own);
}

void TColObjPlan::GetKeptValue(TRowObject *Row, QString &Text, TResultList &Kept)
{
    if (!computesRow(Row))
        return;
    TFirmenList &firmen = companies();
    double v = uSarveloVarG::GetPlanData(CompanyFrom(), CompanyTo(), &firmen, PeriodFrom(),
                                         PeriodTo(), &Row->AccountList(), Planname(), &Kept);
    Text = FormatRounded(signed_(*this, Row, v));
}

bool TColObjPlan::GetData(TRowObject *Row, TResultList &Results)
{
    if (!computesRow(Row))
        return false;
    TFirmenList &firmen = companies();
    uSarveloVarG::GetPlanData(CompanyFrom(), CompanyTo(), &firmen, PeriodFrom(), PeriodTo(),
                              &Row->AccountList(), Planname(), &Results);
    completeResults(CompanyFrom(), CompanyTo(), Row->AccountList(), Results);
    return true;
}

// ---- value-line columns --------------------------------------------------------------------

namespace {

// The value-line tables of the suite's files (kinds 5 and 10), else the SQL schema's.
bool oldValueLineSchema()
{
    return KindIn(CurrentDatasourceType(), SuiteFileKinds);
}

// 10 ^ decimals (decimals clamped to 0..9), seen from the stored whole numbers.
double valueLineScale(const TField &Decimals, bool Old)
{
    int n = 0;
    if (!Decimals.IsNull()) {
        const double d = Decimals.AsFloat();
        n = std::isfinite(d) ? int(std::clamp(d, 0.0, 9.0)) : 0;
    }
    return std::pow(10.0, Old ? n - 2 : n);
}

double fieldValue(const TField &f)
{
    return f.IsNull() ? 0.0 : f.AsFloat();
}

// One query of the value-line columns over the companies and their fiscal years.
class TValueLineQuery
{
public:
    TValueLineQuery(TColObjValueLines &Column, TRowObject &Row, bool CostColumn, bool Single)
        : fColumn(Column), fRow(Row), fCostColumn(CostColumn), fSingle(Single),
          fOld(oldValueLineSchema())
    {}

    // Total over every company (Results == nullptr), or the single values added to the
    // entries of Results.
    double Run(TResultList *Results, const QString &Routine);

private:
    // The statement for one company and fiscal year; Skip is set when it yields nothing.
    void build(TSQLStrings &Sql, const TFirmenListItem &Firma, bool &Skip) const;

    TColObjValueLines &fColumn;
    TRowObject &fRow;
    bool fCostColumn; // TColObjKST: the column names cost objects, the row value lines
    bool fSingle;
    bool fOld;
};

void TValueLineQuery::build(TSQLStrings &Sql, const TFirmenListItem &Firma, bool &Skip) const
{
    QString select =
        fSingle ? u"SELECT WW.Period_WZ_Wert_01, WW.Period_WZ_Wert_02, WW.Period_WZ_Wert_03, "
                  u"WW.Period_WZ_Wert_04, WW.Period_WZ_Wert_05, WW.Period_WZ_Wert_06, "
                  u"WW.Period_WZ_Wert_07, WW.Period_WZ_Wert_08, WW.Period_WZ_Wert_09, "
                  u"WW.Period_WZ_Wert_10, WW.Period_WZ_Wert_11, WW.Period_WZ_Wert_12, "
                  u"WW.Period_WZ_Wert_13, WW.Period_WZ_Wert_14, WW.Saldenvortrag, "
                  u"WS.Nachkommastellen, "_s
                : u"SELECT sum(WW.Period_WZ_Wert_01), sum(WW.Period_WZ_Wert_02), "
                  u"sum(WW.Period_WZ_Wert_03), sum(WW.Period_WZ_Wert_04), "
                  u"sum(WW.Period_WZ_Wert_05), sum(WW.Period_WZ_Wert_06), "
                  u"sum(WW.Period_WZ_Wert_07), sum(WW.Period_WZ_Wert_08), "
                  u"sum(WW.Period_WZ_Wert_09), sum(WW.Period_WZ_Wert_10), "
                  u"sum(WW.Period_WZ_Wert_11), sum(WW.Period_WZ_Wert_12), "
                  u"sum(WW.Period_WZ_Wert_13), sum(WW.Period_WZ_Wert_14), "
                  u"sum(WW.Saldenvortrag), WS.Nachkommastellen "_s;
    if (fSingle) {
        // KST column: single value lines; WZ column: single cost objects
        const QString field = fCostColumn ? u"Wertzeilen"_s : u"KST_KTR"_s;
        const QString nr = u"WW."_s + field + u"_NR"_s;
        select += fOld ? u"WW.Firmennummer, "_s + nr + u"/100000000, "_s + nr + u"%100000000 "_s
                       : u"WW.Firmennummer, WW."_s + field + u"_SA, "_s + nr;
    }
    Sql.Add(select);
    if (fOld) {
        Sql.Add(u"FROM KRWZW WW, KRWZS WS WHERE WW.Firmennummer=:FIRMA "_s);
        Sql.Add(u" AND WW.Firmennummer=WS.Firmennummer AND WW.Wertzeilen_NR=WS.Wertzeilen_NR "_s);
    } else {
        Sql.Add(u"FROM Wertzeilenwert WW, Wertzeilen_SL WS WHERE WW.Firmennummer=:FIRMA "_s);
        Sql.Add(u" AND WW.Firmennummer=WS.Firmennummer AND WW.Wertzeilen_SA=WS.Wertzeilen_SA AND "
                u"WW.Wertzeilen_NR=WS.Wertzeilen_NR "_s);
    }
    const QString costSA = fOld ? QString() : u"WW.KST_KTR_SA"_s;
    const QString lineSA = fOld ? QString() : u"WW.Wertzeilen_SA"_s;
    const QString companyField = u"WW.Firmennummer = %d"_s;
    const TBalanceGrid *grid = fColumn.Grid();
    if (fCostColumn && grid && grid->Settings().ReportType == repKOAvsTime) {
        // the cost object as typed in the row, read as every field reads one
        const int costObject = StrToTypedKonto(fRow.Accounts2(), Firma.KORESatzart);
        if (fOld) {
            Sql.Add(Format(u" AND (WW.KST_KTR_NR = %d) "_s, {costObject}));
        } else {
            Sql.Add(Format(u" AND (WW.KST_KTR_SA = '%d' AND WW.KST_KTR_NR = %d) "_s,
                           {costObject / 100000000, costObject % 100000000}));
        }
    } else if (!Skip) {
        Skip = fCostColumn ? fColumn.AccountList().AddWhereToSQLSingleCompany(
                                 Sql, Firma, companyField, u"WW.KST_KTR_NR"_s, costSA)
                           : fColumn.AccountList().AddWhereToSQLSingleCompany(
                                 Sql, Firma, companyField, u"WW.Wertzeilen_NR"_s, lineSA);
    }
    Sql.Add(u" AND WW.Geschaeftsjahr = :GJ"_s);
    if (!Skip) {
        Skip = fCostColumn
                   ? fRow.AccountList().AddWhereToSQLSingleCompany(Sql, Firma, companyField,
                                                                   u"WW.Wertzeilen_NR"_s, lineSA)
                   : fRow.AccountList().AddWhereToSQLSingleCompany(Sql, Firma, companyField,
                                                                   u"WW.KST_KTR_NR"_s, costSA);
    }
    const QStringList codes = fColumn.CodesFor(fRow);
    if (codes.isEmpty()) {
        Skip = true;
    } else if (codes.size() == 1) {
        Sql.Add(u"AND WW.Wertzeilenkennung = '"_s + codes.first() + u"'"_s);
    } else {
        Sql.Add(u"AND (WW.Wertzeilenkennung = '"_s + codes.first() + u"'"_s);
        for (int i = 1; i < codes.size(); ++i)
            Sql.Add(u"OR WW.Wertzeilenkennung = '"_s + codes.at(i) + u"'"_s);
        Sql.Add(u") "_s);
    }
    if (!fSingle)
        Sql.Add(u"GROUP BY WS.Nachkommastellen"_s);
}

double TValueLineQuery::Run(TResultList *Results, const QString &Routine)
{
    TDatabase *db = SarveloDatabase();
    if (!db) {
        RaiseBalanceQueryError(Format(IstDataErrorText(), {BalanceDatasourceName()}) +
                               u"\r\n\r\nEs ist keine Datenbank eingestellt."_s);
    }
    if (!db->Connected()) {
        try {
            db->SetConnected(true);
        } catch (const std::exception &) {
            // the statement reports the failure
        }
    }
    TFirmenList &firmen = companies();
    const int periodFrom = fColumn.PeriodFrom();
    const int periodTo = fColumn.PeriodTo();
    const bool useVortrag = fColumn.UseVortrag();
    double total = 0;
    // per result entry, the fiscal year whose carry-forward it holds
    QHash<const TResultListItem *, int> carried;
    for (int c = 0; c < firmen.Count(); ++c) {
        const TFirmenListItem &firma = *firmen.Items(c);
        bool skip = false;
        double t = 0;
        int y1 = -1, p1 = 0, y2 = -1, p2 = 0;
        firma.MonthToGJFirst(periodFrom, y1, p1);
        firma.MonthToGJLast(periodTo, y2, p2);
        if (y1 < 0 || y2 < 0 || y2 < y1)
            continue;
        for (int y = y1; y <= y2; ++y) {
            TQuery q(db);
            build(q.SQL(), firma, skip);
            if (skip)
                break;
            // The periods 1..14 of a year are the fields 0..13 (the carry-forward has a
            // column of its own). A whole year ends at period 13; period 14 is read where the
            // range names it (or a period beyond it) as its first or last period: period 15
            // has no field and reads as 14 at either end.
            const int a = std::clamp(y == y1 ? p1 - 1 : 0, 0, 13);
            const int b = y == y2 ? std::min(13, p2 - 1) : std::min(13, std::max(12, a));
            const bool withCarry = useVortrag && a == 0;
            bool yearCarried = false;
            try {
                q.ParamByName(u"FIRMA"_s).SetAsInteger(firma.Firmennummer);
                q.ParamByName(u"GJ"_s).SetAsString(firma.GeschJahre.Items(y)->Bezeichnung);
                q.Open();
                while (!q.Eof()) {
                    const double scale = valueLineScale(q.Fields(15), fOld);
                    double sum = 0;
                    for (int k = a; k <= b; ++k)
                        sum += fieldValue(q.Fields(k)) / scale;
                    const double carry = fieldValue(q.Fields(14)) / scale;
                    if (!Results) {
                        // the carry-forward replaces the earlier years; several decimal
                        // groups of one year add theirs up
                        if (withCarry) {
                            if (!yearCarried)
                                t = 0;
                            yearCarried = true;
                            t += carry;
                        }
                        t += sum;
                    } else {
                        const int company = int(fieldValue(q.Fields(16)));
                        const int number = int(fieldValue(q.Fields(17))) * 100000000 +
                                           int(fieldValue(q.Fields(18)));
                        const int index = Results->Find(company, number);
                        if (index >= 0) {
                            TResultListItem *item = Results->Items(index);
                            if (withCarry) {
                                if (carried.value(item, -1) != y * 1000 + c) {
                                    item->Value = 0;
                                    carried.insert(item, y * 1000 + c);
                                }
                                item->Value += carry;
                            }
                            item->Value += sum;
                        }
                    }
                    q.Next();
                }
                q.Close();
            } catch (const std::exception &e) {
                const QString message = ExceptionText(e);
                if (TraceKindWanted(tkErrorSQL))
                    TraceMsg(tkErrorSQL, 0, Routine + message, q.SQL().Text());
                RaiseBalanceQueryError(Format(IstDataErrorText(), {BalanceDatasourceName()}) +
                                       u"\r\n\r\n"_s + message);
            }
        }
        total += t;
    }
    return total;
}

double valueLineTotal(TColObjValueLines &Column, TRowObject &Row, bool CostColumn)
{
    TValueLineQuery query(Column, Row, CostColumn, false);
    return query.Run(nullptr,
                     CostColumn ? u"TColObjKST.GetValue(): "_s : u"TColObjWZ.GetValue(): "_s);
}

void valueLineText(TColObjValueLines &Column, TRowObject *Row, QString &Text, bool CostColumn)
{
    if (!computesRow(Row))
        return;
    if (Row->AccountList().Count() == 0) {
        Text = Format(Column.GetFormatString(), {0.0});
        return;
    }
    TColumnFactor factor{Column.Factor(), Column.Divide()};
    const double v = factor.Apply(valueLineTotal(Column, *Row, CostColumn));
    Text = Column.FormatRounded(signed_(Column, Row, v));
}

bool valueLineData(TColObjValueLines &Column, TRowObject *Row, TResultList &Results,
                   bool CostColumn)
{
    if (!computesRow(Row))
        return false;
    Results.Clear();
    // the row names value lines against a cost-object column, cost objects otherwise
    const TKSTList &cache = CostColumn ? ValueLineCache() : CostObjectCache();
    cache.ExpandResultList(&Row->AccountList(), Results, false);
    if (Row->AccountList().Count() > 0) {
        TValueLineQuery query(Column, *Row, CostColumn, true);
        query.Run(&Results,
                  CostColumn ? u"TfWZAnzeige.LoadData(): "_s : u"TColObjWZ.GetData(): "_s);
    }
    return true;
}

} // namespace

void TColObjKST::GetValue(TRowObject *Row, QString &Text)
{
    valueLineText(*this, Row, Text, true);
}

bool TColObjKST::GetData(TRowObject *Row, TResultList &Results)
{
    return valueLineData(*this, Row, Results, true);
}

void TColObjWZ::GetValue(TRowObject *Row, QString &Text)
{
    valueLineText(*this, Row, Text, false);
}

bool TColObjWZ::GetData(TRowObject *Row, TResultList &Results)
{
    return valueLineData(*this, Row, Results, false);
}
