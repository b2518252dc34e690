#pragma once

// TfPwhisData ("Einzelwerte"): the payroll movement records behind one value cell of a
// period-range column, in a read-only list of eight columns with a sums line below it;
// printing, the list as clipboard text, the list to the spreadsheet (sheet "Liste") and
// the employee's earnings statement from the archive system.

#include <QtWidgets/QDialog>

class QToolButton;
class TDBListViewPreload;
class THeaderControl;
class THalvoniGrid;
class ThvList;
class TFilterDefList;

class TfPwhisData : public QDialog
{
    Q_OBJECT

public:
    // Placed 4 pixels right of and below ScreenPoint, kept 4 pixels inside the owner's
    // window.
    TfPwhisData(QWidget *Owner, QPoint ScreenPoint);

    // Fills the list with the records of entry EntryIndex of List in PeriodFrom..PeriodTo
    // that pass ValueFilters (nullptr: all); names from the loaded master data.
    void LoadEntries(const ThvList &List, int EntryIndex, int PeriodFrom, int PeriodTo,
                     const TFilterDefList *ValueFilters);

    TDBListViewPreload *List() const { return dblPwhis; }
    THeaderControl *Sums() const { return dbhSums; }

    void PrintList();
    void CopyToClipboard();
    void ExportToSpreadsheet();
    // The archive search for the selected line (only while the list has the focus).
    void ShowArchive();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void resizeSums();
    QString sumText(int Column) const;

    TDBListViewPreload *dblPwhis = nullptr;
    THeaderControl *dbhSums = nullptr;
};

// The drill-down of the grid's cell (ACol, ARow): for a value cell of a period-range column
// in a value line, the window over the evaluation list's entry of that line with the
// column's periods and value filters, shown modally next to ScreenPoint. False (nothing
// shown) for any other cell.
bool ShowPwhisData(QWidget *Parent, THalvoniGrid &Grid, int ACol, int ARow, QPoint ScreenPoint);
