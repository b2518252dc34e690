#pragma once

// The row dialogs with range lists: accounts (TfRowObjAccounts), value lines (TfRowObjWZ),
// cost centres (TfRowObjKST) and cost types (TfRowObjKOA); and the range list itself
// (TRangeListEditor), which the value-line column dialogs use as well.
//
// A range list shows one line per range: the company, the first and the last number (the
// last empty when it equals the first) and the sign rule. Insert, Enter or a double click
// and Delete run through the range entry dialog (ufKonteneingabe). The row's or column's
// ranges are rebuilt from the list on OK only when the list was changed, so an untouched
// list leaves the stored text exactly as it was.

#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufRowObjHeadline.h"

#include <QtCore/QObject>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TRangeListEditor : public QObject
{
    Q_OBJECT

public:
    // Where the entry dialog opens: 4 pixels right of and below the insert button (rows),
    // or 4 pixels below it, aligned with its left or (off screen) its right edge (columns).
    enum TPlacement { plRow, plColumn };

    // Builds the list and its two buttons (sbInsert, sbDeleteAccounts) on Parent.
    TRangeListEditor(QWidget *Parent, TfKonteneingabe::TEntryKind Kind, TPlacement Placement,
                     const QString &ListName = QStringLiteral("DBListViewPreload1"));

    QTreeWidget *List() const { return fList; }
    QToolButton *InsertButton() const { return fInsert; }
    QToolButton *DeleteButton() const { return fDelete; }
    // The list with its buttons beside it.
    QWidget *Panel() const { return fPanel; }

    void Fill(const TAccountList &Ranges);
    TAccountListViewRows Rows() const;
    // The text form of the list's ranges (BuildAccountString).
    QString AccountString() const;
    bool Changed() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }
    // Editing through the list is possible (off for a disabled list).
    void SetEditable(bool on);
    // Every line takes the sign rule (image 3, 1 or 2); marks the list changed.
    void SetAllSigns(TEvaluationType Sign);
    // The sign the entry dialog's choice is preset with on insertion.
    std::function<TEvaluationType()> InsertSign;
    // Only while the insert button is visible may a line be edited.
    bool EditNeedsInsertButton = false;
    // TfRowObjAccounts selects the line at the old place after a deletion.
    bool SelectAfterDelete = false;

    void InsertRange();
    void EditRange(QTreeWidgetItem *Item);
    void DeleteRanges();

    // Adds or rewrites a line (used by the dialogs and by tests).
    void SetLine(QTreeWidgetItem *Item, int Company, int From, int To, TEvaluationType Sign);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool runEntry(TfKonteneingabe &Entry);

    QWidget *fPanel = nullptr;
    QTreeWidget *fList = nullptr;
    QToolButton *fInsert = nullptr;
    QToolButton *fDelete = nullptr;
    TfKonteneingabe::TEntryKind fKind;
    TPlacement fPlacement;
    bool fChanged = false;
    bool fEditable = true;
};

// The sign rule as a list line's image and back.
TEvaluationType SignOfImage(int Image);

// ptAccount, ptCapital, ptSingleAccount, ptKelboArtikel
class TfRowObjAccounts : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjAccounts(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    TRangeListEditor *Ranges = nullptr;
    QCheckBox *cbChangeSign = nullptr;
    QCheckBox *cbNotSummed = nullptr;

protected:
    TfRowObjAccounts(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent,
                     TfKonteneingabe::TEntryKind Kind);
    bool Save() override;
    // Writes the ranges into the row when the list was changed.
    void SaveRanges();
};

// ptWZ, ptSingleWZ; ptKST, ptSingleKST (by the entry kind)
class TfRowObjWZ : public TfRowObjAccounts
{
    Q_OBJECT
public:
    TfRowObjWZ(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr,
               TfKonteneingabe::TEntryKind Kind = TfKonteneingabe::ekWZ);
    QComboBox *cbUseData = nullptr;

protected:
    bool Save() override;
};

class TfRowObjKST : public TfRowObjWZ
{
    Q_OBJECT
public:
    TfRowObjKST(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
};

// ptKOA, ptSingleKOA: value lines, amounts or quantities, fixed or proportional costs and
// one cost centre kept as text in Accounts2.
class TfRowObjKOA : public TfRowObjAccounts
{
    Q_OBJECT
public:
    TfRowObjKOA(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QComboBox *cbUseData = nullptr;
    QComboBox *cbFixProp = nullptr;
    QLineEdit *edKST = nullptr;
    QToolButton *sbSelectKST = nullptr;
    // What edKST reads as, at once: the cost centre read and its name, or that it does not
    // exist (a click puts the cost centre and its name into the caption).
    QPushButton *pnlKST = nullptr;
    // Reads edKST against the cached cost centres: known ones are rewritten as "Nummer.Art";
    // FromControl: an unknown one gets the focus back with a beep.
    bool CheckKST(bool FromControl);

protected:
    bool Save() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectKST();

    TAccountEcho *fKSTEcho = nullptr;
};

// The cost-centre picker the cost-type dialog opens: the number in the field preset;
// true with the chosen number. Installed by the program (the master data's picker);
// without one the selection button is hidden.
using TCostCentrePicker = std::function<bool(QWidget *Parent, int &Number)>;
void SetCostCentrePicker(TCostCentrePicker Picker);
const TCostCentrePicker &CostCentrePicker();
