#pragma once

// TfHalvoniPrinterSettings ("Druckoptionen"): the report grid's print settings, each change
// going to the grid at once: header lines, repeated columns, the four margins, the
// indentation, the zoom in per cent (taken when the box is left; 50 to 200), the number of
// copies, the file name in the footer, tree or table view. "Einstellungen" sets up the
// printer, "Vorschau" shows the print preview, "Drucken" prints with the copies given.
//
// The printing itself: PrintHalvoniReport prints the grid on the program's printer
// (ui/Printer) in the grid's orientation.

#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class THalvoniGrid;
class THalvoniGridWrite;

// The printer takes the grid's orientation; the grid takes the printer's paper and
// recomputes its page size.
void TakeHalvoniPrinterPage(THalvoniGrid &Grid);
// The printer set-up dialog: when confirmed, the grid takes the printer's orientation; the
// page is taken again in either case.
void HalvoniPrinterSetup(THalvoniGrid &Grid);
// Prints the grid on the program's printer, the job titled with the application's name:
// every page, or only page Page of strip Strip (1-based). A printer that cannot print and a
// page that fails are reported once; a failing page aborts the job (nothing half-printed
// is finished). False then.
bool PrintHalvoniReport(THalvoniGrid &Grid, int Strip = -1, int Page = -1);

class TfHalvoniPrinterSettings : public QDialog
{
    Q_OBJECT

public:
    // PrintProc prints the report (the main window's print command); an empty one prints
    // through PrintHalvoniReport.
    TfHalvoniPrinterSettings(QWidget *AOwner, std::function<void()> PrintProc, THalvoniGrid &Grid);

    // The zoom box's text taken (also when the box is left): false, with a beep, for a text
    // that is no whole number.
    bool ApplyZoom();

    // The preview is shown through this (tests replace it; default: modal, maximised).
    std::function<void(QWidget *Parent, THalvoniGrid &Grid)> ShowPreview;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showValues();
    // A value typed goes to the grid at once, inside a change of its own ("Druckoptionen",
    // refused while an evaluation runs): Apply writes it with the change's token.
    void write(const std::function<void(const THalvoniGridWrite &)> &Apply);
    void print();
    void printerSetup();

    std::function<void()> fPrintProc;
    THalvoniGrid &fGrid;
    QSpinBox *fHeaderLines = nullptr;
    QSpinBox *fLeftMarginLines = nullptr;
    QSpinBox *fMargins[4] = {};
    QComboBox *fLevelIndent = nullptr;
    QComboBox *fZoom = nullptr;
    QLineEdit *fCopies = nullptr;
    QCheckBox *fFilename = nullptr;
    QRadioButton *fTree = nullptr;
    QRadioButton *fTable = nullptr;
    QCheckBox *fPrintAccounts = nullptr;
    QCheckBox *fPrintNoZero = nullptr;
};

// The options dialog over the grid, modal; PrintProc as in the constructor.
void ShowHalvoniPrintOptions(QWidget *Parent, THalvoniGrid &Grid,
                             std::function<void()> PrintProc = {});
