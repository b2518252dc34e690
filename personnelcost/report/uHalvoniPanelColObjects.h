#pragma once

// The column objects of the report grid. Every column from 1 on carries one in its header
// slot; it decides what the column's cells show (GetCellText), how they are painted
// (DrawBackground, DrawCellText), how the column is edited (Edit, EditValue), which
// parameters its caption offers (FillParams) and which settings the report file stores
// (its Qt properties with STORED true, in declaration order).
//
// The eleven classes are found by name (FindPersColObjectClass) for the report loader, the
// grid's column insertion and the column clipboard. Editors live in personnelcost/forms and
// come in through the grid's host (IHalvoniGridHost), so this library needs no widgets.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QObject>

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <memory>

#include <array>
#include <functional>

class QFontMetrics;
class QPainter;
struct TCellLook;
class TPersRowObject;
class TStringWithParams;
class TFilterDefList;
class ThvSubGroupList;
class ThvValueFilter;

// Column-type codes (GetColumnType). 5 is not used; formula columns give 10.
enum TColumnTypeCode : int {
    ctGroup = 0,
    ctFF = 1,
    ctCalc = 2,
    ctHeadline = 3,
    ctLine = 4,
    ctPercent = 6,
    ctPlan = 7,
    ctRange = 8,
    ctPersonInfo = 9,
    ctFormula = 10,
    ctUnknown = 255,
};

// Number formats of the employee-information column in the spreadsheet export.
enum TExcelNumberFormat { xnfNumber, xnfDatum, xnfText };
const std::array<QString, 3> &ExcelNumberFormats();        // "#.##0,00", "TT.MM.JJJJ", "@"
const std::array<QString, 3> &ExcelNumberFormatCaptions(); // "Zahl", "Datum", "Text"

class TPersColObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption STORED true)
    Q_PROPERTY(QString ColumnName READ ColumnName WRITE SetColumnName STORED true)
    Q_PROPERTY(bool ChangeSign READ ChangeSign WRITE SetChangeSign STORED true)
    Q_PROPERTY(int TheCol READ TheCol WRITE SetTheCol STORED false)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible STORED true)
    Q_PROPERTY(bool SumsValid READ SumsValid STORED false)
    Q_PROPERTY(bool DataColumn READ DataColumn STORED false)
    Q_PROPERTY(QString Headline READ Headline STORED false)
    Q_PROPERTY(bool Executed READ Executed WRITE SetExecuted STORED false)
    Q_PROPERTY(int ColumnType READ ColumnType STORED false)

public:
    // The owner is the grid; ACol is the column the object stands in (-1 outside).
    Q_INVOKABLE explicit TPersColObject(QObject *AOwner, int ACol = -1);

    THalvoniGrid *Grid() const { return qobject_cast<THalvoniGrid *>(parent()); }

    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value) { fCaption = value; }
    QString ColumnName() const { return fColumnName; }
    // A different name (exact comparison) is first told to every column of the grid
    // (ColumnRenamed, this one included), then taken. No uniqueness check.
    void SetColumnName(const QString &Value);
    // Takes a name without telling the other columns: for a column just made distinct,
    // whose former name belongs to another column and its references.
    void TakeColumnName(const QString &Value) { fColumnName = Value; }
    bool ChangeSign() const { return fChangeSign; }
    void SetChangeSign(bool value) { fChangeSign = value; }
    int TheCol() const { return fTheCol; }
    void SetTheCol(int value) { fTheCol = value; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { fVisible = value; }
    bool Executed() const { return fExecuted; }
    void SetExecuted(bool value) { fExecuted = value; }
    int ColumnType() const;

    // ---- the protocol of the column kinds ----------------------------------------------
    // Copies the base properties from another column object; kinds copy their own first.
    virtual void Assign(const TPersColObject &Source);
    virtual bool SumsValid() const { return false; }
    virtual bool DataColumn() const { return false; }
    virtual QString Headline() const { return fCaption; }
    // The caption with its "{name}" parameters replaced.
    virtual QString GetCaptionText() const;
    // Edits a text in the grid host's cell editor over the cell; false when cancelled, or
    // with no grid or no editor.
    virtual bool EditCellText(int ACol, int ARow, QString &Text, bool UseRowFont);
    // This column's text in the row of RowObject (nullptr allowed); empty in the base.
    virtual QString GetCellText(TPersRowObject *RowObject);
    virtual void DrawBackground(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                TPersRowObject *RowObject, TGridDrawState State);
    virtual void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                              TPersRowObject *RowObject, TGridDrawState State);
    // Opens the column's editor (the grid host's) at ScreenPos; Navigation tells on entry
    // which steps are possible and on confirmation holds the step chosen. True when
    // confirmed; false without a grid or an editor.
    virtual bool Edit(QPoint &ScreenPos, TNavigation &Navigation);
    // Edits one cell of a manual-values line inside a change of the column's grid (Write); a
    // number is stored as "1.234,50".
    virtual bool EditValue(const THalvoniGridWrite &Write, int ACol, int ARow);
    virtual void FillParams(TStringWithParams &Params) const;
    virtual void ColumnRenamed(const QString &OldName, const QString &NewName);
    virtual bool CanEdit() const { return true; }

protected:
    // The look of this column's cell in the line of RowObject (nullptr allowed): the line's
    // font and colours for the state, its background (the highlight when focused, none when
    // selected, white in a group column left of the line's level), the cell's frames. The
    // painting of every kind builds on it (reportengine/uCellPainter).
    TCellLook CellLook(const QPainter &Canvas, const THalvoniGrid &Grid,
                       const TPersRowObject *RowObject, TGridDrawState State) const;
    // The painting of computed columns: nothing for a hidden row, only the background for
    // constant, left, right and space lines, the base painting for all others.
    void DrawComputedCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                              TPersRowObject *RowObject, TGridDrawState State);
    // The first column from column 1 on that Matches, remembered in Cache: a remembered
    // column that still matches is taken without a search. -1 (and Cache -1) without a
    // grid or when no column matches.
    template <typename F> int CachedColumn(int &Cache, F Matches) const;

    QString fCaption;
    QString fColumnName;
    int fTheCol = -1;
    bool fVisible = true;
    bool fExecuted = false;
    bool fChangeSign = false;
};

// The canvas font for a cell: the row's font, the highlight-text colour when selected,
// the height rescaled from the grid's resolution to the canvas's.
void PrepareCellFont(QPainter &Canvas, TGridDrawState State, const THalvoniGrid &Grid,
                     const TPersRowObject *RowObject);
// What a value cell shows in Width pixels: the text, or as many "#" as it has characters
// when it does not fit.
QString FitCellText(const QFontMetrics &Metrics, const QString &Text, int Width);

// Why Name may not be given to Column (empty, or used by another column, which the German
// text names); empty when it may. The dialog that asked shows the refusal.
QString ColumnNameRefusal(const TPersColObject &Column, const QString &Name);
bool HasColumnName(const TPersColObject &Column);

// ---- the column kinds (their own behaviour is added by their units' owners) ------------

// The lines' captions.
class TPersColObjHeadline : public TPersColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPersColObjHeadline(QObject *AOwner, int ACol = -1);
    QString GetCellText(TPersRowObject *RowObject) override;
    // Edits the caption of the line in any kind of line; it becomes the cell text too.
    bool EditValue(const THalvoniGridWrite &Write, int ACol, int ARow) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
};

// A vertical separator line.
class TPersColObjLine : public TPersColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPersColObjLine(QObject *AOwner, int ACol = -1);
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;
    bool CanEdit() const override { return false; }
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
};

// A page break between columns in print (not printed itself: Visible false).
class TPersColObjFF : public TPersColObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPersColObjFF(QObject *AOwner, int ACol = -1);
    void Assign(const TPersColObject &Source) override;
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;
    bool CanEdit() const override { return false; }
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
};

// Arithmetic of two columns named by their ColumnName.
class TPersColObjCalc : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Column1 READ Column1 WRITE SetColumn1 STORED true)
    Q_PROPERTY(QString Column2 READ Column2 WRITE SetColumn2 STORED true)
    Q_PROPERTY(int OP READ OP WRITE SetOP STORED true)
    Q_PROPERTY(int ColumnIndex1 READ ColumnIndex1 STORED false)
    Q_PROPERTY(int ColumnIndex2 READ ColumnIndex2 STORED false)
public:
    Q_INVOKABLE explicit TPersColObjCalc(QObject *AOwner, int ACol = -1);
    QString Column1() const { return fColumn1; }
    void SetColumn1(const QString &value) { fColumn1 = value; }
    QString Column2() const { return fColumn2; }
    void SetColumn2(const QString &value) { fColumn2 = value; }
    int OP() const { return fOP; }
    void SetOP(int value) { fOP = value; }
    // The grid columns of the operands, -1 when none: the first column with sums that is
    // no calculation column and carries the operand's name.
    int ColumnIndex1() const { return OperandColumn(fColumn1, fColumnIndex1); }
    int ColumnIndex2() const { return OperandColumn(fColumn2, fColumnIndex2); }
    void Assign(const TPersColObject &Source) override;
    bool SumsValid() const override { return true; }
    void ColumnRenamed(const QString &OldName, const QString &NewName) override;
    // "Fehler!" without both operands; empty for a division by zero; OP 4 is the change
    // from the first operand to the second in per cent (empty when none).
    QString GetCellText(TPersRowObject *RowObject) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;

protected:
    int OperandColumn(const QString &Name, int &Cache) const;

    QString fColumn1;
    QString fColumn2;
    int fOP = 0;
    mutable int fColumnIndex1 = -1; // operand caches
    mutable int fColumnIndex2 = -1;
};

class TPersColObjFormula : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression STORED true)
    Q_PROPERTY(bool MakeSums READ MakeSums WRITE SetMakeSums STORED true)
public:
    Q_INVOKABLE explicit TPersColObjFormula(QObject *AOwner, int ACol = -1);
    QString Expression() const { return fExpression; }
    void SetExpression(const QString &value) { fExpression = value; }
    bool MakeSums() const { return fMakeSums; }
    void SetMakeSums(bool value) { fMakeSums = value; }
    void Assign(const TPersColObject &Source) override;
    bool SumsValid() const override { return true; }
    // The formula pass writes the cells; the column itself gives no text.
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;

protected:
    QString fExpression;
    bool fMakeSums = true;
};

// The months of a data column: fixed periods (yyyymm) or offsets from the grid's report
// month. Shared by the period-range, plan and employee-information columns.
struct TColumnPeriods
{
    int PeriodFrom = 0;
    int PeriodTo = 0;
    bool PeriodFromDynamic = false;
    bool PeriodToDynamic = false;
    int PeriodFromMonthOffset = 0;
    int PeriodToMonthOffset = 0;
    int FromCalc(const THalvoniGrid *Grid) const;
    int ToCalc(const THalvoniGrid *Grid) const;
};
// "VonMonat", "VonJahr", "BisMonat", "BisJahr" of the months in effect.
void FillPeriodParams(TStringWithParams &Params, int FromCalc, int ToCalc);
// A data column's number as its cell shows it: sign reversed first; without ShowZero a
// value that rounds to 0,00 is two blanks; a count is a whole number ("1.234").
QString DataColumnText(double Value, bool ChangeSign, bool ShowZero, bool Count);

// The sum of the evaluated payroll values of a value line's group over a range of months.
class TPersColObjRange : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(int PeriodFrom READ PeriodFrom WRITE SetPeriodFrom STORED true)
    Q_PROPERTY(int PeriodTo READ PeriodTo WRITE SetPeriodTo STORED true)
    Q_PROPERTY(int PeriodFromCalc READ PeriodFromCalc STORED false)
    Q_PROPERTY(int PeriodToCalc READ PeriodToCalc STORED false)
    Q_PROPERTY(HalvoniPanelDefs::TWerteArt WerteArt READ WerteArt WRITE SetWerteArt STORED true)
    Q_PROPERTY(bool ShowZeroValues READ ShowZeroValues WRITE SetShowZeroValues STORED true)
    Q_PROPERTY(bool VorzeichenUmkehr READ VorzeichenUmkehr WRITE SetVorzeichenUmkehr STORED true)
    Q_PROPERTY(bool PeriodFromDynamic READ PeriodFromDynamic WRITE SetPeriodFromDynamic STORED true)
    Q_PROPERTY(bool PeriodToDynamic READ PeriodToDynamic WRITE SetPeriodToDynamic STORED true)
    Q_PROPERTY(int PeriodFromMonthOffset READ PeriodFromMonthOffset WRITE SetPeriodFromMonthOffset
                   STORED true)
    Q_PROPERTY(
        int PeriodToMonthOffset READ PeriodToMonthOffset WRITE SetPeriodToMonthOffset STORED true)
public:
    Q_INVOKABLE explicit TPersColObjRange(QObject *AOwner, int ACol = -1);
    ~TPersColObjRange() override;
    // The column's value filters (owned): cells on one data field are alternatives, cells on
    // different fields must all hold. Call ValueFiltersChanged after changing them.
    TFilterDefList &ValueFilters() const { return *fValueFilters; }
    void ValueFiltersChanged();
    int PeriodFrom() const { return fPeriods.PeriodFrom; }
    void SetPeriodFrom(int value) { fPeriods.PeriodFrom = value; }
    int PeriodTo() const { return fPeriods.PeriodTo; }
    void SetPeriodTo(int value) { fPeriods.PeriodTo = value; }
    int PeriodFromCalc() const { return fPeriods.FromCalc(Grid()); }
    int PeriodToCalc() const { return fPeriods.ToCalc(Grid()); }
    HalvoniPanelDefs::TWerteArt WerteArt() const { return fWerteArt; }
    void SetWerteArt(HalvoniPanelDefs::TWerteArt value) { fWerteArt = value; }
    bool ShowZeroValues() const { return fShowZeroValues; }
    void SetShowZeroValues(bool value) { fShowZeroValues = value; }
    bool VorzeichenUmkehr() const { return fVorzeichenUmkehr; }
    void SetVorzeichenUmkehr(bool value) { fVorzeichenUmkehr = value; }
    bool PeriodFromDynamic() const { return fPeriods.PeriodFromDynamic; }
    void SetPeriodFromDynamic(bool value) { fPeriods.PeriodFromDynamic = value; }
    bool PeriodToDynamic() const { return fPeriods.PeriodToDynamic; }
    void SetPeriodToDynamic(bool value) { fPeriods.PeriodToDynamic = value; }
    int PeriodFromMonthOffset() const { return fPeriods.PeriodFromMonthOffset; }
    void SetPeriodFromMonthOffset(int value) { fPeriods.PeriodFromMonthOffset = value; }
    int PeriodToMonthOffset() const { return fPeriods.PeriodToMonthOffset; }
    void SetPeriodToMonthOffset(int value) { fPeriods.PeriodToMonthOffset = value; }

    void Assign(const TPersColObject &Source) override;
    bool SumsValid() const override { return true; }
    bool DataColumn() const override { return true; }
    void FillParams(TStringWithParams &Params) const override;
    // The sum of a value line with an evaluation entry; empty for other lines.
    QString GetCellText(TPersRowObject *RowObject) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;

protected:
    TColumnPeriods fPeriods;
    HalvoniPanelDefs::TWerteArt fWerteArt = HalvoniPanelDefs::waValue;
    bool fShowZeroValues = true;
    bool fVorzeichenUmkehr = false;
    std::unique_ptr<TFilterDefList> fValueFilters;
    // The value filters parsed once for all lines; none while not yet parsed.
    std::unique_ptr<ThvValueFilter> fParsedFilter;
    bool fFilterRefused = false;
};

// The planned amounts or positions of a line's group over a range of months.
class TPersColObjPlan : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(int PeriodFrom READ PeriodFrom WRITE SetPeriodFrom STORED true)
    Q_PROPERTY(int PeriodTo READ PeriodTo WRITE SetPeriodTo STORED true)
    Q_PROPERTY(int PeriodFromCalc READ PeriodFromCalc STORED false)
    Q_PROPERTY(int PeriodToCalc READ PeriodToCalc STORED false)
    Q_PROPERTY(bool ShowZeroValues READ ShowZeroValues WRITE SetShowZeroValues STORED true)
    Q_PROPERTY(bool VorzeichenUmkehr READ VorzeichenUmkehr WRITE SetVorzeichenUmkehr STORED true)
    Q_PROPERTY(bool PeriodFromDynamic READ PeriodFromDynamic WRITE SetPeriodFromDynamic STORED true)
    Q_PROPERTY(bool PeriodToDynamic READ PeriodToDynamic WRITE SetPeriodToDynamic STORED true)
    Q_PROPERTY(int PeriodFromMonthOffset READ PeriodFromMonthOffset WRITE SetPeriodFromMonthOffset
                   STORED true)
    Q_PROPERTY(
        int PeriodToMonthOffset READ PeriodToMonthOffset WRITE SetPeriodToMonthOffset STORED true)
    Q_PROPERTY(
        HalvoniPanelDefs::TPlanValueKind WerteArt READ WerteArt WRITE SetWerteArt STORED true)
public:
    Q_INVOKABLE explicit TPersColObjPlan(QObject *AOwner, int ACol = -1);
    int PeriodFrom() const { return fPeriods.PeriodFrom; }
    void SetPeriodFrom(int value) { fPeriods.PeriodFrom = value; }
    int PeriodTo() const { return fPeriods.PeriodTo; }
    void SetPeriodTo(int value) { fPeriods.PeriodTo = value; }
    int PeriodFromCalc() const { return fPeriods.FromCalc(Grid()); }
    int PeriodToCalc() const { return fPeriods.ToCalc(Grid()); }
    bool ShowZeroValues() const { return fShowZeroValues; }
    void SetShowZeroValues(bool value) { fShowZeroValues = value; }
    bool VorzeichenUmkehr() const { return fVorzeichenUmkehr; }
    void SetVorzeichenUmkehr(bool value) { fVorzeichenUmkehr = value; }
    bool PeriodFromDynamic() const { return fPeriods.PeriodFromDynamic; }
    void SetPeriodFromDynamic(bool value) { fPeriods.PeriodFromDynamic = value; }
    bool PeriodToDynamic() const { return fPeriods.PeriodToDynamic; }
    void SetPeriodToDynamic(bool value) { fPeriods.PeriodToDynamic = value; }
    int PeriodFromMonthOffset() const { return fPeriods.PeriodFromMonthOffset; }
    void SetPeriodFromMonthOffset(int value) { fPeriods.PeriodFromMonthOffset = value; }
    int PeriodToMonthOffset() const { return fPeriods.PeriodToMonthOffset; }
    void SetPeriodToMonthOffset(int value) { fPeriods.PeriodToMonthOffset = value; }
    HalvoniPanelDefs::TPlanValueKind WerteArt() const { return fWerteArt; }
    void SetWerteArt(HalvoniPanelDefs::TPlanValueKind value) { fWerteArt = value; }

    void Assign(const TPersColObject &Source) override;
    bool SumsValid() const override { return true; }
    bool DataColumn() const override { return true; }
    void FillParams(TStringWithParams &Params) const override;
    // The plan value of a value or sum line below level 0 with an evaluation entry.
    QString GetCellText(TPersRowObject *RowObject) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;

protected:
    TColumnPeriods fPeriods;
    HalvoniPanelDefs::TPlanValueKind fWerteArt = HalvoniPanelDefs::pvkBetraege;
    bool fShowZeroValues = true;
    bool fVorzeichenUmkehr = false;
};

// A column's value as a share of its sum over a block of rows.
class TPersColObjPercent : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Column READ Column WRITE SetColumn STORED true)
    Q_PROPERTY(int ColumnIndex READ ColumnIndex STORED false)
    Q_PROPERTY(int RowID READ RowID WRITE SetRowID STORED true)
    Q_PROPERTY(bool ShowBar READ ShowBar WRITE SetShowBar STORED true)
public:
    Q_INVOKABLE explicit TPersColObjPercent(QObject *AOwner, int ACol = -1);
    QString Column() const { return fColumn; }
    void SetColumn(const QString &value) { fColumn = value; }
    // The grid column of Column (the first column with sums of that name), -1 when none.
    int ColumnIndex() const;
    int RowID() const { return fRowID; }
    void SetRowID(int value);
    bool ShowBar() const { return fShowBar; }
    void SetShowBar(bool value) { fShowBar = value; }
    void Assign(const TPersColObject &Source) override;
    void ColumnRenamed(const QString &OldName, const QString &NewName) override;
    // The value of Column as a share of its block sum ("30,00 %"); empty when the cell is
    // suppressed, the column missing or the sum 0.
    QString GetCellText(TPersRowObject *RowObject) override;
    // The sum of Column over the rows of RowObject's block with its level and kind.
    double BlockSum(const TPersRowObject &RowObject) const;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;

protected:
    QString fColumn;
    int fRowID = -1;
    bool fShowBar = false;
    mutable int fColumnIndex = -1; // operand cache
};

// One level of the report's grouping: the grouped data field and the look of its lines.
// The cells hold the key texts the table generation writes; the column paints them across
// the group area, and the tree lines when the grid shows its outline.
class TPersColObjGroup : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Filters READ Filters WRITE SetFilters STORED false)
    Q_PROPERTY(QString DataFieldName READ DataFieldName WRITE SetDataFieldName STORED true)
    Q_PROPERTY(QFont RowFont READ RowFont WRITE SetRowFont STORED true)
    Q_PROPERTY(int RowFontColor READ RowFontColor WRITE SetRowFontColor STORED true)
    Q_PROPERTY(int RowColor READ RowColor WRITE SetRowColor STORED true)
    Q_PROPERTY(bool RowFrameTop READ RowFrameTop WRITE SetRowFrameTop STORED true)
    Q_PROPERTY(bool RowFrameBottom READ RowFrameBottom WRITE SetRowFrameBottom STORED true)
    Q_PROPERTY(bool RowFrameRect READ RowFrameRect WRITE SetRowFrameRect STORED true)
    Q_PROPERTY(int RowFrameStyle READ RowFrameStyle WRITE SetRowFrameStyle STORED true)
    Q_PROPERTY(bool FormFeedPrev READ FormFeedPrev WRITE SetFormFeedPrev STORED true)
    Q_PROPERTY(bool FormFeedAfter READ FormFeedAfter WRITE SetFormFeedAfter STORED true)
    Q_PROPERTY(bool Gesamtsumme READ Gesamtsumme WRITE SetGesamtsumme STORED true)
    Q_PROPERTY(bool ShowLoaMengenBez READ ShowLoaMengenBez WRITE SetShowLoaMengenBez STORED true)
    Q_PROPERTY(bool IsValueGroup READ IsValueGroup WRITE SetIsValueGroup STORED true)
    Q_PROPERTY(QString ValueGroupColumn READ ValueGroupColumn WRITE SetValueGroupColumn STORED true)
    Q_PROPERTY(int ValueGroupColumnIndex READ ValueGroupColumnIndex STORED false)
    Q_PROPERTY(int AndruckArt READ AndruckArtValue WRITE SetAndruckArtValue STORED true)
    Q_PROPERTY(int SumShowType READ SumShowTypeValue WRITE SetSumShowTypeValue STORED true)
public:
    Q_INVOKABLE explicit TPersColObjGroup(QObject *AOwner, int ACol = -1);
    // Kept for old report files: reads as an empty list, a written value is dropped.
    QStringList Filters() const { return {}; }
    void SetFilters(const QStringList &) {}
    QString DataFieldName() const { return fDataFieldName; }
    void SetDataFieldName(const QString &value) { fDataFieldName = value; }
    QFont RowFont() const { return fRowFont; }
    void SetRowFont(const QFont &value) { fRowFont = value; }
    HalvoniPanelDefs::TColor RowFontColor() const { return fRowFontColor; }
    void SetRowFontColor(HalvoniPanelDefs::TColor value) { fRowFontColor = value; }
    HalvoniPanelDefs::TColor RowColor() const { return fRowColor; }
    void SetRowColor(HalvoniPanelDefs::TColor value) { fRowColor = value; }
    bool RowFrameTop() const { return fRowFrameTop; }
    void SetRowFrameTop(bool value) { fRowFrameTop = value; }
    bool RowFrameBottom() const { return fRowFrameBottom; }
    void SetRowFrameBottom(bool value) { fRowFrameBottom = value; }
    bool RowFrameRect() const { return fRowFrameRect; }
    void SetRowFrameRect(bool value) { fRowFrameRect = value; }
    // 0 dashed, 1 dotted, 2-5 solid lines of increasing width.
    int RowFrameStyle() const { return fRowFrameStyle; }
    void SetRowFrameStyle(int value) { fRowFrameStyle = value; }
    bool FormFeedPrev() const { return fFormFeedPrev; }
    void SetFormFeedPrev(bool value) { fFormFeedPrev = value; }
    bool FormFeedAfter() const { return fFormFeedAfter; }
    void SetFormFeedAfter(bool value) { fFormFeedAfter = value; }
    bool Gesamtsumme() const { return fGesamtsumme; }
    void SetGesamtsumme(bool value) { fGesamtsumme = value; }
    bool ShowLoaMengenBez() const { return fShowLoaMengenBez; }
    void SetShowLoaMengenBez(bool value) { fShowLoaMengenBez = value; }
    bool IsValueGroup() const { return fIsValueGroup; }
    void SetIsValueGroup(bool value) { fIsValueGroup = value; }
    QString ValueGroupColumn() const { return fValueGroupColumn; }
    void SetValueGroupColumn(const QString &value) { fValueGroupColumn = value; }
    // The first column with sums (no difference column) whose caption, parameters
    // replaced, is ValueGroupColumn; -1 when none.
    int ValueGroupColumnIndex() const;
    MorvekPersonalstamm32TypeDef::TAndruckArt AndruckArt() const { return fAndruckArt; }
    void SetAndruckArt(MorvekPersonalstamm32TypeDef::TAndruckArt value) { fAndruckArt = value; }
    MorvekPersonalstamm32TypeDef::TSumShowType SumShowType() const { return fSumShowType; }
    void SetSumShowType(MorvekPersonalstamm32TypeDef::TSumShowType value) { fSumShowType = value; }
    int AndruckArtValue() const { return int(fAndruckArt); }
    void SetAndruckArtValue(int value);
    int SumShowTypeValue() const { return int(fSumShowType); }
    void SetSumShowTypeValue(int value);

    ~TPersColObjGroup() override;
    // The sub-groups (owned).
    ThvSubGroupList &SubGroups() const { return *fSubGroups; }
    // Copies all but ValueGroupColumn and SumShowType.
    void Assign(const TPersColObject &Source) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;
    // The key text a group cell shows in a line ("  " + text), empty for none.
    QString GroupText(const THalvoniGrid &Grid, const TPersRowObject &RowObject) const;

protected:
    void DrawOutlineMarks(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                          const TPersRowObject &RowObject);

    QString fDataFieldName;
    QFont fRowFont;
    HalvoniPanelDefs::TColor fRowFontColor = HalvoniPanelDefs::clBlack;
    HalvoniPanelDefs::TColor fRowColor = HalvoniPanelDefs::clWhite;
    bool fRowFrameTop = false;
    bool fRowFrameBottom = false;
    bool fRowFrameRect = false;
    int fRowFrameStyle = 0;
    bool fFormFeedPrev = false;
    bool fFormFeedAfter = false;
    bool fGesamtsumme = false;
    bool fShowLoaMengenBez = false;
    bool fIsValueGroup = false;
    QString fValueGroupColumn;
    mutable int fValueGroupColumnIndex = -1;
    MorvekPersonalstamm32TypeDef::TAndruckArt fAndruckArt = MorvekPersonalstamm32TypeDef::aaWertBez;
    MorvekPersonalstamm32TypeDef::TSumShowType fSumShowType = MorvekPersonalstamm32TypeDef::sstBoth;
    std::unique_ptr<ThvSubGroupList> fSubGroups;
};

// Facts about the employee of an employee group's lines, from the payroll master data.
class TPersColObjPersonInfo : public TPersColObject
{
    Q_OBJECT
    Q_PROPERTY(QString Column READ Column WRITE SetColumn STORED true)
    Q_PROPERTY(int ColumnIndex READ ColumnIndex STORED false)
    Q_PROPERTY(QString FieldText READ FieldText WRITE SetFieldText STORED true)
    Q_PROPERTY(CellLookDefs::TAlignment Alignment READ Alignment WRITE SetAlignment STORED true)
    Q_PROPERTY(bool ShowZeroValues READ ShowZeroValues WRITE SetShowZeroValues STORED true)
    Q_PROPERTY(int PeriodFrom READ PeriodFrom WRITE SetPeriodFrom STORED true)
    Q_PROPERTY(int PeriodTo READ PeriodTo WRITE SetPeriodTo STORED true)
    Q_PROPERTY(int PeriodFromCalc READ PeriodFromCalc STORED false)
    Q_PROPERTY(int PeriodToCalc READ PeriodToCalc STORED false)
    Q_PROPERTY(bool PeriodFromDynamic READ PeriodFromDynamic WRITE SetPeriodFromDynamic STORED true)
    Q_PROPERTY(bool PeriodToDynamic READ PeriodToDynamic WRITE SetPeriodToDynamic STORED true)
    Q_PROPERTY(int PeriodFromMonthOffset READ PeriodFromMonthOffset WRITE SetPeriodFromMonthOffset
                   STORED true)
    Q_PROPERTY(
        int PeriodToMonthOffset READ PeriodToMonthOffset WRITE SetPeriodToMonthOffset STORED true)
    Q_PROPERTY(int PeriodStamm READ PeriodStamm WRITE SetPeriodStamm STORED true)
    Q_PROPERTY(bool PeriodStammUseCurrent READ PeriodStammUseCurrent WRITE SetPeriodStammUseCurrent
                   STORED true)
    Q_PROPERTY(HalvoniPanelDefs::TInfoDataType Datatype READ Datatype WRITE SetDatatype STORED true)
    Q_PROPERTY(int GrundVon READ GrundVon WRITE SetGrundVon STORED true)
    Q_PROPERTY(int GrundBis READ GrundBis WRITE SetGrundBis STORED true)
    Q_PROPERTY(int ExcelNumberFormat READ ExcelNumberFormatValue WRITE SetExcelNumberFormatValue
                   STORED true)
    Q_PROPERTY(int Ueberweisungsart READ Ueberweisungsart WRITE SetUeberweisungsart STORED true)
public:
    // Refers to the first employee group column of the owner grid, if any.
    Q_INVOKABLE explicit TPersColObjPersonInfo(QObject *AOwner, int ACol = -1);
    QString Column() const { return fColumn; }
    void SetColumn(const QString &value)
    {
        fColumn = value;
        fColumnIndex = -1;
    }
    // The first group column by PERSONALNUMMER captioned Column; -1 when none.
    int ColumnIndex() const;
    QString FieldText() const { return fFieldText; }
    void SetFieldText(const QString &value) { fFieldText = value; }
    HalvoniPanelDefs::TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(HalvoniPanelDefs::TAlignment value) { fAlignment = value; }
    bool ShowZeroValues() const { return fShowZeroValues; }
    void SetShowZeroValues(bool value) { fShowZeroValues = value; }
    int PeriodFrom() const { return fPeriods.PeriodFrom; }
    void SetPeriodFrom(int value) { fPeriods.PeriodFrom = value; }
    int PeriodTo() const { return fPeriods.PeriodTo; }
    void SetPeriodTo(int value) { fPeriods.PeriodTo = value; }
    int PeriodFromCalc() const { return fPeriods.FromCalc(Grid()); }
    int PeriodToCalc() const { return fPeriods.ToCalc(Grid()); }
    bool PeriodFromDynamic() const { return fPeriods.PeriodFromDynamic; }
    void SetPeriodFromDynamic(bool value) { fPeriods.PeriodFromDynamic = value; }
    bool PeriodToDynamic() const { return fPeriods.PeriodToDynamic; }
    void SetPeriodToDynamic(bool value) { fPeriods.PeriodToDynamic = value; }
    int PeriodFromMonthOffset() const { return fPeriods.PeriodFromMonthOffset; }
    void SetPeriodFromMonthOffset(int value) { fPeriods.PeriodFromMonthOffset = value; }
    int PeriodToMonthOffset() const { return fPeriods.PeriodToMonthOffset; }
    void SetPeriodToMonthOffset(int value) { fPeriods.PeriodToMonthOffset = value; }
    int PeriodStamm() const { return fPeriodStamm; }
    void SetPeriodStamm(int value) { fPeriodStamm = value; }
    bool PeriodStammUseCurrent() const { return fPeriodStammUseCurrent; }
    void SetPeriodStammUseCurrent(bool value) { fPeriodStammUseCurrent = value; }
    HalvoniPanelDefs::TInfoDataType Datatype() const { return fDatatype; }
    void SetDatatype(HalvoniPanelDefs::TInfoDataType value) { fDatatype = value; }
    int GrundVon() const { return fGrundVon; }
    void SetGrundVon(int value) { fGrundVon = value; }
    int GrundBis() const { return fGrundBis; }
    void SetGrundBis(int value) { fGrundBis = value; }
    TExcelNumberFormat ExcelNumberFormat() const { return fExcelNumberFormat; }
    void SetExcelNumberFormat(TExcelNumberFormat value) { fExcelNumberFormat = value; }
    int ExcelNumberFormatValue() const { return int(fExcelNumberFormat); }
    void SetExcelNumberFormatValue(int value);
    int Ueberweisungsart() const { return fUeberweisungsart; }
    void SetUeberweisungsart(int value) { fUeberweisungsart = value; }

    // Copies all but Alignment and ExcelNumberFormat.
    void Assign(const TPersColObject &Source) override;
    // The information of the employee in lines of the employee group's level.
    QString GetCellText(TPersRowObject *RowObject) override;
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override;
    bool Edit(QPoint &ScreenPos, TNavigation &Navigation) override;

protected:
    QString fColumn;
    mutable int fColumnIndex = -1;
    QString fFieldText;
    HalvoniPanelDefs::TAlignment fAlignment = HalvoniPanelDefs::taLeftJustify;
    bool fShowZeroValues = true;
    TColumnPeriods fPeriods;
    int fPeriodStamm = 0;
    bool fPeriodStammUseCurrent = true;
    HalvoniPanelDefs::TInfoDataType fDatatype = HalvoniPanelDefs::idtStamm;
    int fGrundVon = 0;
    int fGrundBis = 999;
    TExcelNumberFormat fExcelNumberFormat = xnfNumber;
    int fUeberweisungsart = 0;
};

// ---- class registry -----------------------------------------------------------------------

// A factory makes the object with AOwner as parent (the back link; a grid slot, or the
// caller, owns it through the unique_ptr).
using TPersColObjectFactory =
    std::function<std::unique_ptr<TPersColObject>(QObject *AOwner, int ACol)>;
// The factory registered under the class name; empty for an unknown name. The eleven
// classes above are registered on first use; RegisterPersColObjectClass adds or replaces
// one (a kind whose unit gives it more behaviour).
TPersColObjectFactory FindPersColObjectClass(const QString &ClassName);
void RegisterPersColObjectClass(const QString &ClassName, TPersColObjectFactory factory);
QStringList RegisteredPersColObjectClasses();
