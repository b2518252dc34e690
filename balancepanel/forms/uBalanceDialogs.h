#pragma once

// The entry points of the balance grid's row and column editor dialogs, as the host window
// opens them for its grid: the dialog of the object's kind, opened modally at a screen point
// (the row's marker cell, the column's heading cell).

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TBalanceGrid;
class TColObject;
class TRowObject;
class TfRowObjHeadline;

// The dialog of the row's kind; nullptr for a page break or a blank row.
std::unique_ptr<TfRowObjHeadline> CreateRowDialog(TRowObject &Row, const QPoint &ScreenPoint,
                                                  QWidget *parent = nullptr);
// Opens the row's dialog modally: 0 saved, 1 saved and next row, 2 saved and previous row,
// 3 cancelled, 4 nothing to edit (page break and blank rows, with a beep). A row drawn with
// a height above 0 is no longer folded up afterwards.
int EditRowObject(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);

// The dialog of the column's kind; nullptr for the line and page-break columns.
std::unique_ptr<QDialog> CreateColumnDialog(TColObject &Column, const QPoint &ScreenPoint,
                                            QWidget *parent = nullptr);
// Opens the column's dialog modally; true when it was confirmed.
bool EditColumnObject(TColObject &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);

// The OK and "Abbrechen" buttons at the foot of a dialog: OK closes the dialog when Take
// agrees (run guarded: an error shows its message and the dialog stays open). Returns the
// OK button (the dialog's default button).
QPushButton *AddOkCancelButtons(QDialog *Dialog, QBoxLayout *Layout, std::function<bool()> Take);

// TfExpandOptions ("Einzelkonten aufklappen"): how the selected rows expand: into single
// accounts (mode 1) or group accounts (mode 2); which single rows are made (all, those with
// a value other than 0, above or below a limit, in at least one data column); and on which
// side of the row they stand. Nothing reaches the report before OK; a limit that is no
// number is refused with a message naming the field.
class TfExpandOptions : public QDialog
{
    Q_OBJECT

public:
    explicit TfExpandOptions(const TBalanceGrid &Grid, QWidget *Parent = nullptr);

    // After OK: the mode (1 or 2), the filter (TSingleLineFilter), its limit and the side.
    int Mode() const { return fMode; }
    int Filter() const { return fFilter; }
    double Limit() const { return fLimit; }
    bool Down() const { return fDown; }

    // Checks the fields; false (with the message shown) when the limit is refused.
    bool Take();

private:
    void enableLimit();

    int fMode = 1;
    int fFilter = 0;
    double fLimit = 0;
    bool fDown = false;
    QRadioButton *rbSingle = nullptr;
    QRadioButton *rbGroup = nullptr;
    QComboBox *cbFilter = nullptr;
    QLineEdit *edLimit = nullptr;
    QRadioButton *rbBelow = nullptr;
    QRadioButton *rbAbove = nullptr;
};
