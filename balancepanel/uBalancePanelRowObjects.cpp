#include "balancepanel/uBalancePanelRowObjects.h"

#include "balancepanel/uBalancePanel.h"
#include "expression/uVariables.h"
#include "foundation/uTrace.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

const std::array<QString, RowTypeCount> &longNames()
{
    static const std::array<QString, RowTypeCount> names = {
        u"Kontenzeile"_s,
        u"Eigenkapitalzeile"_s,
        u"Gewinn-/Verlustzeile"_s,
        u"Kapitalunterdeckung"_s,
        u"Summenzeile"_s,
        u"Konstanten"_s,
        u"Zeilenüberschriften"_s,
        u"Überschriftenzeile"_s,
        u"Überschriftenzeile"_s,
        u"Überschriftenzeile"_s,
        u"Seitenumbruch"_s,
        u"Leerzeile"_s,
        u"Einzelkontenzeile"_s,
        u"Manuelle Werte"_s,
        u"Rechenzeile"_s,
        u"KST/KTR"_s,
        u"Wertzeilen"_s,
        u"Einzel KST"_s,
        u"Einzel WZ"_s,
        u"Personalstatistik"_s,
        u"KST+Wertzeilen"_s,
        u"Einzel KST+WZ"_s,
        u"Überschriftenzeile"_s,
        u"Überschriftenzeile"_s,
        u"Überschriftenzeile"_s,
        u"Statistikzeile"_s,
        u"Artikel/Lieferanten"_s,
        u"Kassenzeile"_s,
    };
    return names;
}

const std::array<QString, RowTypeCount> &shortNames()
{
    static const std::array<QString, RowTypeCount> names = {
        u"Konten"_s,
        u"Eigenkapital"_s,
        u"Gewinn/Verlust"_s,
        u"Kapitalunterdeckung"_s,
        u"Summe"_s,
        u"Konstanten"_s,
        u"Spaltenüberschriften"_s,
        u"Überschrift: Links (Spalte)"_s,
        u"Überschrift: Zentriert (Seite)"_s,
        u"Überschrift: Rechts (Spalte)"_s,
        u"Seitenwechsel"_s,
        u"Leerzeile"_s,
        u"Einzelkonto"_s,
        u"Manuelle Werte"_s,
        u"Rechenzeile"_s,
        u"KST/KTR"_s,
        u"Wertzeilen"_s,
        u"Einzel KST"_s,
        u"Einzel WZ"_s,
        u"Personalstatistik"_s,
        u"KST+Wertzeilen"_s,
        u"Einzel KST+WZ"_s,
        u"Überschrift: Links (Seite)"_s,
        u"Überschrift: Zentriert (Spalte)"_s,
        u"Überschrift: Rechts (Seite)"_s,
        u"Statistikzeile"_s,
        u"Artikel/Lieferanten"_s,
        u"Kassen"_s,
    };
    return names;
}

} // namespace

QString RowTypeLongName(int type)
{
    return type >= 0 && type < RowTypeCount ? longNames()[size_t(type)] : QString();
}

QString RowTypeShortName(int type)
{
    return type >= 0 && type < RowTypeCount ? shortNames()[size_t(type)] : QString();
}

bool IsGeneratedRowType(TRowType type)
{
    return type == ptSingleAccount || type == ptSingleKST || type == ptSingleWZ ||
           type == ptSingleKOA;
}

bool IsBalanceRowType(TRowType type)
{
    switch (type) {
    case ptAccount:
    case ptCapital:
    case ptSingleAccount:
    case ptKST:
    case ptWZ:
    case ptSingleKST:
    case ptSingleWZ:
    case ptKOA:
    case ptSingleKOA:
    case ptKelboArtikel:
    case ptKelboKassen:
        return true;
    default:
        return false;
    }
}

bool IsTextRowType(TRowType type)
{
    switch (type) {
    case ptConst:
    case ptColHeader:
    case ptLeft:
    case ptCenter:
    case ptRight:
    case ptFF:
    case ptSpace:
    case ptLeftPage:
    case ptCenterCol:
    case ptRightPage:
        return true;
    default:
        return false;
    }
}

bool IsFormedRowType(TRowType type)
{
    return IsResultRowType(type) || IsSumOrFormulaRowType(type);
}

bool IsResultRowType(TRowType type)
{
    return type == ptLoss || type == ptCapitalLoss;
}

bool IsSumOrFormulaRowType(TRowType type)
{
    return type == ptSum || type == ptCalc;
}

bool IsLedgerAccountRowType(TRowType type)
{
    return type == ptAccount || type == ptCapital;
}

bool IsSummableRowType(TRowType type)
{
    switch (type) {
    case ptAccount:
    case ptCapital:
    case ptLoss:
    case ptCapitalLoss:
    case ptSingleAccount:
    case ptManual:
    case ptCalc:
    case ptKST:
    case ptWZ:
    case ptSingleKST:
    case ptSingleWZ:
    case ptPersStat:
    case ptKOA:
    case ptSingleKOA:
    case ptKelboStat:
    case ptKelboArtikel:
    case ptKelboKassen:
        return true;
    default:
        return false;
    }
}

bool IsValueRowType(TRowType type)
{
    return type == ptSum || IsSummableRowType(type);
}

bool IsCostRowType(TRowType type)
{
    switch (type) {
    case ptKST:
    case ptWZ:
    case ptSingleKST:
    case ptSingleWZ:
    case ptKOA:
    case ptSingleKOA:
        return true;
    default:
        return false;
    }
}

bool IsStatisticsRowType(TRowType type)
{
    return type == ptPersStat || type == ptKelboStat || type == ptKelboArtikel ||
           type == ptKelboKassen;
}

bool IsHeadingRowType(TRowType type)
{
    switch (type) {
    case ptLeft:
    case ptCenterCol:
    case ptRight:
        return true;
    default:
        return IsPageHeadingRowType(type);
    }
}

bool IsPageHeadingRowType(TRowType type)
{
    return type == ptLeftPage || type == ptCenter || type == ptRightPage;
}

bool IsAcrossColumnsRowType(TRowType type)
{
    return type == ptColHeader || type == ptFF || IsPageHeadingRowType(type);
}

bool IsMarkedTextRowType(TRowType type)
{
    return IsTextRowType(type) && type != ptConst && type != ptFF;
}

bool IsAccountListRowType(TRowType type)
{
    return IsBalanceRowType(type) && !IsGeneratedRowType(type) && type != ptKelboKassen;
}

bool IsDataCursorRowType(TRowType type)
{
    // the balance kinds but the cost types and the article and cash-register statistics; of
    // the other statistics the statistics row
    return type == ptKelboStat || (IsBalanceRowType(type) && !IsStatisticsRowType(type) &&
                                   type != ptKOA && type != ptSingleKOA);
}

bool IsExpandableRowType(TRowType type)
{
    return GeneratedRowType(type) != ptSpace;
}

TRowType GeneratedRowType(TRowType type)
{
    switch (type) {
    case ptAccount:
    case ptKelboArtikel:
        return ptSingleAccount;
    case ptKST:
        return ptSingleKST;
    case ptWZ:
        return ptSingleWZ;
    case ptKOA:
        return ptSingleKOA;
    default:
        return ptSpace;
    }
}

QString RowEditorClassName(int type)
{
    switch (type) {
    case ptAccount:
    case ptCapital:
    case ptSingleAccount:
    case ptKelboArtikel:
        return u"TfRowObjAccounts"_s;
    case ptLoss:
    case ptCapitalLoss:
        return u"TfRowObjSaldo"_s;
    case ptSum:
        return u"TfRowObjSum"_s;
    case ptConst:
    case ptLeft:
    case ptCenter:
    case ptRight:
    case ptLeftPage:
    case ptCenterCol:
    case ptRightPage:
    case ptKelboStat:
    case ptKelboKassen:
        return u"TfRowObjText"_s;
    case ptColHeader:
        return u"TfRowObjCaption"_s;
    case ptManual:
        return u"TfRowObjManual"_s;
    case ptCalc:
        return u"TfRowObjCalc"_s;
    case ptKST:
    case ptSingleKST:
        return u"TfRowObjKST"_s;
    case ptWZ:
    case ptSingleWZ:
        return u"TfRowObjWZ"_s;
    case ptPersStat:
        return u"TfRowObjPersStat"_s;
    case ptKOA:
    case ptSingleKOA:
        return u"TfRowObjKOA"_s;
    default: // ptFF, ptSpace and values outside the kinds
        return QString();
    }
}

const QStringList &EvaluationTypeNames()
{
    static const QStringList names = {u"atNever"_s, u"atPositive"_s, u"atNegative"_s,
                                      u"atAlways"_s};
    return names;
}

const QStringList &PanelColumnNames()
{
    static const QStringList names = {u"pcRight"_s, u"pcCenter"_s, u"pcLeft"_s};
    return names;
}

TRowObject::TRowObject(TBalanceGrid *Grid)
    : fGrid(Grid), fAccountList(std::make_unique<TAccountList>())
{
    fAccountList->SetStripDuplicates(true);
    fFont.setFamily(u"ARIAL"_s);
    SetFontHeight(fFont, -11);
}

TRowObject::~TRowObject()
{
    if (fGrid && !fGrid->Destroying())
        Q_EMIT fGrid->OnPanelNameChanged(this, fPanelName, QString());
}

// A row in a grid changes its fields inside a change scope of the grid (refused while the
// grid's calculation runs; the undo snapshot before the first write; the view told). What
// reads the row is noted before the write (as the row was: its name, id, kind) and after it
// (as it is): Own marks the row's own values stale too; a look (caption, font, colours) is
// read by no value and notes nothing. A row without a grid just writes.
template <typename Write> bool TRowObject::change(TRowChange Kind, Write &&write)
{
    if (!fGrid) {
        write();
        if (Kind == TRowChange::Own)
            fExecuted = false;
        return true;
    }
    const TBalanceChangeScope scope(*fGrid, u"Zeile ändern", unNone, false);
    if (!scope)
        return false;
    const bool notes = Kind != TRowChange::Look && !isLoading();
    if (notes)
        fGrid->NoteRowChanged(*this);
    scope.Change().Writing();
    write();
    if (Kind == TRowChange::Own)
        fExecuted = false;
    if (notes)
        fGrid->NoteRowChanged(*this);
    return true;
}

template <typename T> void TRowObject::setField(TRowChange Kind, T &field, const T &value)
{
    if (field != value)
        change(Kind, [&] { field = value; });
}

void TRowObject::SetExecuted(const TBalanceChange &Change, bool value)
{
    // the mark of another grid's change would be no change of this row's grid
    if (fGrid && &Change.Grid() != fGrid)
        Platform::AssertFailed("&Change.Grid() == fGrid");
    fExecuted = value;
}

void TRowObject::SetNotSummed(bool value)
{
    // a formula row left out of the sums is left out of the formula and difference columns
    // too: its own cells change
    setField(fPanelType == ptCalc ? TRowChange::Own : TRowChange::Read, fNotSummed, value);
}

void TRowObject::SetPanelLevel(int value)
{
    // a sum walks as far as its level says
    setField(fPanelType == ptSum ? TRowChange::Own : TRowChange::Read, fPanelLevel, value);
}

void TRowObject::SetResultColumn(TPanelColumn value)
{
    setField(TRowChange::Own, fResultColumn, value);
}

void TRowObject::SetAccounts2(const QString &value)
{
    setField(TRowChange::Own, fAccounts2, value);
}

void TRowObject::SetAutoHeight(bool value)
{
    setField(TRowChange::Look, fAutoHeight, value);
}

void TRowObject::SetColor(TColor value)
{
    setField(TRowChange::Look, fColor, value);
}

void TRowObject::SetFontColor(TColor value)
{
    setField(TRowChange::Look, fFontColor, value);
}

void TRowObject::SetHeight(int value)
{
    setField(TRowChange::Look, fHeight, std::clamp(value, 0, MaxHeight));
}

void TRowObject::SetExpandedInt(int value)
{
    setField(TRowChange::Look, fExpandedInt, value);
}

void TRowObject::SetFoldedUp(int value)
{
    setField(TRowChange::Look, fFoldedUp, value);
}

void TRowObject::SetUseDataField(int value)
{
    setField(TRowChange::Own, fUseDataField, value);
}

void TRowObject::SetVisible(bool value)
{
    setField(TRowChange::Look, fVisible, value);
}

bool TRowObject::isLoading() const
{
    return Reading || (fGrid && fGrid->Loading());
}

void TRowObject::SetPanelType(TRowType value)
{
    if (value < 0 || value >= RowTypeCount)
        value = ptSpace;
    setField(TRowChange::Own, fPanelType, value);
}

void TRowObject::SetAccounts(const QString &value)
{
    if (value == fAccounts)
        return;
    QString reason;
    const bool changed = change(TRowChange::Own, [&] {
        fAccounts = value;
        fAccountList->Clear();
        if (fPanelType != ptCalc)
            reason = buildAccountList();
    });
    // the text stays as the user or the file gave it; the row covers no account
    if (changed && fPanelType != ptCalc && fAccountList->Count() == 0 && !Trim(value).isEmpty())
        TraceMsg(tkWarning, 0,
                 u"Kontenliste der Zeile \"%1\" nicht lesbar, die Zeile umfasst keine Konten"_s.arg(
                     fPanelName),
                 value.left(200) + (reason.isEmpty() ? QString() : u" - "_s + reason));
}

QString TRowObject::buildAccountList()
{
    try {
        fAccountList->BuildFromString(fAccounts, fPanelShowOn);
    } catch (const std::exception &e) {
        fAccountList->Clear();
        return ExceptionText(e);
    }
    return QString();
}

void TRowObject::SetCaption(const QString &value)
{
    if (value == fCaption)
        return;
    change(TRowChange::Look, [&] {
        fCaption = value;
        fHeight = heightFor(fFont, fCaption);
    });
}

QString TRowObject::CaptionWithVariables() const
{
    if (!fGrid || !fCaption.contains(u'{'))
        return fCaption;
    return fGrid->Variables().TextReplace(fCaption);
}

void TRowObject::SetChangeSign(bool value)
{
    setField(TRowChange::Own, fChangeSign, value);
}

void TRowObject::SetFont(const QFont &value)
{
    // the height follows the font and the caption's lines
    if (value == fFont && fHeight == heightFor(value, fCaption))
        return;
    change(TRowChange::Look, [&] {
        fFont = value;
        // the width beside a percent bar is measured in the fonts of the rows
        if (fGrid)
            fGrid->DropBarMeasures();
        fHeight = heightFor(fFont, fCaption);
    });
}

int TRowObject::heightFor(const QFont &Font, const QString &Caption)
{
    const qsizetype lines = Caption.isEmpty() ? 1 : Caption.count(u'\n') + 1;
    const double height = Round(qAbs(FontHeight(Font)) * double(lines) * 1.8);
    return std::clamp(int(std::min(height, double(MaxHeight))), 0, MaxHeight);
}

namespace {

// A row's name as it is stored: formulas name rows in braces.
QString panelNameOf(const QString &value)
{
    QString name = Trim(value);
    name.replace(u'{', u'(').replace(u'}', u')');
    return name;
}

} // namespace

QString DuplicateNameMessage(const QString &Name)
{
    return u"Der Name \"%1\" ist schon vergeben! Bitte geben Sie eine andere, eindeutige "
           u"Bezeichnung ein."_s.arg(Name);
}

QString TRowObject::Rename(const QString &Name)
{
    const QString name = panelNameOf(Name);
    if (!name.isEmpty() && name != fPanelName && FindRowByPanelName(name) >= 0)
        return DuplicateNameMessage(name);
    SetPanelName(name);
    return QString();
}

void TRowObject::SetPanelName(const QString &value)
{
    const QString name = panelNameOf(value);
    if (name == fPanelName)
        return;
    const QString oldName = fPanelName;
    // a formula that named the new name before the row had it reads the row now, one that
    // named the old name reads it no longer
    const bool renamed = change(TRowChange::Read, [&] {
        fPanelName = name;
        // A row without a name had no references: rewriting "{}" would touch unrelated text.
        if (!fGrid || oldName.isEmpty())
            return;
        const QString oldToken = u'{' + oldName + u'}';
        const QString newToken = u'{' + name + u'}';
        for (int r = 1; r < fGrid->RowCount(); ++r) {
            TRowObject *row = fGrid->GetRowObject(r);
            if (!row)
                continue;
            if (row->fReferencePanel == oldName)
                row->SetReferencePanel(name);
            if (row->fPanelType == ptCalc && row->fAccounts.contains(oldToken)) {
                QString formula = row->fAccounts;
                // the new name cannot hold braces, so the replacement ends
                while (formula.contains(oldToken))
                    formula.replace(oldToken, newToken);
                row->SetAccounts(formula);
            }
        }
    });
    if (renamed && fGrid && !isLoading())
        Q_EMIT fGrid->OnPanelNameChanged(this, oldName, name);
}

void TRowObject::SetExpandedFrom(TRowType value)
{
    setField(TRowChange::Look, fExpandedFrom, value < 0 || value >= RowTypeCount ? ptSpace : value);
}

void TRowObject::SetAlignment(CellLookDefs::TAlignment value)
{
    const bool known = value == CellLookDefs::taLeftJustify ||
                       value == CellLookDefs::taRightJustify || value == CellLookDefs::taCenter;
    setField(TRowChange::Look, fAlignment, known ? value : CellLookDefs::taLeftJustify);
}

void TRowObject::SetOrgPanelType(TRowType value)
{
    if (value < 0 || value >= RowTypeCount)
        value = ptSpace;
    setField(TRowChange::Own, fOrgPanelType, value);
}

void TRowObject::SetPanelShowOn(TEvaluationType value)
{
    if (value == fPanelShowOn)
        return;
    change(TRowChange::Own, [&] {
        fPanelShowOn = value;
        // a formula, an empty or an unreadable text: nothing to sign
        if (fAccountList->Count() == 0)
            return;
        if (isLoading()) {
            // The stored text comes first; the sign is the default of the ranges it writes
            // without one (as the text had it when it was set, also in files whose text did
            // not take the sign yet).
            buildAccountList();
            return;
        }
        // The stream stores only the text and reads the ranges back from it: the text takes
        // the sign too.
        fAccountList->SetEvaluationType(value);
        fAccounts = fAccountList->BuildAccountString();
    });
}

void TRowObject::SetReferencePanel(const QString &value)
{
    setField(TRowChange::Look, fReferencePanel, value);
}

void TRowObject::SetResultColumnInt(int value)
{
    SetResultColumn(value >= pcRight && value <= pcLeft ? TPanelColumn(value) : pcRight);
}

void TRowObject::SetGrid(TBalanceGrid *Grid)
{
    fGrid = Grid;
    if (fGrid)
        fGrid->RaiseHighestRowID(fObjectID);
}

int TRowObject::GetObjectID()
{
    if (fObjectID != 0)
        return fObjectID;
    if (!fGrid || Reading)
        return fObjectID;
    SetObjectID(fGrid->NextRowID());
    return fObjectID;
}

void TRowObject::SetObjectID(int value)
{
    if (fGrid)
        fGrid->RaiseHighestRowID(value);
    if (value == fObjectID)
        return;
    // the percent cells that related to the id, and those that relate to it now
    if (change(TRowChange::Read, [&] { fObjectID = value; }) && fGrid)
        Q_EMIT fGrid->OnPanelNameChanged(this, fPanelName, fPanelName);
}

void TRowObject::SetSumSameLevel(bool value)
{
    setField(TRowChange::Own, fSumSameLevel, value);
}

void TRowObject::SetSumDown(bool value)
{
    setField(TRowChange::Own, fSumDown, value);
}

void TRowObject::Assign(const TRowObject &Source)
{
    if (&Source == this)
        return;
    // one change: the readers of the row as it was and as it is, its own values stale
    change(TRowChange::Own, [&] {
        // the sign rule first: it is the default sign of the ranges the text gives
        SetPanelShowOn(Source.fPanelShowOn);
        SetAccounts(Source.fAccounts);
        SetAccounts2(Source.fAccounts2);
        SetCaption(Source.fCaption);
        SetFont(Source.fFont);
        SetFontColor(Source.fFontColor);
        SetPanelType(Source.fPanelType);
        SetOrgPanelType(Source.fOrgPanelType);
        fPanelLevel = Source.fPanelLevel;
        fResultColumn = Source.fResultColumn;
        fHeight = Source.fHeight;
        fUseDataField = Source.fUseDataField;
        SetReferencePanel(Source.fReferencePanel);
        fExpandedFrom = Source.fExpandedFrom;
        fAlignment = Source.fAlignment;
        SetChangeSign(Source.fChangeSign);
        fColor = Source.fColor;
        fNotSummed = Source.fNotSummed;
        fVisible = Source.fVisible;
        SetSumDown(Source.fSumDown);
    });
}

double TRowObject::ApplyShowOn(double Value) const
{
    switch (fPanelShowOn) {
    case atAlways:
        return Value;
    case atNegative:
        return Value < 0 ? Value : 0;
    case atPositive:
        return Value > 0 ? Value : 0;
    default:
        return 0;
    }
}

int TRowObject::FindRowByPanelName(const QString &Name) const
{
    if (Name.isEmpty() || !fGrid)
        return -1;
    for (int r = 0; r < fGrid->RowCount(); ++r) {
        if (r == fTheRow)
            continue;
        const TRowObject *row = fGrid->GetRowObject(r);
        if (row && row != this && row->fPanelName == Name)
            return r;
    }
    return -1;
}

int TRowObject::FindRowByObjectID(TBalanceGrid *Grid, int ID)
{
    if (!Grid)
        return -1;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRowObject *row = Grid->GetRowObject(r); row && row->fObjectID == ID)
            return r;
    return -1;
}

QHash<int, int> TRowObject::RowsByObjectID(const TBalanceGrid &Grid)
{
    QHash<int, int> rows;
    rows.reserve(std::max(Grid.RowCount() - 1, 0));
    for (int r = 1; r < Grid.RowCount(); ++r)
        if (const TRowObject *row = Grid.GetRowObject(r); row && !rows.contains(row->fObjectID))
            rows.insert(row->fObjectID, r);
    return rows;
}

TColor TRowObject::GetHeaderColor() const
{
    if (fTheRow == 0)
        return clBtnFace;
    if (fGrid && fTheRow <= fGrid->Settings().HeaderLines)
        return clTeal;
    return fVisible ? clBtnFace : clOlive;
}

bool TRowObject::DeleteAccount(int Company, int Account)
{
    if (fAccountList->FindAccount(Company, Account) < 0)
        return false;
    return change(TRowChange::Own, [&] {
        fAccountList->DeleteAccount(Company, Account);
        // the ranges as the text reads back, as a report read gives them
        fAccounts = fAccountList->BuildAccountString();
        fAccountList->Clear();
        buildAccountList();
    });
}

void TRowObject::MergeAccountList(const TAccountList *List)
{
    if (!List)
        return;
    change(TRowChange::Own, [&] {
        fAccountList->Merge(List);
        fAccounts = fAccountList->BuildAccountString();
    });
}
