#pragma once

// The frame every column editor dialog shares: it holds the column it edits and the step
// the user chose (none, previous or next column), the two navigation buttons, OK and
// cancel, the placement at the column's header cell, the keyboard conventions (Return
// walks the fields and confirms from the last one, on a button it presses that one), and the
// checks that keep the dialog open on OK. A kind's dialog fills its controls from the
// column (Fill), checks them (CheckOK) and copies them back (Apply); nothing reaches the
// column before the dialog was confirmed and Apply runs.
//
// Also here: the pieces the range, plan, information and group dialogs share — period
// fields ("MM.YYYY" with the point put in while typing), the "lt. Berichtsmonat" offset
// lists, and the condition rows of the value filters and sub-groups with their tidying.

#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class TDynamicPeriod;
class TFilterDefListItem;
class TKeybNav;

// The "Zeitbereich" box: "von" and "bis", each a period field ("edFrom", "edTo") with its
// "lt. Berichtsmonat" check box and month offset.
struct TPeriodRangeBox
{
    QGroupBox *Box = nullptr;
    QLineEdit *From = nullptr;
    QLineEdit *To = nullptr;
    TDynamicPeriod *FromDynamic = nullptr;
    TDynamicPeriod *ToDynamic = nullptr;
};

// The condition editor of the filter frame, opened over a condition row: Item holds the
// caption's data field (or sub-group), the operation index and both values; true when the
// user confirmed (Item then holds the new operation and values).
using TConditionEditorHook = std::function<bool(TFilterDefListItem &Item, const QPoint &At)>;

// Where a column dialog stands: its top-left corner 4 pixels right of and below the
// header cell's top-left corner, moved left so that its right edge stays 4 pixels inside
// Bounds (the main window); with MoveUp likewise up at the bottom edge.
QPoint ColumnDialogPosition(const QRect &Header, const QSize &Dialog, const QRect &Bounds,
                            bool MoveUp);

// One row of a condition list: data field (or sub-group name), operation caption, values.
struct TConditionRow
{
    QString Field;
    QString Operation;
    QString Value1;
    QString Value2;
    bool operator==(const TConditionRow &) const = default;
};

// Tidies the rows from the last to the first: a row whose operation is blank or whose two
// values are both blank goes; in a row with an operation other than "von-bis" a blank
// value 1 takes the trimmed value 2.
void TidyConditionRows(std::vector<TConditionRow> &Rows);

// The offsets of "lt. Berichtsmonat": -48 to 48 as "%3d".
QStringList MonthOffsetItems();
QString MonthOffsetItem(int Offset);

class TfEditPersColObjBase : public QDialog
{
    Q_OBJECT

public:
    TfEditPersColObjBase(TPersColObject &Column, QWidget *parent);
    ~TfEditPersColObjBase() override;

    TPersColObject &Column() const { return fColumn; }
    // 0 none, nsPrevious or nsNext: the step chosen when the dialog was confirmed.
    int NavigationStep() const { return fStep; }
    // Enables the previous and next buttons by the steps that are possible.
    void SetNavigation(TNavigation Allowed);
    // Places the dialog at the header cell (screen coordinates) inside Bounds.
    void PlaceAt(const QRect &Header, const QRect &Bounds);
    // Whether the dialog moves up at the bottom edge as well (group and information).
    virtual bool MovesUp() const { return false; }

    // Fills the controls from the column; called once before the dialog is shown.
    virtual void Fill() = 0;
    // Copies the controls into the column; called after the dialog was confirmed.
    virtual void Apply() = 0;

    // Confirms with OK (step 0), running the checks; the dialog stays open when they fail.
    void accept() override;
    void reject() override;
    // Confirms with a step (nsPrevious, nsNext) when its button is enabled.
    void Navigate(int Step);

    TConditionEditorHook ConditionEditor;

protected:
    // The checks on OK; false keeps the dialog open (the faulty field focused).
    virtual bool CheckOK() { return true; }
    // The name field checked against the grid's names; when refused, the refusal shown and
    // the field focused and selected with what was typed.
    bool CheckNameEdit(QLineEdit *Edit);
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Keys the form sees before its controls and the keyboard navigation; setting Key to 0
    // swallows it. The base handles Page Up (previous column).
    virtual void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    // The content area above the button row.
    QVBoxLayout *Body() const { return fBody; }
    // Bottom row: previous, next, (stretch), OK, cancel.
    QHBoxLayout *ButtonRow() const { return fButtons; }
    // A line edit with a caption in a grid-like form row.
    QLineEdit *AddEditRow(const QString &Caption, const QString &Name);

    // Period field: the point while typing, "MM.YYYY" when left (beep and focus otherwise).
    QLineEdit *MakePeriodEdit(const QString &Name);
    TPeriodRangeBox MakePeriodRangeBox(QWidget *Parent);
    // Checks a period field and rewrites it as "MM.YYYY"; false (focus, beep) when not a
    // month period.
    static bool CheckAndNormalisePeriod(QLineEdit *Edit);
    // Reads a "MM.YYYY" field (yyyymm); 0 when it is not a period.
    static int PeriodOf(const QLineEdit *Edit);

    // Condition rows in a four-column table.
    QTableWidget *MakeConditionTable(const QString &Name, const QStringList &Headers);
    std::vector<TConditionRow> ConditionRows(const QTableWidget *Table) const;
    void SetConditionRows(QTableWidget *Table, const std::vector<TConditionRow> &Rows);
    void AppendConditionRow(QTableWidget *Table, const TConditionRow &Row);
    void DeleteSelectedConditionRows(QTableWidget *Table);
    void DuplicateSelectedConditionRow(QTableWidget *Table, const QString &Caption);
    // Opens the condition editor over a row; on OK the row takes its operation and values.
    void EditConditionRow(QTableWidget *Table, int Row, const QString &Caption);
    // The buttons under a condition table on Parent: "Untergruppe hinzufügen", "Untergruppe
    // löschen", "Markierte Zeile duplizieren" ("btAddRow", "btDeleteRow", "btDuplicateRow").
    QHBoxLayout *MakeConditionButtons(QWidget *Parent, const std::function<void()> &Add,
                                      const std::function<void()> &Delete,
                                      const std::function<void()> &Duplicate);

    QPushButton *btPrev = nullptr;
    QPushButton *btNext = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    TKeybNav *KeybNav1 = nullptr;

private:
    TPersColObject &fColumn;
    int fStep = 0;
    TNavigation fAllowed = 0;
    QRect fHeader;
    QRect fBounds;
    bool fPlaced = false;
    QVBoxLayout *fBody = nullptr;
    QHBoxLayout *fButtons = nullptr;
};

// The "lt. Berichtsmonat" pair of one period: the check box switches the period field
// between the column's stored period and the report month moved by the chosen offset.
class TDynamicPeriod : public QObject
{
    Q_OBJECT
public:
    TDynamicPeriod(QLineEdit *Edit, QCheckBox *Dynamic, QComboBox *Offset, QObject *parent);
    // The stored period shown while the box is unchecked, and the report month.
    void Setup(int StoredPeriod, bool IsDynamic, int OffsetValue, int ReportPeriod);
    // Applies the check box to the field and the offset list.
    void Update();
    bool IsDynamic() const;
    int OffsetValue() const;

private:
    QPointer<QLineEdit> fEdit;
    QPointer<QCheckBox> fDynamic;
    QPointer<QComboBox> fOffset;
    int fStored = 0;
    int fReportPeriod = 0;
};
