#pragma once

// The column objects of the balance grid. Every column from 1 on carries one in its header
// slot; it decides what the column's cells hold for each row (GetValue), which single
// results a row expands into (GetData), which parameters its heading offers (FillParams)
// and which of its settings the report stream stores: its Qt properties with STORED true,
// in declaration order, those of base classes first (foundation/uPropertyStream).
//
// Every setter runs through TColObject::Change (compare, assign, clear Executed, mark the
// grid changed), so a stream read, an editor and the property list all leave the column
// marked as not current.
//
// The query-backed GetValue and GetData of the balance, plan and value-line columns read
// the database through the balance queries (uSarveloVarG); they are implemented in
// uBalancePanelDataColumns.cpp. The rest of this unit holds everything of those kinds that
// needs no query (headings, date texts, parameters, branch lists, factor rules, the
// value-line code choice).
//
// Painting and in-place editing live with the grid's view; the pure pieces they need
// (the percent bar's scale, the manual cell's input rule) are here.

#include "balancepanel/uBalancePanel.h"
#include "masterdata/uBalancePanelDefs.h"
#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class TPropertyList;
class TStringWithParams;
class TKSTList;
class TKontenList;

// ---- the base ---------------------------------------------------------------------------

class TColObject : public TColObjectBase
{
    Q_OBJECT
    Q_PROPERTY(bool AutoBuild READ AutoBuild WRITE SetAutoBuild STORED true)
    Q_PROPERTY(QString Accounts READ Accounts WRITE SetAccounts STORED true)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption STORED true)
    Q_PROPERTY(QString ColumnName READ ColumnName WRITE SetColumnName STORED true)
    Q_PROPERTY(bool ChangeSign READ ChangeSign WRITE SetChangeSign STORED true)
    Q_PROPERTY(int DefaultWidth READ DefaultWidth WRITE SetDefaultWidth STORED true)
    Q_PROPERTY(QString DateFromStr READ DateFromStr WRITE SetDateFromStr STORED true)
    Q_PROPERTY(QString DateToStr READ DateToStr WRITE SetDateToStr STORED true)
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID STORED true)
    Q_PROPERTY(int TheCol READ TheCol WRITE SetTheCol STORED false)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible STORED true)
    Q_PROPERTY(bool SumsValid READ SumsValid STORED false)
    Q_PROPERTY(bool CalcValid READ CalcValid STORED false)
    Q_PROPERTY(bool DataColumn READ DataColumn STORED false)
    Q_PROPERTY(QString Headline READ Headline STORED false)
    Q_PROPERTY(bool Executed READ Executed STORED false)
    Q_PROPERTY(int Digits READ Digits WRITE SetDigits STORED true)
    Q_PROPERTY(bool ShowInChart READ ShowInChart WRITE SetShowInChart STORED true)

public:
    // The owner is the grid (nullptr outside one); ColumnNumber the column the object
    // stands in. Column objects carry no component name: two made within one millisecond
    // would collide, and names are not streamed.
    Q_INVOKABLE explicit TColObject(TBalanceGrid *Grid, int ColumnNumber = -1);
    // Emits the grid's OnColumnNameChanged (name -> empty) unless the grid is going away.
    ~TColObject() override;

    TColObject *ColObject() override { return this; }

    bool AutoBuild() const { return fAutoBuild; }
    void SetAutoBuild(bool value) { Change(fAutoBuild, value); }
    QString Accounts() const { return fAccounts; }
    // A changed text is parsed into AccountList (default sign atAlways); a text the account
    // list cannot read raises its error and changes nothing.
    void SetAccounts(const QString &Text);
    const TAccountList &AccountList() const { return *fAccountList; }
    QString Caption() const { return fCaption; }
    // A changed caption is first told to every column of the grid (ColumnRenamed, this one
    // included): difference columns name their operands by caption.
    void SetCaption(const QString &Text);
    QString ColumnName() const { return fColumnName; }
    // Trimmed, braces turned into parentheses, and stored (also a name another column
    // carries: a report is read as it was written); a new name is written into the formulas
    // ("{old}" -> "{new}") and the percent references of the grid.
    void SetColumnName(const QString &Text);
    // Renaming by the user: a name another column carries is refused; the answer is the
    // refusal's German message naming the name (DuplicateNameMessage; empty: renamed, or the
    // name was already its own).
    QString Rename(const QString &Name);
    bool ChangeSign() const { return fChangeSign; }
    void SetChangeSign(bool value) { Change(fChangeSign, value); }
    int DefaultWidth() const { return fDefaultWidth; }
    void SetDefaultWidth(int value) { Change(fDefaultWidth, value); }
    virtual QString DateFromStr() const { return fDateFromStr; }
    void SetDateFromStr(const QString &value) { Change(fDateFromStr, value); }
    virtual QString DateToStr() const { return fDateToStr; }
    void SetDateToStr(const QString &value) { Change(fDateToStr, value); }
    // Assigned on first read: 100000001 while the grid loads, else one above the largest
    // number of the grid's columns (at least 100000000).
    int ObjectID();
    void SetObjectID(int value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { Change(fVisible, value); }
    // The column's values are current (computed since it last changed). Only a change makes
    // it so: the calculation, or what puts a report's flags back.
    bool Executed() const { return fExecuted; }
    void SetExecuted(const TBalanceChange &Change, bool value);
    // Rounding step: 2 - Digits decimal places.
    int Digits() const { return fDigits; }
    void SetDigits(int value) { Change(fDigits, value); }
    bool ShowInChart() const { return fShowInChart; }
    void SetShowInChart(bool value) { Change(fShowInChart, value); }

    // The entries the column offers to the report's property expressions (owned); their
    // expressions are part of the report: written in a change of the sheet (a report read).
    const TPropertyList &PropertyList() const { return *fPropertyList; }
    TPropertyList &PropertyList(const TBalanceChange &Change);

    // ---- the protocol of the column kinds ----------------------------------------------
    // Empty when the column is ready for the calculation.
    virtual void GetErrorText(QString &Text) const;
    virtual bool SumsValid() const { return false; }
    virtual bool CalcValid() const { return false; }
    virtual bool DataColumn() const { return false; }
    // The text the grid writes into the header cell.
    QString Headline() const override { return fCaption; }
    // The caption with the column's parameters and the grid's variables filled in.
    QString GetCaptionWithVariables() const;
    // Whether the column keeps the single accounts of a row's query in the cell's result list
    // (TBalanceGrid::KeptResultList): the calculation gives the cell one
    // (TBalanceGrid::CellResultList, a write of its run) and asks GetKeptValue.
    virtual bool KeepsCellResults() const { return false; }
    // The display text of the column's cell in Row; kinds that compute nothing for a row
    // leave Text as it is. Empty in the base.
    virtual void GetValue(TRowObject *Row, QString &Text);
    // GetValue, the single accounts of the row's query into Kept besides (the kinds that keep
    // them); the base asks GetValue and leaves Kept as it is.
    virtual void GetKeptValue(TRowObject *Row, QString &Text, TResultList &Kept);
    // One result per single account, cost object or value line of Row's value; false when
    // the row gives no single results (always in the base).
    virtual bool GetData(TRowObject *Row, TResultList &Results);
    virtual void ColumnRenamed(const QString &OldCaption, const QString &NewCaption);
    // Clears the parameters; kinds add theirs after calling it.
    virtual void FillParams(TStringWithParams &Params) const;
    // Copies the base settings; kinds copy their own first when Source is of their class.
    // A copy never carries the source's name and is not current.
    virtual void Assign(const TColObject &Source);

    // Another column (0 .. ColCount-1, not this one) with exactly that ColumnName; -1 for
    // an empty name or none.
    int IndexOfColumnName(const QString &Name) const;
    // A stored period as an absolute YYYYPP: absolute ones (year >= 1900) as they are, and
    // all while the grid writes a stream; otherwise an offset in periods from the grid's
    // BasisPeriode (15 periods a year when it names a closing period).
    int ResolvePeriod(int Period) const;
    // Set by a stream writer while it writes the object: periods then read as stored.
    bool Writing() const { return fWriting; }
    void SetWriting(bool value) { fWriting = value; }
    // "%.2n" when Digits is below 2, else "%.0n".
    QString GetFormatString() const;
    // Value rounded to the column's step, then formatted.
    QString FormatRounded(double Value) const;

    // ---- in-place editing (uBalancePanelCellEdit.cpp) ------------------------------------
    // The grid's cell editor over the cell (Col, Row), with the row's font when UseRowFont;
    // true and Text changed when the user accepted the text. False without a cell editor.
    virtual bool InplaceEdit(int Col, int Row, QString &Text, bool UseRowFont);
    // Edits one cell in place; the base edits the value of a manual row. True when the cell
    // took a new text.
    virtual bool EditCell(int Col, int Row);
    // As InplaceEdit, in a 200 x 200 pixel editor beside the cell, without the row's font.
    virtual bool EditText(int Col, int Row, QString &Text);

protected:
    // The one setter body: a changed value is stored (changeColumn). True when it changed.
    template <typename T, typename V> bool Change(T &field, const V &value)
    {
        if (field == value)
            return false;
        return changeColumn([&] { field = value; });
    }
    // The one path of every stored setter: in a grid a change scope of the grid (refused while
    // its calculation runs: false), what reads the column noted before the write (with its
    // name and place as they were) and after it, the undo snapshot before the write; the
    // column is no longer current.
    bool changeColumn(const std::function<void()> &Write);
    // Replaces the property list by an empty one of that owner type.
    void ResetPropertyList(const QString &OwnerType);
    // The grid is reading a report (or building one).
    bool GridLoading() const;
    // Calls Fn for every column object of the grid, columns 1 .. ColCount-1, without
    // collecting them first: a caption set on each new column of a wide sheet visits them all.
    template <typename Fn> void ForEachGridColumn(Fn &&fn) const;

    bool fAutoBuild = false;
    QString fAccounts;
    std::unique_ptr<TAccountList> fAccountList;
    QString fCaption;
    QString fColumnName;
    bool fChangeSign = false;
    int fDefaultWidth = 0;
    QString fDateFromStr;
    QString fDateToStr;
    int fObjectID = 0;
    bool fWriting = false;
    bool fVisible = true;
    bool fExecuted = false;
    int fDigits = 0;
    bool fShowInChart = true;
    std::unique_ptr<TPropertyList> fPropertyList;
};

// ---- columns without data ------------------------------------------------------------------

// The rows' captions ("Bezeichnung").
class TColObjHeadline : public TColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TColObjHeadline(TBalanceGrid *Grid, int ColumnNumber = -1);
    void GetValue(TRowObject *Row, QString &Text) override;
    // The row's caption in place, in the row's font.
    bool EditCell(int Col, int Row) override;
};

// A vertical separator line.
class TColObjLine : public TColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TColObjLine(TBalanceGrid *Grid, int ColumnNumber = -1);
};

// A page break between columns: not printed itself, no property entries.
class TColObjFF : public TColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TColObjFF(TBalanceGrid *Grid, int ColumnNumber = -1);
};

// Arithmetic of two columns named by their captions ("Differenz").
class TColObjCalc : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Column1 READ Column1 WRITE SetColumn1 STORED true)
    Q_PROPERTY(QString Column2 READ Column2 WRITE SetColumn2 STORED true)
    Q_PROPERTY(int OP READ OP WRITE SetOP STORED true)
    Q_PROPERTY(int ColumnIndex1 READ ColumnIndex1 STORED false)
    Q_PROPERTY(int ColumnIndex2 READ ColumnIndex2 STORED false)
public:
    Q_INVOKABLE explicit TColObjCalc(TBalanceGrid *Grid, int ColumnNumber = -1);
    QString Column1() const { return fColumn1; }
    void SetColumn1(const QString &value);
    QString Column2() const { return fColumn2; }
    void SetColumn2(const QString &value);
    // 0 "-", 1 "+", 2 "*", 3 "/", 4 "%".
    int OP() const { return fOP; }
    void SetOP(int value) { Change(fOP, value); }
    // The grid column of the operand: the cached one while it still carries the caption,
    // else the first column with sums (or a manual, difference or formula column) of that
    // caption; -1 when none.
    int ColumnIndex1() const { return OperandColumn(fColumn1, fColumnIndex1); }
    int ColumnIndex2() const { return OperandColumn(fColumn2, fColumnIndex2); }
    // Forgets the cached operand columns (after the editor closed).
    void ResetColumnIndexes();

    bool SumsValid() const override { return true; }
    bool CalcValid() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override;
    void ColumnRenamed(const QString &OldCaption, const QString &NewCaption) override;
    void Assign(const TColObject &Source) override;

private:
    int OperandColumn(const QString &Caption, int &Cache) const;

    QString fColumn1;
    QString fColumn2;
    int fOP = 0;
    // operand caches, re-validated against the captions on every read
    mutable int fColumnIndex1 = -1;
    mutable int fColumnIndex2 = -1;
};

// The text of a difference cell: V1 OP V2 formatted with Format; OP 4 is V1 in per cent of
// V2 (100 % for a zero divisor, 0 % when both are zero). Empty for a division by zero, a
// result that is no finite number and an unknown OP.
QString CalcColumnText(int OP, double V1, double V2, const QString &Format);

// A formula over other columns ("{ColumnName}") and the grid's variables; the grid's
// calculation evaluates it.
class TColObjCalc2 : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(bool SumsValid READ SumsValid WRITE SetSumsValid STORED true)
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression STORED true)
public:
    Q_INVOKABLE explicit TColObjCalc2(TBalanceGrid *Grid, int ColumnNumber = -1);
    // True: sum rows add the column's values; false: sum rows evaluate the formula too.
    bool SumsValid() const override { return fSumsValid; }
    void SetSumsValid(bool value) { Change(fSumsValid, value); }
    QString Expression() const { return fExpression; }
    void SetExpression(const QString &value) { Change(fExpression, value); }
    bool CalcValid() const override { return true; }
    // Every "{Old}" of the formula turned into "{New}"; nothing for an empty old name.
    void RenameReference(const QString &Old, const QString &New);
    void Assign(const TColObject &Source) override;

private:
    bool fSumsValid = true;
    QString fExpression;
};

// A row's value in per cent of a reference row's value ("Prozent"). Each cell names its
// reference row by the row's ObjectID in the cell's BarGroup.
class TColObjPercent : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Column READ Column WRITE SetColumn STORED true)
    Q_PROPERTY(int ColumnIndex READ ColumnIndex STORED false)
    Q_PROPERTY(int RowID READ RowID WRITE SetRowID STORED true)
    Q_PROPERTY(bool ShowBar READ ShowBar WRITE SetShowBar STORED true)
public:
    Q_INVOKABLE explicit TColObjPercent(TBalanceGrid *Grid, int ColumnNumber = -1);
    // The ColumnName of the column whose values are related.
    QString Column() const { return fColumn; }
    void SetColumn(const QString &value);
    // The grid column of Column: the cached one while it still carries the name and has
    // sums, else the first such column; -1 when none.
    int ColumnIndex() const;
    int RowID() const { return fRowID; }
    void SetRowID(int value) { Change(fRowID, value); }
    bool ShowBar() const { return fShowBar; }
    void SetShowBar(bool value) { Change(fShowBar, value); }

    bool CalcValid() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override;
    // GetValue's text for grid row Row, whose reference row (the row of its bar group's
    // ObjectID, -1 when none) the caller has found.
    QString PercentText(int Row, int ReferenceRow) const;
    void ColumnRenamed(const QString &OldCaption, const QString &NewCaption) override;
    void Assign(const TColObject &Source) override;

private:
    QString fColumn;
    mutable int fColumnIndex = -1;
    int fRowID = -1;
    bool fShowBar = false;
};

// The scale of the percent bars of one bar group: Lo -100 when a value is negative, else
// 0; Hi 100 when a value is positive, else 0; Hi 100 when both are equal.
struct TBarRange
{
    double Lo = 0;
    double Hi = 100;
};
TBarRange GetBarRange(const QList<double> &Values);
// Where a bar of Value lies in a box of Width pixels: the zero line Zero and the bar's
// extent From..To (From <= To), all counted from the box's left edge. Positive values grow
// from the zero line to the left.
struct TBarExtent
{
    int Zero = 0;
    int From = 0;
    int To = 0;
};
TBarExtent GetBarExtent(const TBarRange &Range, int Width, double Value);

// Values typed into the cells.
class TColObjManual : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(bool SumsValid READ SumsValid WRITE SetSumsValid STORED true)
public:
    Q_INVOKABLE explicit TColObjManual(TBalanceGrid *Grid, int ColumnNumber = -1);
    bool SumsValid() const override { return fSumsValid; }
    void SetSumsValid(bool value) { Change(fSumsValid, value); }
    bool CalcValid() const override { return fSumsValid; }
    // Stores a typed text into a cell: a number (a trailing "%" shows it as a percentage)
    // becomes the cell's value and its formatted text; any other text stays as typed
    // without a value.
    void StoreCellInput(int Col, int Row, const QString &Text);
    void Assign(const TColObject &Source) override;
    // Any cell of the column: a number or a percentage (StoreCellInput).
    bool EditCell(int Col, int Row) override;

private:
    bool fSumsValid = false;
};

// What a typed manual cell becomes: the value (NaN for no number) and the cell's text.
struct TManualInput
{
    double Value = 0;
    bool HasValue = false;
    QString Text;
};
TManualInput ParseManualInput(const QString &Text);
// The refusal of a number typed or pasted into the column beyond what an amount may be
// (AmountInRange): "Spalte „Plan“: Der Betrag ist zu groß, ..." ("Wert" without a caption).
QString ColumnAmountRangeMessage(const TColObject *Column);

// ---- columns over periods ------------------------------------------------------------------

// The factor of a data column: 0 is never stored (1.0 instead), so a division by zero
// cannot occur.
struct TColumnFactor
{
    double Factor = 1.0;
    bool Divide = false;
    // The value with the factor applied.
    double Apply(double Value) const;
};

// The period and company range of the balance, plan and value-line columns: their heading,
// date texts and caption parameters. Not registered: only its kinds are streamed.
class TColObjPeriodRange : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(int PeriodFrom READ PeriodFrom WRITE SetPeriodFrom STORED true)
    Q_PROPERTY(int PeriodTo READ PeriodTo WRITE SetPeriodTo STORED true)
    Q_PROPERTY(int PeriodFromRaw READ PeriodFromRaw STORED false)
    Q_PROPERTY(int PeriodToRaw READ PeriodToRaw STORED false)
    Q_PROPERTY(int CompanyFrom READ CompanyFrom WRITE SetCompanyFrom STORED true)
    Q_PROPERTY(int CompanyTo READ CompanyTo WRITE SetCompanyTo STORED true)
public:
    // Read through ResolvePeriod, written as stored.
    int PeriodFrom() const { return ResolvePeriod(fPeriodFrom); }
    void SetPeriodFrom(int value) { Change(fPeriodFrom, value); }
    int PeriodTo() const { return ResolvePeriod(fPeriodTo); }
    void SetPeriodTo(int value) { Change(fPeriodTo, value); }
    int PeriodFromRaw() const { return fPeriodFrom; }
    int PeriodToRaw() const { return fPeriodTo; }
    int CompanyFrom() const { return fCompanyFrom; }
    void SetCompanyFrom(int value) { Change(fCompanyFrom, value); }
    int CompanyTo() const { return fCompanyTo; }
    void SetCompanyTo(int value) { Change(fCompanyTo, value); }

    bool SumsValid() const override { return true; }
    bool CalcValid() const override { return true; }
    bool DataColumn() const override { return true; }
    // Caption + "  [%d/%d - %d/%d; Firma %d]" or "... Firmen %d - %d]".
    QString Headline() const override;
    // The first and the last day of PeriodFrom's month in the short date format.
    QString DateFromStr() const override;
    QString DateToStr() const override;
    // "vonFirma", "bisFirma", "vonJahr", "bisJahr", "vonPeriode", "bisPeriode".
    void FillParams(TStringWithParams &Params) const override;

protected:
    TColObjPeriodRange(TBalanceGrid *Grid, int ColumnNumber);
    // Copies the stored periods and the companies.
    void AssignRange(const TColObjPeriodRange &Source);
    // The property entries of the balance and plan columns.
    void AddCompanyPeriodEntries(const QString &OwnerType);

    int fPeriodFrom = 0;
    int fPeriodTo = 0;
    int fCompanyFrom = 0;
    int fCompanyTo = 999;
};

// The date texts of a period column: the first and last day of Period's month in the short
// date format; a period that is no month (13 to 15) gives the zero date's text, and a
// failing format "+0m".
QString PeriodDateFromStr(int Period);
QString PeriodDateToStr(int Period);

// Actual balances of an account range over a period and company range ("Wert").
class TColObjRange : public TColObjPeriodRange
{
    Q_OBJECT
    Q_PROPERTY(int UseDataField READ UseDataField WRITE SetUseDataField STORED true)
    Q_PROPERTY(QString Filialen READ Filialen WRITE SetFilialen STORED true)
    Q_PROPERTY(bool UseVortrag READ UseVortrag WRITE SetUseVortrag STORED true)
    Q_PROPERTY(bool UseLastPeri READ UseLastPeri WRITE SetUseLastPeri STORED true)
    Q_PROPERTY(bool Divide READ Divide WRITE SetDivide STORED true)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor STORED true)
public:
    Q_INVOKABLE explicit TColObjRange(TBalanceGrid *Grid, int ColumnNumber = -1);
    // 0 balances ("Salden"), 1 quantity and goods value ("Menge/Warenwert").
    int UseDataField() const { return fUseDataField; }
    void SetUseDataField(int value) { Change(fUseDataField, value); }
    QString Filialen() const { return fFilialen; }
    // Branch numbers and ranges separated by ";" or ","; empty, or no company with branch
    // logic: all branches. A text that is no such list raises EConvertError with the
    // branch-list message (and changes nothing); while the grid loads it clears the list.
    void SetFilialen(const QString &Text);
    // One entry per branch or range (higher * 65536 + lower).
    const QList<quint32> &Branches() const { return fBranches; }
    bool UseVortrag() const { return fUseVortrag; }
    void SetUseVortrag(bool value) { Change(fUseVortrag, value); }
    bool UseLastPeri() const { return fUseLastPeri; }
    void SetUseLastPeri(bool value) { Change(fUseLastPeri, value); }
    bool Divide() const { return fFactor.Divide; }
    void SetDivide(bool value);
    double Factor() const { return fFactor.Factor; }
    void SetFactor(double value);

    // "Abrechnungsmonat" too in a staff-statistics report.
    void FillParams(TStringWithParams &Params) const override;
    void Assign(const TColObject &Source) override;
    // balance queries (uBalancePanelDataColumns.cpp)
    void GetValue(TRowObject *Row, QString &Text) override;
    bool KeepsCellResults() const override { return true; }
    void GetKeptValue(TRowObject *Row, QString &Text, TResultList &Kept) override;
    bool GetData(TRowObject *Row, TResultList &Results) override;
    // The value of Row's cell for Total, the sum of its balances, as GetValue's text reads:
    // with the factor and the signs, rounded to the column's digits.
    double CellValue(const TRowObject &Row, double Total) const;

private:
    int fUseDataField = 0;
    QString fFilialen;
    QList<quint32> fBranches;
    bool fUseVortrag = false;
    bool fUseLastPeri = false;
    TColumnFactor fFactor;
};

// A balance cell of a row read together with the row's other balance cells
// (QueryRangeCells).
struct TRangeCell
{
    int Col = 0;
    TColObjRange *Column = nullptr;
    TResultList *Results = nullptr; // the cell's result list
    bool Read = false;              // false: the column's GetValue is to ask
    double Value = 0;               // as GetValue's text reads
};
// Column is a balance column of its own kind (none derived from it) and Row a row whose
// balances it reads: its cell can be read with the row's other such cells.
TColObjRange *RangeColumnReadWithRow(TColObject *Column, const TRowObject &Row);
// The balance cells of a sheet's rows read before the rows take them: the rows of each
// branch list with one statement (uSarveloVarG::TIstSheet). Rows of group accounts stay on
// their own statements.
class TRangeSheets
{
public:
    TRangeSheets();
    ~TRangeSheets();
    TRangeSheets(const TRangeSheets &) = delete;
    TRangeSheets &operator=(const TRangeSheets &) = delete;

    // Row's cells (as QueryRangeCells takes them) are to be read with the sheet.
    void Add(const TRowObject &Row, const std::vector<TRangeCell> &Cells);
    // Runs the statement of each branch list that two rows or more read; Poll as
    // uSarveloVarG::TIstSheet::Read. A statement that cannot serve leaves its rows to their own.
    void Read(const std::function<void()> &Poll);

private:
    friend void QueryRangeCells(TRowObject &Row, std::vector<TRangeCell> &Cells,
                                const TRangeSheets *Sheets);
    struct TSheet;
    // The sheet read for Row's cells of Branches, or nullptr.
    const TSheet *sheetOf(const TRowObject &Row, const QList<quint32> &Branches) const;
    std::vector<TSheet> fSheets;
};

// Reads the cells of Row: the columns of one branch list from the sheet's statement when
// Sheets read one for the row, else from one statement of the row
// (uSarveloVarG::GetIstDataColumns), values and result lists as each column's GetValue gives
// them; the cells of a statement that failed are left unread, nothing reported.
void QueryRangeCells(TRowObject &Row, std::vector<TRangeCell> &Cells,
                     const TRangeSheets *Sheets = nullptr);

// The branch list of a text (see TColObjRange::SetFilialen); raises EConvertError with the
// branch-list message for a token that is no branch number (0 to 65535) or range of them.
QList<quint32> ParseBranchList(const QString &Text);
// "Der Filialstring ist nicht korrekt formatiert!"
QString BranchListMessage();
// A company of the company list (GetCompanies) uses branch logic; false without a list.
bool AnyCompanyUsesBranches();
// The settlement month of the staff statistics ("Abrechnungsmonat" of a balance column in a
// staff-statistics report); the zero date until the staff statistics set it.
TDateTime StaffStatisticsMonth();
void SetStaffStatisticsMonth(TDateTime Month);

// Plan balances of a named plan ("Budget").
class TColObjPlan : public TColObjPeriodRange
{
    Q_OBJECT
    Q_PROPERTY(QString Planname READ Planname WRITE SetPlanname STORED true)
public:
    Q_INVOKABLE explicit TColObjPlan(TBalanceGrid *Grid, int ColumnNumber = -1);
    QString Planname() const { return fPlanname; }
    void SetPlanname(const QString &value) { Change(fPlanname, value); }
    // "Planname" too.
    void FillParams(TStringWithParams &Params) const override;
    void Assign(const TColObject &Source) override;
    // balance queries (uBalancePanelDataColumns.cpp)
    void GetValue(TRowObject *Row, QString &Text) override;
    bool KeepsCellResults() const override { return true; }
    void GetKeptValue(TRowObject *Row, QString &Text, TResultList &Kept) override;
    bool GetData(TRowObject *Row, TResultList &Results) override;

private:
    QString fPlanname;
};

// The debit/credit selection of a date-range column's data source.
namespace BalanceColumnDefs {
Q_NAMESPACE
enum TValType { vtAll, vtDebit, vtCredit };
Q_ENUM_NS(TValType)
} // namespace BalanceColumnDefs

// A date range (offset texts in DateFromStr and DateToStr) over a data source that a
// concrete kind supplies; this one gives no results, so its value is zero.
class TColObjGenericRange : public TColObject
{
    Q_OBJECT
    Q_PROPERTY(double DateFrom READ DateFrom WRITE SetDateFrom STORED true)
    Q_PROPERTY(double DateTo READ DateTo WRITE SetDateTo STORED true)
    Q_PROPERTY(bool Divide READ Divide WRITE SetDivide STORED true)
    Q_PROPERTY(bool WithCarryOver READ WithCarryOver WRITE SetWithCarryOver STORED true)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor STORED true)
    Q_PROPERTY(bool GetDelta READ GetDelta WRITE SetGetDelta STORED true)
    Q_PROPERTY(QString Company READ Company WRITE SetCompany STORED true)
    Q_PROPERTY(BalanceColumnDefs::TValType ValType READ ValType WRITE SetValType STORED true)
public:
    Q_INVOKABLE explicit TColObjGenericRange(TBalanceGrid *Grid, int ColumnNumber = -1);
    // The dates of the offset texts against the grid's BaseDate (start and end of month);
    // the write sides keep a value no read side uses.
    double DateFrom() const;
    void SetDateFrom(double value) { Change(fDateFrom, value); }
    double DateTo() const;
    void SetDateTo(double value) { Change(fDateTo, value); }
    bool Divide() const { return fFactor.Divide; }
    void SetDivide(bool value);
    double Factor() const { return fFactor.Factor; }
    void SetFactor(double value);
    bool WithCarryOver() const { return fWithCarryOver; }
    void SetWithCarryOver(bool value) { Change(fWithCarryOver, value); }
    bool GetDelta() const { return fGetDelta; }
    void SetGetDelta(bool value) { Change(fGetDelta, value); }
    QString Company() const { return fCompany; }
    void SetCompany(const QString &value) { Change(fCompany, value); }
    BalanceColumnDefs::TValType ValType() const { return fValType; }
    // A value outside the enumeration becomes vtAll (a report file takes no other).
    void SetValType(BalanceColumnDefs::TValType value)
    {
        Change(fValType, value >= BalanceColumnDefs::vtAll && value <= BalanceColumnDefs::vtCredit
                             ? value
                             : BalanceColumnDefs::vtAll);
    }

    bool SumsValid() const override { return true; }
    bool CalcValid() const override { return true; }
    bool DataColumn() const override { return true; }
    // Caption + "  [%s - %s]; " with both dates.
    QString Headline() const override;
    // The sum of the results' debit minus credit, filtered by the row's PanelShowOn.
    void GetValue(TRowObject *Row, QString &Text) override;
    // The data source: empties Results for a row (true), false without one.
    bool GetData(TRowObject *Row, TResultList &Results) override;
    // "vonTag", "vonMonat", "vonJahr", "vonDatum" and the same with "bis".
    void FillParams(TStringWithParams &Params) const override;
    void Assign(const TColObject &Source) override;

private:
    double fDateFrom = 0;
    double fDateTo = 0;
    TColumnFactor fFactor;
    bool fWithCarryOver = false;
    bool fGetDelta = false;
    QString fCompany = QStringLiteral("0");
    BalanceColumnDefs::TValType fValType = BalanceColumnDefs::vtAll;
};

// ---- value-line columns --------------------------------------------------------------------

// The value-line kinds (two-letter codes of "Wertzeilenkennung") a selection key chooses:
// Key is WZZuordnung with the row's high byte of UseDataField in place of its last digit;
// amounts (column and row 0 or 2), with Abschluss the closing entries too; else quantities
// (both 1 or 2); else none. A key the tables do not know gives none.
int ValueLineSelectionKey(int WZZuordnung, int RowUseDataField);
QStringList ValueLineCodes(int WZZuordnung, int ColumnUseDataField, int RowUseDataField,
                           bool Abschluss);

// The settings both value-line columns share; the kinds declare the properties themselves,
// in the order their streams keep. Not registered.
class TColObjValueLines : public TColObjPeriodRange
{
    Q_OBJECT
public:
    int WZZuordnung() const { return fWZZuordnung; }
    void SetWZZuordnung(int value) { Change(fWZZuordnung, value); }
    bool Abschluss() const { return fAbschluss; }
    void SetAbschluss(bool value) { Change(fAbschluss, value); }
    bool UseVortrag() const { return fUseVortrag; }
    void SetUseVortrag(bool value) { Change(fUseVortrag, value); }
    // 0 amounts, 1 quantities, 2 amounts and quantities.
    int UseDataField() const { return fUseDataField; }
    void SetUseDataField(int value) { Change(fUseDataField, value); }
    bool Divide() const { return fFactor.Divide; }
    void SetDivide(bool value);
    double Factor() const { return fFactor.Factor; }
    void SetFactor(double value);
    // The codes this column selects for Row (see ValueLineCodes).
    QStringList CodesFor(const TRowObject &Row) const;

    // Copies the shared settings (not KSTFrom/WZFrom and their kin) from a column of the
    // same class, then the base settings.
    void Assign(const TColObject &Source) override;

protected:
    TColObjValueLines(TBalanceGrid *Grid, int ColumnNumber);

    int fWZZuordnung = 0;
    bool fAbschluss = false;
    bool fUseVortrag = false;
    int fUseDataField = 0;
    TColumnFactor fFactor;
};

// Value-line totals restricted to the column's cost objects ("KST").
class TColObjKST : public TColObjValueLines
{
    Q_OBJECT
    Q_PROPERTY(int KSTFrom READ KSTFrom WRITE SetKSTFrom STORED true)
    Q_PROPERTY(int KSTTo READ KSTTo WRITE SetKSTTo STORED true)
    Q_PROPERTY(int Bereiche READ Bereiche WRITE SetBereiche STORED true)
    Q_PROPERTY(int WZZuordnung READ WZZuordnung WRITE SetWZZuordnung STORED true)
    Q_PROPERTY(bool Abschluss READ Abschluss WRITE SetAbschluss STORED true)
    Q_PROPERTY(bool UseVortrag READ UseVortrag WRITE SetUseVortrag STORED true)
    Q_PROPERTY(int UseDataField READ UseDataField WRITE SetUseDataField STORED true)
    Q_PROPERTY(bool Divide READ Divide WRITE SetDivide STORED true)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor STORED true)
    Q_PROPERTY(bool UseIst READ UseIst STORED false)
    Q_PROPERTY(bool UseSoll READ UseSoll STORED false)
    Q_PROPERTY(bool UsePlan READ UsePlan STORED false)
public:
    Q_INVOKABLE explicit TColObjKST(TBalanceGrid *Grid, int ColumnNumber = -1);
    // The range of old streams (only their conversion reads it).
    int KSTFrom() const { return fKSTFrom; }
    void SetKSTFrom(int value) { Change(fKSTFrom, value); }
    int KSTTo() const { return fKSTTo; }
    void SetKSTTo(int value) { Change(fKSTTo, value); }
    // The cost-accounting areas of the old range form (a TKoReBereiche set).
    int Bereiche() const { return fBereiche; }
    void SetBereiche(int value) { Change(fBereiche, value); }
    // The middle digit of WZZuordnung: 0 actual, 1 target, 2 plan.
    bool UseIst() const;
    bool UseSoll() const;
    bool UsePlan() const;
    void Assign(const TColObject &Source) override;
    // balance queries (uBalancePanelDataColumns.cpp)
    void GetValue(TRowObject *Row, QString &Text) override;
    bool GetData(TRowObject *Row, TResultList &Results) override;

private:
    int fKSTFrom = 10;
    int fKSTTo = 999999990;
    int fBereiche = 0;
};

// Value-line totals over the row's cost objects, restricted to the column's value lines
// ("Wert").
class TColObjWZ : public TColObjValueLines
{
    Q_OBJECT
    Q_PROPERTY(int WZFrom READ WZFrom WRITE SetWZFrom STORED true)
    Q_PROPERTY(int WZTo READ WZTo WRITE SetWZTo STORED true)
    Q_PROPERTY(int WZZuordnung READ WZZuordnung WRITE SetWZZuordnung STORED true)
    Q_PROPERTY(bool Abschluss READ Abschluss WRITE SetAbschluss STORED true)
    Q_PROPERTY(bool UseVortrag READ UseVortrag WRITE SetUseVortrag STORED true)
    Q_PROPERTY(int UseDataField READ UseDataField WRITE SetUseDataField STORED true)
    Q_PROPERTY(bool Divide READ Divide WRITE SetDivide STORED true)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor STORED true)
public:
    Q_INVOKABLE explicit TColObjWZ(TBalanceGrid *Grid, int ColumnNumber = -1);
    int WZFrom() const { return fWZFrom; }
    void SetWZFrom(int value) { Change(fWZFrom, value); }
    int WZTo() const { return fWZTo; }
    void SetWZTo(int value) { Change(fWZTo, value); }
    void Assign(const TColObject &Source) override;
    // balance queries (uBalancePanelDataColumns.cpp)
    void GetValue(TRowObject *Row, QString &Text) override;
    bool GetData(TRowObject *Row, TResultList &Results) override;

private:
    int fWZFrom = 10;
    int fWZTo = 999999990;
};

// ---- caches and the class registry ---------------------------------------------------------

// The process-wide cost-object and value-line lists the value-line columns and the row
// expansion read. Created empty; whoever reads the master data fills them.
TKSTList &CostObjectCache();
TKSTList &ValueLineCache();
// Twenty account lists kept for the report's use (0 .. 19).
TKontenList &AccountListCache(int Index);
inline constexpr int AccountListCacheCount = 20;

// The registration of the classes for report streams: uBalancePanelRegistry.
