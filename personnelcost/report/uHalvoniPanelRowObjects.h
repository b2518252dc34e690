#pragma once

// TPersRowObject: what one line of the report worksheet is (value line, sum line, heading,
// page break …), at which group level it stands, how it looks and which evaluation entry
// its values come from. The grid keeps it in the row header's object slot; the report file
// stores it through its Qt properties, in declaration order, those marked STORED.

#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QObject>
#include <QtGui/QFont>

#include <array>
#include <memory>

class THalvoniGrid;

// The captions of the line kinds, in the order of TRowType: what the status bar shows for
// the current line, and the unit's second table of line captions.
const std::array<QString, 11> &RowTypeCaptions();
const std::array<QString, 11> &RowTypeLineCaptions();

// ---- the line kinds as named sets -----------------------------------------------------------
// Every list of line kinds stands here: elsewhere a kind is asked by its set
// (tools/check-one-way.sh finds two kinds or more compared in one condition, or three case
// labels of kinds on one branch, in the personnel-cost program's files).

// A group's sum lines: its head sum (ptSum) and its foot sum below its lines (ptSumPrevious).
bool IsSumLineType(HalvoniPanelDefs::TRowType type);
// The lines the evaluation makes: value lines and their groups' sum lines. They stand for an
// evaluation entry (PwHisIndex), fold with their groups and show the data columns' numbers.
bool IsEvaluatedLineType(HalvoniPanelDefs::TRowType type);
// The lines with numbers of their own in the data columns: the evaluated lines and the
// manual lines.
bool IsNumberLineType(HalvoniPanelDefs::TRowType type);
// The lines of one person or of a group's head: value lines and head sums (the information
// columns fill them; a plan column's block sums add them).
bool IsValueOrHeadSumLineType(HalvoniPanelDefs::TRowType type);
// The lines across the columns, which the line and page-break columns draw as text too: the
// column headings, the centred headings and the page breaks.
bool IsAcrossColumnsLineType(HalvoniPanelDefs::TRowType type);
// The lines over the whole width with no line column through them: centred headings and page
// breaks.
bool IsFullWidthLineType(HalvoniPanelDefs::TRowType type);
// The lines whose text stands in the caption column alone, the other columns showing their
// background: constants, left and right headings, blank lines.
bool IsCaptionOnlyLineType(HalvoniPanelDefs::TRowType type);
// The lines a page break brings, which never end a group's block: page breaks and the column
// headings repeated after them.
bool IsPageBreakLineType(HalvoniPanelDefs::TRowType type);
// The lines without a text of their own: page breaks and blank lines.
bool IsEmptyLineType(HalvoniPanelDefs::TRowType type);

class TPersRowObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Accounts READ Accounts WRITE SetAccounts STORED true)
    Q_PROPERTY(HalvoniPanelDefs::TAccountList *AccountList READ AccountList STORED false)
    Q_PROPERTY(CellLookDefs::TAlignment Alignment READ Alignment WRITE SetAlignment STORED true)
    Q_PROPERTY(bool AutoHeight READ AutoHeight WRITE SetAutoHeight STORED true)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption STORED true)
    Q_PROPERTY(bool ChangeSign READ ChangeSign WRITE SetChangeSign STORED true)
    Q_PROPERTY(int Color READ Color WRITE SetColor STORED true)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont STORED true)
    // the font's colour (the class library's font carries it, QFont does not)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor STORED true)
    Q_PROPERTY(int Height READ Height WRITE SetHeight STORED true)
    Q_PROPERTY(bool Executed READ Executed WRITE SetExecuted STORED false)
    Q_PROPERTY(bool NotSummed READ NotSummed WRITE SetNotSummed STORED true)
    Q_PROPERTY(QString PanelName READ PanelName WRITE SetPanelName STORED true)
    Q_PROPERTY(HalvoniPanelDefs::TRowType PanelType READ PanelType WRITE SetPanelType STORED true)
    Q_PROPERTY(int PanelLevel READ PanelLevel WRITE SetPanelLevel STORED true)
    Q_PROPERTY(bool HasChilds READ HasChilds WRITE SetHasChilds STORED true)
    Q_PROPERTY(HalvoniPanelDefs::TAccountType PanelShowOn READ PanelShowOn WRITE SetPanelShowOn
                   STORED true)
    Q_PROPERTY(HalvoniPanelDefs::TPanelColAlign ColumnAlign READ ColumnAlign WRITE SetColumnAlign
                   STORED true)
    Q_PROPERTY(int ObjectID READ GetObjectID WRITE SetObjectID STORED true)
    Q_PROPERTY(bool SumSameLevel READ SumSameLevel WRITE SetSumSameLevel STORED true)
    Q_PROPERTY(int TheRow READ TheRow WRITE SetTheRow STORED false)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible STORED true)
    Q_PROPERTY(int PwHisIndex READ PwHisIndex WRITE SetPwHisIndex STORED false)
    Q_PROPERTY(bool Collapsed READ Collapsed WRITE SetCollapsed STORED true)

public:
    // The owner is the grid (or nothing for a line held outside one).
    explicit TPersRowObject(QObject *AOwner = nullptr);
    ~TPersRowObject() override;

    QString Accounts() const { return fAccounts; }
    // A different text rebuilds AccountList and clears Executed.
    void SetAccounts(const QString &value);
    HalvoniPanelDefs::TAccountList *AccountList() const { return fAccountList.get(); }
    HalvoniPanelDefs::TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(HalvoniPanelDefs::TAlignment value) { fAlignment = value; }
    bool AutoHeight() const { return fAutoHeight; }
    void SetAutoHeight(bool value) { fAutoHeight = value; }
    QString Caption() const { return fCaption; }
    // Also recomputes Height from the caption's lines and the font.
    void SetCaption(const QString &value);
    bool ChangeSign() const { return fChangeSign; }
    void SetChangeSign(bool value);
    HalvoniPanelDefs::TColor Color() const { return fColor; }
    void SetColor(HalvoniPanelDefs::TColor value) { fColor = value; }
    QFont Font() const { return fFont; }
    // Copies the font and recomputes Height.
    void SetFont(const QFont &value);
    HalvoniPanelDefs::TColor FontColor() const { return fFontColor; }
    void SetFontColor(HalvoniPanelDefs::TColor value) { fFontColor = value; }
    int Height() const { return fHeight; }
    void SetHeight(int value) { fHeight = value; }
    bool Executed() const { return fExecuted; }
    void SetExecuted(bool value) { fExecuted = value; }
    bool NotSummed() const { return fNotSummed; }
    void SetNotSummed(bool value) { fNotSummed = value; }
    QString PanelName() const { return fPanelName; }
    void SetPanelName(const QString &value);
    HalvoniPanelDefs::TRowType PanelType() const { return fPanelType; }
    void SetPanelType(HalvoniPanelDefs::TRowType value);
    int PanelLevel() const { return fPanelLevel; }
    void SetPanelLevel(int value) { fPanelLevel = value; }
    bool HasChilds() const { return fHasChilds; }
    void SetHasChilds(bool value) { fHasChilds = value; }
    HalvoniPanelDefs::TAccountType PanelShowOn() const { return fPanelShowOn; }
    // Also gives every range of AccountList the value as its type.
    void SetPanelShowOn(HalvoniPanelDefs::TAccountType value);
    HalvoniPanelDefs::TPanelColAlign ColumnAlign() const { return fColumnAlign; }
    void SetColumnAlign(HalvoniPanelDefs::TPanelColAlign value) { fColumnAlign = value; }
    // The stored id; one never given reads as the object's index among its owner's
    // children plus one (and keeps that).
    int GetObjectID();
    void SetObjectID(int value) { fObjectID = value; }
    bool SumSameLevel() const { return fSumSameLevel; }
    void SetSumSameLevel(bool value);
    int TheRow() const { return fTheRow; }
    void SetTheRow(int value) { fTheRow = value; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { fVisible = value; }
    int PwHisIndex() const { return fPwHisIndex; }
    void SetPwHisIndex(int value) { fPwHisIndex = value; }
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool value) { fCollapsed = value; }

    // Copies Accounts, Caption, the font (with its colour), PanelType, PanelLevel, ColumnAlign and
    // Height through their setters; nothing else.
    void Assign(const TPersRowObject &Source);
    // The height the line needs for the texts of its cells in Grid (at least one blank in
    // the line's font) plus six tenths of the font height.
    int GetAutoHeight(const THalvoniGrid &Grid) const;
    // Reads Accounts into AccountList (see the .cpp for the text form).
    void BuildAccountList();

private:
    void computeHeight();

    QString fAccounts;
    std::unique_ptr<HalvoniPanelDefs::TAccountList> fAccountList;
    HalvoniPanelDefs::TAlignment fAlignment = HalvoniPanelDefs::taLeftJustify;
    bool fAutoHeight = true;
    QString fCaption;
    bool fChangeSign = false;
    HalvoniPanelDefs::TColor fColor = HalvoniPanelDefs::clWhite;
    QFont fFont;
    HalvoniPanelDefs::TColor fFontColor = HalvoniPanelDefs::clBlack;
    int fHeight = 20;
    bool fExecuted = false;
    bool fNotSummed = false;
    QString fPanelName;
    HalvoniPanelDefs::TRowType fPanelType = HalvoniPanelDefs::ptSpace;
    int fPanelLevel = 0;
    bool fHasChilds = false;
    HalvoniPanelDefs::TAccountType fPanelShowOn = HalvoniPanelDefs::atAlways;
    HalvoniPanelDefs::TPanelColAlign fColumnAlign = HalvoniPanelDefs::pcaRight;
    int fObjectID = 0;
    bool fSumSameLevel = false;
    int fTheRow = -1;
    bool fVisible = true;
    int fPwHisIndex = -1;
    bool fCollapsed = false;
};
