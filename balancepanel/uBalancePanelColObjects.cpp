/*
 * Implements the columns of the balance grid: what each kind keeps, how it turns a row into cell
 * text and how it follows another column's rename. Setters compare first and then write through
 * changeColumn, which opens a change on the grid and clears fExecuted. Columns refer to each other
 * by text, the difference column by caption, the formula and percent columns by column name;
 * positions found that way are cached and checked again before use. A derived Assign copies its
 * own fields and then calls the base, while a derived FillParams calls the base first, because the
 * base clears the parameters. The staff statistics month and the list caches belong to the run
 * state, not to one grid.
 */
#include "balancepanel/uBalancePanelColObjects.h"

#include "balancepanel/uBalancePanelRowObjects.h"
#include "expression/uVariables.h"
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/cStringWithParams.h"
#include "foundation/uDate.h"
#include "foundation/uPropertyStream.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"
#include "reportengine/uPropertyList.h"

#include <QtCore/QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace BalanceColumnsDetail {

// Rows whose kind is an ordinal of the enumeration; a damaged stream may hold others.
int rowKind(const TRowObject &Row)
{
    return int(Row.PanelType());
}

// Halves to the even neighbour (the engine's rounding).
int roundEven(double x)
{
    const double r = std::nearbyint(x);
    // Written as a negated range test so that NaN fails it too: NaN > 0 is false, so NaN gives the
    // smallest int. Values beyond the range are pinned to the nearer limit, because converting
    // them to int would be undefined.
    if (!(r > -2147483648.0 && r < 2147483647.0))
        return r > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return int(r);
}

// Kept once per run state and not per column or grid, so setting the month affects every column
// that reads it.
struct TColumnState
{
    TDateTime staffStatisticsMonth = 0;
};

TColumnState &state()
{
    return RunState<TColumnState>();
}

// The lists start as null and are created by CostObjectCache, ValueLineCache and AccountListCache
// when first asked for.
struct TCaches
{
    std::unique_ptr<TKSTList> costObjects;
    std::unique_ptr<TKSTList> valueLines;
    std::array<std::unique_ptr<TKontenList>, AccountListCacheCount> accountLists;
};

TCaches &caches()
{
    return RunState<TCaches>();
}

} // namespace BalanceColumnsDetail

using namespace BalanceColumnsDetail;

// ---- TColObject ----------------------------------------------------------------------------

TColObject::TColObject(TBalanceGrid *Grid, int ColumnNumber)
    : TColObjectBase(Grid), fAccountList(std::make_unique<TAccountList>()),
      fPropertyList(std::make_unique<TPropertyList>(this, u"Überschriftenspalte"_s))
{
    TraceMsg(tkCreate, 0, u"Create: Column "_s + QString::number(ColumnNumber));
    SetTheCol(ColumnNumber);
    // SetAccounts builds a new list for each text and must set this again there, or the rule would
    // hold only until the first assignment.
    fAccountList->SetStripDuplicates(true);
}

// Tells listeners that the column's name is gone by sending an empty new name. The parts of the
// derived classes are already destroyed at this point, so a receiver may use the pointer only as a
// TColObject. A grid that is itself being destroyed is left alone.
TColObject::~TColObject()
{
    TraceMsg(tkDestroy, 0, u"Destroy: Column "_s + QString::number(TheCol()));
    TBalanceGrid *grid = Grid();
    if (grid && !grid->Destroying())
        Q_EMIT grid->OnColumnNameChanged(this, fColumnName, QString());
}

// Runs Write as one change of the grid and returns whether it ran. A refused change returns false
// with the fields and fExecuted untouched, so callers that announce something afterwards must test
// the result. Without a grid there is nothing to ask or to mark, and Write runs directly.
bool TColObject::changeColumn(const std::function<void()> &Write)
{
    TBalanceGrid *grid = Grid();
    if (!grid) {
        Write();
        fExecuted = false;
        return true;
    }
    // The scope lives until the function returns, so the write and both notes to the readers
    // belong to the same change.
    const TBalanceChangeScope change(*grid, u"Spalte ändern", unNone, false);
    if (!change)
        return false;
    // what reads the column is stale with it: the readers as it was (a percent column that
    // finds it by its name and its sums) and as it is
    if (!grid->Loading())
        grid->NoteColumnChanged(*this);
    change.Change().Writing();
    Write();
    fExecuted = false;
    if (!grid->Loading())
        grid->NoteColumnChanged(*this);
    return true;
}

// Hands out the list for writing only against an open change of the same grid. A column without a
// grid accepts the change of any grid.
TPropertyList &TColObject::PropertyList(const TBalanceChange &Change)
{
    // the list of another grid's change would be written outside this grid's
    if (Grid() && &Change.Grid() != Grid())
        Platform::AssertFailed("&Change.Grid() == Grid()");
    Change.Writing();
    return *fPropertyList;
}

// Sets the mark directly and not through changeColumn, which would reset it to false right after
// the write.
void TColObject::SetExecuted(const TBalanceChange &Change, bool value)
{
    // the mark of another grid's change would be no change of this column's grid
    if (Grid() && &Change.Grid() != Grid())
        Platform::AssertFailed("&Change.Grid() == Grid()");
    fExecuted = value;
}

bool TColObject::GridLoading() const
{
    const TBalanceGrid *grid = Grid();
    return grid && grid->Loading();
}

// Visits the columns from 1 upwards and passes over places without an object. Column 0 is left
// out, so code that must see it too, such as IndexOfColumnName, loops by itself.
template <typename Fn> void TColObject::ForEachGridColumn(Fn &&fn) const
{
    TBalanceGrid *grid = Grid();
    if (!grid)
        return;
    for (int c = 1; c < grid->ColCount(); ++c) {
        if (TColObject *column = grid->GetColObject(c))
            fn(column);
    }
}

// Replaces the whole list, so entries added before are lost. Constructors call it first and add
// their own entries afterwards.
void TColObject::ResetPropertyList(const QString &OwnerType)
{
    fPropertyList = std::make_unique<TPropertyList>(this, OwnerType);
}

void TColObject::SetAccounts(const QString &Text)
{
    if (Text == fAccounts)
        return;
    // parsed first, so a text the list refuses leaves the column as it was
    auto list = std::make_unique<TAccountList>();
    list->SetStripDuplicates(true);
    list->BuildFromString(Text, atAlways);
    // Text and parsed list are exchanged together, so one always matches the other. If the change
    // is refused, the new list is dropped with the local pointer and the old pair stays.
    changeColumn([&] {
        fAccountList = std::move(list);
        fAccounts = Text;
    });
}

// Lets the columns of the grid follow the new caption within the same change. They are told before
// fCaption is written, so during ColumnRenamed this column still answers with its old caption.
void TColObject::SetCaption(const QString &Text)
{
    if (Text == fCaption)
        return;
    const QString old = fCaption;
    changeColumn([&] {
        // Notes whether the loop reached this column. One without a grid, one at place 0 or one
        // not yet placed in the grid is not visited, and is told separately below.
        bool inGrid = false;
        ForEachGridColumn([&](TColObject *column) {
            inGrid = inGrid || column == this;
            column->ColumnRenamed(old, Text);
        });
        if (!inGrid)
            ColumnRenamed(old, Text);
        fCaption = Text;
    });
}

namespace {

// A column's name as it is stored: formulas name columns in braces.
QString columnNameOf(const QString &Text)
{
    // Braces inside a name would end a reference too early, so they become parentheses: " {Ist} "
    // is stored as "(Ist)". Callers compare names only after this step, otherwise two spellings of
    // one stored name would pass as different.
    QString name = Text.trimmed();
    name.replace(u'{', u'(').replace(u'}', u')');
    return name;
}

} // namespace

// Returns an empty text on success or the message to show when another column has the name. An
// empty name is allowed for several columns, and giving a column its own name again is no
// duplicate.
QString TColObject::Rename(const QString &Name)
{
    const QString name = columnNameOf(Name);
    if (!name.isEmpty() && name != fColumnName && IndexOfColumnName(name) >= 0)
        return DuplicateNameMessage(name);
    SetColumnName(name);
    return QString();
}

// Stores the name without looking for duplicates; that check is made by Rename. References in
// formula and percent columns are rewritten inside the same change, so name and references cannot
// drift apart.
void TColObject::SetColumnName(const QString &Text)
{
    const QString name = columnNameOf(Text);
    if (name == fColumnName)
        return;
    const QString old = fColumnName;
    const bool renamed = changeColumn([&] {
        fColumnName = name;
        // a column that had no name is referred to by nobody: "{}" in a formula and an empty
        // percent reference are no references to it
        if (old.isEmpty())
            return;
        // A formula may name several columns and has its matches replaced within the text, while a
        // percent column holds one name and must equal the old one completely.
        ForEachGridColumn([&](TColObject *column) {
            if (auto *formula = qobject_cast<TColObjCalc2 *>(column))
                formula->RenameReference(old, name);
            else if (auto *percent = qobject_cast<TColObjPercent *>(column);
                     percent && percent->Column() == old)
                percent->SetColumn(name);
        });
    });
    // Listeners hear of the name only after the change has gone through, and not while the grid
    // loads.
    TBalanceGrid *grid = Grid();
    if (renamed && grid && !grid->Loading())
        Q_EMIT grid->OnColumnNameChanged(this, old, name);
}

// Finds another column with this name, column 0 included, or returns -1. An empty name matches
// nothing, so unnamed columns do not clash. The column is skipped by number and by pointer, so it
// does not find itself even where its number and its place differ.
int TColObject::IndexOfColumnName(const QString &Name) const
{
    TBalanceGrid *grid = Grid();
    if (Name.isEmpty() || !grid)
        return -1;
    for (int c = 0; c < grid->ColCount(); ++c) {
        if (c == TheCol())
            continue;
        const TColObject *column = grid->GetColObject(c);
        if (column && column != this && column->ColumnName() == Name)
            return c;
    }
    return -1;
}

// Returns the id and gives one on the first call, so asking for it can write the field and emit a
// signal. New ids follow the largest in the grid: with 100000001 and 100000007 present the next is
// 100000008.
int TColObject::ObjectID()
{
    if (fObjectID != 0)
        return fObjectID;
    int id = 100000001;
    if (!GridLoading()) {
        int largest = 100000000;
        // Reads the field of the other columns and not ObjectID(), which would give each of them
        // an id during the search.
        ForEachGridColumn(
            [&](const TColObject *column) { largest = std::max(largest, column->fObjectID); });
        // At the largest int the addition would overflow, so that value itself is used.
        id = largest == std::numeric_limits<int>::max() ? largest : largest + 1;
    }
    // a column's first id is given when it is first asked for (a save or a snapshot): nothing
    // refers to it yet, so it is no change of the sheet
    fObjectID = id;
    // Old and new name are the same here: the signal also serves to announce a changed id.
    if (TBalanceGrid *grid = Grid(); grid && !grid->Loading())
        Q_EMIT grid->OnColumnNameChanged(this, fColumnName, fColumnName);
    return fObjectID;
}

// Announces the id with an unchanged name, as ObjectID does, and only if the value was really
// changed.
void TColObject::SetObjectID(int value)
{
    if (!Change(fObjectID, value))
        return;
    TBalanceGrid *grid = Grid();
    if (grid && !grid->Loading())
        Q_EMIT grid->OnColumnNameChanged(this, fColumnName, fColumnName);
}

// Turns a period stored relative to the grid's base period into an absolute one. 202403 / 100 is
// 2024, so it counts as absolute and comes back unchanged; -1 / 100 is 0, so it is an offset.
// While fWriting is set the stored number is returned, so that an offset is not frozen into a
// fixed period.
int TColObject::ResolvePeriod(int Period) const
{
    const TBalanceGrid *grid = Grid();
    if (Period / 100 >= 1900 || fWriting || !grid)
        return Period;
    const int base = grid->BasisPeriode();
    // The month part of the base decides the way of counting: up to 12 the offset runs over years
    // of 12 periods, from 13 on over years of 15.
    return base % 100 < 13 ? IncPeriod12(base, Period) : IncPeriod15(base, Period);
}

// Digits 0 and 1 show two decimals, 2 and more show none.
QString TColObject::GetFormatString() const
{
    return fDigits < 2 ? u"%.2n"_s : u"%.0n"_s;
}

// Passes 2 - fDigits as the number of places: Digits 0 rounds to 2 places, 1 to 1 place, 2 to
// whole numbers, and 3 gives -1, which is left of the decimal point. With Digits 1 the format
// still shows two decimals.
QString TColObject::FormatRounded(double Value) const
{
    return FormatBalanceNumber(GetFormatString(), RoundToDecimals(2 - fDigits, Value));
}

// An empty text means that nothing stands against calculating the column, which is the answer of a
// column without conditions of its own.
void TColObject::GetErrorText(QString &Text) const
{
    Text.clear();
}

// Replaces the column's own parameters first and the grid's variables after them, so a variable
// brought in by a parameter's value is replaced as well.
QString TColObject::GetCaptionWithVariables() const
{
    TStringWithParams params;
    FillParams(params);
    QString text = params.ReplaceParams(fCaption);
    if (const TBalanceGrid *grid = Grid()) {
        try {
            // If this throws, text is not assigned and keeps the result of the first step.
            text = grid->Variables().TextReplace(text);
        } catch (const Exception &e) {
            // a variable whose value names itself: the heading keeps its braces
            TraceMsg(tkError, 0, u"TColObject.GetCaptionWithVariables: "_s + e.Message());
        }
    }
    return text;
}

void TColObject::GetValue(TRowObject *, QString &Text)
{
    Text.clear();
}

// By default the value is worked out afresh and the result list is left as it came.
void TColObject::GetKeptValue(TRowObject *Row, QString &Text, TResultList &)
{
    GetValue(Row, Text);
}

// False means that the column has no entries for the row, in contrast to true with an empty list.
bool TColObject::GetData(TRowObject *, TResultList &)
{
    return false;
}

void TColObject::ColumnRenamed(const QString &, const QString &) {}

// Empties the parameters, so an override must call its base before it adds its own; called
// afterwards, the base would remove them again.
void TColObject::FillParams(TStringWithParams &Params) const
{
    Params.ClearParams();
}

// Copies the properties common to all kinds of column through the setters, so each one follows its
// own rules for changes. The object id is not copied.
void TColObject::Assign(const TColObject &Source)
{
    SetCaption(Source.Caption());
    SetDefaultWidth(Source.DefaultWidth());
    SetDateFromStr(Source.DateFromStr());
    SetDateToStr(Source.DateToStr());
    SetVisible(Source.Visible());
    // Setters that find an equal value may write nothing, so the mark is cleared here in any case:
    // a copy has not been calculated.
    fExecuted = false;
    SetDigits(Source.Digits());
    SetChangeSign(Source.ChangeSign());
    SetShowInChart(Source.ShowInChart());
    SetColumnName(QString()); // a copy never carries the source's name
    SetAutoBuild(Source.AutoBuild());
    SetAccounts(Source.Accounts());
}

// ---- columns without data ------------------------------------------------------------------

TColObjHeadline::TColObjHeadline(TBalanceGrid *Grid, int ColumnNumber)
    : TColObject(Grid, ColumnNumber)
{
    fCaption = u"Bezeichnung"_s;
}

void TColObjHeadline::GetValue(TRowObject *Row, QString &Text)
{
    Text = Row ? Row->Caption() : QString();
}

TColObjLine::TColObjLine(TBalanceGrid *Grid, int ColumnNumber) : TColObject(Grid, ColumnNumber) {}

TColObjFF::TColObjFF(TBalanceGrid *Grid, int ColumnNumber) : TColObject(Grid, ColumnNumber)
{
    fVisible = false;
    // Drops the entries the base constructor's list may hold, so this column offers no properties.
    fPropertyList->Clear();
}

// ---- the difference column -----------------------------------------------------------------

TColObjCalc::TColObjCalc(TBalanceGrid *Grid, int ColumnNumber) : TColObject(Grid, ColumnNumber)
{
    fCaption = u"Differenz"_s;
}

// The cached position belongs to the old caption and is dropped with it. If the value is the same
// or the change is refused, it stays.
void TColObjCalc::SetColumn1(const QString &value)
{
    if (Change(fColumn1, value))
        fColumnIndex1 = -1;
}

void TColObjCalc::SetColumn2(const QString &value)
{
    if (Change(fColumn2, value))
        fColumnIndex2 = -1;
}

void TColObjCalc::ResetColumnIndexes()
{
    fColumnIndex1 = -1;
    fColumnIndex2 = -1;
}

// Finds the column an operand's caption stands for, or -1. Captions need not be unique: the first
// column from the left counts that has valid sums or is a manual, difference or formula column,
// and others with the same caption are passed over. Column 0 is never an operand.
int TColObjCalc::OperandColumn(const QString &Caption, int &Cache) const
{
    TBalanceGrid *grid = Grid();
    // an operand not chosen yet names no column (not the first one without a caption)
    if (!grid || Caption.isEmpty()) {
        Cache = -1;
        return -1;
    }
    // A cached position is used again only while the column there still has the caption, because
    // columns may have moved. The kind of column is not tested again, and an equal caption further
    // left is not noticed until the indexes are reset.
    if (Cache > 0 && Cache < grid->ColCount()) {
        const TColObject *cached = grid->GetColObject(Cache);
        if (cached && cached->Caption() == Caption)
            return Cache;
    }
    Cache = -1;
    for (int c = 1; c < grid->ColCount(); ++c) {
        const TColObject *column = grid->GetColObject(c);
        if (!column || column->Caption() != Caption)
            continue;
        if (column->SumsValid() || qobject_cast<const TColObjManual *>(column) ||
            qobject_cast<const TColObjCalc *>(column) ||
            qobject_cast<const TColObjCalc2 *>(column)) {
            Cache = c;
            break;
        }
    }
    return Cache;
}

// Computes one cell of the difference column: OP 0 subtracts, 1 adds, 2 multiplies, 3 divides and
// 4 gives V1 as a percentage of V2. An empty text stands for no result: an operand that is not
// finite, a division by zero with OP 3, or an unknown OP.
QString CalcColumnText(int OP, double V1, double V2, const QString &Format)
{
    if (!std::isfinite(V1) || !std::isfinite(V2))
        return QString();
    double result = 0;
    bool percent = false;
    switch (OP) {
    case 0:
        result = V1 - V2;
        break;
    case 1:
        result = V1 + V2;
        break;
    case 2:
        result = V1 * V2;
        break;
    case 3:
        if (V2 == 0)
            return QString();
        result = V1 / V2;
        break;
    case 4:
        percent = true;
        // 50 of 200 gives 25. With a base of 0 there is no true percentage, so 0 of 0 shows 0 and
        // any other value shows 100, where OP 3 leaves the cell empty.
        if (V2 != 0)
            result = V1 / V2 * 100;
        else
            result = V1 == 0 ? 0 : 100;
        break;
    default:
        return QString();
    }
    // Finite operands can still overflow, for example 1e308 * 10.
    if (!std::isfinite(result))
        return QString();
    // The parameter Format hides the function of the same name, hence the leading colons.
    const QString text = ::Format(Format, {result});
    return percent ? text + u" %"_s : text;
}

void TColObjCalc::GetValue(TRowObject *Row, QString &Text)
{
    TBalanceGrid *grid = Grid();
    if (!Row || !grid) {
        Text.clear();
        return;
    }
    const int kind = rowKind(*Row);
    // The range is tested before the cast, so a kind from a damaged stream never reaches
    // IsTextRowType. Text rows and formula rows that are not summed stay empty.
    if (kind < 0 || kind >= RowTypeCount || IsTextRowType(TRowType(kind)) ||
        (kind == ptCalc && Row->NotSummed())) {
        Text.clear();
        return;
    }
    const int c1 = ColumnIndex1();
    const int c2 = ColumnIndex2();
    // An operand without a column is shown in each row that would have a value, so the mistake in
    // the column's settings is visible.
    if (c1 <= 0 || c2 <= 0) {
        Text = u"Fehler!"_s;
        return;
    }
    const int row = Row->TheRow();
    // A row without a value has no difference, as it has no percentage, and an operand that
    // holds an error's mark in place of its value (a formula that did not settle or compile)
    // leaves none either. An empty cell beside a value counts as 0.
    const TCellObject &a = *grid->GetCellObject(c1, row);
    const TCellObject &b = *grid->GetCellObject(c2, row);
    const auto marked = [](const TCellObject &cell) {
        return !cell.HasValue && cell.ErrorCode != 0;
    };
    if ((!a.HasValue && !b.HasValue) || marked(a) || marked(b)) {
        Text.clear();
        return;
    }
    Text = CalcColumnText(fOP, grid->GetCellValue(c1, row), grid->GetCellValue(c2, row),
                          GetFormatString());
}

void TColObjCalc::ColumnRenamed(const QString &OldCaption, const QString &NewCaption)
{
    // a caption given for the first time is no rename: the operands not chosen yet stay so
    if (!OldCaption.isEmpty()) {
        if (fColumn1 == OldCaption)
            Change(fColumn1, NewCaption);
        if (fColumn2 == OldCaption)
            Change(fColumn2, NewCaption);
    }
    // Dropped on each rename, even if neither operand had the old caption: a column that gains or
    // loses a caption can change which one is found first.
    ResetColumnIndexes();
}

// The indexes must be copied after the captions, because SetColumn1 and SetColumn2 reset them to
// -1. In a grid with other columns a copied index does no harm, since OperandColumn compares the
// caption before it uses it.
void TColObjCalc::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjCalc *>(&Source)) {
        SetColumn1(src->fColumn1);
        SetColumn2(src->fColumn2);
        fColumnIndex1 = src->fColumnIndex1;
        fColumnIndex2 = src->fColumnIndex2;
        SetOP(src->fOP);
    }
    TColObject::Assign(Source);
}

// ---- the formula column --------------------------------------------------------------------

TColObjCalc2::TColObjCalc2(TBalanceGrid *Grid, int ColumnNumber) : TColObject(Grid, ColumnNumber)
{
    // Puts this column's own list in place of the base one, so only caption and formula are
    // offered.
    ResetPropertyList(u"Rechenspalte"_s);
    fPropertyList->AddItem(u"Caption"_s, u"Überschrift"_s, dfString);
    fPropertyList->AddItem(u"Expression"_s, u"Rechenformel"_s, dfString);
}

// Renames a column within the formula: with Old "Ist" and New "Wert", "{Ist} - {Ist 2}" becomes
// "{Wert} - {Ist 2}". The braces are part of the text searched for, so longer names and plain
// words are not touched.
void TColObjCalc2::RenameReference(const QString &Old, const QString &New)
{
    if (Old.isEmpty() || Old == New)
        return;
    // names hold no braces, so one pass leaves no "{Old}" behind
    QString expression = fExpression;
    expression.replace(u'{' + Old + u'}', u'{' + New + u'}');
    SetExpression(expression);
}

void TColObjCalc2::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjCalc2 *>(&Source)) {
        SetExpression(src->fExpression);
        SetSumsValid(src->fSumsValid);
    }
    TColObject::Assign(Source);
}

// ---- the percent column --------------------------------------------------------------------

TColObjPercent::TColObjPercent(TBalanceGrid *Grid, int ColumnNumber)
    : TColObject(Grid, ColumnNumber)
{
    fCaption = u"Prozent"_s;
}

void TColObjPercent::SetColumn(const QString &value)
{
    if (Change(fColumn, value))
        fColumnIndex = -1;
}

// Finds the reference column by its column name, not its caption, and only among columns with
// valid sums; -1 if there is none. The cached position must pass both conditions again, so a
// column whose sums are no longer valid is given up.
int TColObjPercent::ColumnIndex() const
{
    TBalanceGrid *grid = Grid();
    if (!grid || fColumn.isEmpty())
        return -1;
    if (fColumnIndex > 0 && fColumnIndex < grid->ColCount()) {
        const TColObject *cached = grid->GetColObject(fColumnIndex);
        if (cached && cached->SumsValid() && cached->ColumnName() == fColumn)
            return fColumnIndex;
    }
    fColumnIndex = -1;
    for (int c = 1; c < grid->ColCount(); ++c) {
        const TColObject *column = grid->GetColObject(c);
        if (column && column->SumsValid() && column->ColumnName() == fColumn) {
            fColumnIndex = c;
            break;
        }
    }
    return fColumnIndex;
}

// The row's bar group holds the object id of the row that counts as 100 percent; 0 means the row
// belongs to no group and stays empty. The id is turned into a row number on each call, so moved
// rows are still found.
void TColObjPercent::GetValue(TRowObject *Row, QString &Text)
{
    Text.clear();
    TBalanceGrid *grid = Grid();
    if (!Row || !grid)
        return;
    const int row = Row->TheRow();
    const int reference = grid->GetBarGroup(TheCol(), row);
    if (reference != 0)
        Text = PercentText(row, TRowObject::FindRowByObjectID(grid, reference));
}

// Gives the row's share of the reference row: 50 against 200 gives 25 percent. It tests the group
// itself, before it looks for the column, so rows without a group stay empty instead of showing
// the message about a missing column.
QString TColObjPercent::PercentText(int Row, int ReferenceRow) const
{
    const TBalanceGrid *grid = Grid();
    if (!grid || grid->GetBarGroup(TheCol(), Row) == 0)
        return QString();
    const int column = ColumnIndex();
    if (column <= 0)
        return u"Spalte ["_s + fColumn + u"] nicht gefunden!"_s;
    // a row without a value (a formula that did not settle or compile) has no percentage
    if (!grid->GetCellObject(column, Row)->HasValue || ReferenceRow < 1)
        return QString();
    const double value = grid->GetCellValue(column, Row);
    double base = grid->GetCellValue(column, ReferenceRow);
    // A base that is no finite number is treated like 0, and both leave the cell empty.
    if (!std::isfinite(base))
        base = 0;
    if (base == 0)
        return QString();
    const double percent = value / base * 100;
    return std::isfinite(percent) ? FormatBalanceNumber(u"%.2n %%"_s, percent) : QString();
}

void TColObjPercent::ColumnRenamed(const QString &OldCaption, const QString &NewCaption)
{
    if (!OldCaption.isEmpty() && fColumn == OldCaption)
        SetColumn(NewCaption);
    fColumnIndex = -1;
}

void TColObjPercent::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjPercent *>(&Source)) {
        SetColumn(src->fColumn);
        // Copied after SetColumn, which resets the index; ColumnIndex checks it again before use.
        fColumnIndex = src->fColumnIndex;
        SetRowID(src->fRowID);
        SetShowBar(src->fShowBar);
    }
    TColObject::Assign(Source);
}

// Chooses the scale from the signs alone, not from the sizes: positive values give 0 to 100,
// negative ones -100 to 0, and both together -100 to 100. NaN fails both comparisons and has no
// influence.
TBarRange GetBarRange(const QList<double> &Values)
{
    TBarRange range;
    range.Lo = 0;
    range.Hi = 0;
    for (double v : Values) {
        if (v < 0)
            range.Lo = -100;
        else if (v > 0)
            range.Hi = 100;
    }
    // Without a positive or negative value the range would have no width, and GetBarExtent could
    // not divide by it.
    if (range.Lo == range.Hi)
        range.Hi = 100;
    return range;
}

// Turns a percentage into the two ends of a bar in a box of the given width. Positive values run
// from the zero line towards 0, negative ones towards Width. With the range -100 to 100 and Width
// 200, Zero is 100; the value 50 covers 50 to 100 and -30 covers 100 to 130.
TBarExtent GetBarExtent(const TBarRange &Range, int Width, double Value)
{
    TBarExtent extent;
    const double span = Range.Hi - Range.Lo;
    if (Width <= 0 || !(span > 0))
        return extent;
    const double scale = Width / span;
    extent.Zero = Width - roundEven(-Range.Lo * Width / span);
    // Set before the value is looked at, so a value that is not finite gives a bar of no length at
    // the zero line.
    extent.From = extent.To = extent.Zero;
    if (!std::isfinite(Value))
        return extent;
    // a bar stays inside its box, however far beyond the scale its value lies
    const double length = std::clamp(Value * scale, -double(Width), double(Width));
    const int end = std::clamp(extent.Zero - roundEven(length), 0, Width);
    // From is never larger than To, whichever side of the zero line the bar lies on.
    extent.From = std::min(end, extent.Zero);
    extent.To = std::max(end, extent.Zero);
    return extent;
}

// ---- the manual column ---------------------------------------------------------------------

TColObjManual::TColObjManual(TBalanceGrid *Grid, int ColumnNumber) : TColObject(Grid, ColumnNumber)
{
    // A new manual column starts with empty texts in the rows from 1 on. While the grid loads the
    // texts are left as they are, and column 0 is never emptied.
    if (Grid && !Grid->Loading() && ColumnNumber > 0) {
        for (int r = 1; r < Grid->RowCount(); ++r)
            Grid->SetCells(ColumnNumber, r, QString());
    }
}

// Splits a typed text into value and cell text. The percent sign only chooses the format: "5%" has
// the value 5, not 0.05, and the sign must be the last character. Without a finite number the text
// is kept as typed and the value is NaN.
TManualInput ParseManualInput(const QString &Text)
{
    TManualInput input;
    input.Value = NaNValue();
    input.Text = Text;
    const bool percent = Text.endsWith(u'%');
    const QString number = percent ? Text.left(Text.size() - 1) : Text;
    double value = 0;
    if (!TryParseFloat(number.trimmed(), value) || !std::isfinite(value))
        return input;
    input.Value = value;
    input.HasValue = true;
    input.Text = FormatBalanceNumber(percent ? u"%.2n %%"_s : u"%.2n"_s, value);
    return input;
}

// Names the column in the message, or uses the general word if there is no column or its caption
// is blank.
QString ColumnAmountRangeMessage(const TColObject *Column)
{
    const QString caption = Column ? Column->Caption().trimmed() : QString();
    return AmountRangeMessage(caption.isEmpty() ? u"Wert"_s : u"Spalte „%1“"_s.arg(caption));
}

// Writes value and text of one cell from the same parsed input. The permitted range is not tested
// here; EditCell does that before it calls this.
void TColObjManual::StoreCellInput(int Col, int Row, const QString &Text)
{
    TBalanceGrid *grid = Grid();
    if (!grid)
        return;
    const TManualInput input = ParseManualInput(Text);
    // a text that is no number keeps no earlier value either
    grid->SetCellValue(Col, Row, input.Value);
    grid->SetCells(Col, Row, input.Text);
}

void TColObjManual::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjManual *>(&Source))
        SetSumsValid(src->fSumsValid);
    TColObject::Assign(Source);
}

// ---- columns over periods ------------------------------------------------------------------

double TColumnFactor::Apply(double Value) const
{
    // A factor of 0 leaves the value as it is when dividing, but gives 0 when multiplying. With a
    // factor of 1000 and Divide set, 5000 becomes 5.
    if (Divide)
        return Factor != 0 ? Value / Factor : Value;
    return Value * Factor;
}

namespace BalanceColumnsDetail {

// The factor's setter rule: 0 (and what is no number) is stored as 1.0. True when the
// factor changed.
bool setFactor(TColumnFactor &factor, double value)
{
    const double old = factor.Factor;
    factor.Factor = (value != 0 && std::isfinite(value)) ? value : 1.0;
    // Compares with the value actually stored: 0 given to a factor of 1.0 is stored as 1.0 again
    // and counts as no change.
    return factor.Factor != old;
}

// Dividing needs a factor: switching it on turns a factor of 0 into 1.0. True when the
// switch changed.
bool setDivide(TColumnFactor &factor, bool value)
{
    if (value == factor.Divide)
        return false;
    factor.Divide = value;
    if (value && factor.Factor == 0)
        factor.Factor = 1.0;
    return true;
}

// The year of the grid's now (the platform's clock without a grid).
int currentYear(const TBalanceGrid *grid)
{
    return ToQDate(grid ? grid->ClockNow() : Now()).year();
}

// Gives the first or last day of a period's month as text. For 202402 that is 1 or 29 February
// 2024, the latter from the first day plus 28.
QString monthDayText(int Period, bool lastDay)
{
    const int month = Period % 100;
    const int year = Period / 100;
    // Periods 13 to 15 have no calendar month and get the text of date 0; this must come before
    // the test below, which would give them the offset text.
    if (month >= 13 && month <= 15)
        return DateToStr(0);
    // Built before month and year are tested, which is allowed: QDate turns impossible values into
    // an invalid date. An offset such as -1 has month -1 and ends in the text below.
    const QDate first(year, month, 1);
    if (month < 1 || month > 12 || year < 1 || year > 9999 || !first.isValid())
        return u"+0m"_s;
    return DateToStr(FromQDate(lastDay ? first.addDays(first.daysInMonth() - 1) : first));
}

} // namespace BalanceColumnsDetail

QString PeriodDateFromStr(int Period)
{
    return monthDayText(Period, false);
}

QString PeriodDateToStr(int Period)
{
    return monthDayText(Period, true);
}

TColObjPeriodRange::TColObjPeriodRange(TBalanceGrid *Grid, int ColumnNumber)
    : TColObject(Grid, ColumnNumber), fPeriodFrom(currentYear(Grid) * 100 + 1),
      fPeriodTo(currentYear(Grid) * 100 + 12)
{}

QString TColObjPeriodRange::Headline() const
{
    // The getters are used and not the fields, so the heading shows the periods the column works
    // with. Year and period are each cut to two digits: 202403 appears as 24/3.
    const int from = PeriodFrom();
    const int to = PeriodTo();
    QString text = fCaption + Format(u"  [%d/%d - %d/%d; "_s,
                                     {from / 100 % 100, from % 100, to / 100 % 100, to % 100});
    if (fCompanyFrom == fCompanyTo)
        text += Format(u"Firma %d]"_s, {fCompanyFrom});
    else
        text += Format(u"Firmen %d - %d]"_s, {fCompanyFrom, fCompanyTo});
    return text;
}

// Both texts come from the month of PeriodFrom: only streamed and copied by this engine.
QString TColObjPeriodRange::DateFromStr() const
{
    return PeriodDateFromStr(PeriodFrom());
}

QString TColObjPeriodRange::DateToStr() const
{
    return PeriodDateToStr(PeriodFrom());
}

// Splits each period into year and period number, so 202403 gives 2024 and 3.
void TColObjPeriodRange::FillParams(TStringWithParams &Params) const
{
    TColObject::FillParams(Params);
    const int from = PeriodFrom();
    const int to = PeriodTo();
    Params.SetParamInt(u"vonFirma"_s, fCompanyFrom);
    Params.SetParamInt(u"bisFirma"_s, fCompanyTo);
    Params.SetParamInt(u"vonJahr"_s, from / 100);
    Params.SetParamInt(u"bisJahr"_s, to / 100);
    Params.SetParamInt(u"vonPeriode"_s, from % 100);
    Params.SetParamInt(u"bisPeriode"_s, to % 100);
}

// Copies the stored periods and not the results of PeriodFrom() and PeriodTo(), so a period kept
// relative to the grid's base stays relative in the copy.
void TColObjPeriodRange::AssignRange(const TColObjPeriodRange &Source)
{
    SetPeriodFrom(Source.fPeriodFrom);
    SetPeriodTo(Source.fPeriodTo);
    SetCompanyFrom(Source.fCompanyFrom);
    SetCompanyTo(Source.fCompanyTo);
}

// Starts a new list under the given title with the entries the period columns share. A column with
// more entries, such as the plan column, adds them after this call.
void TColObjPeriodRange::AddCompanyPeriodEntries(const QString &OwnerType)
{
    ResetPropertyList(OwnerType);
    fPropertyList->AddItem(u"Caption"_s, u"Überschrift"_s, dfString);
    fPropertyList->AddItem(u"CompanyFrom"_s, u"Firma von"_s, dfInteger);
    fPropertyList->AddItem(u"CompanyTo"_s, u"Firma bis"_s, dfInteger);
    fPropertyList->AddItem(u"PeriodFrom"_s, u"Periode von"_s, dfPeriod);
    fPropertyList->AddItem(u"PeriodTo"_s, u"Periode bis"_s, dfPeriod);
}

// ---- the balance column --------------------------------------------------------------------

TColObjRange::TColObjRange(TBalanceGrid *Grid, int ColumnNumber)
    : TColObjPeriodRange(Grid, ColumnNumber)
{
    fCaption = u"Wert"_s;
    AddCompanyPeriodEntries(u"Kontenspalte"_s);
}

QString BranchListMessage()
{
    return u"Der Filialstring ist nicht korrekt formatiert!"_s;
}

namespace BalanceColumnsDetail {

// Throws in every case, so the callers need no branch for what follows. The type is the one
// SetFilialen catches while a grid loads.
[[noreturn]] void refuseBranches(const QString &reason)
{
    throw EConvertError(BranchListMessage() + u"\n\n"_s + reason);
}

// Reads one branch number. An empty part is no number, so "1,,2" is refused. It is read as 64
// bits, so 70000 gets the message about the range and not the one about a wrong number.
quint32 branchNumber(QStringView token)
{
    const QString text = token.trimmed().toString();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        refuseBranches(u"Filialen: \"%1\" ist keine ganze Zahl."_s.arg(text));
    // The limit is what makes the packing in ParseBranchList work: two numbers up to 65535 fit
    // into one quint32.
    if (value < 0 || value > 65535)
        refuseBranches(u"Filialen: die Filiale %1 liegt nicht zwischen 0 und 65535."_s.arg(value));
    return quint32(value);
}

} // namespace BalanceColumnsDetail

// Turns a text such as "3;7-5" into one number per entry: 3 for the single branch and 7 * 65536 +
// 5 = 458757 for the range. An empty text is refused as an empty entry, so callers test for it
// first.
QList<quint32> ParseBranchList(const QString &Text)
{
    QList<quint32> branches;
    QString text = Text.trimmed();
    text.replace(u';', u',');
    // With a comma at the end each entry is closed by one, and the search in the loop always finds
    // it. A comma the user typed last adds no empty entry.
    if (!text.endsWith(u','))
        text += u',';
    qsizetype start = 0;
    while (!QStringView(text).mid(start).trimmed().isEmpty()) {
        const qsizetype comma = text.indexOf(u',', start);
        const QStringView token = QStringView(text).mid(start, comma - start);
        start = comma + 1;
        const qsizetype dash = token.indexOf(u'-');
        if (dash < 0) {
            branches.append(branchNumber(token));
            continue;
        }
        const quint32 a = branchNumber(token.left(dash));
        const quint32 b = branchNumber(token.mid(dash + 1));
        // The larger number goes into the upper half, so both directions of a range give the same
        // result. Since the two differ, the larger is at least 1 and the packed value at least
        // 65536, which keeps ranges apart from single branches; "5-5" is stored as plain 5.
        branches.append(a == b ? a : std::max(a, b) * 65536u + std::min(a, b));
    }
    return branches;
}

// False also when there is no company list, in which case SetFilialen stores no branches.
bool AnyCompanyUsesBranches()
{
    TFirmenList *companies = GetCompanies();
    if (!companies)
        return false;
    for (int i = 0; i < companies->Count(); ++i) {
        if (companies->Items(i)->Filiallogik)
            return true;
    }
    return false;
}

// Parses before anything is written, so a refused text leaves the column as it was and the
// exception goes to the caller. An empty text, or companies that use no branches, clears both text
// and numbers.
void TColObjRange::SetFilialen(const QString &Text)
{
    QList<quint32> branches;
    QString text = Text;
    if (Text.trimmed().isEmpty() || !AnyCompanyUsesBranches()) {
        text.clear();
    } else {
        try {
            branches = ParseBranchList(Text);
        } catch (const EConvertError &) {
            if (!GridLoading())
                throw;
            // a damaged stream: all branches rather than a stopped load
            text.clear();
        }
    }
    // Both are compared, because different texts can mean the same branches and the text is kept
    // as typed.
    if (text == fFilialen && branches == fBranches)
        return;
    changeColumn([&] {
        fBranches = branches;
        fFilialen = text;
    });
}

void TColObjRange::SetDivide(bool value)
{
    // The rule is tried on a copy, so changeColumn is called only for a real difference and the
    // field is written only inside the change.
    TColumnFactor factor = fFactor;
    if (setDivide(factor, value))
        changeColumn([&] { fFactor = factor; });
}

void TColObjRange::SetFactor(double value)
{
    TColumnFactor factor = fFactor;
    if (setFactor(factor, value))
        changeColumn([&] { fFactor = factor; });
}

// Is 0 until SetStaffStatisticsMonth is called; only the parameters of the balance column for the
// repPWstat report read it here.
TDateTime StaffStatisticsMonth()
{
    return state().staffStatisticsMonth;
}

void SetStaffStatisticsMonth(TDateTime Month)
{
    state().staffStatisticsMonth = Month;
}

void TColObjRange::FillParams(TStringWithParams &Params) const
{
    TColObjPeriodRange::FillParams(Params);
    const TBalanceGrid *grid = Grid();
    if (grid && grid->Settings().ReportType == repPWstat)
        Params.SetParam(u"Abrechnungsmonat"_s,
                        FormatDateTime(u"mm.yyyy"_s, StaffStatisticsMonth()));
}

void TColObjRange::Assign(const TColObject &Source)
{
    // From another kind of column only the common properties are taken, by the base call below.
    if (const auto *src = qobject_cast<const TColObjRange *>(&Source)) {
        SetUseVortrag(src->fUseVortrag);
        SetUseLastPeri(src->fUseLastPeri);
        AssignRange(*src);
        SetFilialen(src->fFilialen);
        SetFactor(src->fFactor.Factor);
        SetDivide(src->fFactor.Divide);
        SetUseDataField(src->fUseDataField);
    }
    TColObject::Assign(Source);
}

// ---- the plan column -----------------------------------------------------------------------

TColObjPlan::TColObjPlan(TBalanceGrid *Grid, int ColumnNumber)
    : TColObjPeriodRange(Grid, ColumnNumber)
{
    fCaption = u"Budget"_s;
    AddCompanyPeriodEntries(u"Planwerte"_s);
    fPropertyList->AddItem(u"Planname"_s, u"Plan Name"_s, dfString);
}

void TColObjPlan::FillParams(TStringWithParams &Params) const
{
    TColObjPeriodRange::FillParams(Params);
    Params.SetParam(u"Planname"_s, fPlanname);
}

void TColObjPlan::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjPlan *>(&Source)) {
        AssignRange(*src);
        SetPlanname(src->fPlanname);
    }
    TColObject::Assign(Source);
}

// ---- the date-range column -----------------------------------------------------------------

TColObjGenericRange::TColObjGenericRange(TBalanceGrid *Grid, int ColumnNumber)
    : TColObject(Grid, ColumnNumber)
{
    // Without a grid there is no currency to ask for, and the base class's caption stays.
    if (Grid)
        fCaption = Grid->BaseCurrency();
}

namespace BalanceColumnsDetail {

// Works out a date text relative to the grid's base date. Without a grid, or if the text cannot be
// read, the result is 0, which fillDateParams treats as no date.
TDateTime offsetDate(const QString &text, bool endOfMonth, const TBalanceGrid *grid)
{
    if (!grid)
        return 0;
    try {
        return OfsStringToDate(text, endOfMonth, grid->BaseDate());
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, u"TColObjGenericRange: "_s + e.Message());
        return 0;
    }
}

void fillDateParams(TStringWithParams &Params, const QString &prefix, TDateTime date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Date 0 is not decoded, so day, month and year are all passed on as 0.
    if (date != 0)
        DecodeDate(date, year, month, day);
    Params.SetParamInt(prefix + u"Tag"_s, day);
    Params.SetParamInt(prefix + u"Monat"_s, month);
    Params.SetParamInt(prefix + u"Jahr"_s, year);
    Params.SetParam(prefix + u"Datum"_s, DateToStr(date));
}

} // namespace BalanceColumnsDetail

double TColObjGenericRange::DateFrom() const
{
    return offsetDate(fDateFromStr, false, Grid());
}

// Asks for the end of the month where DateFrom asks for its beginning, so a text that names whole
// months covers them completely.
double TColObjGenericRange::DateTo() const
{
    return offsetDate(fDateToStr, true, Grid());
}

void TColObjGenericRange::SetDivide(bool value)
{
    TColumnFactor factor = fFactor;
    if (setDivide(factor, value))
        changeColumn([&] { fFactor = factor; });
}

void TColObjGenericRange::SetFactor(double value)
{
    TColumnFactor factor = fFactor;
    if (setFactor(factor, value))
        changeColumn([&] { fFactor = factor; });
}

QString TColObjGenericRange::Headline() const
{
    return fCaption + Format(u"  [%s - %s]; "_s, {::DateToStr(DateFrom()), ::DateToStr(DateTo())});
}

// Succeeds with an empty list, so GetValue shows a formatted zero and not an empty cell. The list
// is cleared first, so nothing from an earlier row is counted.
bool TColObjGenericRange::GetData(TRowObject *Row, TResultList &Results)
{
    if (!Row)
        return false;
    Results.Clear();
    return true;
}

// Adds up debit minus credit over the row's results. Without a row the sum stays 0 and is still
// formatted.
void TColObjGenericRange::GetValue(TRowObject *Row, QString &Text)
{
    TResultList results;
    double sum = 0;
    if (GetData(Row, results)) {
        for (int i = 0; i < results.Count(); ++i) {
            const TResultListItem *item = results.Items(i);
            double delta = item->AmmountDebit() - item->AmmountCredit();
            // The filter works on each entry and not on the sum: entries of 70 and -50 give 70 for
            // atPositive, not 20.
            if (Row->PanelShowOn() == atPositive && delta < 0)
                delta = 0;
            else if (Row->PanelShowOn() == atNegative && delta > 0)
                delta = 0;
            sum += delta;
        }
    }
    // Signs are turned after the filter, which therefore sees the unreversed amounts. If both
    // column and row reverse the sign, the two cancel out.
    if (fChangeSign)
        sum = -sum;
    if (Row && Row->ChangeSign())
        sum = -sum;
    Text = FormatBalanceNumber(u"%.2n"_s, sum);
}

void TColObjGenericRange::FillParams(TStringWithParams &Params) const
{
    TColObject::FillParams(Params);
    fillDateParams(Params, u"von"_s, DateFrom());
    fillDateParams(Params, u"bis"_s, DateTo());
}

void TColObjGenericRange::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjGenericRange *>(&Source)) {
        SetDivide(src->fFactor.Divide);
        SetFactor(src->fFactor.Factor);
        SetWithCarryOver(src->fWithCarryOver);
        SetCompany(src->fCompany);
        SetValType(src->fValType);
    }
    TColObject::Assign(Source);
}

// ---- value-line columns --------------------------------------------------------------------

namespace BalanceColumnsDetail {

// The three code tables by selection key: amounts, closing entries, quantities.
struct TCodeEntry
{
    int key;
    const char16_t *amounts;
    const char16_t *closing;
    const char16_t *quantities;
};

// Each text is a run of two-character codes that appendCodes splits; an empty text gives no codes.
// The first entry with a key is used, so a key may appear only once.
constexpr std::array<TCodeEntry, 24> CodeTable{{
    {0, u"IA", u"AA", u"IM"},
    {1, u"IF", u"AF", u"IM"},
    {2, u"IV", u"AV", u"IM"},
    {3, u"IFIV", u"AFAV", u"IM"},
    {10, u"", u"", u""},
    {11, u"PF", u"", u""},
    {12, u"SV", u"", u""},
    {13, u"PFSV", u"", u""},
    {20, u"PA", u"", u"PM"},
    {21, u"PF", u"", u"PM"},
    {22, u"PV", u"", u"PM"},
    {23, u"PFPV", u"", u"PM"},
    {100, u"IAVA", u"AABA", u"IMVM"},
    {101, u"IFVF", u"AFBF", u"IMVM"},
    {102, u"IVVV", u"AVBV", u"IMVM"},
    {103, u"IFIVVFVV", u"AFAVBFBV", u"IMVM"},
    {110, u"", u"", u""},
    {111, u"PFWF", u"", u""},
    {112, u"SVXV", u"", u""},
    {113, u"PFWFSVXV", u"", u""},
    {120, u"PAWA", u"", u"PMWM"},
    {121, u"PFWF", u"", u"PMWM"},
    {122, u"PVWV", u"", u"PMWM"},
    {123, u"PFWFPVWV", u"", u"PMWM"},
}};

// Null means that the key is not in the table, and ValueLineCodes then returns an empty list.
const TCodeEntry *codeEntry(qint64 key)
{
    for (const TCodeEntry &entry : CodeTable) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

void appendCodes(QStringList &codes, const char16_t *list)
{
    const QString text = QString::fromUtf16(list);
    // Moves in steps of two, so "IFIV" gives "IF" and "IV". A single character left at the end
    // would be dropped.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        codes.append(text.mid(i, 2));
}

// A row can replace the last digit of the column's key with the part of its own number above 256.
// For a column key of 120 and a row value of 513, 513 / 256 = 2 and the key becomes 122. Row
// values up to 255 leave the key alone. The sum is made in 64 bits, since it can exceed an int.
qint64 selectionKey(int WZZuordnung, int RowUseDataField)
{
    qint64 key = WZZuordnung;
    if (RowUseDataField > 255)
        key = RowUseDataField / 256 + (key / 10) * 10;
    return key;
}

} // namespace BalanceColumnsDetail

int ValueLineSelectionKey(int WZZuordnung, int RowUseDataField)
{
    const qint64 key = selectionKey(WZZuordnung, RowUseDataField);
    // a key beyond the integers is in no table
    return key > std::numeric_limits<int>::max() ? -1 : int(key);
}

// Chooses the codes for one cell from the column's key and the data field settings of column and
// row. With key 3, both settings 0 and Abschluss set, the result is IF, IV, AF, AV.
QStringList ValueLineCodes(int WZZuordnung, int ColumnUseDataField, int RowUseDataField,
                           bool Abschluss)
{
    QStringList codes;
    const TCodeEntry *entry = codeEntry(selectionKey(WZZuordnung, RowUseDataField));
    if (!entry)
        return codes;
    const int f = ColumnUseDataField;
    // The lower part of the row value is the row's own setting; the upper part has already gone
    // into the key.
    const int g = RowUseDataField % 256;
    // 0 stands for amounts, 1 for quantities and 2 fits either. If both sides are 2, amounts win
    // because they are tested first; 0 against 1 gives no codes. Closing codes come only with
    // amounts.
    if ((f == 0 || f == 2) && (g == 0 || g == 2)) {
        appendCodes(codes, entry->amounts);
        if (Abschluss)
            appendCodes(codes, entry->closing);
    } else if ((f == 1 || f == 2) && (g == 1 || g == 2)) {
        appendCodes(codes, entry->quantities);
    }
    return codes;
}

TColObjValueLines::TColObjValueLines(TBalanceGrid *Grid, int ColumnNumber)
    : TColObjPeriodRange(Grid, ColumnNumber)
{}

void TColObjValueLines::SetDivide(bool value)
{
    TColumnFactor factor = fFactor;
    if (setDivide(factor, value))
        changeColumn([&] { fFactor = factor; });
}

void TColObjValueLines::SetFactor(double value)
{
    TColumnFactor factor = fFactor;
    if (setFactor(factor, value))
        changeColumn([&] { fFactor = factor; });
}

QStringList TColObjValueLines::CodesFor(const TRowObject &Row) const
{
    return ValueLineCodes(fWZZuordnung, fUseDataField, Row.UseDataField(), fAbschluss);
}

void TColObjValueLines::Assign(const TColObject &Source)
{
    // Asks for exactly the same class, where the other Assign methods accept derived ones: between
    // a KST and a WZ column only the common properties are copied. The cast below relies on this
    // test.
    if (Source.metaObject() == metaObject()) {
        const auto &src = static_cast<const TColObjValueLines &>(Source);
        AssignRange(src);
        SetWZZuordnung(src.fWZZuordnung);
        SetAbschluss(src.fAbschluss);
        SetUseVortrag(src.fUseVortrag);
        SetUseDataField(src.fUseDataField);
        SetFactor(src.fFactor.Factor);
        SetDivide(src.fFactor.Divide);
    }
    TColObject::Assign(Source);
}

namespace BalanceColumnsDetail {

void addValueLineEntries(TPropertyList &list, const QString &accountsCaption)
{
    list.AddItem(u"Caption"_s, u"Überschrift"_s, dfString);
    list.AddItem(u"PeriodFrom"_s, u"Periode von"_s, dfPeriod);
    list.AddItem(u"PeriodTo"_s, u"Periode bis"_s, dfPeriod);
    list.AddItem(u"Accounts"_s, accountsCaption, dfMorvekKonten);
}

int middleDigit(int key)
{
    // Takes the tens digit: 120 / 10 = 12, and 12 % 10 = 2. A key below 10 gives 0, and the sign
    // of a negative key is ignored.
    return std::abs(key / 10 % 10);
}

} // namespace BalanceColumnsDetail

TColObjKST::TColObjKST(TBalanceGrid *Grid, int ColumnNumber) : TColObjValueLines(Grid, ColumnNumber)
{
    fCaption = u"KST"_s;
    // A new column starts with these five areas switched on, one bit for each.
    fBereiche = KoReBereichBit(koreKST) | KoReBereichBit(koreKTR) | KoReBereichBit(koreGER) |
                KoReBereichBit(koreAUF) | KoReBereichBit(koreSUM);
    ResetPropertyList(u"Kostenstellenspalte"_s);
    addValueLineEntries(*fPropertyList, u"Kostenstellen"_s);
}

bool TColObjKST::UseIst() const
{
    // At most one of UseIst, UseSoll and UsePlan is true for a key; with a tens digit above 2 none
    // is.
    return middleDigit(fWZZuordnung) == 0;
}

bool TColObjKST::UseSoll() const
{
    return middleDigit(fWZZuordnung) == 1;
}

bool TColObjKST::UsePlan() const
{
    return middleDigit(fWZZuordnung) == 2;
}

void TColObjKST::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjKST *>(&Source)) {
        SetKSTFrom(src->fKSTFrom);
        SetKSTTo(src->fKSTTo);
        SetBereiche(src->fBereiche);
    }
    // Goes on through the value-line class, which copies the periods and the factor and then calls
    // the common Assign.
    TColObjValueLines::Assign(Source);
}

TColObjWZ::TColObjWZ(TBalanceGrid *Grid, int ColumnNumber) : TColObjValueLines(Grid, ColumnNumber)
{
    fCaption = u"Wert"_s;
    ResetPropertyList(u"Wertzeilenspalte"_s);
    addValueLineEntries(*fPropertyList, u"Wertzeilen"_s);
}

void TColObjWZ::Assign(const TColObject &Source)
{
    if (const auto *src = qobject_cast<const TColObjWZ *>(&Source)) {
        SetWZFrom(src->fWZFrom);
        SetWZTo(src->fWZTo);
    }
    TColObjValueLines::Assign(Source);
}

// ---- caches and the class registry ---------------------------------------------------------

TKSTList &CostObjectCache()
{
    // A reference to the stored pointer, so the list made below stays in the run state and later
    // calls return the same one.
    auto &cache = caches().costObjects;
    if (!cache)
        cache = std::make_unique<TKSTList>();
    return *cache;
}

TKSTList &ValueLineCache()
{
    auto &cache = caches().valueLines;
    if (!cache)
        cache = std::make_unique<TKSTList>();
    return *cache;
}

TKontenList &AccountListCache(int Index)
{
    // Tested before the conversion to size_t, which would turn a negative index into a huge one.
    if (Index < 0 || Index >= AccountListCacheCount)
        throw EListError(u"AccountListCache: Index %1 außerhalb von 0 bis %2"_s.arg(Index).arg(
            AccountListCacheCount - 1));
    auto &cache = caches().accountLists[size_t(Index)];
    if (!cache)
        cache = std::make_unique<TKontenList>();
    return *cache;
}
