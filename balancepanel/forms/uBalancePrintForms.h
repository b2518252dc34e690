#pragma once

// The printer, the print preview and the spreadsheet hand-over of the balance worksheet:
// InstallBalancePrinting gives the grids' program host the program's printer and the way of
// the workbook (the file goes to the desktop's spreadsheet program); the preview (the
// program's preview, ui/PrintPreview) shows the pages the print routine lays out on the
// printable area of the program's printer, painted by the same routine: the column ranges
// are its strips.

#include "ui/PrintPreview.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class TBalanceGrid;

// Lets the program's host of the balance grids (TBalanceFormsHost) print on the program's
// printer, keep its orientation with a report and hand the workbook to the desktop's
// spreadsheet program.
void InstallBalancePrinting();
// The preview's source over the grid: the paper of the program's printer, the ranges and
// pages of the print layout, each page painted by TBalanceGrid::Print, printing through it.
TPrintPreviewSource BalancePreviewSource(TBalanceGrid &Grid);
// The print preview of the grid's pages, modal and maximised; printing from it prints what
// it shows.
void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent = nullptr);

// TfBalancePrintOptions ("Druckoptionen"): the print settings of the report before a preview
// or a print: the single accounts under the account rows and whether those that are 0 in
// every column are left out, the level printed, the scale in per cent (50 to 200), the footer
// items (date, file name, page) and the four margins in mm (at least 10 each, and room for
// at least MinPrintableMM of the printer's paper between them). Nothing reaches the report
// before OK; a field that cannot be taken is refused with a message naming it and keeps the
// dialog open. OK stores every setting in the report as one undo step.
class TfBalancePrintOptions : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinPrintableMM = 50;

    TfBalancePrintOptions(TBalanceGrid &Grid, QWidget *Parent = nullptr);

    // Checks the fields and stores them in the report; false (with the message shown) when a
    // field is refused.
    bool Apply();
    // The paper the margins must leave room on, in mm (default: the program's printer's).
    void SetPaperMM(const QSizeF &PaperMM) { fPaperMM = PaperMM; }

private:
    bool refuse(QWidget *Control, const QString &Message);
    void showValues();

    TBalanceGrid &fGrid;
    QSizeF fPaperMM;
    QCheckBox *cbPrintAccounts = nullptr;
    QCheckBox *cbPrintNoZero = nullptr;
    QComboBox *cbPrintLevel = nullptr;
    QLineEdit *edScale = nullptr;
    QCheckBox *cbShowDate = nullptr;
    QCheckBox *cbShowFilename = nullptr;
    QCheckBox *cbShowPage = nullptr;
    QLineEdit *edMargins[4] = {};
};

// The print options over the grid, modal: true when they were confirmed (and stored).
bool ShowBalancePrintOptions(TBalanceGrid &Grid, QWidget *Parent = nullptr);
