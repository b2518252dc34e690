#pragma once

// TRowObject: what one data row of the balance worksheet is (accounts, capital, profit or
// loss, sum, formula, cost centres, value lines, staff statistics, headings, page break,
// blank ...), which accounts or objects it covers, how its values are filtered and signed,
// how it looks and how it takes part in sums. The grid keeps it in the row header's object
// slot and owns it.
//
// Stored settings are Qt properties in declaration order (a stream writer walks them as
// foundation/uPropertyStream does); STORED false marks those a report stream
// leaves out. The sign rule (PanelShowOn) and the value position (ResultColumn) are the
// enumerations of masterdata/uBalancePanelDefs, exposed as integers; a stream writer names
// them through its enumeration hints (RowTypeEvaluationNames, PanelColumnNames).
//
// Every setter that changes a row's values goes through one helper (compare, assign, clear
// Executed or mark the grid changed) instead of writing the pattern out per property.

#include "masterdata/uBalancePanelDefs.h"
#include "reportengine/uCellPainter.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

class TBalanceGrid;
class TBalanceChange;
class TRowObject;
class TSingleLineCells;

namespace BalanceRowDefs {
Q_NAMESPACE

// The row kinds; stored by name and number: never renumber.
enum TRowType {
    ptAccount,
    ptCapital,
    ptLoss,
    ptCapitalLoss,
    ptSum,
    ptConst,
    ptColHeader,
    ptLeft,
    ptCenter,
    ptRight,
    ptFF,
    ptSpace,
    ptSingleAccount,
    ptManual,
    ptCalc,
    ptKST,
    ptWZ,
    ptSingleKST,
    ptSingleWZ,
    ptPersStat,
    ptKOA,
    ptSingleKOA,
    ptLeftPage,
    ptCenterCol,
    ptRightPage,
    ptKelboStat,
    ptKelboArtikel,
    ptKelboKassen,
};
Q_ENUM_NS(TRowType)

} // namespace BalanceRowDefs

using BalanceRowDefs::TRowType;
constexpr int RowTypeCount = 28;

// The caption of a kind's editor dialog ("Kontenzeile" ...) and its short name for lists
// ("Konten" ...); an empty text outside 0..27.
QString RowTypeLongName(int type);
QString RowTypeShortName(int type);
// The generated single-row kinds (made and removed by the expansion of their parent).
bool IsGeneratedRowType(TRowType type);
// The eleven kinds that hold balances: accounts, capital, cost centres, value lines, cost
// objects, their single rows, articles and cash registers. A data column computes them and
// the calculation sums them.
bool IsBalanceRowType(TRowType type);
// The kinds whose cells hold texts and headings, no numbers: fixed texts, column headings, the
// left, centred and right texts, page breaks, blank rows and the page headings.
bool IsTextRowType(TRowType type);
// The kinds whose values the calculation forms from other rows: profit and loss, sums and
// formula rows.
bool IsFormedRowType(TRowType type);
// The result kinds: profit or loss and the capital deficit (the year's result, which the
// calculation takes from the balances read, not from the rows above).
bool IsResultRowType(TRowType type);
// The kinds whose values the calculation forms from the rows of their column: sums and
// formula rows.
bool IsSumOrFormulaRowType(TRowType type);
// The kinds whose account ranges name ledger accounts: accounts and capital (the grid's
// look-up, deletion and list of an account go through them).
bool IsLedgerAccountRowType(TRowType type);
// The kinds a sum row adds: the balance kinds and their single rows, profit and loss, manual,
// formula and staff-statistics rows, the article and cash-register statistics.
bool IsSummableRowType(TRowType type);
// The kinds with a value of their own in the caption and percent columns: those a sum adds,
// and the sums.
bool IsValueRowType(TRowType type);
// The cost-accounting kinds: cost centres, value lines, cost types and their single rows.
bool IsCostRowType(TRowType type);
// The statistics kinds: staff, article and cash-register statistics.
bool IsStatisticsRowType(TRowType type);
// The six heading kinds: left, centred and right within the caption column and over the page.
bool IsHeadingRowType(TRowType type);
// The headings over the page (left, centred, right): one text across every data column,
// which no column draws into.
bool IsPageHeadingRowType(TRowType type);
// The rows across every column, which every column draws text in (line, page-break and
// percent columns too): the column headings, the headings over the page and the page break.
bool IsAcrossColumnsRowType(TRowType type);
// The text kinds the view marks as text: every text kind but the constants and the page break.
bool IsMarkedTextRowType(TRowType type);
// The kinds whose single accounts a print lists below them: those with account ranges of
// their own (accounts, capital, cost centres, value lines, cost types, articles); not the
// generated single rows, which are single accounts already, nor cash registers.
bool IsAccountListRowType(TRowType type);
// The kinds whose cells in a data column the view marks as holding balances (its "has data"
// cursor): accounts, capital, cost centres and value lines with their single rows, and the
// statistics row.
bool IsDataCursorRowType(TRowType type);
// The kinds that expand (accounts, articles, cost centres, value lines, cost centres with
// value lines) and the generated kind each expands into (ptSpace for the others).
bool IsExpandableRowType(TRowType type);
TRowType GeneratedRowType(TRowType type);
// The class of the editor dialog of a kind ("TfRowObjAccounts" ...); empty for a page break,
// a blank row and values outside 0..27.
QString RowEditorClassName(int type);
// Every list of row kinds stands here, in these sets and tables: elsewhere a kind is asked
// by its set (tools/check-one-way.sh finds two kinds or more compared in one condition and
// three case labels of kinds on one branch).

// ---- row expansion (uBalancePanelExpand.cpp) ----------------------------------------------
// While one lives, the row expansions of this thread take the accounts they are made of (the
// ledger with its look-up, the personal accounts read once) from it instead of reading and
// indexing them per row: an expansion of every row of a large report. Nested runs use the
// outermost one. The accounts are what the run read first: changes to the master data
// during the run are not seen.
class TExpansionRun
{
public:
    TExpansionRun();
    ~TExpansionRun();
    TExpansionRun(const TExpansionRun &) = delete;
    TExpansionRun &operator=(const TExpansionRun &) = delete;
};
// The identifiers of TEvaluationType and TPanelColumn by ordinal (for a stream writer).
const QStringList &EvaluationTypeNames();
const QStringList &PanelColumnNames();

class TRowObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BalanceRowDefs::TRowType PanelType READ PanelType WRITE SetPanelType)
    Q_PROPERTY(QString Accounts READ Accounts WRITE SetAccounts)
    Q_PROPERTY(QString Accounts2 READ Accounts2 WRITE SetAccounts2)
    Q_PROPERTY(CellLookDefs::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoHeight READ AutoHeight WRITE SetAutoHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString CaptionWithVariables READ CaptionWithVariables STORED false)
    Q_PROPERTY(bool ChangeSign READ ChangeSign WRITE SetChangeSign)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    // the font's colour (the class library's font carries it, QFont does not)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Executed READ Executed STORED false)
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(int ExpandedInt READ ExpandedInt WRITE SetExpandedInt)
    Q_PROPERTY(BalanceRowDefs::TRowType ExpandedFrom READ ExpandedFrom WRITE SetExpandedFrom)
    Q_PROPERTY(bool Folded READ Folded WRITE SetFolded)
    Q_PROPERTY(int FoldedUp READ FoldedUp WRITE SetFoldedUp)
    Q_PROPERTY(bool NotSummed READ NotSummed WRITE SetNotSummed)
    Q_PROPERTY(QString PanelName READ PanelName WRITE SetPanelName)
    Q_PROPERTY(BalanceRowDefs::TRowType OrgPanelType READ OrgPanelType WRITE SetOrgPanelType)
    Q_PROPERTY(int PanelLevel READ PanelLevel WRITE SetPanelLevel)
    Q_PROPERTY(int PanelShowOn READ PanelShowOn WRITE SetPanelShowOnInt)
    Q_PROPERTY(QString ReferencePanel READ ReferencePanel WRITE SetReferencePanel)
    Q_PROPERTY(int ResultColumn READ ResultColumn WRITE SetResultColumnInt)
    Q_PROPERTY(int ObjectID READ GetObjectID WRITE SetObjectID)
    Q_PROPERTY(bool SumSameLevel READ SumSameLevel WRITE SetSumSameLevel)
    Q_PROPERTY(bool SumDown READ SumDown WRITE SetSumDown)
    Q_PROPERTY(int TheRow READ TheRow WRITE SetTheRow STORED false)
    Q_PROPERTY(int UseDataField READ UseDataField WRITE SetUseDataField)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
    // The grid is the owner in the class library's sense (rows, variables, events); it does
    // not own the object through Qt: the grid's row slot or the creator does.
    explicit TRowObject(TBalanceGrid *Grid = nullptr);
    // Emits the grid's OnPanelNameChanged (name -> empty) unless the grid is going away.
    ~TRowObject() override;

    TBalanceGrid *Grid() const { return fGrid; }
    // The grid learns the row's id (its highest id is raised).
    void SetGrid(TBalanceGrid *Grid);
    // Set while a stream reads the object: setters then only store (PanelShowOn reads the
    // stored Accounts again with its sign).
    bool Reading = false;

    TRowType PanelType() const { return fPanelType; }
    void SetPanelType(TRowType value);
    QString Accounts() const { return fAccounts; }
    // Parses the text into AccountList (not for ptCalc); a text that does not parse stays
    // stored with an empty list and a warning in the trace.
    void SetAccounts(const QString &value);
    // The ranges, read only: they change with the text (SetAccounts) or through the row's
    // own writers below, each a change of the row.
    const TAccountList &AccountList() const { return *fAccountList; }
    // Takes the range holding the account out of the list and writes the text from what is
    // left (a report stores the text); false, and nothing changed, when no range holds it.
    bool DeleteAccount(int Company, int Account);
    QString Accounts2() const { return fAccounts2; }
    void SetAccounts2(const QString &value);
    CellLookDefs::TAlignment Alignment() const { return fAlignment; }
    // A value outside the enumeration becomes taLeftJustify (a report file takes no other).
    void SetAlignment(CellLookDefs::TAlignment value);
    bool AutoHeight() const { return fAutoHeight; }
    void SetAutoHeight(bool value);
    QString Caption() const { return fCaption; }
    // Also sets Height from the caption's lines.
    void SetCaption(const QString &value);
    // The caption with every {name} replaced through the grid's variables.
    QString CaptionWithVariables() const;
    bool ChangeSign() const { return fChangeSign; }
    void SetChangeSign(bool value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    const QFont &Font() const { return fFont; }
    // Also sets Height.
    void SetFont(const QFont &value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    int Height() const { return fHeight; }
    // Pixels, bounded to 0..MaxHeight: a report file takes no negative height.
    static constexpr int MaxHeight = 10000;
    void SetHeight(int value);
    // The row's values are current (computed since the row last changed). Only a change
    // makes it so: the calculation, or what puts a report's flags back.
    bool Executed() const { return fExecuted; }
    void SetExecuted(const TBalanceChange &Change, bool value);
    bool Expanded() const { return fExpandedInt != 0; }
    void SetExpanded(bool value) { SetExpandedInt(value ? 1 : 0); }
    int ExpandedInt() const { return fExpandedInt; }
    // The stored mode of the expansion (0 none, 1 single rows, 2 group-account rows); setting
    // it changes no rows, ExpandRow does.
    void SetExpandedInt(int value);
    // Expands the row into generated rows (1 single rows, 2 group-account rows), refreshes
    // them (3) or collapses them (0), one undo snapshot first; without a grid, or while the
    // grid reads a report, it only stores the mode. See the row-expansion block below.
    void ExpandRow(int Mode);
    TRowType ExpandedFrom() const { return fExpandedFrom; }
    // A value outside the row kinds becomes ptSpace, as in SetPanelType.
    void SetExpandedFrom(TRowType value);
    bool Folded() const { return fFolded; }
    // Hides or shows the rows that belong to this row; see the row-expansion block below.
    void SetFolded(bool value);
    int FoldedUp() const { return fFoldedUp; }
    void SetFoldedUp(int value);
    bool NotSummed() const { return fNotSummed; }
    // A formula row left out of the sums is left out of the formula and difference columns
    // too: its own values are not current then.
    void SetNotSummed(bool value);
    QString PanelName() const { return fPanelName; }
    // Trimmed, braces turned into round brackets, and stored (also a name another row has:
    // a report is read as it was written). Renames the references and formulas of the other
    // rows.
    void SetPanelName(const QString &value);
    // Renaming by the user: a name another row has is refused; the answer is the refusal's
    // German message naming the name (empty: renamed, or the name was already its own).
    QString Rename(const QString &Name);
    bool HasPanelName() const { return !fPanelName.isEmpty(); }
    TRowType OrgPanelType() const { return fOrgPanelType; }
    void SetOrgPanelType(TRowType value);
    int PanelLevel() const { return fPanelLevel; }
    void SetPanelLevel(int value);
    TEvaluationType PanelShowOn() const { return fPanelShowOn; }
    // Also the sign rule of every range, and Accounts rewritten from the ranges, so that the
    // text a report stores gives the same ranges again. While reading: the default sign of
    // the ranges the stored text writes without one (the text is read again with it).
    void SetPanelShowOn(TEvaluationType value);
    QString ReferencePanel() const { return fReferencePanel; }
    void SetReferencePanel(const QString &value);
    TPanelColumn ResultColumn() const { return fResultColumn; }
    void SetResultColumn(TPanelColumn value);
    // A stored 0 is replaced by the grid's NextRowID (kept).
    int GetObjectID();
    int StoredObjectID() const { return fObjectID; }
    void SetObjectID(int value);
    bool SumSameLevel() const { return fSumSameLevel; }
    void SetSumSameLevel(bool value);
    bool SumDown() const { return fSumDown; }
    void SetSumDown(bool value);
    int TheRow() const { return fTheRow; }
    void SetTheRow(int value) { fTheRow = value; }
    int UseDataField() const { return fUseDataField; }
    void SetUseDataField(int value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool value);

    // Copies the settings a row copy takes (not the name, id, expansion, folding, row).
    void Assign(const TRowObject &Source);
    // atAlways: Value; atNegative: Value below 0; atPositive: Value above 0; else 0.
    double ApplyShowOn(double Value) const;
    // Another row (0..RowCount-1, not TheRow) with exactly this name; -1 when none or empty.
    int FindRowByPanelName(const QString &Name) const;
    // The row 1..RowCount-1 of Grid whose row object has that ObjectID; -1 when none.
    static int FindRowByObjectID(TBalanceGrid *Grid, int ID);
    // Every row's ObjectID to its row as FindRowByObjectID finds it (the first of an ID), in one
    // walk: for a walk over the rows that looks each row's reference up.
    static QHash<int, int> RowsByObjectID(const TBalanceGrid &Grid);
    TColor GetHeaderColor() const;
    // Merges List into the account list and rewrites Accounts from it.
    void MergeAccountList(const TAccountList *List);

    // ---- row expansion, collapse and folding (uBalancePanelExpand.cpp) ----------------------
    // The row next to this one on the SumDown side (below when set) is a generated row.
    bool HasExpandedRows();
    // Whether the group-account expansion (mode 2) has a group for an account row: false
    // when no general-ledger account of its ranges has a group account kept (the expansion
    // then adds nothing). Other kinds have no groups to miss: true.
    bool HasGroupAccounts() const;
    // Deletes the generated rows on the SumDown side and gives the row back its kind
    // (OrgPanelType).
    void Collapse();
    // Walks the generated rows on the SumDown side: a row whose key (company and first
    // account of its first range; 9999/123456789 for an empty list) Results lacks is
    // deleted, otherwise that result is taken out of Results.
    void SyncExpandedRows(TResultList &Results);
    // Opens the editor dialog of the row's kind through the installed hook (modal, at the
    // screen point): 0 saved, 1 saved and next row, 2 saved and previous row, 3 cancelled
    // (also without a hook); 4 and a beep for a page break or blank row. A row that is drawn
    // afterwards is no longer marked hidden by a fold.
    int EditDialog(const QPoint &ScreenPoint);

private:
    // The results a row of kind K expands into, sorted descending; the value filter and
    // the rows belong to ExpandRow.
    void collectExpansionResults(TRowType K, int Mode, TResultList &Results) const;
    // Probe: a copy of the expansion's template row that takes the result's one range where
    // a column is asked; Cells: the values the row's own cells give without asking.
    bool passesSingleLineFilter(TRowObject &Probe, const TResultListItem &Result,
                                const TSingleLineCells &Cells) const;
    void sortGeneratedRows(int First, int Count);

    // What a setter changes: the row's look only, what the row reads (its own values stale
    // too), or what others read of it (its name, level, id, whether it is summed).
    enum class TRowChange { Look, Own, Read };
    // The one path of every stored setter (see the .cpp); false when refused.
    template <typename Write> bool change(TRowChange Kind, Write &&write);
    // change(Kind) of one field: nothing when equal.
    template <typename T> void setField(TRowChange Kind, T &field, const T &value);
    bool isLoading() const;
    // Parses Accounts into the list with PanelShowOn as the default sign; on a parse error
    // the list is empty and the error's text is returned.
    QString buildAccountList();
    // The height of a row of that font and caption (its lines).
    static int heightFor(const QFont &Font, const QString &Caption);
    void SetPanelShowOnInt(int value) { SetPanelShowOn(TEvaluationType(value & 3)); }
    void SetResultColumnInt(int value);

    TBalanceGrid *fGrid = nullptr;
    TRowType fPanelType = BalanceRowDefs::ptSpace;
    QString fAccounts;
    std::unique_ptr<TAccountList> fAccountList;
    QString fAccounts2;
    CellLookDefs::TAlignment fAlignment = CellLookDefs::taLeftJustify;
    bool fAutoHeight = true;
    QString fCaption;
    bool fChangeSign = false;
    TColor fColor = clWhite;
    QFont fFont;
    TColor fFontColor = clBlack;
    int fHeight = 20;
    bool fExecuted = false;
    int fExpandedInt = 0;
    TRowType fExpandedFrom = BalanceRowDefs::ptSpace;
    bool fFolded = false;
    int fFoldedUp = -1;
    bool fNotSummed = false;
    QString fPanelName;
    TRowType fOrgPanelType = BalanceRowDefs::ptSpace;
    int fPanelLevel = 0;
    TEvaluationType fPanelShowOn = atAlways;
    QString fReferencePanel;
    TPanelColumn fResultColumn = pcRight;
    int fObjectID = 0;
    bool fSumSameLevel = false;
    bool fSumDown = false;
    int fTheRow = -1;
    int fUseDataField = 0;
    bool fVisible = true;
};

// The message a row or column name another row (column) already has is refused with.
QString DuplicateNameMessage(const QString &Name);
